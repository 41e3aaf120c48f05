#include "speech/line_editor.h"

#include <algorithm>
#include <span>
#include <vector>

#include "console/keyboard.h"
#include "console/keys.h"
#include "console/modifiers.h"
#include "console/screen.h"
#include "platform/launch.h"
#include "platform/paths.h"
#include "speech/numbers.h"
#include "speech/speech_front.h"
#include "speech/wave_playback.h"

namespace speech {
namespace {

namespace ext = console::ext;
namespace key = console::key;

struct State {
  ScreenReaderEntry reader = nullptr;
} g;

// One editing run. Positions are 1-based; the text is always exactly `max`
// characters, padded with spaces.
struct Field {
  std::string t;
  std::string saved;
  int x = 1, y = 1;
  int width = 0;
  int max = 0;
  int pos = 1;
  int scroll = 1;
  int sel_start = 0, sel_end = 0;  // 0: none; start is the anchor
  bool first = true;
  bool editable = true;
};

// What a key leaves the editor to do: go on editing, or end with the key
// code the caller gets back.
struct Step {
  bool end = false;
  uint8_t key = 0;
};
constexpr Step kGoOn{};
constexpr Step EndWith(uint8_t key) { return {true, key}; }

// One key as the editor reads it: its code (an ext:: code for a key without
// a character, else the character) and the modifiers held with it.
struct Press {
  bool extended = false;
  uint8_t code = 0;
  bool alt = false;
  bool shift = false;
};

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 128; }

uint8_t At(const Field& f, int p) { return static_cast<uint8_t>(f.t[static_cast<size_t>(p - 1)]); }

// Count of characters up to the last non-space (0 when all are spaces).
int Used(const std::string& s) {
  size_t n = s.find_last_not_of(' ');
  return n == std::string::npos ? 0 : static_cast<int>(n) + 1;
}

std::string Padded(std::string s, int max) {
  s.resize(static_cast<size_t>(max), ' ');
  return s;
}

int VisibleWidth(int x, int y, int max) {
  // Right edge of the text window minus (its left edge + x).
  int width = console::kColumns - (1 + x);
  width = std::min(width, max);
  if (y == console::kRows && console::kColumns < x + width) --width;
  return std::max(width, 0);
}

bool HasSelection(const Field& f) { return f.sel_start > 0 && f.sel_end > 0 && f.sel_start != f.sel_end; }
void ClearSelection(Field& f) { f.sel_start = f.sel_end = 0; }
void OrderedSelection(const Field& f, int& lo, int& hi) {
  lo = std::min(f.sel_start, f.sel_end);
  hi = std::max(f.sel_start, f.sel_end);
}

// Control bytes would move the cursor; they show as blanks.
char Shown(uint8_t c) { return c < 32 ? ' ' : static_cast<char>(c); }

void Draw(const Field& f) {
  console::GotoXY(f.x, f.y);
  int lo = 0, hi = 0;
  if (HasSelection(f)) OrderedSelection(f, lo, hi);
  uint8_t attr = console::TextAttr();
  std::string run;
  bool run_selected = false;
  auto flush = [&] {
    if (run.empty()) return;
    if (run_selected) console::TextBackground(8);
    console::ConsoleWrite(run);
    console::SetTextAttr(attr);
    run.clear();
  };
  for (int i = 0; i < f.width; ++i) {
    int p = f.scroll + i;
    if (p > f.max) break;
    bool selected = p >= lo && p < hi;
    if (selected != run_selected) flush();
    run_selected = selected;
    run += Shown(At(f, p));
  }
  flush();
  if (f.width < console::kColumns) console::ClrEol();
}

// Removes the character under the cursor and says which it was.
void DeleteChar(Field& f, bool play_del) {
  if (!f.editable || f.pos > f.max) return;
  uint8_t c = At(f, f.pos);
  f.t.erase(static_cast<size_t>(f.pos - 1), 1);
  f.t += ' ';
  Draw(f);
  if (play_del) PlayRecording("_DEL");
  SpeakLetter(c);
}

void NextWord(Field& f) {
  std::string s = f.t + " @";
  auto ch = [&](int q) { return static_cast<uint8_t>(s[static_cast<size_t>(q - 1)]); };
  int q = f.pos;
  if (ch(q) != ' ') {
    if (IsDigit(ch(q))) {
      while (IsDigit(ch(q))) ++q;
    } else if (IsLetter(ch(q))) {
      while (IsLetter(ch(q))) ++q;
    } else {
      ++q;
    }
  }
  while (q <= static_cast<int>(s.size()) && ch(q) == ' ') ++q;
  if (q > f.max + 1) {
    f.pos = Used(f.t) + 1;
    Beep();
  } else {
    f.pos = q;
    Click();
  }
}

void PreviousWord(Field& f) {
  std::string s = " @" + f.t;
  auto ch = [&](int q) { return static_cast<uint8_t>(s[static_cast<size_t>(q - 1)]); };
  int q = f.pos + 2 - 1;  // the character before the cursor
  while (q > 1 && ch(q) == ' ') --q;
  if (IsDigit(ch(q))) {
    while (q > 1 && IsDigit(ch(q - 1))) --q;
  } else {
    // A punctuation mark goes with the letters before it.
    if (!IsLetter(ch(q)) && q > 1 && IsLetter(ch(q - 1))) --q;
    if (IsLetter(ch(q)))
      while (q > 1 && IsLetter(ch(q - 1))) --q;
  }
  int p = q - 2;
  if (p < 1) {
    f.pos = 1;
    Beep();
  } else {
    f.pos = p;
    Click();
  }
}

// F1: the word at or after the cursor; repeated presses read on.
void SpeakWordAt(Field& f) {
  std::string s = f.t + '\0';
  auto ch = [&](int q) { return static_cast<uint8_t>(s[static_cast<size_t>(q - 1)]); };
  auto upper = [](uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; };
  int q = f.pos;
  while (ch(q) == ' ') ++q;
  uint8_t c = upper(ch(q));
  if (c == 0) {
    Beep();
    return;
  }
  int start = q;
  if (IsDigit(c) || c == '-') {
    ++q;
    while (IsDigit(ch(q))) ++q;
    Speak(s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(q - start)));
  } else if ((c >= 'A' && c <= 'Z') || c >= 128) {
    while (true) {
      uint8_t u = upper(ch(q));
      if (!((u >= 'A' && u <= 'Z') || u >= 128)) break;
      ++q;
    }
    std::string word = s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(q - start));
    static const std::string kConsonants = "BCDFGHJKLMNPQRSTVXZ";
    bool only_consonants = true;
    for (char w : UpperCaseLatin1(word))
      if (kConsonants.find(w) == std::string::npos) only_consonants = false;
    if (only_consonants) SpellText(word);
    else Speak(word);
  } else {
    SpellText(std::string(1, static_cast<char>(ch(q))));
    ++q;
  }
  f.pos = q;
}

