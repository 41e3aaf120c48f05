#include "files/file_chooser.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../speech/line_editor_keys.h"
#include "console/keys.h"
#include "console/screen.h"
#include "platform/settings.h"
#include "platform/speech_log.h"
#include "speech/speech_front.h"

namespace {

namespace fs = std::filesystem;
using namespace keyscript;

using console::ext::kCtrlF5;
using console::ext::kF5;
using console::ext::kPageDown;
using console::ext::kPageUp;

class Chooser : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("serpa-chooser-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "aqui");
    setenv("AUDIRE_DIR", dir_.c_str(), 1);
    platform::ResetSettingsCache();
    console::ResetConsole();
    console::SetBackendKind(console::BackendKind::Headless);
    console::InitConsole();
    speech::ResetSpeechFront();
    fs::create_directories(dir_ / "letras");
    speech::SetLettersFolder((dir_ / "letras").string() + "/");
    files::ResetFileChooser();
    old_cwd_ = fs::current_path();
    fs::current_path(dir_ / "aqui");
    log_ = dir_ / "speech.log";
    platform::SetSpeechLogFile(log_.string());
  }
  void TearDown() override {
    platform::SetSpeechLogFile("");
    fs::current_path(old_cwd_);
    console::ResetConsole();
    fs::remove_all(dir_);
    unsetenv("AUDIRE_DIR");
    platform::ResetSettingsCache();
  }
  // Files in the folder the chooser starts in (or below it).
  void Make(std::initializer_list<std::string> names) {
    for (const auto& n : names) {
      fs::path p = dir_ / "aqui" / n;
      fs::create_directories(p.parent_path());
      std::ofstream(p) << "x";
    }
  }
  // Texts spoken, beeps and clicks since the last call.
  std::vector<std::string> Said(bool signals = true) {
    std::ifstream in(log_);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("speak: ", 0) == 0) out.push_back(line.substr(7));
      else if (signals && (line == "beep: " || line == "click: ")) out.push_back(line.substr(0, line.size() - 2));
    }
    in.close();
    platform::SetSpeechLogFile("");
    fs::remove(log_);
    platform::SetSpeechLogFile(log_.string());
    return out;
  }
  std::vector<std::string> Logged(const char* kind) {
    std::ifstream in(log_);
    std::vector<std::string> out;
    std::string line, prefix = std::string(kind) + ": ";
    while (std::getline(in, line))
      if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
    return out;
  }
  static std::string Row(int y, int from = 1, int to = console::kColumns) {
    std::string r;
    for (int x = from; x <= to; ++x) r += static_cast<char>(console::GetScreenChar(x, y));
    return r;
  }
  // Every cell drawn in its own character and colours.
  static void PaintScreen() {
    for (int y = 1; y <= console::kRows; ++y)
      for (int x = 1; x <= console::kColumns; ++x) {
        if (y == console::kRows && x == console::kColumns) break;
        console::GotoXY(x, y);
        console::SetTextAttr(static_cast<uint8_t>((x * 7 + y * 13) & 0x7F));
        console::ConsoleWrite(std::string(1, static_cast<char>('!' + (x + y) % 90)));
      }
    console::SetTextAttr(0x1E);
  }
  struct Grid {
    std::vector<uint8_t> chars, attrs;
    bool operator==(const Grid&) const = default;
  };
  static Grid Snapshot() {
    Grid g;
    for (int y = 1; y <= console::kRows; ++y)
      for (int x = 1; x <= console::kColumns; ++x) {
        g.chars.push_back(console::GetScreenChar(x, y));
        g.attrs.push_back(console::GetScreenAttr(x, y));
      }
    return g;
  }
  // ChooseFile at (x, y) with the keys.
  std::string Choose(std::vector<Key> keys, int rows = 10, int x = 17, int y = 3) {
    console::GotoXY(x, y);
    Script script(std::move(keys));
    std::string r = files::ChooseFile(rows, "*.py");
    EXPECT_EQ(script.Unread(), 0u) << "keys left over";
    return r;
  }

  fs::path dir_, log_, old_cwd_;
};

