#include "review/indentation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/speech_log.h"
#include "speech/speech_front.h"

namespace review {
namespace {

constexpr int kBlanksPerStep = 4;
constexpr int kTabStop = 8;
// The tone: level 0 at A3, a whole tone higher for each step.
constexpr double kBaseHz = 220.0;
constexpr double kStepRatio = 1.122462048309373;  // 2^(2/12)
constexpr int kToneRate = 11025;
constexpr int kToneMs = 70;

struct State {
  int last_level = -1;      // of the last output line with text; -1 none yet
  bool at_line_start = true;
  int pending_blanks = 0;   // blanks of the current output line so far
  int expected = 0;         // level of the next line the user types
} g;

int ToneHz(int blanks) { return static_cast<int>(std::lround(kBaseHz * std::pow(kStepRatio, blanks / kBlanksPerStep))); }

void PlayTone(int blanks) {
  int hz = ToneHz(blanks);
  platform::SpeechLog("tone", std::to_string(blanks) + " (" + std::to_string(hz) + " Hz)");
  const int n = kToneRate * kToneMs / 1000;
  const int fade = n / 8;
  std::string image(44 + static_cast<size_t>(n), '\0');
  for (int i = 0; i < n; ++i) {
    // Faded in and out, so it does not click.
    double env = std::min(1.0, std::min(i, n - 1 - i) / static_cast<double>(fade));
    double v = 128.0 + 60.0 * env * std::sin(2.0 * M_PI * hz * i / kToneRate);
    image[44 + static_cast<size_t>(i)] = static_cast<char>(static_cast<int>(std::lround(v)));
  }
  speech::MakeWaveHeader(reinterpret_cast<uint8_t*>(image.data()), static_cast<uint32_t>(n), kToneRate, 1, 8);
  speech::PlayWaveAndWait(image);
}

int Advance(int blanks, char c) { return c == '\t' ? (blanks / kTabStop + 1) * kTabStop : blanks + 1; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// Line ends and a lone CR are not text.
bool IsText(char c) { return !IsBlank(c) && c != '\r' && c != '\n'; }

// Whether the line opens a block: its code ends in ':' outside any bracket
// or string ("d = {1:" goes on inside its brace). A comment is left out.
bool OpensBlock(const std::string& line) {
  int depth = 0;
  char quote = 0, last = 0;
  for (char c : line) {
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '#') break;
    if (c == '\'' || c == '"') quote = c;
    else if (c == '(' || c == '[' || c == '{') ++depth;
    else if (c == ')' || c == ']' || c == '}') --depth;
    if (IsText(c)) last = c;
  }
  return depth <= 0 && quote == 0 && last == ':';
}

}  // namespace

IndentMode IndentationMode() {
  int v = std::atoi(speech::ReadSetting("AUDIRE", "INDENTACAO").c_str());
  return v >= kIndentOff && v <= kIndentBoth ? static_cast<IndentMode>(v) : kIndentOff;
}

int LeadingBlanks(const std::string& line) {
  int blanks = 0;
  for (char c : line) {
    if (IsBlank(c)) blanks = Advance(blanks, c);
    else return IsText(c) ? blanks : -1;
  }
  return -1;
}

std::string IndentationWords(int blanks) {
  return std::to_string(blanks) + (blanks == 1 ? " espa\xE7o" : " espa\xE7os");
}

void SayIndentation(int blanks) {
  IndentMode mode = IndentationMode();
  if (mode == kIndentTone || mode == kIndentBoth) PlayTone(blanks);
  if (mode == kIndentWords || mode == kIndentBoth) speech::Speak(IndentationWords(blanks));
}

void SayRowIndentation(const std::string& row) {
  int blanks = LeadingBlanks(row);
  if (blanks >= 0) SayIndentation(blanks);
}

void SpeakOutput(const std::string& text, bool may_end_in_prompt) {
  if (IndentationMode() == kIndentOff) {
    console::ConsoleWrite(text);
    if (may_end_in_prompt) speech::SpeakWithPrompt(text);
    else speech::Speak(text);
    return;
  }
  console::ConsoleWrite(text);
  const speech::PromptEnd prompt = may_end_in_prompt ? speech::PromptAtEnd(text) : speech::PromptEnd{};
  // What lies between two changes of level is said as one piece, as it
  // would be without the setting.
  std::string piece;
  for (char c : text.substr(0, prompt.start)) {
    if (g.at_line_start) {
      if (IsBlank(c)) {
        g.pending_blanks = Advance(g.pending_blanks, c);
      } else if (IsText(c)) {
        g.at_line_start = false;
        if (g.pending_blanks != g.last_level) {
          speech::Speak(piece);
          piece.clear();
          SayIndentation(g.pending_blanks);
          g.last_level = g.pending_blanks;
        }
      }
    }
    piece += c;
    if (c == '\n') {
      g.at_line_start = true;
      g.pending_blanks = 0;
    }
  }
  speech::Speak(piece);
  if (prompt.kind != speech::Prompt::kNone) {
    // The prompt stands at level 0 as when it was said; its sound tells it.
    g.at_line_start = false;
    g.last_level = 0;
    speech::PlayPromptSound(prompt.kind);
    if (prompt.kind == speech::Prompt::kContinuation && !console::KeyPressed()) SayIndentation(g.expected);
    else if (prompt.kind == speech::Prompt::kPrimary) g.expected = 0;
  }
}

void NoteTypedLine(const std::string& line) {
  int blanks = LeadingBlanks(line);
  if (blanks < 0) blanks = 0;
  g.expected = OpensBlock(line) ? blanks + kBlanksPerStep : blanks;
}

int ExpectedIndentation() { return g.expected; }

void ResetIndentation() { g = State{}; }

}  // namespace review