Step Copy(Field& f, const Press&) {
  if (HasSelection(f)) {
    int lo, hi;
    OrderedSelection(f, lo, hi);
    console::PutClipboard(f.t.substr(static_cast<size_t>(lo - 1), static_cast<size_t>(hi - lo)));
  } else {
    console::PutClipboard(f.t.substr(0, static_cast<size_t>(Used(f.t))) + "\r\n");
  }
  return kGoOn;
}

Step Paste(Field& f, const Press&) {
  std::vector<char> buffer(static_cast<size_t>(f.max) + 1, '\0');
  console::GetClipboardText(buffer.data(), f.max + 1);
  std::string clip(buffer.data());
  size_t cut = clip.find_first_of("\r\n");
  if (cut != std::string::npos) clip.resize(cut);
  if (f.first) {
    Click();
    Click();
    if (f.editable) f.t = std::string(static_cast<size_t>(f.max), ' ');
  }
  if (!f.editable) return kGoOn;
  if (HasSelection(f)) {
    int lo, hi;
    OrderedSelection(f, lo, hi);
    f.sel_start = lo;
    f.sel_end = hi;
    f.pos = lo;
  } else {
    f.sel_start = f.sel_end = f.pos;
  }
  std::string before = f.t.substr(0, static_cast<size_t>(f.sel_start - 1));
  std::string after = f.sel_end <= f.max ? f.t.substr(static_cast<size_t>(f.sel_end - 1)) : std::string();
  // The field's own text is never pushed out by a paste: a clipboard text
  // too long for the room left is shortened, and a beep says so.
  int room = f.max - static_cast<int>(before.size()) - Used(after);
  if (room < 0) room = 0;
  bool shortened = static_cast<int>(clip.size()) > room;
  if (shortened) clip.resize(static_cast<size_t>(room));
  f.t = Padded((before + clip + after).substr(0, static_cast<size_t>(f.max)), f.max);
  f.sel_end = f.sel_start + static_cast<int>(clip.size());
  if (shortened) Beep();
  return kGoOn;
}

