// The terminal's key sequences, from bytes to what reaches the key queue.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/braille.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/events.h"
#include "platform/settings.h"
#include "platform/terminal_input.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<int>;

class TerminalKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("serpa-tkeys-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    setenv("AUDIRE_DIR", dir_.c_str(), 1);
    platform::ResetSettingsCache();
    platform::ResetEvents();
    console::ResetConsole();
    console::SetBackendKind(console::BackendKind::Headless);
    console::InitConsole();
    console::SetCtrlBreakChecking(false);
    platform::ResetTerminalKeys();
  }
  void TearDown() override {
    console::ResetConsole();
    platform::ResetEvents();
    platform::ResetTerminalKeys();
    fs::remove_all(dir_);
    unsetenv("AUDIRE_DIR");
  }
  // Bytes arriving at one moment, then long enough silence for a lone Esc.
  Bytes Feed(const std::string& bytes) {
    platform::TerminalKeysFeed(bytes.data(), bytes.size(), now_);
    now_ += 1000;
    platform::TerminalKeysTick(now_);
    Bytes out;
    while (console::KeyPressed()) out.push_back(console::ReadKey());
    return out;
  }
  std::vector<platform::Event> Events(const std::string& bytes) {
    platform::TerminalKeysFeed(bytes.data(), bytes.size(), now_);
    std::vector<platform::Event> out;
    platform::Event e;
    while (platform::PollEvent(e)) out.push_back(e);
    return out;
  }
  fs::path dir_;
  int64_t now_ = 1000;
};

TEST_F(TerminalKeysTest, XtermSequences) {
  struct Row {
    const char* name;
    std::string bytes;
    Bytes want;
  };
  const Row rows[] = {
      {"F1 SS3", "\x1bOP", {0, 59}},
      {"F2 SS3", "\x1bOQ", {0, 60}},
      {"F3 SS3", "\x1bOR", {0, 61}},
      {"F4 SS3", "\x1bOS", {0, 62}},
      {"F1 CSI 11~", "\x1b[11~", {0, 59}},
      {"Ctrl+F1", "\x1b[1;5P", {0, 94}},
      {"Shift+F1", "\x1b[1;2P", {0, 59}},
      {"Ctrl+F3", "\x1b[1;5R", {0, 96}},
      {"F5", "\x1b[15~", {0, 63}},
      {"F6", "\x1b[17~", {0, 64}},
      {"F10", "\x1b[21~", {0, 68}},
      {"F11", "\x1b[23~", {0, 69}},
      {"F12", "\x1b[24~", {0, 70}},
      {"Ctrl+F12", "\x1b[24;5~", {0, 105}},
      {"Linux console F1", "\x1b[[A", {0, 59}},
      {"Insert", "\x1b[2~", {0, 82}},
      {"Shift+Insert", "\x1b[2;2~", {0, 254}},
      {"Ctrl+Insert", "\x1b[2;5~", {0, 255}},
      {"Delete", "\x1b[3~", {0, 83}},
      {"Home CSI H", "\x1b[H", {0, 71}},
      {"Home SS3 H", "\x1bOH", {0, 71}},
      {"Home 1~", "\x1b[1~", {0, 71}},
      {"End 4~", "\x1b[4~", {0, 79}},
      {"Ctrl+End", "\x1b[1;5F", {0, 117}},
      {"Page Up", "\x1b[5~", {0, 73}},
      {"Ctrl+Page Up", "\x1b[5;5~", {0, 132}},
      {"Page Down", "\x1b[6~", {0, 81}},
      {"Up", "\x1b[A", {0, 72}},
      {"Up SS3", "\x1bOA", {0, 72}},
      {"Ctrl+Down", "\x1b[1;5B", {0, 114}},
      {"Ctrl+Left", "\x1b[1;5D", {0, 115}},
      {"Alt+Right", "\x1b[1;3C", {0, 77}},
      {"Alt+F4", "\x1b[1;3S", {0, 62}},
      {"Enter", "\r", {13}},
      {"LF is Ctrl+Enter", "\n", {10}},
      {"Backspace", "\x7f", {8}},
      {"Ctrl+Backspace", "\x08", {127}},
      {"Tab", "\t", {9}},
      {"Shift+Tab", "\x1b[Z", {9}},
      {"Ctrl+T", "\x14", {20}},
      {"lone Esc", "\x1b", {27}},
      {"Alt+a", "\x1b" "a", {0, 30}},
      {"Alt+Shift+A", "\x1b" "A", {0, 30}},
      {"Alt+1", "\x1b" "1", {0, 120}},
      {"Alt+0", "\x1b" "0", {0, 129}},
      {"Alt+[ after a wait", "\x1b[", {}},
      {"text", "ab1", {'a', 'b', '1'}},
      {"UTF-8 to CP1252", "\xc3\xa7\xc3\xa3\xe2\x82\xac", {0xE7, 0xE3, 0x80}},
      {"character CP1252 lacks", "\xe2\x88\x9a", {'?'}},
      {"keys back to back", "\x1bOPx\x1b[Ay", {0, 59, 'x', 0, 72, 'y'}},
      {"unknown sequence is dropped", "\x1b[99~z", {'z'}},
      {"device attributes answer is no key", "\x1b[?62;22c", {}},
  };
  for (const Row& r : rows) EXPECT_EQ(Feed(r.bytes), r.want) << r.name;
}

