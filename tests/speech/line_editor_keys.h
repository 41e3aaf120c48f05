#pragma once
// Keys for tests of code that reads the keyboard: each key of a script is put
// in the key queue only when the program blocks waiting for one, with its
// modifier state, as a user typing slowly would. Keys typed ahead are pushed
// with console::PushKey directly. When the script runs out while the program
// still waits, Esc is given (so that nothing hangs) and the overrun is noted.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

#include "console/keyboard.h"
#include "console/modifiers.h"
#include "platform/events.h"

namespace keyscript {

struct Key {
  std::vector<uint8_t> bytes;
  int mods = 0;
  std::function<void()> before;  // runs when the program asks for this key
};

inline Key Ch(uint8_t c, int mods = 0) { return Key{{c}, mods, nullptr}; }
inline Key Ext(uint8_t code, int mods = 0) { return Key{{0, code}, mods, nullptr}; }
inline Key Shift(Key k) { k.mods |= console::kShift; return k; }
inline Key Alt(Key k) { k.mods |= console::kAlt; return k; }
// Runs `look` while the program waits for `k` (to see the screen mid-edit).
inline Key Probe(std::function<void()> look, Key k) {
  k.before = std::move(look);
  return k;
}
// Each character of text as one key.
inline std::vector<Key> Text(const std::string& text) {
  std::vector<Key> keys;
  for (unsigned char c : text) keys.push_back(Ch(c));
  return keys;
}

constexpr uint8_t kEnter = 13, kEsc = 27, kTab = 9, kBackspace = 8;
constexpr uint8_t kLeft = 75, kRight = 77, kUp = 72, kDown = 80, kHome = 71, kEnd = 79, kDelete = 83;
constexpr uint8_t kCtrlLeft = 115, kCtrlRight = 116, kF1 = 59, kF2 = 60, kShiftInsert = 254,
                  kCtrlInsert = 255;

struct Feed {
  std::vector<Key> keys;
  size_t next = 0;
  int overruns = 0;
  int timed_waits = 0;  // timed waits in a row since the last key
};

inline Feed& TheFeed() {
  static Feed feed;
  return feed;
}

inline void OnWait(int timeout_ms) {
  Feed& f = TheFeed();
  // A short timed wait is the speech's, not a key read: let time pass as the
  // wait would. A key reader waits without limit, which reaches the hook as
  // a long step (the events module cuts it to look for signals); one that
  // has waited on in short steps for seconds is given its key too.
  bool key_read = timeout_ms < 0 || timeout_ms >= 250;
  if (!key_read && ++f.timed_waits < 2500) {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms < 2 ? timeout_ms : 2));
    return;
  }
  f.timed_waits = 0;
  Key k;
  if (f.next < f.keys.size()) {
    k = f.keys[f.next++];
    if (k.before) k.before();
  } else {
    ADD_FAILURE() << "the program wanted more keys than the script held";
    if (++f.overruns > 50) std::abort();
    k = Ch(kEsc);
  }
  console::SetModifierState(k.mods);
  for (uint8_t b : k.bytes) console::PushKey(b);
  platform::PostMessage(platform::kSpeechStopMessage);  // ends the wait
}

inline void OnWake() {}

// Installs the script for the lifetime of the object.
class Script {
 public:
  explicit Script(std::vector<Key> keys) {
    TheFeed() = Feed{};
    TheFeed().keys = std::move(keys);
    platform::SetWaitHooks(OnWait, OnWake);
  }
  ~Script() {
    platform::SetWaitHooks(nullptr, nullptr);
    console::SetModifierState(0);
  }
  // Keys the program never asked for.
  size_t Unread() const { return TheFeed().keys.size() - TheFeed().next; }
};

// Joins key lists.
inline std::vector<Key> Keys(std::initializer_list<std::vector<Key>> parts) {
  std::vector<Key> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace keyscript
