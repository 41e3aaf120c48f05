#include "files/file_chooser.h"

#include <algorithm>
#include <limits>

#include "console/keyboard.h"
#include "console/keys.h"
#include "console/modifiers.h"
#include "console/screen.h"
#include "platform/cp1252.h"
#include "platform/events.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "speech/line_editor.h"
#include "speech/numbers.h"
#include "speech/speech_front.h"

namespace files {
namespace {

namespace ext = console::ext;
namespace key = console::key;
// The list's own character keys.
constexpr uint8_t kKeyMark = '+', kKeyUnmark = '-', kKeyMarkAll = '*', kKeyUnmarkAll = '/';

constexpr int kFieldLength = 255;
constexpr int kPageStep = 10;

// Colours of the list.
constexpr uint8_t kBackground = 6, kColourPlain = 15, kColourFolder = 3, kColourMarked = 2, kColourCurrent = 14;

// The cells under the window, put back when the list ends.
struct SavedArea {
  int left = 1, top = 1, right = 0, bottom = 0;
  std::vector<uint8_t> chars, attrs;
  uint8_t text_attr = 7;
  int x = 1, y = 1;
};

struct State {
  std::vector<TMySearchRec> list;
  // The list window, 1-based console coordinates.
  int left = 1, top = 1, right = 80, bottom = 1;
  int first = 0, last = 0;  // visible entries
  int width = 80;
  std::string prefix;
  char jump = ' ';
  uint8_t last_key = 0;
};

State g;

bool IsBlank(char c) { return c == ' '; }

std::string TrimBlanks(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) ++a;
  while (b > a && IsBlank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// Everything up to and including the last "/" ("" when there is none).
std::string FolderPart(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExpandHome(const std::string& path) {
  if (path.empty() || path[0] != '~' || (path.size() > 1 && path[1] != '/')) return path;
  std::string home = platform::HomeDir();
  if (home.empty()) return path;
  return home + path.substr(1);
}

uint8_t Upper(uint8_t c) {
  // Latin-1 letters: a-z and the accented ones from 224 (but not 247).
  if ((c >= 'a' && c <= 'z') || (c >= 224 && c != 247 && c != 255)) return static_cast<uint8_t>(c - 32);
  return c;
}

int Count() { return static_cast<int>(g.list.size()); }
bool OnEntry(int index) { return index >= 0 && index < Count(); }

SavedArea SaveArea(int left, int top, int right, int bottom) {
  SavedArea a;
  a.left = left;
  a.top = top;
  a.right = right;
  a.bottom = bottom;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      a.chars.push_back(console::GetScreenChar(x, y));
      a.attrs.push_back(console::GetScreenAttr(x, y));
    }
  a.text_attr = console::TextAttr();
  a.x = console::WhereX();
  a.y = console::WhereY();
  return a;
}

void RestoreArea(const SavedArea& a) {
  int w = a.right - a.left + 1;
  for (int y = a.top; y <= a.bottom; ++y) {
    // Runs of one colour are written at once.
    int x = a.left;
    while (x <= a.right) {
      size_t i = static_cast<size_t>((y - a.top) * w + (x - a.left));
      uint8_t attr = a.attrs[i];
      std::string run;
      int end = x;
      while (end <= a.right && a.attrs[static_cast<size_t>((y - a.top) * w + (end - a.left))] == attr) {
        uint8_t c = a.chars[static_cast<size_t>((y - a.top) * w + (end - a.left))];
        run += static_cast<char>(c < 32 ? ' ' : c);
        ++end;
      }
      console::GotoXY(x, y);
      console::SetTextAttr(attr);
      console::ConsoleWrite(run);
      x = end;
    }
  }
  console::SetTextAttr(a.text_attr);
  console::GotoXY(a.x, a.y);
}

uint8_t EntryColour(const TMySearchRec& r) {
  if (r.mark) return kColourMarked;
  if (r.attr & kAttrFolder) return kColourFolder;
  return kColourPlain;
}

// Writes entry `index` on its row; `fill` pads it with blanks to the width.
void DrawEntry(int index, uint8_t colour, bool fill) {
  const TMySearchRec& r = g.list[static_cast<size_t>(index)];
  console::GotoXY(g.left, g.top + index - g.first);
  console::TextColor(colour);
  console::TextBackground(kBackground);
  size_t room = static_cast<size_t>(std::max(0, g.width - static_cast<int>(g.prefix.size())));
  std::string shown = DisplayName(r.name).substr(0, room);
  if (fill) shown.resize(room, ' ');
  console::ConsoleWrite(g.prefix + shown);
}

void DrawPage() {
  for (int i = g.first; i <= g.last; ++i)
    if (OnEntry(i)) DrawEntry(i, EntryColour(g.list[static_cast<size_t>(i)]), true);
}

void ScrollTo(int index, bool redraw) {
  bool moved = false;
  while (index < g.first && g.first > 0) {
    --g.first;
    --g.last;
    moved = true;
  }
  while (index > g.last && g.last < Count() - 1) {
    ++g.first;
    ++g.last;
    moved = true;
  }
  if (moved || redraw) DrawPage();
}

void CursorOnRow(int index) { console::GotoXY(g.left, g.top + index - g.first); }

// Size and date of the entry, where the system the chooser was made for
// spelled its short name.
void SpeakSizeAndDate(const TMySearchRec& r) {
  if (r.size <= std::numeric_limits<uint32_t>::max()) {
    speech::SpeakNumberWords(speech::NumberToWords(static_cast<uint32_t>(r.size)), false);
    if (!console::KeyPressed()) speech::Speak(r.size == 1 ? "byte" : "bytes");
  } else {
    speech::SpeakNumberWords(speech::NumberToWords(static_cast<uint32_t>(r.size >> 20)), false);
    if (!console::KeyPressed()) speech::Speak("megabytes");
  }
  speech::WaitSpeech();
  if (console::KeyPressed()) return;
  platform::LocalDate d = platform::LocalDateOf(r.time);
  speech::SpeakDateOf(d.year, d.month, d.day, d.day_of_week);
}

// The next entry after `index` whose shown name begins with `letter`;
// the place after the last entry when none does.
int JumpFrom(int index, char letter) {
  uint8_t want = Upper(static_cast<uint8_t>(letter));
  for (int i = std::max(index + 1, 0); i < Count(); ++i) {
    std::string shown = DisplayName(g.list[static_cast<size_t>(i)].name);
    if (!shown.empty() && Upper(static_cast<uint8_t>(shown[0])) == want) return i;
  }
  return Count();
}

void SetMark(int index, uint8_t mark) {
  if (!OnEntry(index)) return;
  g.list[static_cast<size_t>(index)].mark = mark;
  if (index >= g.first && index <= g.last) DrawEntry(index, EntryColour(g.list[static_cast<size_t>(index)]), false);
}

bool Marked(int index) { return OnEntry(index) && g.list[static_cast<size_t>(index)].mark; }

void Up(int& index, bool shift) {
  if (shift && OnEntry(index)) {
    if (Marked(index)) speech::Click();
    SetMark(index, 0);
  }
  --index;
}

void Down(int& index, bool shift) {
  if (shift && OnEntry(index)) {
    if (!Marked(index)) speech::Beep();
    SetMark(index, 1);
  }
  ++index;
  if (shift) SetMark(index, 1);
}

enum class Ending { None, Pass, Enter, Esc, Tab };

// Acts on one key of the list; says whether it ends the pass.
Ending ActOnKey(uint8_t ch, uint8_t code, int& index) {
  bool shift = console::ShiftHeld();
  if (ch != key::kExtended) {
    switch (ch) {
      case key::kEnter: return Ending::Enter;
      case key::kEsc: return Ending::Esc;
      case key::kTab: return Ending::Tab;
      case key::kSpace: SetMark(index, Marked(index) ? 0 : 1); return Ending::None;
      case kKeyMark: SetMark(index, 1); return Ending::None;
      case kKeyUnmark: SetMark(index, 0); return Ending::None;
      case kKeyMarkAll:
      case kKeyUnmarkAll:
        for (auto& r : g.list) r.mark = ch == kKeyMarkAll ? 1 : 0;
        DrawPage();
        return Ending::None;
      case key::kFocusLost:
        while (!console::KeyPressed()) platform::WaitEvent(100);
        return Ending::None;
      default: return Ending::Pass;
    }
  }
  switch (code) {
    case ext::kUp: Up(index, shift); break;
    case ext::kDown: Down(index, shift); break;
    case ext::kPageUp:
      for (int i = 0; i < kPageStep; ++i) Up(index, shift);
      break;
    case ext::kPageDown:
      for (int i = 0; i < kPageStep; ++i) Down(index, shift);
      break;
    case ext::kHome:
    case ext::kCtrlPageUp:
      if (shift) {
        for (int i = 0; i <= std::min(index, Count() - 1); ++i) g.list[static_cast<size_t>(i)].mark = 0;
        speech::Beep();
        DrawPage();
      }
      index = 0;
      break;
    case ext::kEnd:
    case ext::kCtrlPageDown:
      if (shift) {
        for (int i = std::max(index, 0); i < Count(); ++i) g.list[static_cast<size_t>(i)].mark = 1;
        speech::Beep();
        DrawPage();
      }
      index = Count() - 1;
      break;
    case ext::kLeft:
    case ext::kRight: break;  // spoken below
    case ext::kF5: {
      uint8_t letter = console::ReadKey();
      if (letter == key::kExtended) {
        console::ReadKey();  // an extended key names no letter
        break;
      }
      g.jump = static_cast<char>(letter);
      index = JumpFrom(index, g.jump);
      break;
    }
    case ext::kCtrlF5: index = JumpFrom(index, g.jump); break;
    default: return Ending::Pass;
  }
  return Ending::None;
}

}  // namespace

std::string DisplayName(const std::string& name) {
  std::string shown = platform::FromUtf8(name);
  for (char& c : shown)
    if (static_cast<uint8_t>(c) < 32 || c == 127) c = '?';
  return shown;
}

bool MaskMatches(const std::string& mask, const std::string& name) {
  // On a name without a dot, a final ".*" matches nothing at all.
  if (name.find('.') == std::string::npos && mask.size() >= 2 && mask.compare(mask.size() - 2, 2, ".*") == 0)
    return MaskMatches(mask.substr(0, mask.size() - 2), name);
  // Iterative "*" matching with one point to come back to.
  size_t m = 0, n = 0, star = std::string::npos, resume = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      star = m++;
      resume = n;
    } else if (m < mask.size() &&
               (mask[m] == '?' || Upper(static_cast<uint8_t>(mask[m])) == Upper(static_cast<uint8_t>(name[n])))) {
      ++m;
      ++n;
    } else if (star != std::string::npos) {
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

std::string NameKey(const std::string& name) {
  // Accented letters (CP1252 192-255, and the same letters at their DOS
  // places 128-165) fold to their base letter; others sort after Z.
  static const struct {
    uint8_t to;
    std::vector<std::pair<uint8_t, uint8_t>> from;
  } kFolds[] = {
      {'A', {{131, 134}, {142, 143}, {160, 160}, {192, 197}, {224, 229}}},
      {'C', {{128, 128}, {135, 135}, {199, 199}, {231, 231}}},
      {'E', {{130, 130}, {136, 138}, {144, 144}, {200, 203}, {232, 235}}},
      {'I', {{139, 141}, {161, 161}, {204, 207}, {236, 239}}},
      {'N', {{164, 165}, {209, 209}, {241, 241}}},
      {'O', {{147, 149}, {153, 153}, {162, 162}, {210, 214}, {242, 246}}},
      {'U', {{129, 129}, {150, 151}, {154, 154}, {163, 163}, {217, 220}, {249, 252}}},
      {'X', {{215, 215}, {247, 247}}},
      {'Y', {{152, 152}, {221, 221}, {253, 253}}},
      {145, {{198, 198}, {230, 230}}},
  };
  static const auto kTable = [] {
    std::vector<uint8_t> t(128, 254);
    for (const auto& f : kFolds)
      for (auto [a, b] : f.from)
        for (int c = a; c <= b; ++c) t[static_cast<size_t>(c - 128)] = f.to;
    return t;
  }();
  std::string folded = name;
  for (char& ch : folded) {
    uint8_t c = static_cast<uint8_t>(ch);
    if (c >= 'a' && c <= 'z') ch = static_cast<char>(c - 32);
    else if (c >= 128) ch = static_cast<char>(kTable[c - 128]);
  }
  return folded;
}

void SortFiles(std::vector<TMySearchRec>& list, int order) {
  auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(Upper(static_cast<uint8_t>(c)));
    return s;
  };
  auto extension = [&](const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : upper(name.substr(dot + 1));
  };
  auto by_name = [&](const TMySearchRec& a, const TMySearchRec& b) {
    std::string ka = upper(NameKey(DisplayName(a.name))), kb = upper(NameKey(DisplayName(b.name)));
    if (ka != kb) return ka < kb ? -1 : 1;
    // Equal keys in a fixed order, so that a listing looks the same each time.
    return a.name < b.name ? -1 : (a.name == b.name ? 0 : 1);
  };
  // std::string compares as unsigned bytes (char_traits<char>::lt).
  std::sort(list.begin(), list.end(), [&](const TMySearchRec& a, const TMySearchRec& b) {
    switch (order) {
      case kByExtension: {
        std::string ea = extension(DisplayName(a.name)), eb = extension(DisplayName(b.name));
        if (ea != eb) return ea < eb;
        return by_name(a, b) < 0;
      }
      case kBySize:
        if (a.size != b.size) return a.size < b.size;
        return by_name(a, b) < 0;
      case kByTime:
        if (a.time != b.time) return a.time < b.time;
        return by_name(a, b) < 0;
      default: return by_name(a, b) < 0;
    }
  });
}

std::vector<TMySearchRec> FindFiles(const std::string& mask_in, int filter) {
  std::string mask = mask_in + (mask_in.find('.') != std::string::npos ? "*" : "*.*");
  std::string shown_mask = DisplayName(mask);
  std::vector<TMySearchRec> out;
  for (const auto& e : platform::ListFolder(".")) {
    int attr = 0;
    if (e.folder) attr |= kAttrFolder;
    else if (e.regular) attr |= kAttrOrdinary;
    else attr |= kAttrSystem;
    if (e.name[0] == '.') attr |= kAttrHidden;
    if (e.read_only) attr |= kAttrReadOnly;
    // The search yields ordinary files, plus what the filter asks for.
    int special = attr & (kAttrHidden | kAttrSystem | kAttrFolder);
    if ((special & ~filter) != 0) continue;
    if (!MaskMatches(shown_mask, DisplayName(e.name))) continue;
    bool keep = (attr & filter) == filter || (!(attr & (kAttrFolder | kAttrVolume)) && filter == kAttrOrdinary);
    if (!keep) continue;
    TMySearchRec r;
    r.time = e.modified;
    r.size = e.size;
    r.attr = attr;
    r.name = e.name;
    out.push_back(std::move(r));
  }
  return out;
}

int ChooseFromList(int start) {
  int index = start;
  for (;;) {
    // One pass: ends on Enter, Esc, Tab, or a key without a meaning here,
    // which starts a new pass that says the current entry again.
    index = std::clamp(index, 0, std::max(Count() - 1, 0));
    ScrollTo(index, true);
    g.jump = ' ';
    CursorOnRow(index);
    uint8_t ch = 0, code = 0;
    bool first = true;
    Ending ending = Ending::None;
    for (;;) {
      if (OnEntry(index)) DrawEntry(index, EntryColour(g.list[static_cast<size_t>(index)]), false);
      if (!first) ending = ActOnKey(ch, code, index);
      index = std::clamp(index, -1, Count());
      if (!OnEntry(index)) {
        speech::Beep();
        ScrollTo(index, false);
        console::GotoXY(g.right, g.bottom);
      } else {
        ScrollTo(index, false);
        if (ending == Ending::None) {
          const TMySearchRec& r = g.list[static_cast<size_t>(index)];
          DrawEntry(index, kColourCurrent, false);
          CursorOnRow(index);
          if (!first && ch == key::kExtended && code == ext::kRight) {
            speech::SpellText(DisplayName(r.name));
          } else if (!first && ch == key::kExtended && code == ext::kLeft) {
            SpeakSizeAndDate(r);
          } else {
            if (r.mark) speech::Beep();
            speech::Speak(DisplayName(r.name));
          }
        }
      }
      if (ending != Ending::None) break;
      speech::WaitSpeech();  // a key waiting ends it at once
      ch = console::ReadKey();
      code = ch == key::kExtended ? console::ReadKey() : 0;
      first = false;
    }
    if (ending == Ending::Pass) continue;
    g.last_key = ch;
    if (ending == Ending::Tab) return kTabPressed;
    if (ending == Ending::Esc || !OnEntry(index)) return kNoneChosen;
    DrawEntry(index, kColourCurrent, false);
    console::TextColor(kColourPlain);
    return index;
  }
}

std::string FileList(int left, int top, int right, int order, int filter, const std::string& mask, int bottom) {
  std::string remembered = platform::CurrentDir();
  std::string folder = FolderPart(mask);
  std::string file_mask = mask.substr(folder.size());
  if (!folder.empty() && !platform::ChangeDir(folder)) return std::string();
  std::string listing = platform::CurrentDir();
  g.list = FindFiles(file_mask, filter);
  if (g.list.empty()) {
    platform::ChangeDir(remembered);
    return std::string();
  }
  SortFiles(g.list, order);
  // The window stays on the screen, whatever the caller asked.
  right = std::clamp(right, 1, console::kColumns);
  bottom = std::clamp(bottom, 1, console::kRows);
  top = std::clamp(top, 1, bottom);
  left = std::clamp(left, 1, right);
  // Writing the screen's last cell would scroll it.
  if (right == console::kColumns && bottom == console::kRows) right = console::kColumns - 1;
  left = std::min(left, right);
  g.left = left;
  g.top = top;
  g.right = right;
  g.bottom = bottom;
  g.first = 0;
  g.last = bottom - top;
  g.width = right - left + 1;
  g.prefix = bottom > top ? " " : "";
  SavedArea saved = SaveArea(left, top, right, bottom);

  int chosen = ChooseFromList(0);
  std::string result;
  if (chosen == kTabPressed) {
    result = kTabResult;
  } else if (chosen >= 0) {
    result = g.list[static_cast<size_t>(chosen)].name;
    // Elsewhere the name gets the listing folder (the mask's own folder when
    // the system cannot say its full path).
    if (listing.empty()) result = folder + result;
    else if (listing != remembered) result = listing + (listing.back() == '/' ? "" : "/") + result;
  }
  g.list.clear();
  RestoreArea(saved);
  platform::ChangeDir(remembered);
  return result;
}

std::string ChooseFile(int rows, const std::string& pattern) {
  for (;;) {
    std::string typed;
    int x = console::WhereX(), y = console::WhereY();
    uint8_t ending = speech::EditField(typed, x, y, true, kFieldLength);
    g.last_key = ending;
    if (ending == key::kEsc) return std::string();
    if (ending == key::kEnter && typed.empty()) return std::string();
    // What was typed is CP1252; the system's names are its own bytes.
    std::string text = ExpandHome(platform::ToUtf8(TrimBlanks(typed)));
    if (!text.empty() && text.back() != '/' && platform::DirExists(text)) text += '/';
    std::string folder = FolderPart(text);
    if (text.empty()) text = pattern;
    if (ending != key::kEnter || text.find('*') != std::string::npos)
      text = FileList(x, y, console::kColumns, kByName, kAttrOrdinary, text, y + rows - 1);
    if (text != kTabResult) return text.find('/') != std::string::npos ? text : folder + text;
    speech::Click();
    speech::Click();
  }
}

uint8_t LastKey() { return g.last_key; }

void ResetFileChooser() { g = State{}; }

}  // namespace files
