// The SDL window under a private Xvfb: what is drawn is read back and
// recognised cell by cell, and SDL's key events reach the key queue.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/cp1252.h"
#include "platform/events.h"
#include "platform/screen.h"
#include "platform/sdl_window.h"
#include "platform/settings.h"
#include "../support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<int>;

pid_t g_xvfb = -1;

// Starts Xvfb on a free display and points DISPLAY at it; false when there is none.
bool StartTestXvfb() {
  g_xvfb = StartXvfb();
  return g_xvfb > 0;
}

struct Image {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
};

// P6 with maxval 255, as ImageMagick's convert writes it.
bool ReadPpm(const std::string& path, Image& img) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> img.w >> img.h >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255 || img.w <= 0 || img.h <= 0) return false;
  img.rgb.resize(static_cast<size_t>(img.w) * img.h * 3);
  in.read(reinterpret_cast<char*>(img.rgb.data()), static_cast<std::streamsize>(img.rgb.size()));
  return static_cast<bool>(in);
}

// Recognises the text of a picture of the grid, against glyph pictures
// taken from a drawing of known text.
class Reader {
 public:
  Reader(const Image& specimen, const std::vector<std::string>& rows) {
    cw_ = specimen.w / platform::kColumns;
    ch_ = specimen.h / platform::kRows;
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < rows[r].size(); ++c) {
        if (rows[r][c] == ' ') continue;
        glyphs_.push_back({rows[r][c], Mask(specimen, static_cast<int>(c), static_cast<int>(r))});
      }
  }
  std::string Row(const Image& img, int r) const {
    std::string out;
    for (int c = 0; c < platform::kColumns; ++c) out += Cell(img, c, r);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }
  // Two different characters with the same picture would make reading moot.
  int Duplicates() const {
    int n = 0;
    for (size_t i = 0; i < glyphs_.size(); ++i)
      for (size_t j = i + 1; j < glyphs_.size(); ++j)
        if (glyphs_[i].first != glyphs_[j].first && glyphs_[i].second == glyphs_[j].second) ++n;
    return n;
  }

 private:
  std::vector<bool> Mask(const Image& img, int col, int row) const {
    std::vector<bool> m(static_cast<size_t>(cw_) * ch_);
    int x0 = col * cw_, y0 = row * ch_;
    const uint8_t* bg = img.At(x0, y0);
    for (int y = 0; y < ch_; ++y)
      for (int x = 0; x < cw_; ++x) {
        const uint8_t* p = img.At(x0 + x, y0 + y);
        int d = std::abs(p[0] - bg[0]) + std::abs(p[1] - bg[1]) + std::abs(p[2] - bg[2]);
        m[static_cast<size_t>(y) * cw_ + x] = d > 150;
      }
    return m;
  }
  char Cell(const Image& img, int col, int row) const {
    std::vector<bool> m = Mask(img, col, row);
    int ink = 0;
    for (bool b : m) ink += b;
    if (ink == 0) return ' ';
    char best = '?';
    int best_d = 1 << 30;
    for (const auto& g : glyphs_) {
      int d = 0;
      for (size_t i = 0; i < m.size(); ++i) d += m[i] != g.second[i];
      if (d < best_d) {
        best_d = d;
        best = g.first;
      }
    }
    return best;
  }
  int cw_, ch_;
  std::vector<std::pair<char, std::vector<bool>>> glyphs_;
};

std::vector<std::string> SpecimenRows() {
  std::vector<std::string> rows;
  std::string all;
  for (int c = 33; c < 127; ++c) all += static_cast<char>(c);
  all += "\xE7\xE3\xE9\xC7\xF5\xEA";
  for (size_t i = 0; i < all.size(); i += 40) rows.push_back(all.substr(i, 40));
  return rows;
}

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The end-to-end script brings its own display; otherwise a private one.
    if (!std::getenv("SERPA_WINDOW_SHOT") && !StartTestXvfb()) g_no_display = true;
  }
  static void TearDownTestSuite() {
    if (g_xvfb > 0) {
      kill(g_xvfb, SIGTERM);
      waitpid(g_xvfb, nullptr, 0);
      g_xvfb = -1;
    }
  }
  void SetUp() override {
    if (g_no_display) GTEST_SKIP() << "no Xvfb";
    dir_ = fs::temp_directory_path() / ("serpa-window-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    if (!std::getenv("SERPA_WINDOW_SHOT")) {
      setenv("AUDIRE_DIR", dir_.c_str(), 1);
      std::ofstream(dir_ / "AUDIRE.INI") << "[VIDEO]\nLARGURALETRA=10\nALTURALETRA=20\nCANTOTELA=NS\n";
    }
    platform::ResetSettingsCache();
    platform::ResetEvents();
    console::ResetConsole();
    auto backend = platform::MakeWindowBackend();
    if (!backend) GTEST_SKIP() << "no SDL window";
    console::SetBackend(std::move(backend));
    console::InitConsole();
    console::SetCtrlBreakChecking(false);
  }
  void TearDown() override {
    console::ResetConsole();
    platform::ResetEvents();
    fs::remove_all(dir_);
  }
  static Image Frame() {
    Image img;
    EXPECT_TRUE(platform::SdlReadFrame(img.rgb, img.w, img.h));
    return img;
  }
  static Reader SpecimenReader() {
    console::ClrScr();
    for (const auto& r : SpecimenRows()) console::ConsoleWriteln(r);
    Reader reader(Frame(), SpecimenRows());
    console::ClrScr();
    return reader;
  }
  static bool g_no_display;
  fs::path dir_;
};
bool WindowTest::g_no_display = false;