// The tone files sit in the letters folder but do not start with "_"; a
// full path with the program's empty sounds folder reaches them.
void PlayLettersFile(const std::string& name, PlayOptions options = {}) {
  PlayRecording(LettersFolder() + name, options);
}

void Dial(const Field& f) {
  for (char c : f.t) {
    if (c == '#' || c == '*' || IsDigit(static_cast<uint8_t>(c))) {
      // Dial tones keep their length: never at the quick rate.
      PlayLettersFile(std::string("dtmf_") + (c == '*' ? 'X' : c), {.quick = false});
      WaitSpeech();
      console::Delay(100);
    } else if (c == ',') {
      console::Delay(1000);
    }
  }
}

Step ChangeSpeed(Field&, const Press&) {
  PlayRecording("_VELOC");
  uint8_t k;
  do {
    k = console::ReadKey();
    StopSpeech();
    SpeakLetter(k);
  } while (console::KeyPressed());
  if (k == key::kEsc || k == key::kEnter) return kGoOn;
  std::string folder = SoundsFolder();
  SpeechDone();
  SpeechInit(static_cast<int>(k) - 48, folder);
  return kGoOn;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// F12: the word under the cursor as a link, a program or a document.
Step OpenWord(Field& f, const Press&) {
  auto ch = [&](int i) { return i >= 1 && i <= f.max ? At(f, i) : static_cast<uint8_t>(' '); };
  int p = f.pos;
  if (ch(p) == ' ') --p;  // the word that ends just before the cursor
  std::string word;
  if (p >= 1 && ch(p) != ' ') {
    int a = p, b = p;
    while (a > 1 && ch(a - 1) != ' ') --a;
    while (b < f.max && ch(b + 1) != ' ') ++b;
    word = f.t.substr(static_cast<size_t>(a - 1), static_cast<size_t>(b - a + 1));
  }
  static const std::string kStrip = "\"(*-.<=>[_{";
  size_t a = word.find_first_not_of(kStrip);
  if (a == std::string::npos) word.clear();
  else word = word.substr(a, word.find_last_not_of(kStrip) - a + 1);
  if (word.empty()) {
    Beep();
    return kGoOn;
  }
  std::string dir = platform::CurrentDir();
  std::string program, parameters;
  if (StartsWith(word, "http://") || StartsWith(word, "https://") || StartsWith(word, "www.")) {
    program = ReadSetting("AUDIRE", "PROG.HTM");
    parameters = word;
    // No browser named: the desktop's own choice opens the link.
    if (program.empty()) {
      program = word;
      parameters.clear();
    }
  } else {
    size_t dot = word.find('.');
    std::string ext = UpperCaseLatin1(dot == std::string::npos ? word.substr(0, 3) : word.substr(dot + 1, 3));
    if (ext == "EXE" || ext == "COM") {
      bool rooted = word[0] == '/' || word[0] == '\\' || (word.size() > 1 && word[1] == ':');
      program = rooted ? word : dir + (!dir.empty() && dir.back() == '/' ? "" : "/") + word;
    } else {
      std::string prog = ReadSetting("AUDIRE", "PROG." + ext);
      if (prog.empty()) {
        program = word;
      } else {
        program = prog;
        parameters = word;
      }
    }
  }
  WaitSpeech();
  platform::ShellOpen(program, parameters, dir, 1);
  WaitSpeech();
  return kGoOn;
}

uint8_t Finish(Field& f, uint8_t key, std::string& text) {
  console::GotoXY(f.x, f.y);
  std::string shown;
  for (int i = 0; i < f.width && i < f.max; ++i) shown += Shown(At(f, i + 1));
  console::ConsoleWrite(shown);
  console::GotoXY(f.x, f.y);
  text = f.t.substr(0, static_cast<size_t>(Used(f.t)));
  return key;
}

void TypeChar(Field& f, uint8_t k) {
  if (f.first && Used(f.t.substr(static_cast<size_t>(std::min(f.pos, f.max + 1) - 1))) > 0) {
    // Typing replaces a proposed value.
    Click();
    Click();
    if (k >= 32 && f.editable) f.t = std::string(static_cast<size_t>(f.max), ' ');
  }
  if (k < 32 || !f.editable) return;
  // A full field refuses the character rather than pushing out its last one.
  if (f.pos > f.max || At(f, f.max) != ' ') {
    Beep();
    return;
  }
  f.t.insert(static_cast<size_t>(f.pos - 1), 1, static_cast<char>(k));
  f.t.pop_back();
  console::ConsoleWrite(std::string(1, Shown(k)));
  if (EchoTyped()) SpeakLetter(k);
  ++f.pos;
}

Press ReadPress() {
  Press p;
  p.code = console::ReadKey();
  StopSpeech();
  if (p.code == key::kExtended) {
    p.extended = true;
    p.code = console::ReadKey();
    if (p.code >= ext::kAltQ && p.code <= ext::kAltE) {
      // Alt+Q, W, E may be followed by a character; then the character counts.
      uint8_t next = console::ReadKey();
      if (next != key::kExtended) {
        p.extended = false;
        p.code = next;
      } else {
        p.code = console::ReadKey();
      }
    }
  }
  p.shift = console::ShiftHeld();
  p.alt = console::AltHeld();
  return p;
}

// The editor's keys, one small function each.

Step MoveLeft(Field& f, const Press&) {
  if (f.pos == 1) {
    Beep();
  } else {
    --f.pos;
    SpeakLetter(At(f, f.pos));
  }
  return kGoOn;
}

// With Alt a letter is heard by its phonetic name.
Step MoveRight(Field& f, const Press& p) {
  if (f.pos == f.max + 1) {
    Beep();
  } else {
    uint8_t c = At(f, f.pos);
    if (p.alt && IsLetter(c)) PlayRecording("_FON" + std::to_string(c));
    else SpeakLetter(c);
    ++f.pos;
  }
  return kGoOn;
}

Step MoveHome(Field& f, const Press&) {
  f.pos = 1;
  return kGoOn;
}

Step MoveEnd(Field& f, const Press&) {
  f.pos = Used(f.t) + 1;
  return kGoOn;
}

Step WordLeft(Field& f, const Press&) {
  PreviousWord(f);
  return kGoOn;
}

Step WordRight(Field& f, const Press&) {
  NextWord(f);
  return kGoOn;
}

// Delete: the selection, else the character under the cursor.
Step DeleteAtCursor(Field& f, const Press&) {
  if (HasSelection(f)) {
    int lo, hi;
    OrderedSelection(f, lo, hi);
    f.pos = lo;
    PlayRecording("_DEL");
    for (int i = 0; i < hi - lo; ++i) DeleteChar(f, false);
    f.sel_end = f.sel_start = lo;
  } else if (f.pos > f.max) {
    Beep();
  } else {
    DeleteChar(f, true);
  }
  return kGoOn;
}

// Alt+F1 ends editing; F1 alone reads a word.
Step WordOrAltF1(Field& f, const Press& p) {
  if (p.alt) return EndWith(ext::kAltF1);
  SpeakWordAt(f);
  return kGoOn;
}

Step SpeakField(Field& f, const Press&) {
  Speak(f.t.substr(0, static_cast<size_t>(Used(f.t))));
  return kGoOn;
}

Step ToggleEcho(Field&, const Press&) {
  SetEchoTyped(!EchoTyped());
  PlayRecording(EchoTyped() ? "_FALACI" : "_FALDLG");
  return kGoOn;
}

Step SpeakTimeKey(Field&, const Press&) {
  SpeakTime();
  return kGoOn;
}

Step SpeakDateKey(Field&, const Press&) {
  SpeakDate();
  return kGoOn;
}

// Ctrl+F9 ends editing; with Alt it enters the screen reader.
Step ScreenReaderOrEnd(Field&, const Press& p) {
  if (!p.alt) return EndWith(ext::kCtrlF9);
  if (g.reader) g.reader();
  else Beep();
  return kGoOn;
}

Step DeleteLeft(Field& f, const Press&) {
  if (f.pos == 1) {
    Beep();
  } else {
    --f.pos;
    DeleteChar(f, true);
  }
  return kGoOn;
}

// The word left of the cursor.
Step DeleteWordLeft(Field& f, const Press&) {
  if (f.pos > 1 && At(f, f.pos - 1) != ' ') PreviousWord(f);
  int a = f.pos;
  NextWord(f);
  int b = f.pos;
  PreviousWord(f);
  for (int i = 0; i < b - a; ++i) DeleteChar(f, i == 0);
  return kGoOn;
}

Step BlankToEnd(Field& f, const Press&) {
  if (f.editable) {
    f.t = Padded(f.t.substr(0, static_cast<size_t>(std::min(f.pos, f.max + 1) - 1)), f.max);
    PlayRecording("_APFCPO");
  }
  return kGoOn;
}

// Drops what stands before the cursor.
Step DropBeforeCursor(Field& f, const Press&) {
  if (f.editable) {
    f.t = Padded(f.t.substr(static_cast<size_t>(std::min(f.pos, f.max + 1) - 1)), f.max);
    f.pos = 1;
    PlayRecording("_APICPO");
  }
  return kGoOn;
}

Step BlankField(Field& f, const Press&) {
  if (f.editable) {
    f.t = std::string(static_cast<size_t>(f.max), ' ');
    PlayRecording("_CPOAPA");
    f.pos = 1;
  }
  return kGoOn;
}

// Undoes everything since the field was opened.
Step Undo(Field& f, const Press&) {
  if (f.editable) {
    f.t = f.saved;
    f.pos = 1;
    for (int i = 0; i < 3; ++i) Beep();
  }
  return kGoOn;
}

Step SpeakPosition(Field& f, const Press&) {
  Speak(std::to_string(f.pos));
  return kGoOn;
}

Step DialKey(Field& f, const Press&) {
  Dial(f);
  return kGoOn;
}

Step SpeakOnFocus(Field& f, const Press&) {
  WaitSpeech();
  Speak(f.t.substr(0, static_cast<size_t>(Used(f.t))));
  return kGoOn;
}

Step Ignore(Field&, const Press&) { return kGoOn; }

Step End(Field&, const Press& p) { return EndWith(p.code); }

// An extended key the editor does not use ends editing, except Alt+digit.
Step OtherExtended(Field&, const Press& p) {
  if (p.code >= ext::kAlt1 && p.code <= ext::kAlt0) return kGoOn;
  return EndWith(p.code);
}

Step OtherCharacter(Field& f, const Press& p) {
  TypeChar(f, p.code);
  return kGoOn;
}

struct KeyAction {
  uint8_t code;
  Step (*run)(Field&, const Press&);
  // The key works on the selection, so the selection is kept for it.
  bool keeps_selection = false;
};

// The editor's keys. Keys without a character (an ext:: code after the 0)
// and character keys have tables of their own, as their codes overlap.
constexpr KeyAction kExtendedKeys[] = {
    {ext::kLeft, MoveLeft},
    {ext::kRight, MoveRight},
    {ext::kHome, MoveHome},
    {ext::kEnd, MoveEnd},
    {ext::kCtrlLeft, WordLeft},
    {ext::kCtrlRight, WordRight},
    {ext::kDelete, DeleteAtCursor},
    {ext::kF1, WordOrAltF1},
    {ext::kCtrlF1, SpeakField},
    {ext::kF4, ToggleEcho},
    {ext::kCtrlF4, ChangeSpeed},
    {ext::kF8, SpeakTimeKey},
    {ext::kCtrlF8, SpeakDateKey},
    {ext::kCtrlF9, ScreenReaderOrEnd},
    {ext::kF12, OpenWord},
    {ext::kShiftInsert, Paste, true},
    {ext::kCtrlInsert, Copy, true},
};

constexpr KeyAction kCharacterKeys[] = {
    {key::kCtrlC, Copy, true},
    {key::kCtrlV, Paste, true},
    {key::kBackspace, DeleteLeft},
    {key::kCtrlBackspace, DeleteWordLeft},
    {key::kCtrlD, BlankToEnd},
    {key::kCtrlS, DropBeforeCursor},
    {key::kCtrlY, BlankField},
    {key::kCtrlU, Undo},
    {key::kCtrlK, SpeakPosition},
    {key::kCtrlBackslash, DialKey},
    {key::kFocusGained, SpeakOnFocus, true},
    {key::kFocusLost, Ignore, true},
    {key::kTab, End},
    {key::kCtrlEnter, End},
    {key::kEnter, End},
    {key::kEsc, End},
};

const KeyAction* FindKey(std::span<const KeyAction> table, uint8_t code) {
  for (const KeyAction& action : table)
    if (action.code == code) return &action;
  return nullptr;
}

// Runs one key. Shift with a key without a character stretches the
// selection from where the cursor was; any other key drops the selection
// unless it works on it.
Step HandleKey(Field& f, const Press& p) {
  const KeyAction* action = FindKey(p.extended ? std::span<const KeyAction>(kExtendedKeys)
                                               : std::span<const KeyAction>(kCharacterKeys),
                                    p.code);
  bool keeps = action && action->keeps_selection;
  bool stretch = p.extended && p.shift;
  if (stretch) {
    if (f.sel_start == 0) f.sel_start = f.pos;
  } else if (!keeps) {
    ClearSelection(f);
  }
  Step step = action ? action->run(f, p) : p.extended ? OtherExtended(f, p) : OtherCharacter(f, p);
  if (!step.end && stretch) f.sel_end = f.pos;
  return step;
}

}  // namespace