TEST_F(TerminalKeysTest, SequenceSplitAcrossReads) {
  const std::string seq = "\x1b[1;5P";
  for (size_t cut = 1; cut < seq.size(); ++cut) {
    platform::TerminalKeysFeed(seq.data(), cut, now_);
    EXPECT_GE(platform::TerminalKeysTick(now_ + 10), 0) << cut;
    platform::TerminalKeysFeed(seq.data() + cut, seq.size() - cut, now_ + 10);
    EXPECT_EQ(platform::TerminalKeysTick(now_ + 1000), -1);
    Bytes got;
    while (console::KeyPressed()) got.push_back(console::ReadKey());
    EXPECT_EQ(got, (Bytes{0, 94})) << "cut at " << cut;
    now_ += 2000;
  }
  // A UTF-8 character cut in two.
  platform::TerminalKeysFeed("\xc3", 1, now_);
  platform::TerminalKeysFeed("\xa7", 1, now_ + 5);
  EXPECT_EQ(Feed(""), Bytes{0xE7});
}

TEST_F(TerminalKeysTest, EscWaitsBeforeItIsAKey) {
  platform::TerminalKeysFeed("\x1b", 1, now_);
  EXPECT_FALSE(console::KeyPressed());
  int again = platform::TerminalKeysTick(now_ + 10);
  EXPECT_EQ(again, platform::kEscWaitMs - 10);
  EXPECT_EQ(platform::TerminalKeysTick(now_ + platform::kEscWaitMs), -1);
  ASSERT_TRUE(console::KeyPressed());
  EXPECT_EQ(console::ReadKey(), 27);
}

TEST_F(TerminalKeysTest, ReleaseFollowsEachPressWithoutKitty) {
  auto ev = Events("\x1bOP");
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].type, platform::EventType::KeyDown);
  EXPECT_EQ(ev[1].type, platform::EventType::KeyUp);
  EXPECT_EQ(ev[1].a, platform::vk::kF1);
  // So the chord keyboard gives one dot per key here.
  console::SetBrailleMode(1);
  EXPECT_EQ(Feed("fd"), (Bytes{'a', ','}));
}

TEST_F(TerminalKeysTest, KittyProtocol) {
  Feed("\x1b[?0u");  // the terminal answers the query
  ASSERT_TRUE(platform::TerminalKittyActive());
  struct Row {
    const char* name;
    std::string bytes;
    Bytes want;
  };
  const Row rows[] = {
      {"a press and release", "\x1b[97;;97u\x1b[97;1:3u", {'a'}},
      {"Shift+a with text", "\x1b[97:65;2;65u", {'A'}},
      {"Shift+a without text", "\x1b[97:65;2u", {'A'}},
      {"c cedilla", "\x1b[231;;231u", {0xE7}},
      {"Ctrl+t", "\x1b[116;5u", {20}},
      {"Alt+a", "\x1b[97;3u", {0, 30}},
      {"Ctrl+Alt+a", "\x1b[97;7u", {0, 30}},
      {"Enter", "\x1b[13u", {13}},
      {"Ctrl+Enter", "\x1b[13;5u", {10}},
      {"Ctrl+Backspace", "\x1b[127;5u", {127}},
      {"Esc", "\x1b[27u", {27}},
      {"F1 press", "\x1b[P", {0, 59}},
      {"F1 release gives nothing", "\x1b[1;1:3P", {}},
      {"F3", "\x1b[13~", {0, 61}},
      {"Ctrl+F12", "\x1b[24;5~", {0, 105}},
      {"Shift+Insert", "\x1b[2;2~", {0, 254}},
      {"keypad Up", "\x1b[57419u", {0, 72}},
      {"keypad 5 with text", "\x1b[57404;129;53u", {'5'}},
      {"repeat types again", "\x1b[97;1:2;97u", {'a'}},
      {"Shift key alone", "\x1b[57441;2u\x1b[57441;1:3u", {}},
      {"Caps Lock ignored", "\x1b[57358u", {}},
      {"modifyOtherKeys form", "\x1b[27;5;116~", {20}},
  };
  for (const Row& r : rows) EXPECT_EQ(Feed(r.bytes), r.want) << r.name;
}

