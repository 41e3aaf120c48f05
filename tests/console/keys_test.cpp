#include "console/keys.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "console/braille.h"
#include "console/keyboard.h"
#include "console/modifiers.h"
#include "console/screen.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/screen.h"
#include "platform/settings.h"
#include "platform/signals.h"

namespace {

namespace fs = std::filesystem;
namespace vk = platform::vk;
using Bytes = std::vector<int>;

constexpr int S = platform::kModShift;
constexpr int C = platform::kModCtrl;
constexpr int A = platform::kModAlt;

// A headless console in normal operation (Ctrl-Break checking off), with an
// empty settings folder.
class KeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("serpa-keys-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    setenv("AUDIRE_DIR", dir_.c_str(), 1);
    platform::ResetSettingsCache();
    platform::ResetEvents();
    console::ResetConsole();
    console::SetBackendKind(console::BackendKind::Headless);
    console::InitConsole();
    console::SetCtrlBreakChecking(false);
  }
  void TearDown() override {
    console::ResetConsole();
    platform::ResetEvents();
    fs::remove_all(dir_);
    unsetenv("AUDIRE_DIR");
  }
  // A key pressed and released the way the backends post it.
  static void Tap(int key, int mods = 0, const std::string& text = "") {
    platform::PostKeyPress(key, mods, text);
    platform::PostKeyRelease(key, mods);
  }
  static void Down(int key, int mods = 0) { platform::PostKeyPress(key, mods, ""); }
  static void Up(int key, int mods = 0) { platform::PostKeyRelease(key, mods); }
  static Bytes Drain() {
    Bytes out;
    while (console::KeyPressed()) out.push_back(console::ReadKey());
    return out;
  }
  static Bytes TapAndDrain(int key, int mods = 0, const std::string& text = "") {
    Tap(key, mods, text);
    return Drain();
  }
  static void Fill(int n) {
    for (int i = 0; i < n; ++i) console::PushKey('x');
  }
  fs::path dir_;
};

std::string Name(int key, int mods) {
  std::string s;
  if (mods & C) s += "Ctrl+";
  if (mods & A) s += "Alt+";
  if (mods & S) s += "Shift+";
  return s + std::to_string(key);
}

TEST_F(KeysTest, ExtendedKeysWithEveryModifier) {
  struct Row {
    int key, plain, ctrl;
  };
  const Row rows[] = {
      {vk::kF1, 59, 94},      {vk::kF1 + 1, 60, 95},   {vk::kF1 + 2, 61, 96},   {vk::kF1 + 3, 62, 97},
      {vk::kF1 + 4, 63, 98},  {vk::kF1 + 5, 64, 99},   {vk::kF1 + 6, 65, 100},  {vk::kF1 + 7, 66, 101},
      {vk::kF1 + 8, 67, 102}, {vk::kF1 + 9, 68, 103},  {vk::kF1 + 10, 69, 104}, {vk::kF12, 70, 105},
      {vk::kInsert, 82, 255}, {vk::kDelete, 83, 83},   {vk::kHome, 71, 119},    {vk::kEnd, 79, 117},
      {vk::kPrior, 73, 132},  {vk::kNext, 81, 118},    {vk::kUp, 72, 113},      {vk::kDown, 80, 114},
      {vk::kLeft, 75, 115},   {vk::kRight, 77, 116},
  };
  for (const Row& r : rows) {
    int shifted = r.key == vk::kInsert ? 254 : r.plain;
    struct Variant {
      int mods, code;
    } variants[] = {{0, r.plain}, {S, shifted}, {C, r.ctrl}, {C | S, r.ctrl}, {A, r.plain}, {A | S, shifted}, {C | A, r.ctrl}};
    for (const Variant& v : variants) {
      // Ctrl+Alt+F11/F12 switch the braille keyboard instead.
      if ((v.mods & (C | A)) == (C | A) && (r.key == vk::kF1 + 10 || r.key == vk::kF12)) continue;
      EXPECT_EQ(TapAndDrain(r.key, v.mods), (Bytes{0, v.code})) << Name(r.key, v.mods);
    }
  }
}