TEST_F(Chooser, TypedNamesAreReturnedWithoutAList) {
  Make({"a.py", "sub/b.py"});
  setenv("HOME", (dir_ / "aqui").c_str(), 1);
  const struct {
    std::vector<Key> keys;
    std::string result;
  } cases[] = {
      {Keys({Text("nada.py"), {Ch(kEnter)}}), "nada.py"},
      {Keys({Text("  a.py  "), {Ch(kEnter)}}), "a.py"},
      {Keys({Text("sub"), {Ch(kEnter)}}), "sub/"},  // a folder keeps its separator
      {Keys({Text("sub/b.py"), {Ch(kEnter)}}), "sub/b.py"},
      {Keys({Text("~/a.py"), {Ch(kEnter)}}), (dir_ / "aqui" / "a.py").string()},
      {{Ch(kEnter)}, ""},
      {Keys({Text("a.py"), {Ch(kEsc)}}), ""},
  };
  for (const auto& c : cases) {
    console::ClrScr();
    EXPECT_EQ(Choose(c.keys), c.result);
    for (const auto& s : Said(false)) EXPECT_NE(s, "a.py") << "a list was shown";
  }
  // Names typed in CP1252 come back as the system's bytes.
  EXPECT_EQ(Choose(Keys({Text("a\xE7\xE3o.py"), {Ch(kEnter)}})), "a\xC3\xA7\xC3\xA3o.py");
}

TEST_F(Chooser, ListsWhatTheMaskMatchesSortedAndSpoken) {
  Make({"abc.py", "ab.txt", "b.py", "xab.py", "AB2", ".ab.py", "\xC3\x81" "baco.py", "ab\xC3\xA7.py", "abelha.py"});
  fs::create_directories(dir_ / "aqui" / "abpasta");
  mkfifo((dir_ / "aqui" / "abfila").c_str(), 0600);
  // A bare prefix lists every name beginning with it, case ignored; no
  // hidden files, folders or pipes; accented letters sort by their base.
  std::vector<Key> downs(5, Ext(kDown));
  EXPECT_EQ(Choose(Keys({Text("ab"), {Ch(kTab)}, downs, {Ch(kEsc)}})), "");
  // The first entry, then each one reached, then the boundary (and Esc there).
  EXPECT_EQ(Said(), (std::vector<std::string>{"ab.txt", "AB2", "abc.py", "ab\xC3\xA7.py", "abelha.py", "beep",
                                              "beep"}));
}

TEST_F(Chooser, FindFilesMasksAndFilter) {
  Make({"a.py", "A.PYC", "b.txt", "semponto", "c.py.bak", ".oculto.py"});
  fs::create_directories(dir_ / "aqui" / "pasta.py");
  const struct {
    const char* mask;
    int filter;
    std::vector<std::string> names;
  } cases[] = {
      {"*.py", 32, {"a.py", "A.PYC", "c.py.bak"}},  // "*" is added after a "."
      {"*", 32, {"A.PYC", "a.py", "b.txt", "c.py.bak", "semponto"}},  // "*.*" also without a dot
      {"s", 32, {"semponto"}},
      {"?.t*", 32, {"b.txt"}},
      {"*.py", 16, {"pasta.py"}},                     // folders only when asked for
      {"*.py", 32 | 2, {".oculto.py"}},  // a filter beyond 32 keeps what has all its bits
      {"z", 32, {}},
  };
  for (const auto& c : cases) {
    auto list = files::FindFiles(c.mask, c.filter);
    std::vector<std::string> names;
    for (const auto& r : list) names.push_back(r.name);
    std::sort(names.begin(), names.end());
    auto want = c.names;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want) << c.mask << " " << c.filter;
    for (const auto& r : list) EXPECT_EQ(r.mark, 0);
  }
}

