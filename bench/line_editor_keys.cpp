// The editor's own cost per key: from the key reaching the queue to the
// editor waiting for the next one (redraw, handling, the letter's speech
// call with no recordings to play), in a 255-character field that scrolls.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/events.h"
#include "speech/line_editor.h"
#include "speech/speech_front.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Feed {
  std::vector<uint8_t> keys;
  size_t next = 0;
  Clock::time_point given;
  std::vector<double> us;
} g;

// Called when the editor blocks for a key: the time since the last key was
// given is what the editor spent on it.
void OnWait(int timeout_ms) {
  // A key reader waits without limit (cut to 250 ms steps by the events
  // module); shorter waits are the speech's.
  if (timeout_ms >= 0 && timeout_ms < 250) return;
  auto now = Clock::now();
  if (g.next > 0) g.us.push_back(std::chrono::duration<double, std::micro>(now - g.given).count());
  uint8_t k = g.next < g.keys.size() ? g.keys[g.next++] : 13;
  console::PushKey(k);
  g.given = Clock::now();
  platform::PostMessage(platform::kSpeechStopMessage);
}

void OnWake() {}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
  console::SetBackendKind(console::BackendKind::Headless);
  console::InitConsole();
  speech::SetLettersFolder("/nonexistent-serpa-bench");
  speech::SetEchoTyped(true);
  platform::SetWaitHooks(OnWait, OnWake);
  auto start = Clock::now();
  for (int r = 0; r < rounds; ++r) {
    g.keys.clear();
    g.next = 0;
    // 250 characters typed, then Backspace back over 50 of them.
    for (int i = 0; i < 250; ++i) g.keys.push_back(static_cast<uint8_t>('a' + i % 26));
    for (int i = 0; i < 50; ++i) g.keys.push_back(8);
    g.keys.push_back(13);
    console::GotoXY(5, 10);
    std::string text;
    speech::EditField(text, 5, 10, true, 255);
  }
  platform::SetWaitHooks(nullptr, nullptr);
  double total_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::sort(g.us.begin(), g.us.end());
  auto at = [&](double q) { return g.us[static_cast<size_t>(q * (g.us.size() - 1))]; };
  std::printf("keys: %zu in %.1f ms\nper key (us): median %.1f, p95 %.1f, p99 %.1f, max %.1f\n", g.us.size(), total_ms, at(0.5), at(0.95),
              at(0.99), g.us.back());
  return 0;
}
