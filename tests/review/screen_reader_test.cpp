#include "review/screen_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../speech/line_editor_keys.h"
#include "console/keys.h"
#include "console/screen.h"
#include "platform/settings.h"
#include "platform/speech_log.h"
#include "review/indentation.h"
#include "speech/line_editor.h"
#include "speech/sound_names.h"
#include "speech/speech_front.h"

namespace {

namespace fs = std::filesystem;
namespace ext = console::ext;
namespace key = console::key;
using keyscript::Ch;
using keyscript::Ext;
using keyscript::Key;
using keyscript::Script;
using keyscript::Text;
using keyscript::Keys;

// A screen filled by the test, then the reader run over it with a script of
// keys; what it said is read back from the speech log.
class Reader : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("serpa-review-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "letras");
    setenv("AUDIRE_DIR", dir_.c_str(), 1);
    SetIndentation(0);
    console::ResetConsole();
    console::SetBackendKind(console::BackendKind::Headless);
    console::InitConsole();
    speech::ResetSpeechFront();
    review::ResetScreenReader();
    review::ResetIndentation();
    uint8_t wave[44 + 8];
    speech::MakeWaveHeader(wave, 8, 11025, 1, 8);
    for (int i = 44; i < 52; ++i) wave[i] = 128;
    std::ofstream(dir_ / "letras" / "_DEL.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(wave), sizeof wave);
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

  void SetIndentation(int mode) {
    std::ofstream(dir_ / "AUDIRE.INI") << "[AUDIRE]\nINDENTACAO=" << mode << "\n";
    platform::ResetSettingsCache();
  }

  // Prompt sounds and indentation tones on, with short silent prompt sounds.
  void PromptSoundsWithTones() {
    std::ofstream(dir_ / "AUDIRE.INI") << "[AUDIRE]\nINDENTACAO=2\nSONSPROMPT=1\n";
    platform::ResetSettingsCache();
    for (const char* name : {speech::kSoundPrompt, speech::kSoundContinuation}) {
      std::string image(44 + 8, static_cast<char>(128));
      speech::MakeWaveHeader(reinterpret_cast<uint8_t*>(image.data()), 8, 11025, 1, 8);
      std::ofstream(dir_ / "letras" / (std::string(name) + ".wav"), std::ios::binary) << image;
    }
  }

  // Writes text at (x, y) in the colour attribute attr.
  static void Put(int x, int y, const std::string& text, uint8_t attr = 0x07) {
    console::GotoXY(x, y);
    uint8_t saved = console::TextAttr();
    console::SetTextAttr(attr);
    console::ConsoleWrite(text);
    console::SetTextAttr(saved);
  }

  // What was said since the last call, one entry per primitive. The number
  // words and symbol names a spoken text breaks into are the speech front's
  // affair and left out: letters here are letters, digits or a blank.
  std::vector<std::string> Log() {
    std::ifstream in(log_);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("recording: ", 0) == 0 && line != "recording: _DEL" && line.rfind("recording: _PROMPT", 0) != 0)
        continue;
      if (line.rfind("letter: ", 0) == 0 && line.size() == 9 && !std::isalnum(static_cast<unsigned char>(line[8])) &&
          line[8] != ' ')
        continue;
      for (const char* kind : {"speak: ", "letter: ", "recording: ", "click: ", "beep: ", "tone: "})
        if (line.rfind(kind, 0) == 0) out.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    }
    in.close();
    platform::SetSpeechLogFile("");
    fs::remove(log_);
    platform::SetSpeechLogFile(log_.string());
    return out;
  }

  // Runs the reader from the cursor (x, y) with keys, Esc added; returns what
  // was said between the beep of entry and the two of exit.
  std::vector<std::string> Review(int x, int y, std::vector<Key> keys, bool plain = false) {
    Log();
    console::GotoXY(x, y);
    keys.push_back(Ch(key::kEsc));
    {
      Script script(std::move(keys));
      if (plain) review::ScreenReaderPlain();
      else review::ScreenReader();
      EXPECT_EQ(script.Unread(), 0u);
    }
    EXPECT_EQ(console::WhereX(), x) << "the cursor goes back";
    EXPECT_EQ(console::WhereY(), y);
    std::vector<std::string> said = Log();
    EXPECT_GE(said.size(), 3u);
    if (said.size() < 3) return said;
    EXPECT_EQ(said.front(), "beep:");
    EXPECT_EQ(said[said.size() - 2], "beep:");
    EXPECT_EQ(said.back(), "beep:");
    return std::vector<std::string>(said.begin() + 1, said.end() - 2);
  }