TEST_F(Chooser, NameKeyFoldsAccentsAndSortOrders) {
  const struct {
    const char* name;
    const char* key;
  } keys[] = {
      {"a\xE7\xE3o", "ACAO"},           // CP1252 accents
      {"\x83\x87\x82", "ACE"},          // the same letters at their DOS places
      {"\xC6\xE6", "\x91\x91"},         // Æ æ
      {"\xD8\x80", "\xFE" "C"},         // Ø has no base letter; 128 is the DOS Ç
      {"\xF7\xD7\xFF\xFD", "XX\xFEY"},
      {"x_1.Py", "X_1.PY"},
  };
  for (const auto& k : keys) EXPECT_EQ(files::NameKey(k.name), k.key) << k.name;

  std::vector<files::TMySearchRec> list(4);
  const char* names[] = {"b.TXT", "\xC3\xA1rvore.py", "zeta.c", "Ave.py"};
  const uint64_t sizes[] = {30, 10, 20, 40};
  const int64_t times[] = {4, 3, 1, 2};
  for (size_t i = 0; i < 4; ++i) list[i] = files::TMySearchRec{times[i], sizes[i], 32, names[i], 0};
  const struct {
    int order;
    std::vector<std::string> names;
  } orders[] = {
      {files::kByName, {"\xC3\xA1rvore.py", "Ave.py", "b.TXT", "zeta.c"}},
      {files::kByExtension, {"zeta.c", "\xC3\xA1rvore.py", "Ave.py", "b.TXT"}},
      {files::kBySize, {"\xC3\xA1rvore.py", "zeta.c", "b.TXT", "Ave.py"}},
      {files::kByTime, {"zeta.c", "Ave.py", "\xC3\xA1rvore.py", "b.TXT"}},
  };
  for (const auto& o : orders) {
    files::SortFiles(list, o.order);
    std::vector<std::string> got;
    for (const auto& r : list) got.push_back(r.name);
    EXPECT_EQ(got, o.names) << "order " << o.order;
  }
}

TEST_F(Chooser, ReturnsBareNameHereAndFullPathElsewhere) {
  Make({"a.py", "b.py", "outra/c.py", "outra/d.py"});
  std::string here = fs::current_path().string();
  EXPECT_EQ(Choose(Keys({{Ch(kTab), Ext(kDown), Ch(kEnter)}})), "b.py");
  EXPECT_EQ(Choose(Keys({Text("*.py"), {Ch(kEnter), Ch(kEnter)}})), "a.py");
  EXPECT_EQ(Choose(Keys({Text("outra/*"), {Ch(kEnter), Ext(kDown), Ch(kEnter)}})), here + "/outra/d.py");
  EXPECT_EQ(Choose(Keys({Text(here + "/outra"), {Ch(kTab), Ch(kEnter)}})), here + "/outra/c.py");
  // Esc in the list gives the typed folder; a folder or mask with nothing in
  // it gives it at once, without a sound.
  EXPECT_EQ(Choose(Keys({Text("outra/*"), {Ch(kEnter), Ch(kEsc)}})), "outra/");
  Said();
  EXPECT_EQ(Choose(Keys({Text("outra/*.txt"), {Ch(kEnter)}})), "outra/");
  EXPECT_EQ(Choose(Keys({Text("nenhuma/*"), {Ch(kEnter)}})), "nenhuma/");
  EXPECT_TRUE(Said().empty());
  EXPECT_EQ(fs::current_path().string(), here) << "the folder is put back";
}

TEST_F(Chooser, TabInTheListGoesBackToTheField) {
  Make({"a.py", "b.py"});
  EXPECT_EQ(Choose(Keys({{Ch(kTab), Ch(kTab)}, Text("c.py"), {Ch(kEnter)}})), "c.py");
  auto said = Said();
  ASSERT_GE(said.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(said.end() - 2, said.end()), (std::vector<std::string>{"click", "click"}));
  EXPECT_EQ(files::LastKey(), kEnter);
}

