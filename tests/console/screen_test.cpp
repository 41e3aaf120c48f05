#include "console/screen.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <string>

#include "platform/screen.h"
#include "platform/settings.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh headless console and its own settings folder.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("serpa-screen-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    setenv("AUDIRE_DIR", dir_.c_str(), 1);
    platform::ResetSettingsCache();
    console::ResetConsole();
    console::SetBackendKind(console::BackendKind::Headless);
  }
  void TearDown() override {
    console::ResetConsole();
    fs::remove_all(dir_);
    unsetenv("AUDIRE_DIR");
  }
  void Settings(const std::string& text) {
    std::ofstream(dir_ / "AUDIRE.INI") << text;
    platform::ResetSettingsCache();
  }
  static std::string Row(int y) {
    std::string r;
    for (int x = 1; x <= 80; ++x) r += static_cast<char>(console::GetScreenChar(x, y));
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
  }
  fs::path dir_;
};

TEST_F(ScreenTest, WriteAlgorithmCases) {
  struct Case {
    const char* name;
    std::string text;
    int x, y;             // cursor after
    std::string row1, row2;
  };
  const std::string eighty(80, 'a');
  const Case cases[] = {
      {"80 chars then CRLF leave one new row", eighty + "\r\n", 1, 2, eighty, ""},
      {"80 chars keep the cursor at 81", eighty, 81, 1, eighty, ""},
      {"81st char wraps", eighty + "b", 2, 2, eighty, "b"},
      {"backspace at column 1 does nothing", "\bx", 2, 1, "x", ""},
      {"backspace blanks the previous cell", "ab\b", 2, 1, "a", ""},
      {"tab and other controls are ignored", "a\tb\x01\x1b" "c", 4, 1, "abc", ""},
      {"CR returns to column 1", "abc\rX", 2, 1, "Xbc", ""},
      {"LF moves down and to column 1", "ab\ncd", 3, 2, "ab", "cd"},
      {"bell writes nothing", "a\ab", 3, 1, "ab", ""},
      {"high bytes are stored", "\xE7\xE3o", 4, 1, "\xE7\xE3o", ""},
  };
  for (const auto& c : cases) {
    console::ResetConsole();
    console::SetBackendKind(console::BackendKind::Headless);
    console::ConsoleWrite(c.text);
    EXPECT_EQ(console::WhereX(), c.x) << c.name;
    EXPECT_EQ(console::WhereY(), c.y) << c.name;
    EXPECT_EQ(Row(1), c.row1) << c.name;
    EXPECT_EQ(Row(2), c.row2) << c.name;
  }
  console::ConsoleWrite("\a");
  EXPECT_EQ(platform::Headless().bells, 1);
}

TEST_F(ScreenTest, LineFeedOnLastRowScrolls) {
  for (int i = 1; i <= 25; ++i) console::ConsoleWrite("row" + std::to_string(i) + (i < 25 ? "\r\n" : ""));
  EXPECT_EQ(Row(1), "row1");
  EXPECT_EQ(console::WhereY(), 25);
  console::TextBackground(1);
  console::ConsoleWrite("\r\n");
  EXPECT_EQ(Row(1), "row2");
  EXPECT_EQ(Row(24), "row25");
  EXPECT_EQ(Row(25), "");
  EXPECT_EQ(console::WhereY(), 25);
  EXPECT_EQ(console::WhereX(), 1);
  // The new bottom row takes the current attribute.
  EXPECT_EQ(console::GetScreenAttr(1, 25), 0x1F);
  // A wrap on the last row scrolls too.
  console::ConsoleWrite(std::string(81, 'z'));
  EXPECT_EQ(Row(24), std::string(80, 'z'));
  EXPECT_EQ(Row(25), "z");
}

TEST_F(ScreenTest, ClearingAndPositions) {
  console::ConsoleWrite("hello world");
  console::GotoXY(6, 1);
  console::ClrEol();
  EXPECT_EQ(Row(1), "hello");
  EXPECT_EQ(console::WhereX(), 6);
  const struct { int x, y, wx, wy; } clamps[] = {{0, 0, 1, 1}, {-5, 30, 1, 25}, {100, 3, 80, 3}, {80, 25, 80, 25}};
  for (const auto& c : clamps) {
    console::GotoXY(c.x, c.y);
    EXPECT_EQ(console::WhereX(), c.wx);
    EXPECT_EQ(console::WhereY(), c.wy);
  }
  console::ClrScr();
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(console::WhereX(), 1);
  EXPECT_EQ(console::WhereY(), 1);
}