  fs::path dir_, log_;
};

using Said = std::vector<std::string>;
const Key kWhere = Ch(key::kCtrlK);  // says the review position

TEST_F(Reader, KeyTable) {
  Put(1, 3, "abc def");
  Put(1, 5, "um dois");
  Put(1, 9, "xyz !!!!!! mp casa");
  Put(1, 22, "um dois");
  Put(1, 25, "fim");
  const struct {
    const char* name;
    int x, y;
    std::vector<Key> keys;
    Said said;
  } cases[] = {
      {"right arrow says, then moves", 1, 3, {Ext(ext::kRight), Ext(ext::kRight), kWhere},
       {"letter: a", "letter: b", "speak: 3 3"}},
      {"left arrow moves, then says; column 1 beeps twice", 3, 3,
       {Ext(ext::kLeft), Ext(ext::kLeft), Ext(ext::kLeft), kWhere},
       {"letter: b", "letter: a", "beep:", "beep:", "speak: 3 1"}},
      {"backspace is the left arrow", 2, 3, {Ch(key::kBackspace), kWhere}, {"letter: a", "speak: 3 1"}},
      {"right arrow past the row comes back to 80", 80, 3, {Ext(ext::kRight), Ext(ext::kRight), kWhere},
       {"letter:", "letter:", "beep:", "speak: 3 80"}},
      {"IL in column 1 reads nothing", 1, 3, {Ch('i'), Ch('l'), kWhere}, {"beep:", "speak: 3 1"}},
      {"IL reads the row up to the position", 5, 3, {Ch('I'), Ch('L'), kWhere},
       {"speak: abc", "click:", "speak: 3 5"}},
      {"FT reads to the end and stays on row 25", 4, 22, {Ch('F'), Ch('T'), kWhere},
       {"speak: dois", "click:", "click:", "click:", "speak: fim", "click:", "speak: 25 4"}},
      {"consonants spelled, a run said as three", 1, 9, {Ch(' ')},
       {"letter: x", "letter: y", "letter: z", "speak: !!!", "letter: m", "letter: p", "speak: casa",
        "click:"}},
      {"up arrow at row 1 beeps", 5, 1, {Ext(ext::kUp), kWhere}, {"beep:", "speak: 1 1"}},
      {"down arrow past row 25 beeps", 1, 25, {Ext(ext::kDown), kWhere}, {"click:", "beep:", "speak: 25 1"}},
      {"enter goes down silently", 4, 3, {Ch(key::kEnter), kWhere}, {"click:", "speak: 4 1"}},
      {"page up reads row 1 (blank)", 4, 3, {Ext(ext::kPageUp), kWhere}, {"click:", "speak: 1 1"}},
      {"ctrl+page down finds the last letter", 1, 1, {Ext(ext::kCtrlPageDown), kWhere},
       {"speak: fim", "click:", "speak: 25 3"}},
      {"ctrl+page up finds the first letter", 1, 20, {Ext(ext::kCtrlPageUp), kWhere},
       {"speak: abc", "speak: def", "click:", "speak: 3 1"}},
      {"end and home", 2, 5, {Ext(ext::kEnd), kWhere, Ext(ext::kHome), kWhere}, {"speak: 5 8", "speak: 5 1"}},
      {"next and previous word", 1, 3,
       {Ext(ext::kCtrlRight), kWhere, Ext(ext::kCtrlRight), kWhere, Ext(ext::kCtrlLeft), Ext(ext::kCtrlLeft),
        kWhere},
       {"click:", "speak: 3 5", "beep:", "speak: 3 8", "click:", "beep:", "speak: 3 1"}},
      {"F1 reads word after word", 1, 5, {Ext(ext::kF1), Ext(ext::kF1), kWhere, Ext(ext::kF1), kWhere},
       {"speak: um", "speak: dois", "speak: 5 8", "click:", "speak: 5 8"}},
      {"go to 0512", 1, 1, {Ext(ext::kF6), Ch('0'), Ch('5'), Ch('1'), Ch('2'), kWhere},
       {"speak: Entre linha e coluna", "letter: 0", "letter: 5", "letter: 1", "letter: 2", "speak: 5 12"}},
      {"go to refuses a letter", 1, 1, {Ext(ext::kF6), Ch('0'), Ch('x'), kWhere},
       {"speak: Entre linha e coluna", "letter: 0", "beep:", "beep:", "speak: 1 1"}},
      {"go to 9999 comes back into the grid", 1, 1, {Ext(ext::kF6), Ch('9'), Ch('9'), Ch('9'), Ch('9'), kWhere},
       {"speak: Entre linha e coluna", "letter: 9", "letter: 9", "letter: 9", "letter: 9", "beep:", "beep:",
        "speak: 25 80"}},
      {"keys without a meaning", 1, 3, {Ch('z'), Ch('t'), Ch('x'), Ext(ext::kF3), Ch('#'), kWhere},
       {"beep:", "click:", "beep:", "beep:", "click:", "beep:", "beep:", "click:", "beep:", "beep:", "click:",
        "beep:", "speak: 3 1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Review(c.x, c.y, c.keys), c.said);
  }
}

TEST_F(Reader, LastColumnIsRead) {
  Put(78, 4, "a b");
  EXPECT_EQ(Review(1, 4, {Ch(' ')}), (Said{"speak: a", "speak: b", "click:"}));
}

TEST_F(Reader, SearchOnlyRightOfThePosition) {
  Put(1, 5, "abc def abc");
  Put(1, 7, "xx abc");
  Said said = Review(9, 5, {Ext(ext::kF5), Ch('a'), Ch('b'), Ch('x'), Ch(key::kBackspace), Ch('c'),
                            Ch(key::kEnter), kWhere, Ext(ext::kCtrlF5), Ext(ext::kCtrlF5), kWhere});
  EXPECT_EQ(said, (Said{"speak: Qual texto", "letter: a", "letter: b", "letter: x", "recording: _DEL", "letter: x",
                        "letter: c", "click:", "speak: 7 4", "beep:", "beep:", "beep:", "beep:", "speak: 7 4"}));
  // From an earlier row the match left of the first position is found.
  EXPECT_EQ(Review(1, 4, {Ext(ext::kCtrlF5), kWhere}), (Said{"click:", "speak: 5 1"}));
}

TEST_F(Reader, EachEntryKeepsItsSearchText) {
  Put(1, 6, "alvo");
  Said found{"click:", "speak: 6 1"};
  Review(1, 1, {Ext(ext::kF5), Ch('l'), Ch('v'), Ch(key::kEnter)});
  EXPECT_EQ(Review(1, 1, {Ext(ext::kCtrlF5), kWhere}, true), (Said{"beep:", "beep:", "speak: 1 1"}));
  EXPECT_EQ(Review(1, 1, {Ext(ext::kCtrlF5), kWhere}), (Said{"click:", "speak: 6 2"}));
  // Esc in the question leaves the text empty.
  EXPECT_EQ(Review(1, 1, {Ext(ext::kF5), Ch('a'), Ch(key::kEsc), Ext(ext::kCtrlF5)}),
            (Said{"speak: Qual texto", "letter: a", "beep:", "beep:"}));
}

TEST_F(Reader, TabAndColourFields) {
  // Three fields: a name in yellow, "= 10" in white up to the colon, then
  // "pronto" after it.
  Put(1, 2, "nome", 0x0E);
  Put(5, 2, " = 10: pronto", 0x07);
  Put(18, 2, std::string(63, ' '), 0x07);
  const struct {
    const char* name;
    int x;
    std::vector<Key> keys;
    Said said;
  } cases[] = {
      {"tab skips the cell after the field", 2, {Ch(key::kTab), kWhere, Ch(key::kTab), kWhere},
       {"click:", "speak: 2 6", "click:", "speak: 2 11"}},
      {"ctrl+F1 reads the field", 7, {Ext(ext::kCtrlF1), kWhere}, {"speak: =", "speak: 10", "click:", "speak: 2 7"}},
      {"TC, IC and FC", 8, {Ch('T'), Ch('C'), Ch('I'), Ch('C'), Ch('F'), Ch('C')},
       {"speak: =", "speak: 10", "click:", "speak: =", "speak: 10", "click:", "speak: 10", "click:"}},
      {"on a separator the field is empty", 10, {Ch('T'), Ch('C'), kWhere}, {"beep:", "speak: 2 10"}},
      {"tab from the last field goes to the end", 13, {Ch(key::kTab), kWhere}, {"speak: 2 18"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Review(c.x, 2, c.keys), c.said);
  }
}

TEST_F(Reader, CtrlCCopiesTheScreen) {
  Put(1, 1, "primeira");
  Put(74, 25, "ultima");
  EXPECT_EQ(Review(3, 2, {Ch(key::kCtrlC)}), Said{});
  std::string expected;
  for (int row = 1; row <= 25; ++row) {
    std::string text(80, ' ');
    if (row == 1) text.replace(0, 8, "primeira");
    if (row == 25) text.replace(73, 6, "ultima");
    expected += text + "\r\n";
  }
  std::vector<char> buffer(expected.size() + 16, '\0');
  console::GetClipboardText(buffer.data(), static_cast<int32_t>(buffer.size()));
  EXPECT_EQ(std::string(buffer.data()), expected);
}

TEST_F(Reader, KeyDuringReadingIsTheNextCommand) {
  Put(1, 3, "alpha beta gamma");
  Put(1, 4, "delta");
  // F, L and the right arrow come together: the reading stops after its
  // first word, and the arrow then says the letter under the position.
  Key together{{'F', 'L', key::kExtended, ext::kRight}, 0, nullptr};
  EXPECT_EQ(Review(1, 3, {together, kWhere}), (Said{"speak: alpha", "letter: a", "speak: 3 2"}));
  // A reading that does not restore the position leaves it on the row where
  // it stopped; the x, the next command, has no meaning.
  Key to_end{{'F', 'T', 'x'}, 0, nullptr};
  EXPECT_EQ(Review(1, 3, {to_end, kWhere}), (Said{"speak: alpha", "beep:", "click:", "beep:", "speak: 3 17"}));
}

TEST_F(Reader, CtrlTInThePlainEntryIsAnError) {
  Put(1, 3, "Hello world");
  EXPECT_EQ(Review(1, 3, {Ch(key::kCtrlT), kWhere}, true), (Said{"beep:", "click:", "beep:", "speak: 3 1"}));
}

TEST_F(Reader, LineEditorEntersThePlainReader) {
  Put(1, 3, "acima");
  speech::SetScreenReaderEntry(review::ScreenReaderPlain);
  console::GotoXY(1, 5);
  std::string text;
  {
    Script script({Ext(ext::kCtrlF9, console::kAlt), Ext(ext::kUp), Ext(ext::kUp), Ch(key::kCtrlT), Ch(key::kEsc),
                   Ch('x'), Ch(key::kEnter)});
    speech::EditField(text, 1, 5, true, 20);
  }
  speech::SetScreenReaderEntry(nullptr);
  EXPECT_EQ(text, "x");
  Said said = Log();
  EXPECT_NE(std::find(said.begin(), said.end(), "speak: acima"), said.end());
}

TEST_F(Reader, RowIndentation) {
  Put(1, 1, "def f():");
  Put(1, 2, "    return 1");
  const struct {
    int mode;
    Said said;
  } cases[] = {
      {0, {}},
      {1, {"speak: 0 espa\xC3\xA7os", "speak: 4 espa\xC3\xA7os"}},
      {2, {"tone: 0 (220 Hz)", "tone: 4 (247 Hz)"}},
      {3, {"tone: 0 (220 Hz)", "speak: 0 espa\xC3\xA7os", "tone: 4 (247 Hz)", "speak: 4 espa\xC3\xA7os"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    SetIndentation(c.mode);
    Said said = Review(1, 1, {Ch(' '), Ext(ext::kDown)});
    Said told;
    for (const auto& s : said)
      if (s.rfind("tone:", 0) == 0 || s.find(" espa") != std::string::npos) told.push_back(s);
    EXPECT_EQ(told, c.said);
    // The row itself is read after its indentation.
    auto ret = std::find(said.begin(), said.end(), "speak: return");
    ASSERT_NE(ret, said.end());
    if (!c.said.empty()) {
      EXPECT_LT(std::find(said.begin(), said.end(), c.said.back()), ret);
    }
  }
}

TEST(Indentation, LeadingBlanks) {
  const struct {
    const char* line;
    int blanks;
  } cases[] = {
      {"def f():", 0}, {"    return 1", 4}, {"\tx", 8}, {"  \tx", 8}, {"        \t x", 17},
      {"   ", -1},     {"", -1},             {"  \r\n", -1}, {"\n", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(review::LeadingBlanks(c.line), c.blanks) << c.line;
  EXPECT_EQ(review::IndentationWords(1), "1 espa\xE7o");
  EXPECT_EQ(review::IndentationWords(8), "8 espa\xE7os");
}

TEST_F(Reader, OutputLinesSayTheirLevelWhenItChanges) {
  SetIndentation(3);
  Log();
  // The second piece goes on a line begun in the first: its blanks count
  // together. A blank line says nothing and does not count as a level.
  review::SpeakOutput("def f():\n    a = 1\n    b = 2\n\n  ");
  review::SpeakOutput("  return a\nfim\n");
  Said told;
  for (const auto& s : Log())
    if (s.rfind("tone:", 0) == 0 || s.find(" espa") != std::string::npos) told.push_back(s);
  EXPECT_EQ(told, (Said{"tone: 0 (220 Hz)", "speak: 0 espa\xC3\xA7os", "tone: 4 (247 Hz)", "speak: 4 espa\xC3\xA7os",
                        "tone: 0 (220 Hz)", "speak: 0 espa\xC3\xA7os"}));
  // Everything was shown as it came.
  std::string row;
  for (int x = 1; x <= 12; ++x) row += static_cast<char>(console::GetScreenChar(x, 5));
  EXPECT_EQ(row, "    return a");
}

// With the indentation tones on, a prompt's sound stands for the prompt's
// level 0: the next line at level 0 brings no tone. Only a piece that may
// end in a prompt (the error pipe's) has its prompt heard as a sound.
TEST_F(Reader, PromptSoundWithIndentationTones) {
  PromptSoundsWithTones();
  Log();
  review::SpeakOutput("    x\n>>> ", true);
  review::SpeakOutput("y\n", true);
  review::SpeakOutput("z\n... ", false);
  Said told;
  for (const auto& s : Log())
    if (s.rfind("tone:", 0) == 0 || s.rfind("recording:", 0) == 0 || s.rfind("speak:", 0) == 0) told.push_back(s);
  EXPECT_EQ(told, (Said{"speak:", "tone: 4 (247 Hz)", "speak: x\\n", "recording: _PROMPT1", "speak: y\\n",
                        "speak: z\\n..."}));
}

// The continuation prompt's sound is followed by the level the next line is
// expected at: one step deeper after a line that opens a block.
TEST_F(Reader, ContinuationPromptSaysTheExpectedLevel) {
  PromptSoundsWithTones();
  const struct {
    const char* typed;
    int expected;
  } cases[] = {
      {"for i in x:", 4},   {"    if a:  # sim", 8}, {"    y = 1", 4}, {"s = '#:'", 0},
      {"d = {1:", 0},       {"\tdef f():", 12},     {"", 0},         {"  x = [1,  ", 2},
  };
  for (const auto& c : cases) {
    review::NoteTypedLine(c.typed);
    EXPECT_EQ(review::ExpectedIndentation(), c.expected) << c.typed;
  }
  Log();
  review::NoteTypedLine("while True:");
  review::SpeakOutput("... ", true);
  review::SpeakOutput(">>> ", true);
  Said told;
  for (const auto& s : Log())
    if (s.rfind("tone:", 0) == 0 || s.rfind("recording:", 0) == 0) told.push_back(s);
  EXPECT_EQ(told, (Said{"recording: _PROMPT2", "tone: 4 (247 Hz)", "recording: _PROMPT1"}));
}

TEST_F(Reader, OutputWithIndentationOffIsSaidWhole) {
  review::SpeakOutput("  a\n    b\n");
  EXPECT_EQ(Log(), (Said{"speak:   a\\n    b\\n"}));
}

}  // namespace