TEST_F(KeysTest, AltLettersAndDigits) {
  const int scan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                        49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  for (int i = 0; i < 26; ++i) {
    EXPECT_EQ(TapAndDrain('A' + i, A), (Bytes{0, scan[i]})) << "Alt+" << char('A' + i);
    EXPECT_EQ(TapAndDrain('A' + i, A | C), (Bytes{0, scan[i]})) << "Ctrl+Alt+" << char('A' + i);
    EXPECT_EQ(TapAndDrain('A' + i, A | S), (Bytes{0, scan[i]})) << "Alt+Shift+" << char('A' + i);
  }
  const int digit[10] = {129, 120, 121, 122, 123, 124, 125, 126, 127, 128};
  for (int d = 0; d < 10; ++d) EXPECT_EQ(TapAndDrain('0' + d, A), (Bytes{0, digit[d]})) << "Alt+" << d;
  // Alt with a key of neither kind gives nothing at all.
  EXPECT_EQ(TapAndDrain(vk::kOem, A), Bytes{});
  EXPECT_EQ(TapAndDrain(vk::kReturn, A), Bytes{});
}

TEST_F(KeysTest, CharacterKeys) {
  struct Row {
    const char* name;
    int key, mods;
    std::string text;
    Bytes want;
  };
  const Row rows[] = {
      {"a", 'A', 0, "a", {'a'}},
      {"Shift+A", 'A', S, "A", {'A'}},
      {"c cedilla", vk::kOem, 0, "\xE7", {0xE7}},
      {"digit", '5', 0, "5", {'5'}},
      {"space", vk::kSpace, 0, " ", {' '}},
      {"Enter", vk::kReturn, 0, "", {13}},
      {"Shift+Enter", vk::kReturn, S, "", {13}},
      {"Ctrl+Enter", vk::kReturn, C, "", {10}},
      {"Backspace", vk::kBack, 0, "", {8}},
      {"Ctrl+Backspace", vk::kBack, C, "", {127}},
      {"Esc", vk::kEscape, 0, "", {27}},
      {"Tab", vk::kTab, 0, "", {9}},
      {"Shift+Tab", vk::kTab, S, "", {9}},
      {"Ctrl+A", 'A', C, "", {1}},
      {"Ctrl+C", 'C', C, "", {3}},
      {"Ctrl+T", 'T', C, "", {20}},
      {"Ctrl+V", 'V', C, "", {22}},
      {"Ctrl+Z", 'Z', C, "", {26}},
      {"Ctrl+Shift+T", 'T', C | S, "", {20}},
      {"Alt+Enter", vk::kReturn, A, "", {}},
      {"Ctrl+Break, checking off", vk::kCancel, C, "", {}},
      {"Shift alone", vk::kShift, S, "", {}},
  };
  for (const Row& r : rows) EXPECT_EQ(TapAndDrain(r.key, r.mods, r.text), r.want) << r.name;
}

TEST_F(KeysTest, WhileCtrlBreakCheckingIsOn) {
  console::SetCtrlBreakChecking(true);
  EXPECT_EQ(TapAndDrain('A', A), Bytes{}) << "Alt+A goes to the system";
  EXPECT_EQ(TapAndDrain('A', A | C), (Bytes{0, 30}));
  EXPECT_EQ(TapAndDrain(vk::kLeft, A), (Bytes{0, 75}));
  EXPECT_EQ(TapAndDrain(vk::kRight, A), (Bytes{0, 77}));
  EXPECT_EQ(TapAndDrain(vk::kF1 + 9, 0), Bytes{}) << "F10 is a system key";
  EXPECT_EQ(TapAndDrain(vk::kF1, 0), (Bytes{0, 59}));
}

using KeysDeathTest = KeysTest;