TEST_F(Chooser, ScreenUnderTheWindowIsPutBack) {
  Make({"a.py", "b.py", "c.py", "d.py"});
  const struct {
    int left, top, right, bottom;
    int drawn_right;  // the last column the list writes
  } windows[] = {
      {10, 5, 80, 9, 80},
      {30, 20, 80, 25, 79},  // the screen's last cell is never written
      {1, 25, 80, 25, 79},
      {40, 3, 60, 3, 60},
  };
  for (const auto& w : windows) {
    PaintScreen();
    console::GotoXY(7, 2);
    Grid before = Snapshot();
    Grid during;
    Script script({Ch(' '), Ch('*'), Shift(Ext(kDown)), Probe([&] { during = Snapshot(); }, Ext(kDown)),
                   Ch(kEnter)});
    EXPECT_EQ(files::FileList(w.left, w.top, w.right, files::kByName, 32, "*.py", w.bottom), "c.py");
    EXPECT_TRUE(Snapshot() == before) << "window at " << w.left << "," << w.top;
    EXPECT_EQ(console::TextAttr(), 0x1E);
    EXPECT_EQ(console::WhereX(), 7);
    EXPECT_EQ(console::WhereY(), 2);
    // While the list was up: its last column written, nothing beyond.
    auto at = [&](const Grid& g, int x, int y) { return g.attrs[static_cast<size_t>((y - 1) * 80 + x - 1)]; };
    EXPECT_EQ(at(during, w.drawn_right, w.top) >> 4, 6) << w.left << "," << w.top;
    if (w.drawn_right < 80) {
      EXPECT_EQ(at(during, w.drawn_right + 1, w.bottom), at(before, w.drawn_right + 1, w.bottom));
    }
  }
}

TEST_F(Chooser, JumpByLetterThenUpArrow) {
  Make({"alfa.py", "beta.py", "bravo.py", "carta.py"});
  // F5 b: the next name with b; Ctrl+F5: the next; again: none is after the
  // last entry (a beep); up arrow comes back to the last entry.
  EXPECT_EQ(Choose({Ch(kTab), Ext(kF5), Ch('b'), Ext(kCtrlF5), Ext(kCtrlF5), Ext(kUp), Ch(kEnter)}), "carta.py");
  EXPECT_EQ(Said(), (std::vector<std::string>{"alfa.py", "beta.py", "bravo.py", "beep", "carta.py"}));
  // A letter no later name starts with: after the last entry; Enter there
  // beeps again and chooses nothing.
  EXPECT_EQ(Choose({Ch(kTab), Ext(kDown), Ext(kF5), Ch('A'), Ch(kEnter)}), "");
  EXPECT_EQ(Said(), (std::vector<std::string>{"alfa.py", "beta.py", "beep", "beep"}));
}

TEST_F(Chooser, MovingAndMarkingKeys) {
  for (char c = 'a'; c <= 'o'; ++c) Make({std::string(1, c) + ".py"});
  auto colour = [](int row) { return console::GetScreenAttr(20, row); };
  uint8_t b_marked = 0, c_unmarked = 0;
  bool scrolled = false;
  // A window of 5 rows from row 3. Shift+Down marks the entry it leaves and
  // the one it reaches; Shift+Up unmarks the one it leaves. Page Down goes
  // ten on, and the page follows.
  std::string r = Choose({Ch(kTab), Ext(kDown), Shift(Ext(kDown)), Probe([&] { b_marked = colour(4); }, Shift(Ext(kUp))),
                          Probe([&] { c_unmarked = colour(5); }, Ext(kPageDown)),
                          Probe([&] { scrolled = Row(7, 18, 22) == "l.py "; }, Ext(kEnd)), Ext(kPageUp),
                          Ext(kHome), Ext(kUp), Ch('x'), Ch(kEnter)},
                         5);
  EXPECT_EQ(b_marked, 0x62) << "green on brown";
  EXPECT_EQ(c_unmarked, 0x6F);
  EXPECT_TRUE(scrolled);
  // Home, then up arrow: before the first entry (a beep); a letter key ends
  // the pass, and the new pass says the first entry again.
  EXPECT_EQ(r, "a.py");
  EXPECT_EQ(Said(), (std::vector<std::string>{"a.py", "b.py", "beep", "beep", "c.py", "click", "beep", "b.py",
                                              "l.py", "o.py", "e.py", "a.py", "beep", "beep", "a.py"}));
}

