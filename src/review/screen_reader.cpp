#include "review/screen_reader.h"

#include <algorithm>
#include <string>

#include "console/keyboard.h"
#include "console/keys.h"
#include "console/screen.h"
#include "review/indentation.h"
#include "speech/speech_front.h"
#include "translate/message_table.h"
#include "translate/translator.h"

namespace review {
namespace {

namespace ext = console::ext;
namespace key = console::key;

constexpr int kRows = console::kRows;
constexpr int kColumns = console::kColumns;
constexpr int kPastEnd = kColumns + 1;  // one past a full row

const char kAskRowColumn[] = "Entre linha e coluna";
const char kAskText[] = "Qual texto";
const char kDeleted[] = "_DEL";
const char kTranslatorVersion[] = "1.0";

enum Entry { kMain, kPlain, kEntries };

// The search text of each entry, kept for the whole run.
struct State {
  std::string search[kEntries];
} g;

// One activation: where the review stands and which entry it is.
struct Review {
  int row = 1;
  int col = 1;
  Entry entry = kMain;
};

// Word characters: digits, letters and the accented letters of Portuguese
// (and Spanish ñ).
bool IsWordChar(uint8_t c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  static const std::string kAccented = "\xC0\xC1\xC2\xC3\xC7\xC9\xCA\xCD\xD1\xD3\xD4\xD5\xDA"
                                       "\xE0\xE1\xE2\xE3\xE7\xE9\xEA\xED\xF1\xF3\xF4\xF5\xFA";
  return kAccented.find(static_cast<char>(c)) != std::string::npos;
}

bool IsConsonant(uint8_t c) {
  static const std::string kConsonants = "BCDFGHJKLMNPQRSTVWXYZbcdfghjklmnpqrstvwxyz";
  return c != 0 && kConsonants.find(static_cast<char>(c)) != std::string::npos;
}

bool IsFieldSeparator(uint8_t c) { return c == '!' || c == ':' || c == '?' || c == '|' || (c >= 176 && c <= 223); }

bool IsAsciiLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

uint8_t Upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }

bool Blank(const Review& r, int col) { return ScreenChar(r.row, col) == ' '; }

std::string RowText(int row, int from, int to) {
  std::string s;
  for (int c = from; c <= to; ++c) s += static_cast<char>(ScreenChar(row, c));
  return s;
}

void ErrorSignal() {
  speech::Beep();
  speech::Click();
  speech::Beep();
}

void DiscardKeys() {
  while (console::KeysWaiting() > 0) console::ReadKey();
}

void GoEndOfLine(Review& r) {
  int last = 0;
  for (int c = kColumns; c >= 1; --c) {
    if (!Blank(r, c)) {
      last = c;
      break;
    }
  }
  r.col = last + 1;
}

// The word at or after the position; the position ends after it.
void ReadWord(Review& r) {
  while (Blank(r, r.col) && r.col < kColumns) ++r.col;
  // A blank last cell, or the position past the row, holds nothing to read.
  // (A one-letter word in the last column is read like any other.)
  if (r.col > kColumns || Blank(r, r.col)) return;
  std::string text;
  do {
    console::GotoXY(r.col, r.row);
    text += static_cast<char>(ScreenChar(r.row, r.col));
    ++r.col;
  } while (r.col <= kColumns && IsWordChar(ScreenChar(r.row, r.col)));
  if (text.size() == 1) {
    // A run of one symbol is heard as at most three of it.
    char c = text[0];
    while (r.col <= kColumns && ScreenChar(r.row, r.col) == static_cast<uint8_t>(c)) {
      ++r.col;
      if (text.size() < 3) text += c;
    }
    speech::Speak(text);
    return;
  }
  bool consonants = true;
  for (char c : text)
    if (!IsConsonant(static_cast<uint8_t>(c))) consonants = false;
  if (consonants) speech::SpellText(text);
  else speech::Speak(text);
}

void ReadRange(Review& r, int from_row, int from_col, int to_row, int to_col, bool restore) {
  if (from_row == to_row && to_col < from_col) {
    speech::Beep();
    return;
  }
  Review saved = r;
  r.col = from_col;
  for (int row = from_row; row <= to_row; ++row) {
    r.row = row;
    int last = row == to_row ? to_col : kColumns;
    int first = row == from_row ? from_col : 1;
    if (speech::VoiceActive()) {
      // A voice reads the row best as one utterance.
      speech::Speak(RowText(row, first, last));
    } else {
      // Blanks are passed over inside the range first, so that a range of
      // blanks never reads the word beyond it.
      for (;;) {
        while (r.col <= last && Blank(r, r.col)) ++r.col;
        if (r.col > last) break;
        ReadWord(r);
        if (console::KeyPressed()) break;
      }
    }
    // The waiting key is the next command.
    if (console::KeyPressed()) break;
    r.col = 1;
    speech::Click();
  }
  speech::SpeechBusy();
  if (to_col >= kColumns) GoEndOfLine(r);
  if (restore) {
    r.row = saved.row;
    r.col = saved.col;
  }
}

// The whole review row, its indentation first.
void ReadRow(Review& r) {
  SayRowIndentation(RowText(r.row, 1, kColumns));
  ReadRange(r, r.row, 1, r.row, kColumns, true);
}

void FieldBounds(const Review& r, int& start, int& end) {
  uint8_t a = ScreenAttr(r.row, r.col);
  auto inside = [&](int c) { return ScreenAttr(r.row, c) == a && !IsFieldSeparator(ScreenChar(r.row, c)); };
  int s = r.col;
  while (s >= 1 && inside(s)) --s;
  start = s + 1;
  int e = r.col;
  while (e <= kColumns && inside(e)) ++e;
  end = e - 1;
}

void NextField(Review& r) {
  int start, end;
  FieldBounds(r, start, end);
  r.col = end + 2;
  if (r.col <= kColumns) speech::Click();
  else GoEndOfLine(r);
}

void PreviousWord(Review& r) {
  int c = r.col - 1;
  while (c >= 1 && Blank(r, c)) --c;
  if (c < 1) {
    speech::Beep();
    r.col = 1;
    return;
  }
  while (c >= 1 && !Blank(r, c)) --c;
  if (c >= 1) speech::Click();
  else speech::Beep();
  r.col = c + 1;
}

void NextWord(Review& r) {
  while (r.col <= kColumns && !Blank(r, r.col)) ++r.col;
  while (r.col <= kColumns && Blank(r, r.col)) ++r.col;
  if (r.col != kPastEnd) {
    speech::Click();
  } else {
    speech::Beep();
    GoEndOfLine(r);
  }
}

void FirstTextRow(Review& r) {
  for (int row = 1; row <= kRows; ++row)
    for (int c = 1; c <= kColumns; ++c)
      if (IsAsciiLetter(ScreenChar(row, c))) {
        r.row = row;
        r.col = c;
        return;
      }
}

void LastTextRow(Review& r) {
  for (int row = kRows; row >= 1; --row)
    for (int c = kColumns; c >= 1; --c)
      if (IsAsciiLetter(ScreenChar(row, c))) {
        r.row = row;
        r.col = c;
        return;
      }
}

void SearchAgain(Review& r) {
  const std::string& text = g.search[r.entry];
  if (!text.empty()) {
    for (int row = r.row; row <= kRows; ++row) {
      // On the review row a match must begin right of the position.
      size_t from = row == r.row ? static_cast<size_t>(std::max(r.col, 0)) : 0;
      size_t at = RowText(row, 1, kColumns).find(text, from);
      if (at != std::string::npos) {
        r.row = row;
        r.col = static_cast<int>(at) + 1;
        speech::Click();
        return;
      }
    }
  }
  speech::Beep();
  speech::Beep();
}

void AskSearch(Review& r) {
  speech::Speak(kAskText);
  g.search[r.entry].clear();
  std::string text;
  for (;;) {
    uint8_t k = console::ReadKey();
    if (k == key::kEsc) return;
    if (k == key::kEnter) break;
    if (k == key::kBackspace) {
      if (!text.empty()) {
        speech::PlayRecording(kDeleted);
        speech::SpeakLetter(static_cast<uint8_t>(text.back()));
        text.pop_back();
      }
      continue;
    }
    text += static_cast<char>(k);
    speech::SpeakLetter(k);
  }
  g.search[r.entry] = text;
  SearchAgain(r);
}

void GoToRowColumn(Review& r) {
  speech::Speak(kAskRowColumn);
  int digits[4];
  for (int& d : digits) {
    uint8_t k = console::ReadKey();
    if (k < '0' || k > '9') {
      speech::Beep();
      speech::Beep();
      return;
    }
    speech::SpeakLetter(k);
    d = k - '0';
  }
  // Out-of-grid values are brought back by the main loop's bounds rule.
  r.row = digits[0] * 10 + digits[1];
  r.col = digits[2] * 10 + digits[3];
}

void TranslateRow(const Review& r) {
  std::string text = RowText(r.row, 1, kColumns), table;
  // The interpreter's own lines need no translator at all.
  if (translate::TableTranslate(text, table)) {
    speech::Speak(table);
    return;
  }
  if (!translate::TranslatorOpen(kTranslatorVersion)) {
    for (int i = 0; i < 3; ++i) speech::Beep();
    return;
  }
  text = translate::TranslateText(text);
  translate::TranslatorClose();
  speech::Speak(text);
}

void CopyScreen() {
  std::string all;
  for (int row = 1; row <= kRows; ++row) all += RowText(row, 1, kColumns) + "\r\n";
  console::PutClipboard(all);
}

// Two-letter reading commands: where from (I start, T whole, F from here)
// and over what (T screen, L row, C colour field).
void ReadCommand(Review& r, uint8_t first) {
  uint8_t from = Upper(first);
  if (from == 'L') from = 'T';
  if (from != 'I' && from != 'T' && from != 'F') {
    ErrorSignal();
    return;
  }
  uint8_t over = Upper(console::ReadKey());
  if (over == 'L' && from == 'T') {
    ReadRow(r);
    return;
  }
  int start = 0, end = 0;
  if (over == 'C') FieldBounds(r, start, end);
  const int row = r.row, col = r.col;
  switch (from * 256 + over) {
    case 'I' * 256 + 'T': ReadRange(r, 1, 1, row, col - 1, false); break;
    case 'I' * 256 + 'L': ReadRange(r, row, 1, row, col - 1, true); break;
    case 'I' * 256 + 'C': ReadRange(r, row, start, row, col, true); break;
    case 'T' * 256 + 'T': ReadRange(r, 1, 1, kRows, kColumns, false); break;
    case 'T' * 256 + 'C': ReadRange(r, row, start, row, end, true); break;
    case 'F' * 256 + 'T': ReadRange(r, row, col, kRows, kColumns, false); break;
    case 'F' * 256 + 'L': ReadRange(r, row, col, row, kColumns, true); break;
    case 'F' * 256 + 'C': ReadRange(r, row, col, row, end, true); break;
    default: ErrorSignal(); break;
  }
}

void LeftArrow(Review& r) {
  if (r.col < 2) speech::Beep();
  else speech::SpeakLetter(ScreenChar(r.row, r.col - 1));
  --r.col;
}

void CharKey(Review& r, uint8_t k) {
  switch (k) {
    case key::kCtrlC: CopyScreen(); break;
    case key::kBackspace: LeftArrow(r); break;
    case key::kTab: NextField(r); break;
    case key::kCtrlK:
    case key::kCtrlL: speech::Speak(std::to_string(r.row) + " " + std::to_string(r.col)); break;
    case key::kEnter:
      ++r.row;
      r.col = 1;
      speech::Click();
      break;
    case key::kCtrlT:
      if (r.entry == kMain) TranslateRow(r);
      else ErrorSignal();
      break;
    case key::kSpace: ReadRow(r); break;
    default:
      if (IsAsciiLetter(k)) ReadCommand(r, k);
      else ErrorSignal();
      break;
  }
}

void ExtendedKey(Review& r, uint8_t code) {
  switch (code) {
    case ext::kF1:
      // A voice would only be cut short by the waiting key.
      if (!(speech::VoiceActive() && console::KeyPressed())) ReadWord(r);
      if (r.col > kColumns - 1) {
        speech::Click();
        GoEndOfLine(r);
      }
      break;
    case ext::kF5: AskSearch(r); break;
    case ext::kF6: GoToRowColumn(r); break;
    case ext::kHome: r.col = 1; break;
    case ext::kUp:
      --r.row;
      r.col = 1;
      if (r.row < 1) {
        speech::Beep();
        r.row = 1;
      } else {
        ReadRow(r);
      }
      break;
    case ext::kPageUp:
      r.row = 1;
      r.col = 1;
      ReadRow(r);
      break;
    case ext::kLeft: LeftArrow(r); break;
    case ext::kRight:
      speech::SpeakLetter(ScreenChar(r.row, r.col));
      ++r.col;
      break;
    case ext::kEnd: GoEndOfLine(r); break;
    case ext::kDown:
      ++r.row;
      r.col = 1;
      speech::Click();
      if (r.row > kRows) {
        speech::Beep();
        r.row = kRows;
      } else {
        ReadRow(r);
      }
      break;
    case ext::kPageDown:
      r.row = kRows;
      r.col = 1;
      ReadRow(r);
      break;
    case ext::kCtrlF1: {
      int start, end;
      FieldBounds(r, start, end);
      ReadRange(r, r.row, start, r.row, end, true);
      break;
    }
    case ext::kCtrlF5: SearchAgain(r); break;
    case ext::kCtrlLeft: PreviousWord(r); break;
    case ext::kCtrlRight: NextWord(r); break;
    case ext::kCtrlPageDown:
      LastTextRow(r);
      ReadRow(r);
      break;
    case ext::kCtrlPageUp:
      FirstTextRow(r);
      ReadRow(r);
      break;
    default: ErrorSignal(); break;
  }
}

// Moves beyond the grid come back with a beep; keys held down do not run on.
void BoundsRule(Review& r) {
  auto refuse = [] {
    speech::Beep();
    DiscardKeys();
  };
  if (r.col < 1) {
    refuse();
    r.col = 1;
  }
  if (r.col > kPastEnd) {
    refuse();
    r.col = kColumns;
  }
  if (r.row < 1) {
    refuse();
    r.row = 1;
  }
  if (r.row > kRows) {
    refuse();
    r.row = kRows;
  }
}

void Run(Entry entry) {
  speech::Beep();
  Review r;
  r.entry = entry;
  r.row = console::WhereY();
  r.col = console::WhereX();
  const int saved_x = r.col, saved_y = r.row;
  for (;;) {
    console::GotoXY(r.col, r.row);
    uint8_t k = console::ReadKey();
    if (k == key::kEsc) break;
    if (k == key::kExtended) ExtendedKey(r, console::ReadKey());
    else CharKey(r, k);
    BoundsRule(r);
  }
  speech::Beep();
  speech::Beep();
  console::GotoXY(saved_x, saved_y);
}

}  // namespace

uint8_t ScreenChar(int row, int column) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) return ' ';
  return console::GetScreenChar(column, row);
}

uint8_t ScreenAttr(int row, int column) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) return 0;
  return console::GetScreenAttr(column, row);
}

void ScreenReader() { Run(kMain); }
void ScreenReaderPlain() { Run(kPlain); }

void ResetScreenReader() { g = State{}; }

}  // namespace review