TEST_F(TerminalKeysTest, KittyReleasesMakeChords) {
  Feed("\x1b[?1u");
  console::SetBrailleMode(1);
  // F and D down together, then both up: the letter b.
  EXPECT_EQ(Feed("\x1b[102;;102u\x1b[100;;100u\x1b[102;1:3u\x1b[100;1:3u"), Bytes{'b'});
  // Space down, F down and up, space up: Ctrl+A.
  EXPECT_EQ(Feed("\x1b[32;;32u\x1b[102;;102u\x1b[102;1:3u\x1b[32;1:3u"), Bytes{1});
}

TEST_F(TerminalKeysTest, FocusReports) {
  auto ev = Events("\x1b[O\x1b[I");
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].type, platform::EventType::FocusLost);
  EXPECT_EQ(ev[1].type, platform::EventType::FocusGained);
}

TEST_F(TerminalKeysTest, InputThatEndsClosesTheConsole) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  platform::TerminalInputOpen(fds[0], -1);
  ASSERT_EQ(write(fds[1], "ab", 2), 2);
  close(fds[1]);
  // Read the events without dispatching them: a close ends the program.
  std::vector<platform::EventType> got;
  for (int i = 0; i < 3; ++i) {
    platform::PollEventSource();
    platform::Event e;
    while (platform::PollEvent(e)) got.push_back(e.type);
  }
  platform::TerminalInputClose(-1);
  close(fds[0]);
  using T = platform::EventType;
  EXPECT_EQ(got, (std::vector<T>{T::KeyDown, T::Char, T::KeyUp, T::KeyDown, T::Char, T::KeyUp, T::Close}));
}

TEST_F(TerminalKeysTest, ReadKeyGetsALoneEscWithoutAnotherKey) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  platform::TerminalInputOpen(fds[0], -1);
  ASSERT_EQ(write(fds[1], "\x1b", 1), 1);
  // The wait must come back by itself to settle the half sequence.
  EXPECT_EQ(console::ReadKey(), 27);
  platform::TerminalInputClose(-1);
  close(fds[0]);
  close(fds[1]);
}

TEST_F(TerminalKeysTest, BracketedPasteIsText) {
  struct Row {
    const char* name;
    std::vector<std::string> pieces;  // as they arrive
    Bytes want;
  };
  const Row rows[] = {
      {"lines, CR LF as one Enter, LF alone too",
       {"\x1b[200~a=1\r\nprint(a)\nb\x1b[201~"},
       {'a', '=', '1', 13, 'p', 'r', 'i', 'n', 't', '(', 'a', ')', 13, 'b'}},
      {"Esc and control bytes in a paste are no keys", {"\x1b[200~x\x1by\x14\tz\x1b[201~"}, {'x', 'y', 9, 'z'}},
      {"marks and characters cut between reads",
       {"\x1b[20", "0~\xc3", "\xa9\x1b[2", "01~q"},
       {0xE9, 'q'}},
      {"sequences in a paste stay text", {"\x1b[200~\x1bOP\x1b[201~"}, {'O', 'P'}},
  };
  for (const Row& r : rows) {
    for (const std::string& p : r.pieces) platform::TerminalKeysFeed(p.data(), p.size(), now_);
    Bytes got;
    while (console::KeyPressed()) got.push_back(console::ReadKey());
    EXPECT_EQ(got, r.want) << r.name;
  }
  // A paste whose end never comes gives the keys back after a silence.
  Feed("\x1b[200~ab");
  now_ += 1000;
  platform::TerminalKeysTick(now_);
  EXPECT_EQ(Feed("\x1bOP"), (Bytes{0, 59}));
}

TEST_F(TerminalKeysTest, HostileBytesNeverCrash) {
  std::string junk;
  uint32_t x = 12345;
  for (int i = 0; i < 20000; ++i) {
    x = x * 1103515245 + 12345;
    unsigned char b = static_cast<unsigned char>(x >> 16);
    // Plenty of Esc, brackets, digits and separators.
    const char pick[] = "\x1b[;:O~u0123456789?";
    junk += (x & 0x300) ? static_cast<char>(pick[b % (sizeof pick - 1)]) : static_cast<char>(b);
  }
  for (size_t i = 0; i < junk.size(); i += 7) {
    platform::TerminalKeysFeed(junk.data() + i, std::min<size_t>(7, junk.size() - i), now_);
    while (console::KeyPressed()) console::ReadKey();
  }
  Feed("");
  // The parser is still in step afterwards.
  EXPECT_EQ(Feed("\x1bOP"), (Bytes{0, 59}));
  // A long parameter run is given up rather than kept growing.
  EXPECT_EQ(Feed("\x1b[" + std::string(500, '1') + "~x"), Bytes{'x'});
}

}  // namespace