TEST_F(KeysDeathTest, ProgramEndings) {
  EXPECT_EXIT(
      {
        console::SetCtrlBreakChecking(true);
        Tap(vk::kCancel, C);
        Drain();
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(
      {
        console::SetCtrlBreakChecking(true);
        Tap(vk::kF1 + 3, A);
        Drain();
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        platform::Event e;
        e.type = platform::EventType::Quit;
        platform::PostEvent(e);
        console::Delay(0);
      },
      ::testing::ExitedWithCode(255), "");
}

TEST_F(KeysTest, AltF4IsAKeyInNormalOperation) {
  EXPECT_EQ(TapAndDrain(vk::kF1 + 3, A), (Bytes{0, 62}));
  EXPECT_TRUE(console::ConsoleCreated());
}

TEST_F(KeysTest, KeysWaitForRoomInTheQueue) {
  // A key goes into the queue only whole, and waits (in order) when it does
  // not fit; nothing typed is dropped.
  struct Row {
    const char* name;
    int waiting;
    int key, mods;
    std::string text;
    Bytes bytes;
    int added_at_once;
  };
  const Row rows[] = {
      {"F-key with 62 waiting fits", 62, vk::kF1, 0, "", {0, 59}, 2},
      {"F-key with 63 waiting waits whole", 63, vk::kF1, 0, "", {0, 59}, 0},
      {"Alt code with 63 waiting waits whole", 63, 'A', A, "", {0, 30}, 0},
      {"character with 64 waiting waits", 64, 'A', 0, "a", {'a'}, 0},
      {"Enter with 64 waiting waits", 64, vk::kReturn, 0, "", {13}, 0},
  };
  for (const Row& r : rows) {
    Fill(r.waiting);
    Tap(r.key, r.mods, r.text);
    console::PumpMessages();
    EXPECT_EQ(console::KeysWaiting(), r.waiting + r.added_at_once) << r.name;
    Bytes got = Drain();
    Bytes want(static_cast<size_t>(r.waiting), 'x');
    want.insert(want.end(), r.bytes.begin(), r.bytes.end());
    EXPECT_EQ(got, want) << r.name;
  }
  Fill(64);
  console::PushKey('y');
  EXPECT_EQ(console::KeysWaiting(), 64) << "PushKey still drops at 64";
  Drain();
}

TEST_F(KeysTest, BurstArrivesWholeAndOtherEventsPass) {
  // 300 characters and Enters typed in one burst, with a wave-done notice
  // behind them: the notice is served while the keys wait, and every key
  // arrives in order.
  int notices = 0;
  static int* seen;
  seen = &notices;
  platform::SetMessageReceiver(957, [](int64_t, int64_t) { ++*seen; });
  Bytes want;
  for (int i = 0; i < 300; ++i) {
    char c = static_cast<char>('a' + i % 26);
    if (i % 60 == 59) {
      Tap(vk::kReturn);
      want.push_back(13);
    } else {
      Tap(platform::VirtualKeyForChar(static_cast<unsigned char>(c)), 0, std::string(1, c));
      want.push_back(c);
    }
  }
  platform::PostMessage(957, 1, 2);
  console::PumpMessages();
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(Drain(), want);
  platform::SetMessageReceiver(957, nullptr);
}

TEST_F(KeysTest, HeldKeyRepeatsAreDroppedWhenTheQueueIsFull) {
  Fill(63);
  Tap(vk::kDown);
  platform::PostKeyPress(vk::kDown, 0, "", true);
  platform::PostKeyPress('A', 0, "a", true);
  console::PumpMessages();
  Bytes want(63, 'x');
  want.push_back(0);
  want.push_back(80);
  EXPECT_EQ(Drain(), want) << "the first press waits, the repeats are gone";
  // With room, a repeat is a key like any other.
  platform::PostKeyPress(vk::kDown, 0, "", true);
  EXPECT_EQ(Drain(), (Bytes{0, 80}));
}

TEST_F(KeysTest, ModifiersAnswerForTheKeyJustRead) {
  // Home, Shift+Right, Shift+Right, Ctrl+Insert pumped in one burst: each key
  // read reports its own modifiers, not those of the last key pumped.
  Tap(vk::kHome);
  Tap(vk::kRight, S);
  Tap(vk::kRight, S);
  Tap(vk::kInsert, C);
  console::PumpMessages();
  struct Want {
    int code;
    bool shift, ctrl;
  };
  const Want want[] = {{71, false, false}, {77, true, false}, {77, true, false}, {255, false, true}};
  for (const Want& w : want) {
    ASSERT_EQ(console::ReadKey(), 0);
    ASSERT_EQ(console::ReadKey(), w.code);
    EXPECT_EQ(console::ShiftHeld(), w.shift) << w.code;
    EXPECT_EQ(console::CtrlHeld(), w.ctrl) << w.code;
  }
  // A key put back keeps its modifiers.
  Tap(vk::kRight, S);
  Tap('B', 0, "b");
  console::PumpMessages();
  console::ReadKey();
  uint8_t code = console::ReadKey();
  console::UnreadKey(code);
  console::SetModifierState(0);
  EXPECT_EQ(console::ReadKey(), 77);
  EXPECT_TRUE(console::ShiftHeld());
  EXPECT_EQ(console::ReadKey(), 'b');
  EXPECT_FALSE(console::ShiftHeld());
}

TEST_F(KeysTest, CtrlBreakGoesToTheHandlerPastWaitingKeys) {
  static int breaks;
  breaks = 0;
  console::SetBreakHandler([] { ++breaks; });
  Fill(64);
  Tap('A', 0, "a");
  Tap(vk::kCancel, C);
  console::PumpMessages();
  EXPECT_EQ(breaks, 1);
  Bytes got = Drain();
  EXPECT_EQ(got.size(), 65u) << "Ctrl+Break puts nothing in the queue";
  console::SetBreakHandler(nullptr);
}

TEST_F(KeysTest, ClosingAsksForTheOrderlyEnd) {
  platform::ResetTermination();
  platform::Event e;
  e.type = platform::EventType::Close;
  platform::PostEvent(e);
  console::KeyPressed();
  EXPECT_TRUE(platform::TerminationRequested());
  // A reader waiting for a key is let go with Esc.
  EXPECT_EQ(console::ReadKey(), 27);
  platform::ResetTermination();
}

TEST_F(KeysTest, ExtendedKeyComesAsTwoReads) {
  Tap(vk::kUp);
  ASSERT_TRUE(console::KeyPressed());
  EXPECT_EQ(console::ReadKey(), 0);
  EXPECT_EQ(console::ReadKey(), 72);
  EXPECT_FALSE(console::KeyPressed());
}

TEST_F(KeysTest, DelayZeroStillPumps) {
  Tap('A', 0, "a");
  console::Delay(0);
  EXPECT_EQ(console::KeysWaiting(), 1);
}

TEST_F(KeysTest, ReadKeyWaitsForAKeyFromAnotherThread) {
  std::thread t([] {
    platform::SleepMs(20);
    platform::PostKeyPress('Q', 0, "q");
  });
  EXPECT_EQ(console::ReadKey(), 'q');
  t.join();
  EXPECT_FALSE(platform::Headless().caret_visible);
}

TEST_F(KeysTest, FocusCodesOnlyWhenAsked) {
  platform::Event e;
  e.type = platform::EventType::FocusLost;
  platform::PostEvent(e);
  e.type = platform::EventType::FocusGained;
  platform::PostEvent(e);
  EXPECT_EQ(Drain(), Bytes{});
  console::SetFocusCodes(true);
  e.type = platform::EventType::FocusLost;
  platform::PostEvent(e);
  e.type = platform::EventType::FocusGained;
  platform::PostEvent(e);
  EXPECT_EQ(Drain(), (Bytes{223, 222}));
}

TEST_F(KeysTest, StandardInputLineEchoes) {
  struct Row {
    const char* name;
    std::string keys;
    int size;
    std::string line, screen;
  };
  const Row rows[] = {
      {"plain", "abc\r", 128, "abc\r\n", "abc"},
      {"backspace", "abx\bc\r", 128, "abc\r\n", "abc"},
      {"backspace at an empty line", "\b\bab\r", 128, "ab\r\n", "ab"},
      {"control bytes ignored", "a\x01\tb\r", 128, "ab\r\n", "ab"},
      {"extended key's code taken as a character", std::string("a\0;\r", 4), 128, "a;\r\n", "a;"},
      {"full buffer ignores more", "abcdef\r", 5, "abc\r\n", "abc"},
  };
  for (const Row& r : rows) {
    console::ClrScr();
    for (char c : r.keys) console::PushKey(static_cast<uint8_t>(c));
    char buf[256];
    int n = console::ReadStdinLine(buf, r.size);
    EXPECT_EQ(std::string(buf, n), r.line) << r.name;
    std::string row1;
    for (int x = 1; x <= 10; ++x) row1 += static_cast<char>(console::GetScreenChar(x, 1));
    EXPECT_EQ(row1.substr(0, row1.find_last_not_of(' ') + 1), r.screen) << r.name;
    EXPECT_EQ(console::WhereY(), 2) << r.name;
  }
  console::ClrScr();
  for (char c : std::string("hello\r")) console::PushKey(static_cast<uint8_t>(c));
  EXPECT_EQ(console::ReadLine(), "hello");
}

// The braille chord keyboard, fed like the window feeds it.
class BrailleTest : public KeysTest {
 protected:
  // Presses the chord's keys in order, then releases them in order.
  static void Chord(const std::string& keys) {
    for (char k : keys) Down(k == ' ' ? vk::kSpace : k);
    for (char k : keys) Up(k == ' ' ? vk::kSpace : k);
  }
  static Bytes Chords(std::initializer_list<const char*> chords) {
    for (const char* c : chords) Chord(c);
    return Drain();
  }
};

TEST_F(BrailleTest, TableHasEveryPattern) {
  // Spot checks across the table, and no pattern left unset.
  EXPECT_EQ(console::BrailleChar(0), ' ');
  EXPECT_EQ(console::BrailleChar(0x01), 'a');
  EXPECT_EQ(console::BrailleChar(0x03), 'b');
  EXPECT_EQ(console::BrailleChar(0x0C), 0xED);  // 34: i acute
  EXPECT_EQ(console::BrailleChar(0x2F), 0xE7);  // 12346: c cedilla
  EXPECT_EQ(console::BrailleChar(0x3C), '#');   // 3456
  EXPECT_EQ(console::BrailleChar(0x28), '{');   // 46
  EXPECT_EQ(console::BrailleChar(0x3F), 0xE9);  // 123456: e acute
  for (int d = 1; d < 64; ++d) EXPECT_NE(console::BrailleChar(static_cast<uint8_t>(d)), ' ') << d;
}

TEST_F(BrailleTest, PlainMode) {
  console::SetBrailleMode(1);
  struct Row {
    const char* name;
    std::vector<const char*> chords;
    Bytes want;
  };
  const Row rows[] = {
      {"F and D give b", {"FD"}, {'b'}},
      {"space alone gives a space", {" "}, {' '}},
      {"space with F gives byte 1", {" F"}, {1}},
      {"space with dots 2345 gives Ctrl+T", {" DSJK"}, {20}},
      {"all six dots", {"FDSJKL"}, {0xE9}},
      {"capital sign is a character here", {"JL", "F"}, {'{', 'a'}},
      {"chord order does not matter", {"LKJSDF"}, {0xE9}},
  };
  for (const Row& r : rows) {
    for (const char* c : r.chords) Chord(c);
    EXPECT_EQ(Drain(), r.want) << r.name;
  }
}

TEST_F(BrailleTest, ChordEndsWhenTheLastKeyIsReleased) {
  console::SetBrailleMode(1);
  Down('F');
  Down('D');
  Up('F');
  EXPECT_EQ(Drain(), Bytes{});
  Down('S');
  Up('D');
  Up('S');
  EXPECT_EQ(Drain(), Bytes{'l'});  // dots 123
}

TEST_F(BrailleTest, LiteraryMode) {
  console::SetBrailleMode(2);
  struct Row {
    const char* name;
    std::vector<const char*> chords;
    Bytes want;
  };
  const Row rows[] = {
      {"capital sign then a", {"JL", "F"}, {'A'}},
      {"capital sign lasts one letter", {"JL", "F", "F"}, {'A', 'a'}},
      {"two capital signs lock capitals", {"JL", "JL", "F", "FD"}, {'A', 'B'}},
      {"lock ends with a space chord", {"JL", "JL", "F", " ", "F"}, {'A', ' ', 'a'}},
      {"number sign then a and b", {"SJKL", "F", "FD"}, {'1', '2'}},
      {"dot 5 ends number mode and stays", {"SJKL", "F", "K", "F"}, {'1', '~', 'a'}},
      {"i is 9, j is 0, dot 3 a full stop", {"SJKL", "DJ", "DJK", "S", "F"}, {'9', '0', '.', '1'}},
      {"other characters keep number mode", {"SJKL", "D", "F"}, {',', '1'}},
  };
  for (const Row& r : rows) {
    for (const char* c : r.chords) Chord(c);
    EXPECT_EQ(Drain(), r.want) << r.name;
    Chord(" ");  // back to a clean state
    Drain();
  }
}

TEST_F(BrailleTest, OtherKeysInBrailleMode) {
  console::SetBrailleMode(2);
  // A letter typed with Ctrl held is no chord key: it stays Ctrl+F.
  EXPECT_EQ(TapAndDrain('F', C), Bytes{6});
  // Typed characters of the chord keyboard's kind are dropped; others pass.
  platform::Event e;
  e.type = platform::EventType::Char;
  for (int c : {'a', 'Z', ' '}) {
    e.a = c;
    platform::PostEvent(e);
  }
  e.a = '5';
  platform::PostEvent(e);
  EXPECT_EQ(Drain(), Bytes{'5'});
  // A non-chord letter released alone converts the empty chord.
  EXPECT_EQ(TapAndDrain('Q', 0, "q"), Bytes{' '});
  // Released with Alt still held, the release is the system's.
  EXPECT_EQ(TapAndDrain('Q', A), (Bytes{0, 16}));
  // Releasing a key that is not a letter clears the capital sign.
  Chord("JL");
  Tap(vk::kF1);
  Chord("F");
  EXPECT_EQ(Drain(), (Bytes{0, 59, 'a'}));
  // Extended keys still work.
  EXPECT_EQ(TapAndDrain(vk::kDown), (Bytes{0, 80}));
}

TEST_F(BrailleTest, ModeSwitchKeys) {
  struct Row {
    int key;
    int want;
  };
  const Row rows[] = {{vk::kF1 + 10, 1}, {vk::kF1 + 10, 2}, {vk::kF1 + 10, 1}, {vk::kF12, 0}, {vk::kF12, 0}};
  for (const Row& r : rows) {
    EXPECT_EQ(TapAndDrain(r.key, C | A), Bytes{});
    EXPECT_EQ(console::BrailleMode(), r.want);
  }
  console::SetBrailleMode(3);
  EXPECT_EQ(console::BrailleMode(), 1);
}

TEST_F(BrailleTest, ConfiguredModeAppliesAtCreation) {
  console::ResetConsole();
  std::ofstream(dir_ / "AUDIRE.INI") << "[BRAILLE]\nMODO=2\n";
  platform::ResetSettingsCache();
  console::SetBackendKind(console::BackendKind::Headless);
  console::InitConsole();
  EXPECT_EQ(console::BrailleMode(), 2);
}

}  // namespace