TEST_F(ScreenTest, ColoursAndFixedColours) {
  console::InitConsole();
  EXPECT_EQ(console::TextAttr(), 0x0F);
  console::TextColor(14);
  console::TextBackground(1);
  EXPECT_EQ(console::TextAttr(), 0x1E);
  console::ConsoleWrite("x");
  EXPECT_EQ(console::GetScreenAttr(1, 1), 0x1E);
  console::TextBackground(0x1F);  // kept to 8 bits
  EXPECT_EQ(console::TextAttr(), 0xFE);

  console::ResetConsole();
  console::SetBackendKind(console::BackendKind::Headless);
  Settings("[video]\ncoresfixas=S\nCORFUNDO=1\nCORLETRA=7\n");
  console::TextColor(14);
  EXPECT_EQ(console::TextAttr(), 0x17);
}

TEST_F(ScreenTest, ColourTable) {
  struct Case {
    const char* value;
    uint8_t expect[16];
  };
  const Case cases[] = {
      {"4,2", {4, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {"15,14,13,12,11,10,9,8,7,6,5,4,3,2,1,0,99", {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
      {"1, 2,3", {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},  // a blank stops parsing
      {"x,5", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {"", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {"3,,4", {3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
  };
  for (const auto& c : cases) {
    uint8_t map[16];
    for (int i = 0; i < 16; ++i) map[i] = static_cast<uint8_t>(i);
    console::ParseColourTable(c.value, map);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(map[i], c.expect[i]) << c.value << " slot " << i;
  }
  Settings("[VIDEO]\nTABCORES=4,2\n");
  console::InitConsole();
  auto red = platform::PaletteColour(console::ColourMap(), 0);
  auto green = platform::PaletteColour(console::ColourMap(), 1);
  EXPECT_EQ(red.r, 255);
  EXPECT_EQ(red.g, 0);
  EXPECT_EQ(green.g, 255);
  EXPECT_EQ(green.r, 0);
  uint8_t wild[16] = {200};
  EXPECT_EQ(platform::PaletteColour(wild, 0).r, 0);  // outside the palette draws black
}

TEST_F(ScreenTest, VideoSettings) {
  struct Case {
    const char* ini;
    bool maximized;
    int magnifier;
    bool slow;
  };
  const Case cases[] = {
      {"", true, 2, false},
      {"[VIDEO]\nCANTOTELA=SIM\n", true, 2, false},
      {"[VIDEO]\nCANTOTELA=NS\nAMPLIF=3\nLENTO=s\n", false, 3, true},
      {"[VIDEO]\nCANTOTELA=ns\nAMPLIF=8\n", false, 2, false},  // 8 and 7 is 0: keep a usable factor
  };
  for (const auto& c : cases) {
    console::ResetConsole();
    console::SetBackendKind(console::BackendKind::Headless);
    Settings(c.ini);
    console::InitConsole();
    EXPECT_EQ(console::Config().start_maximized, c.maximized) << c.ini;
    EXPECT_EQ(console::Config().magnifier_factor, c.magnifier) << c.ini;
    EXPECT_EQ(console::Config().slow_scroll, c.slow) << c.ini;
  }
}

TEST_F(ScreenTest, WindowTitle) {
  console::InitConsole();
  const struct { std::string in, out; } cases[] = {
      {"  Serpa - v1.1 \t\r\n", "Serpa - v1.1"},
      {std::string(200, 't'), std::string(140, 't') + "..."},
      {std::string(140, 'u'), std::string(140, 'u')},
      {"\x01\x02", ""},
  };
  for (const auto& c : cases) {
    console::SetWindowTitle(c.in);
    EXPECT_EQ(platform::Headless().title, c.out);
  }
}

TEST_F(ScreenTest, Clipboard) {
  console::InitConsole();
  console::PutClipboard(std::string("abc\0def", 7));
  char buf[16];
  std::memset(buf, 'X', sizeof buf);
  console::GetClipboardText(buf, 1);
  EXPECT_STREQ(buf, "");
  console::GetClipboardText(buf, 3);
  EXPECT_STREQ(buf, "ab");
  console::GetClipboardText(buf, 16);
  EXPECT_STREQ(buf, "abc");
  std::memset(buf, 'X', sizeof buf);
  console::GetClipboardText(buf, 0);
  EXPECT_EQ(buf[0], 'X');
  platform::FailHeadlessClipboard(true);
  console::GetClipboardText(buf, 16);
  EXPECT_EQ(buf[0], 'X');  // untouched when it cannot be opened
}

}  // namespace