void SetScreenReaderEntry(ScreenReaderEntry entry) { g.reader = entry; }

uint8_t EditField(std::string& text, int x, int y, bool editable, int max_length) {
  Field f;
  f.max = std::clamp(max_length, 0, kEditLimit);
  f.x = x;
  f.y = y;
  f.width = VisibleWidth(x, y, f.max);
  f.t = Padded(text.substr(0, static_cast<size_t>(f.max)), f.max);
  f.saved = f.t;
  f.editable = editable;

  for (;;) {
    if (f.pos < f.scroll) f.scroll = f.pos;
    if (f.scroll + f.width < f.pos) f.scroll = f.pos - f.width;
    Draw(f);
    console::GotoXY(f.x + f.pos - f.scroll, f.y);

    Step step = HandleKey(f, ReadPress());
    if (step.end) return Finish(f, step.key, text);
    f.first = false;
  }
}

std::string SpeakReadln() {
  std::string line;
  int x = console::WhereX(), y = console::WhereY();
  uint8_t key = EditField(line, x, y, true, 255);
  if (key == key::kEsc) {
    // Only the cells the field showed are blanked: nothing beyond the row.
    int n = std::min(static_cast<int>(line.size()), VisibleWidth(x, y, 255));
    console::GotoXY(x, y);
    console::ConsoleWrite(std::string(static_cast<size_t>(n), ' '));
    console::GotoXY(x, y);
    line.clear();
  }
  console::ConsoleWrite("\r\n");
  return line;
}

}  // namespace speech