TEST_F(Chooser, MarksDoNotChangeTheChoice) {
  Make({"a.py", "b.py", "c.py"});
  EXPECT_EQ(Choose({Ch(kTab), Ch(' '), Ext(kDown), Ch('+'), Ch('*'), Ch('-'), Ext(kDown), Ch('/'), Ch('+'), Ext(kUp),
                    Ch(kEnter)}),
            "b.py");
  // Shift+End marks to the end; the entry chosen is still the current one.
  EXPECT_EQ(Choose({Ch(kTab), Ext(kDown), Shift(Ext(kEnd)), Shift(Ext(kHome)), Ch(kEnter)}), "a.py");
}

TEST_F(Chooser, NamesThatAreNotCp1252) {
  // Latin-1 bytes (not UTF-8) and characters CP1252 lacks: shown and spoken
  // with '?', returned as the bytes on disk.
  Make({"\xE9t\xE9.py", "\xE8\x84\x9A\xE6\x9C\xAC.py", "nova\nlinha.py"});
  std::string first, second;
  auto r = Choose({Ch(kTab), Probe([&] { first = Row(3, 17, 30), second = Row(4, 17, 30); }, Ext(kDown)),
                   Ext(kDown), Ext(kUp), Ch(kEnter)});
  EXPECT_EQ(r, "\xE9t\xE9.py");
  EXPECT_EQ(first, " ??.py        ");
  EXPECT_EQ(second, " ?t?.py       ");
  EXPECT_EQ(Said(), (std::vector<std::string>{"??.py", "?t?.py", "nova?linha.py", "?t?.py"}));
}

TEST_F(Chooser, ArrowsSpellTheNameOrSaySizeAndDate) {
  Make({"ab.py"});
  std::ofstream(dir_ / "aqui" / "ab.py") << "123";
  // Stand-ins for the date's recordings, so that the log names them.
  for (const char* name : {"_Segunda", "_de", "_Marco", "_e"}) {
    uint8_t wave[44 + 8];
    speech::MakeWaveHeader(wave, 8, 11025, 1, 8);
    for (int i = 44; i < 52; ++i) wave[i] = 128;
    std::ofstream(dir_ / "letras" / (std::string(name) + ".wav"), std::ios::binary)
        .write(reinterpret_cast<const char*>(wave), sizeof wave);
  }
  // Monday 15 March 2021, at noon wherever the test runs.
  struct tm t{};
  t.tm_year = 121;
  t.tm_mon = 2;
  t.tm_mday = 15;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  struct timespec times[2] = {{mktime(&t), 0}, {mktime(&t), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, "ab.py", times, 0), 0);
  EXPECT_EQ(Choose({Ch(kTab), Probe([&] { Said(); }, Ext(kRight)), Probe([&] {
                      EXPECT_EQ(Logged("letter"), (std::vector<std::string>{"a", "b", ".", "p", "y"}));
                      Said();
                    }, Ext(kLeft)),
                    Ch(kEsc)}),
            "");
  EXPECT_EQ(Logged("recording"), (std::vector<std::string>{"_tres", "_Segunda", "_quinze", "_de", "_Marco", "_de",
                                                           "_dois", "_mil", "_e", "_vinte", "_e", "_um"}));
  auto said = Said();
  EXPECT_EQ(said.back(), "bytes");
}

}  // namespace
