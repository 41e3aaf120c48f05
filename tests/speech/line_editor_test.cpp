#include "speech/line_editor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/screen.h"
#include "line_editor_keys.h"
#include "platform/screen.h"
#include "platform/settings.h"
#include "platform/speech_log.h"
#include "speech/speech_front.h"

namespace {

namespace fs = std::filesystem;
using namespace keyscript;

class Editor : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("serpa-editor-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    setenv("AUDIRE_DIR", dir_.c_str(), 1);
    platform::ResetSettingsCache();
    console::ResetConsole();
    console::SetBackendKind(console::BackendKind::Headless);
    console::InitConsole();
    speech::ResetSpeechFront();
    // Short stand-ins for the recordings the editor plays, so that the
    // speech log names them.
    fs::create_directories(dir_ / "letras");
    for (const char* name : {"_DEL", "_APFCPO", "_APICPO", "_CPOAPA", "_FALACI", "_FALDLG", "_VELOC", "_FON97",
                             "dtmf_1", "dtmf_2", "dtmf_3", "dtmf_9", "dtmf_#", "dtmf_X"}) {
      uint8_t wave[44 + 8];
      speech::MakeWaveHeader(wave, 8, 11025, 1, 8);
      for (int i = 44; i < 52; ++i) wave[i] = 128;
      std::ofstream(dir_ / "letras" / (std::string(name) + ".wav"), std::ios::binary)
          .write(reinterpret_cast<const char*>(wave), sizeof wave);
    }
    speech::SetLettersFolder((dir_ / "letras").string());
    log_ = dir_ / "speech.log";
    platform::SetSpeechLogFile(log_.string());
  }
  void TearDown() override {
    platform::SetSpeechLogFile("");
    console::ResetConsole();
    fs::remove_all(dir_);
    unsetenv("AUDIRE_DIR");
    platform::ResetSettingsCache();
  }
  // What was said since the last call: texts, letters, recordings, clicks
  // and beeps, one entry each.
  std::vector<std::string> Said() {
    std::ifstream in(log_);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line))
      for (const char* kind : {"speak: ", "letter: ", "recording: ", "click: ", "beep: "})
        if (line.rfind(kind, 0) == 0) out.push_back(line);
    in.close();
    platform::SetSpeechLogFile("");
    fs::remove(log_);
    platform::SetSpeechLogFile(log_.string());
    return out;
  }
  // Only clicks, beeps and spoken texts: what word moves and F1 say.
  std::vector<std::string> Signals() {
    std::vector<std::string> out;
    for (const auto& l : Said())
      if (l.rfind("recording: ", 0) != 0) out.push_back(l);
    return out;
  }
  static std::string Row(int y) {
    std::string r;
    for (int x = 1; x <= console::kColumns; ++x) r += static_cast<char>(console::GetScreenChar(x, y));
    return r;
  }
  static std::string Trimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  // Edits `text` at (x, y) with the keys; returns the ending key.
  static uint8_t Edit(std::string& text, std::vector<Key> keys, int max_length = 255, int x = 1, int y = 5) {
    Script script(std::move(keys));
    return speech::EditField(text, x, y, true, max_length);
  }

  fs::path dir_, log_;
};