TEST_F(WindowTest, GridIsDrawnAsWritten) {
  Reader reader = SpecimenReader();
  EXPECT_EQ(reader.Duplicates(), 0);
  console::ConsoleWriteln("Serpa - v1.1");
  console::TextColor(14);
  console::TextBackground(1);
  console::ConsoleWrite("amarelo no azul");
  console::TextColor(15);
  console::TextBackground(0);
  console::GotoXY(70, 25);
  console::ConsoleWrite("fim=\xE7\xE3o!");
  Image img = Frame();
  ASSERT_EQ(img.w, 800);
  ASSERT_EQ(img.h, 500);
  EXPECT_EQ(reader.Row(img, 0), "Serpa - v1.1");
  EXPECT_EQ(reader.Row(img, 1), "amarelo no azul");
  EXPECT_EQ(reader.Row(img, 24), std::string(69, ' ') + "fim=\xE7\xE3o!");
  // Colours: blue behind row 2's text (palette 1), black after it.
  const uint8_t* bg = img.At(0, 20);
  EXPECT_EQ((Bytes{bg[0], bg[1], bg[2]}), (Bytes{0, 0, 255}));
  const uint8_t* after = img.At(16 * 10 + 1, 21);
  EXPECT_EQ((Bytes{after[0], after[1], after[2]}), (Bytes{0, 0, 0}));
  // The brightest pixel in row 2's first cell is the yellow of the text.
  int best = -1;
  Bytes fg;
  for (int y = 20; y < 40; ++y)
    for (int x = 0; x < 10; ++x) {
      const uint8_t* p = img.At(x, y);
      if (p[0] + p[1] - p[2] > best) {
        best = p[0] + p[1] - p[2];
        fg = {p[0], p[1], p[2]};
      }
    }
  EXPECT_EQ(fg, (Bytes{255, 255, 0}));
}

TEST_F(WindowTest, ScrollMovesTheDrawnText) {
  Reader reader = SpecimenReader();
  for (int i = 1; i <= 30; ++i) console::ConsoleWriteln("linha " + std::to_string(i));
  Image img = Frame();
  EXPECT_EQ(reader.Row(img, 0), "linha 7");
  EXPECT_EQ(reader.Row(img, 23), "linha 30");
  EXPECT_EQ(reader.Row(img, 24), "");
}

TEST_F(WindowTest, CaretOnlyWhileAKeyIsAwaited) {
  console::ClrScr();
  console::GotoXY(3, 2);
  auto lit = [] {
    Image img = Frame();
    int n = 0;
    for (int y = 20; y < 40; ++y)
      for (int x = 20; x < 30; ++x) n += img.At(x, y)[0] > 0;
    return n;
  };
  EXPECT_EQ(lit(), 0);
  console::ShowCaret(true);
  EXPECT_EQ(lit(), 20) << "one cell wide, two pixels high";
  console::ShowCaret(false);
  EXPECT_EQ(lit(), 0);
}

TEST_F(WindowTest, MagnifierHoldsThePictureUntilReleased) {
  console::ClrScr();
  auto ink = [] {
    Image img = Frame();
    int n = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 100; ++x) n += img.At(x, y)[0] > 0;
    return n;
  };
  ASSERT_EQ(ink(), 0);
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_RIGHT;
  e.button.x = 400;
  e.button.y = 250;
  SDL_PushEvent(&e);
  console::KeyPressed();
  console::ConsoleWrite("escrito agora");
  EXPECT_EQ(ink(), 0) << "the magnified picture is the one taken at the press";
  e.type = SDL_MOUSEBUTTONUP;
  SDL_PushEvent(&e);
  console::KeyPressed();
  EXPECT_GT(ink(), 0);
}

// SDL key events as the window system delivers them.
void PushKey(Uint32 type, SDL_Keycode sym, SDL_Scancode scan, Uint16 mod) {
  SDL_Event e;
  SDL_zero(e);
  e.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = scan;
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
}
void PushText(const char* utf8) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
  SDL_PushEvent(&e);
}
void Tap(SDL_Keycode sym, SDL_Scancode scan, Uint16 mod, const char* text = nullptr) {
  PushKey(SDL_KEYDOWN, sym, scan, mod);
  if (text) PushText(text);
  PushKey(SDL_KEYUP, sym, scan, mod);
}
Bytes Drain() {
  Bytes out;
  while (console::KeyPressed()) out.push_back(console::ReadKey());
  return out;
}

