/*
 * Exercises the platform layer through its public calls: CP1252 conversion to and from UTF-8, the
 * INI-style settings lookup, the choice of settings folder, Windows-style command-line splitting,
 * and the event queue with its message receivers. The settings tests point AUDIRE_DIR at a
 * temporary folder for this process and reset the settings cache after each write, so every lookup
 * reads the file just written. Several tests change process environment variables and the shared
 * event queue.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp1252.h"
#include "platform/events.h"
#include "platform/process.h"
#include "platform/settings.h"

namespace {

namespace fs = std::filesystem;

// Every one of the 256 byte values must come back unchanged after going to UTF-8 and back, so no
// byte is lost or merged with another.
TEST(Cp1252, EveryByteSurvivesARoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(platform::FromUtf8(platform::ToUtf8(all)), all);
  EXPECT_EQ(platform::ToUtf8("\x80\xE7\x81"), "\xE2\x82\xAC\xC3\xA7\xC2\x81");
}

// A character CP1252 cannot hold becomes a single '?' however many UTF-8 bytes it takes. A
// malformed or cut-short sequence gives one '?' per bad byte, and the byte after a broken lead,
// like '(', is kept.
TEST(Cp1252, FromUtf8Cases) {
  const struct { std::string in, out; } cases[] = {
      {"a\xC3\xA7\xC3\xA3o", "a\xE7\xE3o"},
      {"\xE2\x80\x9C" "x" "\xE2\x80\x9D", "\x93x\x94"},
      {"\xE4\xB8\xAD", "?"},            // CP1252 has no such character
      {"\xF0\x9F\x98\x80!", "?!"},      // nor emoji
      {"\xC3", "?"},                     // cut short
      {"\xFF\xFE" "a", "??a"},           // not UTF-8 at all
      {"\xC3(", "?("},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::FromUtf8(c.in), c.out) << c.in;
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Naming the folder after the process id keeps separate runs of this binary from sharing
    // files.
    dir_ = fs::temp_directory_path() / ("serpa-ini-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    // AUDIRE_DIR redirects the settings folder here, and the cache reset drops anything read from
    // an earlier test's file.
    setenv("AUDIRE_DIR", dir_.c_str(), 1);
    platform::ResetSettingsCache();
  }
  void TearDown() override {
    fs::remove_all(dir_);
    unsetenv("AUDIRE_DIR");
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    // Reset after every write, or a lookup could still answer from the previous file's contents.
    platform::ResetSettingsCache();
  }
  // The default "def" makes a missed lookup visible, and size counts the terminator.
  std::string Get(const char* s, const char* k, const char* d = "def", size_t size = 256) {
    return platform::GetProfileString("AUDIRE.INI", s, k, d, size);
  }
  fs::path dir_;
};

TEST_F(SettingsTest, PrivateProfileRules) {
  Write("AUDIRE.INI",
        "key=outside any section\r\n"
        "; comment\r\n"
        "[Video]\r\n"
        "  Fonte = Lucida Console  \r\n"
        "fonte=second\r\n"
        "empty=\r\n"
        "quoted=\" a b \"\r\n"
        "noequals\r\n"
        "[VIDEO]\r\n"
        "LENTO=S\r\n"
        "[other]\r\n"
        "FONTE=other\r\n");
  EXPECT_EQ(Get("VIDEO", "FONTE"), "Lucida Console");  // first match, trimmed, case-free
  EXPECT_EQ(Get("video", "lento"), "S");             // a repeated section still counts
  EXPECT_EQ(Get("VIDEO", "EMPTY"), "");
  EXPECT_EQ(Get("VIDEO", "QUOTED"), " a b ");
  EXPECT_EQ(Get("VIDEO", "NOEQUALS"), "def");
  // A key above the first section header belongs to no section.
  EXPECT_EQ(Get("VIDEO", "KEY"), "def");
  EXPECT_EQ(Get("NONE", "FONTE"), "def");
  EXPECT_EQ(Get("VIDEO", "FONTE", "def", 6), "Lucid");  // cut to size - 1
  // The default is cut to size - 1 as well, so 5 leaves the four letters "long".
  EXPECT_EQ(Get("VIDEO", "MISSING", "long default", 5), "long");
}

TEST_F(SettingsTest, MissingBrokenAndOddlyNamedFiles) {
  EXPECT_EQ(Get("VIDEO", "FONTE"), "def");
  Write("audire.ini", "[VIDEO]\nFONTE=lower\n");
  EXPECT_EQ(Get("VIDEO", "FONTE"), "lower");
  // The explicit length keeps the leading NUL byte. The header missing its ']' still opens VIDEO,
  // and the trailing lone '[' does no harm.
  Write("audire.ini", std::string("\0\xFF\n[VIDEO\nFONTE=x\n[", 21));
  EXPECT_EQ(Get("VIDEO", "FONTE"), "x");
  // A file of nothing but 200000 '[' characters holds no key, so the default comes back.
  Write("audire.ini", std::string(200000, '['));
  EXPECT_EQ(Get("VIDEO", "FONTE"), "def");
}

TEST_F(SettingsTest, ReadSettingLooksWhereToldAndExpandsOnlyWhenAsked) {
  const fs::path start = dir_ / "start", data = dir_ / "data";
  fs::create_directories(start);
  fs::create_directories(data);
  std::ofstream(start / "AUDIRE.INI") << "[A]\nX=@/start\n";
  std::ofstream(data / "AUDIRE.INI") << "[A]\nX=shipped\n";
  // The data-folder variable is saved here and restored at the end, so later tests see the
  // environment as before.
  const char* had = std::getenv("SERPA_DATA_DIR");
  const std::string old_data = had ? had : "";
  setenv("SERPA_DATA_DIR", data.c_str(), 1);
  // fallbacks lets the search go on to the start folder and then to the SERPA_DATA_DIR folder when
  // the settings folder has no file.
  const platform::SettingRead from_start{.fallbacks = true, .start_folder = start.string()};
  // Without a file in the settings folder.
  EXPECT_EQ(platform::ReadSetting("A", "X", {.def = "d"}), "d");
  // The start folder's file wins over the data folder's, and without expand_at the '@' is left as
  // text.
  EXPECT_EQ(platform::ReadSetting("A", "X", from_start), "@/start");
  EXPECT_EQ(platform::ReadSetting("A", "X", {.fallbacks = true}), "shipped");
  platform::SettingRead expanding = from_start;
  expanding.expand_at = true;
  // expand_at replaces the leading '@' with the start folder, giving the start path plus "/start".
  EXPECT_EQ(platform::ReadSetting("A", "X", expanding), start.string() + "/start");
  // The settings folder's file, once there, is the only one read.
  Write("AUDIRE.INI", "[A]\nY=own\n");
  // X exists only in the fallback files, so with no def given the result is empty.
  EXPECT_EQ(platform::ReadSetting("A", "X", from_start), "");
  EXPECT_EQ(platform::ReadSetting("A", "Y", {.fallbacks = true}), "own");
  // Section and key match without regard to case, and size 3 cuts "own" to two letters.
  EXPECT_EQ(platform::ReadSetting("a", "y", {.size = 3}), "ow");
  if (had) setenv("SERPA_DATA_DIR", old_data.c_str(), 1);
  else unsetenv("SERPA_DATA_DIR");
}

// The order is AUDIRE_DIR as given, then XDG_CONFIG_HOME plus "/audire", then HOME plus
// "/.config/audire". HOME is left set to "/h" afterwards.
TEST(SettingsDir, FollowsTheEnvironment) {
  setenv("AUDIRE_DIR", "/a", 1);
  EXPECT_EQ(platform::SettingsDir(), "/a");
  unsetenv("AUDIRE_DIR");
  setenv("XDG_CONFIG_HOME", "/x", 1);
  EXPECT_EQ(platform::SettingsDir(), "/x/audire");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/h", 1);
  EXPECT_EQ(platform::SettingsDir(), "/h/.config/audire");
}

// Quotes group blanks into one argument and join with the text beside them. A backslash stays
// literal except before a quote, where it yields the quote. "" gives one empty argument, and empty
// input gives none.
TEST(CommandLine, SplitsAsWindowsDoes) {
  using V = std::vector<std::string>;
  const struct { std::string in; V out; } cases[] = {
      {"/usr/bin/python3 -i ", V{"/usr/bin/python3", "-i"}},
      {"py -i \"my script.py\"", V{"py", "-i", "my script.py"}},
      {"a  b\tc", V{"a", "b", "c"}},
      {"a\\b \"c\\\"d\"", V{"a\\b", "c\"d"}},
      {"\"\"", V{""}},
      {"x\"y z\"w", V{"xy zw"}},
      {"", V{}},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::SplitCommandLine(c.in), c.out) << c.in;
}

TEST(Events, PostedFromAnotherThreadWakeTheWait) {
  platform::ResetEvents();
  // With the queue just reset, a zero timeout returns false at once.
  EXPECT_FALSE(platform::WaitEvent(0));
  std::thread t([] { platform::PostMessage(957, 1, 2); });
  // The long timeout only bounds the wait; the post from the thread is expected to end it early.
  EXPECT_TRUE(platform::WaitEvent(5000));
  t.join();
  platform::Event e;
  ASSERT_TRUE(platform::PollEvent(e));
  EXPECT_EQ(e.a, 957);
  EXPECT_EQ(e.b, 1);
  // The one posted event was consumed, so the queue is empty again.
  EXPECT_FALSE(platform::PollEvent(e));
}

TEST(Events, AMessageReachesOnlyItsReceiverWhichResetsKeep) {
  // The receivers are lambdas without captures, so the record they append to is static and is
  // cleared by hand.
  static std::vector<std::string> got;
  got.clear();
  platform::SetMessageReceiver(7001, [](int64_t w, int64_t l) { got.push_back("a" + std::to_string(w + l)); });
  platform::SetMessageReceiver(7002, [](int64_t w, int64_t) { got.push_back("b" + std::to_string(w)); });
  // A second receiver for a number replaces the first.
  platform::SetMessageReceiver(7002, [](int64_t w, int64_t) { got.push_back("c" + std::to_string(w)); });
  // Resetting the event queue leaves the registered receivers in place.
  platform::ResetEvents();
  // DeliverMessage hands both values to the receiver at once: 1 + 2 gives "a3".
  platform::DeliverMessage(7001, 1, 2);
  platform::DeliverMessage(7002, 5, 0);
  platform::DeliverMessage(7003, 9, 9);  // nobody's: nothing happens
  // Passing nullptr removes a receiver, so the delivery after it adds nothing. Removing 7002 too
  // keeps neither receiver alive past this test.
  platform::SetMessageReceiver(7001, nullptr);
  platform::DeliverMessage(7001, 1, 2);
  platform::SetMessageReceiver(7002, nullptr);
  EXPECT_EQ(got, (std::vector<std::string>{"a3", "c5"}));
}

}  // namespace
