#include "console/keyboard.h"

#include "platform/signals.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/braille.h"
#include "console/keys.h"
#include "console/screen.h"
#include "platform/clock.h"
#include "platform/events.h"

namespace console {
namespace {

struct State {
  uint8_t queue[kKeyQueueSize];
  int count = 0;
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

}  // namespace

void QueueKeyByte(uint8_t b) {
  if (g.count >= kKeyQueueSize) return;
  g.queue[g.count++] = b;
  LogKey(b);
}

void EndProgram(int code) {
  Caret(false);
  std::exit(code);
}

void PumpMessages() {
  platform::PollEventSource();
  platform::Event e;
  while (platform::PollEvent(e)) {
    switch (e.type) {
      case platform::EventType::KeyDown:
      case platform::EventType::SysKeyDown:
      case platform::EventType::KeyUp:
      case platform::EventType::Char: TranslateKeyEvent(e); break;
      case platform::EventType::FocusGained: Focus(true); break;
      case platform::EventType::FocusLost: Focus(false); break;
      case platform::EventType::Message: platform::DeliverMessage(e.a, e.b, e.c); break;
      case platform::EventType::Close: CloseConsole();
      case platform::EventType::Quit: EndProgram(255);
      default: break;  // mouse and exposure are the backend's own business
    }
  }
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
  std::memmove(g.queue, g.queue + 1, static_cast<size_t>(g.count - 1));
  --g.count;
  return b;
}

void PushKey(uint8_t key) {
  if (g.count < kKeyQueueSize) g.queue[g.count++] = key;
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
bool WindowFocused() { return g.focused; }

void ResetKeyboard() {
  g.count = 0;
  g.ctrl_break_checking = true;
  g.focused = true;
  g.reading = false;
  g.caret_shown = false;
  g.focus_codes = false;
  ResetBraille();
}

}  // namespace console