TEST_F(WindowTest, SdlKeysReachTheQueue) {
  struct Row {
    const char* name;
    SDL_Keycode sym;
    SDL_Scancode scan;
    Uint16 mod;
    const char* text;
    Bytes want;
  };
  const Row rows[] = {
      {"F1", SDLK_F1, SDL_SCANCODE_F1, 0, nullptr, {0, 59}},
      {"Ctrl+F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_LCTRL, nullptr, {0, 94}},
      {"F11 by position", 0, SDL_SCANCODE_F11, 0, nullptr, {0, 69}},
      {"Shift+Insert", SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_LSHIFT, nullptr, {0, 254}},
      {"Alt+a, its text dropped", SDLK_a, SDL_SCANCODE_A, KMOD_LALT, "a", {0, 30}},
      {"AltGr types its character", SDLK_q, SDL_SCANCODE_Q, KMOD_MODE, "/", {'/'}},
      {"Alt+1", SDLK_1, SDL_SCANCODE_1, KMOD_LALT, "1", {0, 120}},
      {"digit row of another layout", SDLK_AMPERSAND, SDL_SCANCODE_1, KMOD_LALT, nullptr, {0, 120}},
      {"text", SDLK_a, SDL_SCANCODE_A, 0, "a", {'a'}},
      {"UTF-8 text", SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 0, "\xc3\xa7", {0xE7}},
      {"Ctrl+T", SDLK_t, SDL_SCANCODE_T, KMOD_LCTRL, nullptr, {20}},
      {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, 0, nullptr, {13}},
      {"Ctrl+Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_RCTRL, nullptr, {10}},
      {"Ctrl+Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_LCTRL, nullptr, {127}},
      {"Esc", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0, nullptr, {27}},
      {"keypad Up without Num Lock", SDLK_KP_8, SDL_SCANCODE_KP_8, 0, nullptr, {0, 72}},
      {"keypad 8 with Num Lock", SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NUM, "8", {'8'}},
  };
  for (const Row& r : rows) {
    Tap(r.sym, r.scan, r.mod, r.text);
    EXPECT_EQ(Drain(), r.want) << r.name;
  }
}

TEST_F(WindowTest, ChordFromSdlKeys) {
  console::ApplyBrailleMode(1);
  PushKey(SDL_KEYDOWN, SDLK_f, SDL_SCANCODE_F, 0);
  PushText("f");
  PushKey(SDL_KEYDOWN, SDLK_d, SDL_SCANCODE_D, 0);
  PushText("d");
  PushKey(SDL_KEYUP, SDLK_f, SDL_SCANCODE_F, 0);
  PushKey(SDL_KEYUP, SDLK_d, SDL_SCANCODE_D, 0);
  EXPECT_EQ(Drain(), Bytes{'b'});
}

TEST_F(WindowTest, CloseAndFocusBecomeEvents) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_WINDOWEVENT;
  for (Uint8 w : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_CLOSE}) {
    e.window.event = w;
    SDL_PushEvent(&e);
  }
  // Read without dispatching: a close would end this program.
  platform::PollEventSource();
  std::vector<platform::EventType> got;
  platform::Event ev;
  while (platform::PollEvent(ev)) got.push_back(ev.type);
  // The window system may add focus changes of its own around ours.
  const std::vector<platform::EventType> want{platform::EventType::FocusLost, platform::EventType::FocusGained,
                                              platform::EventType::Close};
  EXPECT_NE(std::search(got.begin(), got.end(), want.begin(), want.end()), got.end());
}

TEST_F(WindowTest, WaitWakesForEventsFromOtherThreads) {
  std::thread t([] {
    SDL_Delay(30);
    platform::PostKeyPress('Q', 0, "q");
  });
  EXPECT_EQ(console::ReadKey(), 'q');
  t.join();
}

TEST_F(WindowTest, ClipboardRoundTrip) {
  console::PutClipboard("a\xE7\xE3o 1");
  char buf[16];
  console::GetClipboardText(buf, sizeof buf);
  EXPECT_STREQ(buf, "a\xE7\xE3o 1");
  console::GetClipboardText(buf, 3);
  EXPECT_STREQ(buf, "a\xE7");
}

// Run by the end-to-end script with a screenshot of serpa's window and the
// rows it must show; skipped otherwise.
TEST_F(WindowTest, ScreenshotShowsRows) {
  const char* shot = std::getenv("SERPA_WINDOW_SHOT");
  const char* rows_file = std::getenv("SERPA_WINDOW_SHOT_ROWS");
  if (!shot || !rows_file) GTEST_SKIP() << "for the end-to-end script";
  Reader reader = SpecimenReader();
  Image img;
  ASSERT_TRUE(ReadPpm(shot, img)) << shot;
  Image frame = Frame();
  ASSERT_EQ(img.w, frame.w);
  ASSERT_EQ(img.h, frame.h);
  std::ifstream in(rows_file);
  std::string line;
  int r = 0;
  while (std::getline(in, line) && r < platform::kRows) {
    if (line != "*") {
      EXPECT_EQ(reader.Row(img, r), platform::FromUtf8(line)) << "row " << r + 1;
    }
    ++r;
  }
}

}  // namespace
