// Minimal key queue until the full keyboard lands: characters only.
#include "console/keyboard.h"

#include <cstdlib>
#include <cstring>

#include "console/screen.h"
#include "platform/clock.h"
#include "platform/events.h"

namespace console {
namespace {
struct State {
  uint8_t queue[64];
  int count = 0;
} g;

void Queue(uint8_t b) {
  if (g.count < 64) g.queue[g.count++] = b;
}
}  // namespace

void PumpMessages() {
  platform::PollEventSource();
  platform::Event e;
  while (platform::PollEvent(e)) {
    switch (e.type) {
      case platform::EventType::Char: Queue(static_cast<uint8_t>(e.a)); break;
      case platform::EventType::Message: DispatchMessage(e.a, e.b, e.c); break;
      case platform::EventType::Close: CloseConsole();
      case platform::EventType::Quit: std::exit(255);
      default: break;
    }
  }
}

bool KeyPressed() {
  InitConsole();
  PumpMessages();
  return g.count > 0;
}

uint8_t ReadKey() {
  if (g.count == 0) {
    ShowCaret(true);
    while (!KeyPressed()) platform::WaitEvent(-1);
    ShowCaret(false);
  }
  uint8_t b = g.queue[0];
  std::memmove(g.queue, g.queue + 1, static_cast<size_t>(g.count - 1));
  --g.count;
  return b;
}

void PushKey(uint8_t key) { Queue(key); }
int KeysWaiting() { return g.count; }

void Delay(int ms) {
  platform::SleepMs(ms);
  PumpMessages();
}

void ApplyBrailleMode(int) {}
void SetCtrlBreakChecking(bool) {}
void ResetKeyboard() { g.count = 0; }

}  // namespace console
