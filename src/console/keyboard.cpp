#include "console/keyboard.h"

#include "platform/signals.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/braille.h"
#include "console/keys.h"
#include "console/modifiers.h"
#include "console/screen.h"
#include "platform/clock.h"
#include "platform/events.h"

namespace console {
namespace {

struct State {
  uint8_t queue[kKeyQueueSize];
  // Shift, Ctrl and Alt as they were for each byte's key, so that what is
  // asked about them answers for the key just read, however far behind.
  uint8_t mods[kKeyQueueSize];
  int count = 0;
  int translating_mods = 0;  // of the key event being turned into bytes
  BreakHandler on_break = nullptr;
  bool ctrl_break_checking = true;
  bool focused = true;
  bool reading = false;
  bool caret_shown = false;
  bool focus_codes = false;
  // SERPA_KEY_LOG: every byte the keys put in the queue, one per line, so
  // that tests can see what arrived without reading it away.
  FILE* key_log = nullptr;
  bool key_log_checked = false;
} g;

void LogKey(uint8_t b) {
  if (!g.key_log_checked) {
    g.key_log_checked = true;
    const char* path = std::getenv("SERPA_KEY_LOG");
    if (path && *path) g.key_log = std::fopen(path, "a");
  }
  if (g.key_log) {
    std::fprintf(g.key_log, "%u\n", b);
    std::fflush(g.key_log);
  }
}

void Caret(bool on) {
  if (g.caret_shown == on) return;
  g.caret_shown = on;
  ShowCaret(on);
}

void Focus(bool gained) {
  g.focused = gained;
  if (g.reading) Caret(gained);
  if (g.focus_codes && g.count < kKeyQueueSize) QueueKeyByte(gained ? key::kFocusGained : key::kFocusLost);
}

// Room for the longest key (two bytes): only then is a key let in.
bool RoomForKey() { return g.count <= kKeyQueueSize - 2; }

void Append(uint8_t b, int mods) {
  if (g.count >= kKeyQueueSize) return;
  g.mods[g.count] = static_cast<uint8_t>(mods);
  g.queue[g.count++] = b;
}

}  // namespace

void CtrlBreakPressed() {
  if (CtrlBreakChecking()) EndProgram(255);
  if (g.on_break) g.on_break();
}

void QueueKeyByte(uint8_t b) {
  Append(b, g.translating_mods);
  LogKey(b);
}

void SetTranslatingMods(int mods) { g.translating_mods = mods; }

namespace {

void DispatchEvent(const platform::Event& e) {
  switch (e.type) {
    case platform::EventType::KeyDown:
    case platform::EventType::SysKeyDown:
    case platform::EventType::KeyUp:
    case platform::EventType::Char: TranslateKeyEvent(e); break;
    case platform::EventType::FocusGained: Focus(true); break;
    case platform::EventType::FocusLost: Focus(false); break;
    case platform::EventType::Message: platform::DeliverMessage(e.a, e.b, e.c); break;
    // The window or the terminal went away: the run ends in order, as
    // SIGHUP ends it.
    case platform::EventType::Close: platform::RequestTermination(); break;
    case platform::EventType::Quit: EndProgram(255);
    default: break;  // mouse and exposure are the backend's own business
  }
}

}  // namespace

void EndProgram(int code) {
  Caret(false);
  std::exit(code);
}

void PumpMessages() {
  platform::PollEventSource();
  platform::Event e;
  // Keys stay in the event queue, in order, until the key queue has room for
  // them: typed-ahead and pasted text is never dropped. Other events pass.
  for (;;) {
    bool taken = RoomForKey() ? platform::PollEvent(e) : platform::PollEventHoldingKeys(e);
    if (!taken) break;
    DispatchEvent(e);
  }
  platform::SetKeysHeld(!RoomForKey());
}

void PumpConsoleMessages() { PumpMessages(); }

bool KeyPressed() {
  InitConsole();
  PumpMessages();
  return g.count > 0;
}

uint8_t ReadKey() {
  if (g.count == 0) {
    g.reading = true;
    if (g.focused) Caret(true);
    do {
      platform::WaitEvent(-1);
      // Asked to end (SIGTERM, SIGHUP): the reader gets Esc, which leaves
      // every editor and prompt without sending anything.
      if (platform::TerminationRequested() && !KeyPressed()) {
        Caret(false);
        g.reading = false;
        return 27;
      }
    } while (!KeyPressed());
    Caret(false);
    g.reading = false;
  }
  uint8_t b = g.queue[0];
  SetModifierState(g.mods[0]);
  std::memmove(g.queue, g.queue + 1, static_cast<size_t>(g.count - 1));
  std::memmove(g.mods, g.mods + 1, static_cast<size_t>(g.count - 1));
  --g.count;
  if (RoomForKey()) platform::SetKeysHeld(false);
  return b;
}

void PushKey(uint8_t key) { Append(key, ModifierState()); }

void UnreadKey(uint8_t key) {
  if (g.count >= kKeyQueueSize) return;
  std::memmove(g.queue + 1, g.queue, static_cast<size_t>(g.count));
  std::memmove(g.mods + 1, g.mods, static_cast<size_t>(g.count));
  g.queue[0] = key;
  g.mods[0] = static_cast<uint8_t>(ModifierState());
  ++g.count;
}

int KeysWaiting() { return g.count; }

void Delay(int ms) {
  if (ms < 0) ms = 0;
  if (ms > 65535) ms = 65535;
  if (ms > 0) platform::SleepMs(ms);
  PumpMessages();
  PumpConsoleMessages();
}

int ReadStdinLine(char* buffer, int size) {
  int n = 0;
  for (;;) {
    uint8_t k = ReadKey();
    if (k == 13) {
      // CR LF always end the line, even in a full buffer.
      if (n < size) buffer[n++] = '\r';
      if (n < size) buffer[n++] = '\n';
      ConsoleWrite("\r\n", 2);
      return n;
    }
    if (k == 8) {
      if (n > 0) {
        --n;
        ConsoleWrite("\b", 1);
      }
    } else if (k >= 32 && n < size - 2) {
      buffer[n++] = static_cast<char>(k);
      char c = static_cast<char>(k);
      ConsoleWrite(&c, 1);
    }
  }
}

std::string ReadLine() {
  char buffer[128];
  int n = ReadStdinLine(buffer, sizeof buffer);
  std::string line(buffer, static_cast<size_t>(n));
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

void ApplyBrailleMode(int mode) { SetBrailleMode(mode); }

void SetCtrlBreakChecking(bool on) { g.ctrl_break_checking = on; }
bool CtrlBreakChecking() { return g.ctrl_break_checking; }

void SetFocusCodes(bool on) { g.focus_codes = on; }
void SetBreakHandler(BreakHandler handler) { g.on_break = handler; }
bool WindowFocused() { return g.focused; }

void ResetKeyboard() {
  g.count = 0;
  g.translating_mods = 0;
  g.on_break = nullptr;
  platform::SetKeysHeld(false);
  g.ctrl_break_checking = true;
  g.focused = true;
  g.reading = false;
  g.caret_shown = false;
  g.focus_codes = false;
  ResetBraille();
}

}  // namespace console