std::string Pattern(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

TEST_F(Editor, ReadlnAfterPromptShows74CellsAndScrolls) {
  console::GotoXY(1, 3);
  console::ConsoleWrite(">>> ");
  const std::string typed = Pattern(100);
  std::string at74, at76, at100;
  int cursor74 = 0, cursor100 = 0;
  std::vector<Key> keys = Text(typed.substr(0, 74));
  keys.push_back(Probe([&] { at74 = Row(3); cursor74 = console::WhereX(); }, Ch(typed[74])));
  keys.push_back(Ch(typed[75]));
  keys.push_back(Probe([&] { at76 = Row(3); }, Ch(typed[76])));
  for (int i = 77; i < 100; ++i) keys.push_back(Ch(typed[i]));
  keys.push_back(Probe([&] { at100 = Row(3); cursor100 = console::WhereX(); }, Ch(kEnter)));
  console::GotoXY(1, 4);
  console::ConsoleWrite("linha de baixo");
  console::GotoXY(5, 3);
  std::string line;
  {
    Script script(keys);
    line = speech::SpeakReadln();
    EXPECT_EQ(script.Unread(), 0u);
  }
  EXPECT_EQ(line, typed);
  // 74 cells from column 5: columns 79 and 80 stay free.
  EXPECT_EQ(at74, ">>> " + typed.substr(0, 74) + "  ");
  EXPECT_EQ(cursor74, 79);
  EXPECT_EQ(at76, ">>> " + typed.substr(2, 74) + "  ");
  EXPECT_EQ(at100, ">>> " + typed.substr(26, 74) + "  ");
  EXPECT_EQ(cursor100, 79);
  // Ended: the field shows its start again and the line is ended.
  EXPECT_EQ(Row(3), ">>> " + typed.substr(0, 74) + "  ");
  EXPECT_EQ(console::WhereX(), 1);
  EXPECT_EQ(console::WhereY(), 4);
  EXPECT_EQ(Trimmed(Row(4)), "linha de baixo");
}

TEST_F(Editor, ReadlnEndings) {
  const struct {
    Key end;
    const char* line;
    const char* row;
  } cases[] = {
      {Ch(kEnter), "abc", ">>> abc"},
      {Ch(kEsc), "", ">>>"},
      {Ch(kTab), "abc", ">>> abc"},
      {Ext(kUp), "abc", ">>> abc"},
      {Ext(kF2), "abc", ">>> abc"},
  };
  for (const auto& c : cases) {
    console::ClrScr();
    console::ConsoleWrite(">>> ");
    std::string line;
    {
      Script script(Keys({Text("abc  "), {c.end}}));
      line = speech::SpeakReadln();
    }
    EXPECT_EQ(line, c.line) << c.row;
    EXPECT_EQ(Trimmed(Row(1)), c.row);
    EXPECT_EQ(console::WhereY(), 2) << "a line end follows in every case";
  }
}

TEST_F(Editor, EscErasesOnlyTheField) {
  console::GotoXY(1, 2);
  console::ConsoleWrite("fica");
  console::GotoXY(1, 1);
  console::ConsoleWrite(">>> ");
  std::string line;
  {
    Script script(Keys({Text(Pattern(120)), {Ch(kEsc)}}));
    line = speech::SpeakReadln();
  }
  EXPECT_EQ(line, "");
  EXPECT_EQ(Trimmed(Row(1)), ">>>");
  EXPECT_EQ(Trimmed(Row(2)), "fica");
}

TEST_F(Editor, EndingKeysAreReturned) {
  const struct {
    Key key;
    uint8_t code;
  } cases[] = {
      {Ch(kEnter), 13}, {Ch(10), 10},         {Ch(kTab), 9},           {Ch(kEsc), 27},
      {Ext(kUp), 72},   {Ext(kDown), 80},     {Ext(kF2), 60},          {Alt(Ext(kF1)), 104},
      {Ext(102), 102},  {Ext(30, console::kAlt), 30},
  };
  for (const auto& c : cases) {
    std::string text = "valor ";
    EXPECT_EQ(Edit(text, {Ext(kRight), c.key}), c.code);
    EXPECT_EQ(text, "valor") << int(c.code);
  }
}

TEST_F(Editor, FirstKeyRule) {
  const struct {
    const char* proposed;
    std::vector<Key> keys;
    const char* result;
    int clicks;
  } cases[] = {
      {"proposta", {Ch('x')}, "x", 2},                // typing replaces the value
      {"proposta", {Ext(kRight), Ch('x')}, "pxroposta", 0},  // a move first keeps it
      {"proposta", {Ch(1)}, "proposta", 2},           // a control byte only clicks
      {"", {Ch('x')}, "x", 0},
      {"   ", {Ch('x'), Ch('y')}, "xy", 0},
  };
  for (const auto& c : cases) {
    std::string text = c.proposed;
    std::vector<Key> keys = c.keys;
    keys.push_back(Ch(kEnter));
    Edit(text, keys);
    EXPECT_EQ(text, c.result) << c.proposed;
    int clicks = 0;
    for (const auto& l : Said()) clicks += l.rfind("click", 0) == 0;
    EXPECT_EQ(clicks, c.clicks) << c.proposed;
  }
}

TEST_F(Editor, ShiftSelectionThenDelete) {
  std::string shown_attrs;
  std::string text = "abcdefgh";
  Key shift_right = Shift(Ext(kRight));
  auto look = [&] {
    for (int x = 1; x <= 6; ++x) shown_attrs += (console::GetScreenAttr(x, 5) >> 4) == 8 ? 'S' : '.';
  };
  Edit(text, {Ext(kRight), shift_right, shift_right, shift_right, Probe(look, Shift(Ext(kDelete))), Ch(kEnter)});
  EXPECT_EQ(text, "aefgh");
  EXPECT_EQ(shown_attrs, ".SSS..");
  std::vector<std::string> said = Said();
  auto del = std::find(said.begin(), said.end(), "recording: _DEL");
  ASSERT_NE(del, said.end());
  EXPECT_EQ(std::vector<std::string>(del, said.end()),
            (std::vector<std::string>{"recording: _DEL", "letter: b", "letter: c", "letter: d"}));

  // A plain Delete drops the selection and deletes the character under the cursor.
  text = "abcdefgh";
  Edit(text, {Ext(kRight), shift_right, shift_right, shift_right, Ext(kDelete), Ch(kEnter)});
  EXPECT_EQ(text, "abcdfgh");
  said = Said();
  EXPECT_EQ(said.back(), "letter: e");
  EXPECT_EQ(said[said.size() - 2], "recording: _DEL");
}

TEST_F(Editor, CopyWholeFieldOrSelection) {
  std::string text = "abc def";
  Edit(text, {Ch(3), Ch(kEnter)});
  EXPECT_EQ(platform::Headless().clipboard, "abc def\r\n");
  Edit(text, {Ext(kRight), Shift(Ext(kRight)), Shift(Ext(kRight)), Ch(3), Ch(kEnter)});
  EXPECT_EQ(platform::Headless().clipboard, "bc");
  Edit(text, {Ext(kRight), Shift(Ext(kRight)), Shift(Ext(kCtrlInsert)), Ch(kEnter)});
  EXPECT_EQ(platform::Headless().clipboard, "b");
  EXPECT_EQ(text, "abc def");
}

TEST_F(Editor, Paste) {
  const struct {
    const char* field;
    const char* clipboard;
    std::vector<Key> keys;
    int max_length;
    const char* result;
    bool beep;
  } cases[] = {
      {"abcd", "XY\r\nZZ", {Ext(kRight), Ext(kRight), Ch(22)}, 255, "abXYcd", false},
      {"abcd", "XY", {Ch(22)}, 255, "XY", false},  // first key: the value goes
      {"abcd", "XY", {Ext(kRight), Shift(Ext(kRight)), Shift(Ext(kRight)), Ch(22)}, 255, "aXYd", false},
      // The field's own text is not pushed out: the paste is cut, with a beep.
      {"abcd", "XYZ", {Ext(kRight), Ext(kRight), Shift(Ext(kShiftInsert))}, 6, "abXYcd", true},
      {"abcd", "", {Ext(kRight), Ch(22)}, 255, "abcd", false},
  };
  for (const auto& c : cases) {
    platform::SetHeadlessClipboard(c.clipboard);
    std::string text = c.field;
    std::vector<Key> keys = c.keys;
    keys.push_back(Ch(kEnter));
    Edit(text, keys, c.max_length);
    EXPECT_EQ(text, c.result) << c.clipboard;
    bool beeped = false;
    for (const auto& l : Said()) beeped |= l.rfind("beep", 0) == 0;
    EXPECT_EQ(beeped, c.beep) << c.clipboard;
  }
  // A clipboard that cannot be read pastes nothing; the first key still clears.
  platform::FailHeadlessClipboard(true);
  std::string text = "abcd";
  Edit(text, {Ch(22), Ch(kEnter)});
  EXPECT_EQ(text, "");
}

TEST_F(Editor, WordMoves) {
  const char* kPos = "speak: ";
  const struct {
    const char* text;
    std::vector<Key> keys;
    std::vector<std::string> said;
  } cases[] = {
      // Ctrl+Right at the last word beeps and lands just after the text.
      {"abc def", {Ext(kCtrlRight), Ch(11), Ext(kCtrlRight), Ch(11)},
       {"click: ", std::string(kPos) + "5", "beep: ", std::string(kPos) + "8"}},
      {"x = 12+foo(3)", {Ext(kCtrlRight), Ext(kCtrlRight), Ext(kCtrlRight), Ch(11)},
       {"click: ", "click: ", "click: ", std::string(kPos) + "7"}},
      {"abc def", {Ext(kEnd), Ext(kCtrlLeft), Ch(11), Ext(kCtrlLeft), Ch(11), Ext(kCtrlLeft), Ch(11)},
       {"click: ", std::string(kPos) + "5", "click: ", std::string(kPos) + "1", "beep: ",
        std::string(kPos) + "1"}},
      // A punctuation mark goes with the letters before it.
      {"print(abc", {Ext(kCtrlLeft), Ext(kEnd), Ext(kCtrlLeft), Ch(11)},
       {"beep: ", "click: ", std::string(kPos) + "7"}},
      {"a foo(", {Ext(kEnd), Ext(kCtrlLeft), Ch(11)}, {"click: ", std::string(kPos) + "3"}},
      {"v 123", {Ext(kEnd), Ext(kCtrlLeft), Ch(11)}, {"click: ", std::string(kPos) + "3"}},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    std::vector<Key> keys = c.keys;
    keys.push_back(Ch(kEnter));
    Edit(text, keys);
    EXPECT_EQ(Signals(), c.said) << c.text;
  }
}

TEST_F(Editor, F1ReadsWordByWord) {
  const struct {
    const char* text;
    int presses;
    std::vector<std::string> said;
  } cases[] = {
      {"bcd", 1, {"letter: b", "letter: c", "letter: d"}},  // consonants only: spelled
      {"casa", 1, {"speak: casa"}},
      {"Bcw", 1, {"speak: Bcw"}},                           // W is not among the consonants
      {"  12abc -5", 3, {"speak: 12", "speak: abc", "speak: -5"}},
      {"(x", 2, {"letter: (", "letter: x"}},
      {"a", 2, {"speak: a", "beep: "}},
      {"", 1, {"beep: "}},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    std::vector<Key> keys(static_cast<size_t>(c.presses), Ext(kF1));
    keys.push_back(Ch(kEnter));
    Edit(text, keys);
    EXPECT_EQ(Signals(), c.said) << c.text;
  }
}

TEST_F(Editor, DialTonesSkipTheBlanks) {
  std::string text = "12,3";
  Edit(text, {Ch(28), Ch(kEnter)});
  std::vector<std::string> tones;
  for (const auto& l : Said())
    if (l.find("dtmf_") != std::string::npos) tones.push_back(l.substr(l.find("dtmf_")));
  EXPECT_EQ(tones, (std::vector<std::string>{"dtmf_1", "dtmf_2", "dtmf_3"}));
  text = "#*9a";
  Edit(text, {Ch(28), Ch(kEnter)});
  tones.clear();
  for (const auto& l : Said())
    if (l.find("dtmf_") != std::string::npos) tones.push_back(l.substr(l.find("dtmf_")));
  EXPECT_EQ(tones, (std::vector<std::string>{"dtmf_#", "dtmf_X", "dtmf_9"}));
}

TEST_F(Editor, FullFieldRefusesInsteadOfDropping) {
  const struct {
    const char* text;
    std::vector<Key> keys;
    const char* result;
    bool beep;
  } cases[] = {
      {"abcde", {Ext(kHome), Ch('X')}, "abcde", true},             // full: nothing pushed out
      {"abcde", {Ext(kEnd), Ch('Y')}, "abcde", true},              // past max length
      {"abcd", {Ext(kRight), Ch('X')}, "aXbcd", false},            // room for one
      {"abcd", {Ext(kRight), Ch('X'), Ch('Z')}, "aXbcd", true},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    std::vector<Key> keys = c.keys;
    keys.push_back(Ch(kEnter));
    Edit(text, keys, 5);
    EXPECT_EQ(text, c.result) << c.text;
    bool beeped = false;
    for (const auto& l : Said()) beeped |= l.rfind("beep", 0) == 0;
    EXPECT_EQ(beeped, c.beep) << c.text;
  }
  // The position never passes max length + 1.
  std::string text = "abcde";
  Edit(text, {Ext(kEnd), Ext(kRight), Ch(11), Ch(kEnter)}, 5);
  EXPECT_EQ(Signals(), (std::vector<std::string>{"beep: ", "speak: 6"}));
}

TEST_F(Editor, Deletions) {
  const struct {
    const char* text;
    std::vector<Key> keys;
    const char* result;
    const char* recording;  // the last recording played
  } cases[] = {
      {"abc", {Ext(kEnd), Ch(kBackspace)}, "ab", "_DEL"},
      {"abc def", {Ext(kEnd), Ch(127)}, "abc", "_DEL"},
      {"abc def", {Ext(kRight), Ext(kRight), Ch(4)}, "ab", "_APFCPO"},
      {"abc def", {Ext(kRight), Ext(kRight), Ch(19)}, "c def", "_APICPO"},
      {"abc def", {Ext(kRight), Ch(25)}, "", "_CPOAPA"},
      {"abc", {Ext(kRight), Ch(25), Ch('z'), Ch(21)}, "abc", "_CPOAPA"},  // undo all
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    std::vector<Key> keys = c.keys;
    keys.push_back(Ch(kEnter));
    Edit(text, keys);
    EXPECT_EQ(text, c.result) << c.text;
    std::string last;
    for (const auto& l : Said())
      if (l.rfind("recording: ", 0) == 0) last = l.substr(11);
    EXPECT_EQ(last, c.recording) << c.text;
  }
  // Backspace at the start only beeps.
  std::string text = "abc";
  Edit(text, {Ext(kRight), Ch(kBackspace), Ch(kBackspace), Ch(kEnter)});
  EXPECT_EQ(text, "bc");
  EXPECT_EQ(Signals(), (std::vector<std::string>{"letter: a", "letter: a", "beep: "}));
}

TEST_F(Editor, EchoSpeedAndPhoneticLetters) {
  std::string text;
  Edit(text, {Ext(62), Ch('a'), Ext(62), Ch('b'), Ch(kEnter)});
  EXPECT_EQ(text, "ab");
  std::vector<std::string> said = Said();
  EXPECT_EQ(said, (std::vector<std::string>{"recording: _FALDLG", "recording: _FALACI", "letter: b"}));

  text = "a1";
  Edit(text, {Alt(Ext(kRight)), Alt(Ext(kRight)), Ch(kEnter)});
  EXPECT_EQ(Said(), (std::vector<std::string>{"recording: _FON97", "letter: 1"}));

  // Ctrl+F4 then Esc: the speed prompt, the key echoed, the speed kept, and
  // the Esc does not end editing.
  int speed = speech::CurrentSpeed();
  Edit(text, {Ext(97), Ch(kEsc), Ch('z'), Ch(kEnter)});
  EXPECT_EQ(speech::CurrentSpeed(), speed);
  EXPECT_EQ(text, "za1");
  EXPECT_EQ(Said(), (std::vector<std::string>{"recording: _VELOC", "letter: \x1b", "letter: z"}));

  // Alt+Q followed by a character types the character.
  text.clear();
  Edit(text, {Key{{0, 16, 'q'}, 0, nullptr}, Ch(kEnter)});
  EXPECT_EQ(text, "q");
}

TEST_F(Editor, F12OpensTheWordUnderTheCursor) {
  // A program for .TXT words that notes its arguments and folder.
  fs::path out = dir_ / "opened";
  fs::path prog = dir_ / "abre.sh";
  {
    std::ofstream p(prog);
    p << "#!/bin/sh\necho \"$1|$(pwd)\" > '" << out.string() << ".tmp' && mv '" << out.string() << ".tmp' '"
      << out.string() << "'\n";
  }
  chmod(prog.c_str(), 0755);
  {
    std::ofstream ini(dir_ / "AUDIRE.INI");
    ini << "[AUDIRE]\nPROG.TXT=" << prog.string() << "\n";
  }
  platform::ResetSettingsCache();
  std::string cwd = fs::current_path().string();
  std::string text = "veja (notas.txt) agora";
  Edit(text, {Ext(kCtrlRight), Ext(kRight), Ext(kRight), Ext(70), Ch(kEnter)});
  for (int i = 0; i < 400 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  std::ifstream in(out);
  std::string got;
  std::getline(in, got);
  EXPECT_EQ(got, "notas.txt)|" + cwd);

  // A word with nothing to open it, and a blank: the editor goes on, silent
  // about the failed start; the blank beeps.
  Said();
  text = "inexistente.xyz";
  EXPECT_EQ(Edit(text, {Ext(70), Ch('k'), Ch(kEnter)}), 13);
  EXPECT_EQ(Signals(), (std::vector<std::string>{"letter: k"}));
  EXPECT_EQ(text, "kinexistente.xyz");
  text = "   ";
  Edit(text, {Ext(70), Ch(kEnter)});
  EXPECT_EQ(Signals(), (std::vector<std::string>{"beep: "}));
}

}  // namespace
