#include "console/screen.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "console/keyboard.h"
#include "platform/clock.h"
#include "platform/settings.h"

namespace console {
namespace {

struct State {
  BackendKind kind = BackendKind::Auto;
  std::unique_ptr<platform::ScreenBackend> backend;
  bool created = false;
  uint8_t chars[kColumns * kRows];
  uint8_t attrs[kColumns * kRows];
  uint8_t colour_map[16];
  bool colours_allowed = true;
  uint8_t text_attr = 0x0F;
  int left = 0, top = 0, right = kColumns - 1, bottom = kRows - 1;
  int x = 0, y = 0;
  int dirty_l = 0, dirty_r = 0;  // changed columns [l, r) of the cursor row
  platform::ScreenConfig config;
  int braille_mode = 0;
  std::string title;
  bool caret = false;
};

State& S() {
  static State* s = [] {
    auto* st = new State;
    for (int i = 0; i < 16; ++i) st->colour_map[i] = static_cast<uint8_t>(i);
    return st;
  }();
  return *s;
}

std::string Setting(const char* key, const char* def, size_t size = 80) {
  return platform::ReadSetting("VIDEO", key, {.def = def, .size = size});
}

using platform::ToInt;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

void LoadSettings() {
  State& s = S();
  ParseColourTable(Setting("TABCORES", "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15"), s.colour_map);
  std::string v = Setting("CORESFIXAS", "N");
  s.colours_allowed = !(v.size() > 0 && Upper(v[0]) == 'S');
  v = Setting("LENTO", "N");
  s.config.slow_scroll = v.size() > 0 && Upper(v[0]) == 'S';
  int bg = ToInt(Setting("CORFUNDO", "0"), 0);
  int fg = ToInt(Setting("CORLETRA", "15"), 15);
  // Only the low bits count; taken apart first, a huge value cannot overflow.
  s.text_attr = static_cast<uint8_t>((bg & 15) << 4 | (fg & 0xFF));
  std::string modo = platform::ReadSetting("BRAILLE", "MODO", {.def = "0", .size = 80});
  s.braille_mode = modo.empty() ? 0 : (static_cast<unsigned char>(modo[0]) & 3);
  v = Setting("AMPLIF", "2", 2);
  int f = v.empty() ? 0 : (static_cast<unsigned char>(v[0]) & 7);
  // A factor of 0 would divide by zero in the magnifier; keep the default.
  s.config.magnifier_factor = f > 0 ? f : 2;
  s.config.font_face = Setting("FONTE", "Lucida Console");
  s.config.font_width = ToInt(Setting("LARGURALETRA", ""), 0);
  s.config.font_height = ToInt(Setting("ALTURALETRA", ""), 0);
  v = Setting("CANTOTELA", "SIM");
  s.config.start_maximized = !(v.size() > 1 && Upper(v[1]) == 'S');
}

std::unique_ptr<platform::ScreenBackend> ChooseBackend(BackendKind kind) {
  switch (kind) {
    case BackendKind::Headless: return platform::MakeHeadlessBackend();
    case BackendKind::Terminal: return platform::MakeTerminalBackend();
    case BackendKind::Window: {
      auto b = platform::MakeWindowBackend();
      if (b) return b;
      return platform::MakeTerminalBackend();
    }
    case BackendKind::Auto: {
      const char* d = std::getenv("DISPLAY");
      const char* w = std::getenv("WAYLAND_DISPLAY");
      if ((d && *d) || (w && *w)) {
        if (auto b = platform::MakeWindowBackend()) return b;
      }
      if (isatty(0) && isatty(1)) return platform::MakeTerminalBackend();
      return platform::MakeHeadlessBackend();
    }
  }
  return platform::MakeHeadlessBackend();
}

// The program ends with the window still open: its caption says so, and no
// key is taken any more. (A terminal keeps its own title.)
void ExitProcedure() {
  State& s = S();
  if (!s.created || !s.backend) return;
  SetCtrlBreakChecking(false);
  if (std::strcmp(s.backend->Name(), "window") == 0) s.backend->SetTitle("Programa terminado");
}

void PaintDirty() {
  State& s = S();
  if (s.dirty_l < s.dirty_r && s.backend) s.backend->PaintRow(s.top + s.y, s.left + s.dirty_l, s.left + s.dirty_r);
}

void NewLine() {
  State& s = S();
  PaintDirty();
  s.dirty_l = s.dirty_r = 0;
  ++s.y;
  int height = s.bottom - s.top + 1;
  if (s.y == height) {
    s.y = height - 1;
    int width = s.right - s.left + 1;
    for (int r = s.top; r < s.bottom; ++r) {
      std::memmove(&s.chars[r * kColumns + s.left], &s.chars[(r + 1) * kColumns + s.left], width);
      std::memmove(&s.attrs[r * kColumns + s.left], &s.attrs[(r + 1) * kColumns + s.left], width);
    }
    std::memset(&s.chars[s.bottom * kColumns + s.left], ' ', width);
    std::memset(&s.attrs[s.bottom * kColumns + s.left], s.text_attr, width);
    if (s.backend) s.backend->ScrolledUp();
  }
}

}  // namespace

void ParseColourTable(const std::string& value, uint8_t map[16]) {
  std::string v = value + ",";
  size_t pos = 0;
  for (int slot = 0; slot < 16; ++slot) {
    size_t comma = v.find(',', pos);
    if (comma == std::string::npos) break;
    std::string entry = v.substr(pos, comma - pos);
    // The whole entry must be a number: a leading blank or trailing text stops parsing.
    if (entry.empty()) break;
    size_t i = 0;
    if (entry[0] == '-' || entry[0] == '+') i = 1;
    if (i >= entry.size()) break;
    bool digits = true;
    for (size_t k = i; k < entry.size(); ++k)
      if (entry[k] < '0' || entry[k] > '9') { digits = false; break; }
    if (!digits || entry.size() - i > 9) break;
    map[slot] = static_cast<uint8_t>(std::atoi(entry.c_str()));
    pos = comma + 1;
  }
}

void SetBackendKind(BackendKind kind) { S().kind = kind; }

void SetBackend(std::unique_ptr<platform::ScreenBackend> backend) {
  S().backend = std::move(backend);
}

void RepaintScreen() {
  if (State& s = S(); s.backend) s.backend->PaintAll();
}

bool ConsoleCreated() { return S().created; }

void InitConsole() {
  State& s = S();
  if (s.created) return;
  LoadSettings();
  std::memset(s.chars, ' ', sizeof s.chars);
  std::memset(s.attrs, s.text_attr, sizeof s.attrs);
  s.left = 0; s.top = 0; s.right = kColumns - 1; s.bottom = kRows - 1;
  s.x = s.y = 0;
  s.created = true;
  if (!s.backend) s.backend = ChooseBackend(s.kind);
  platform::GridView view{s.chars, s.attrs, s.colour_map, &s.x, &s.y};
  s.config.initial_title = s.title;
  if (!s.backend->Open(s.config, view)) {
    s.backend = platform::MakeHeadlessBackend();
    s.backend->Open(s.config, view);
  }
  static bool exit_procedure = false;
  if (!exit_procedure) {
    exit_procedure = true;
    std::atexit(ExitProcedure);
  }
  ApplyBrailleMode(s.braille_mode);
}

void ConsoleWrite(const char* bytes, uint16_t count) {
  InitConsole();
  State& s = S();
  s.dirty_l = s.dirty_r = s.x;
  for (uint16_t i = 0; i < count; ++i) {
    uint8_t b = static_cast<uint8_t>(bytes[i]);
    switch (b) {
      case 7:
        if (s.backend) s.backend->Bell();
        break;
      case 8:
        if (s.x > 0) {
          --s.x;
          s.chars[(s.top + s.y) * kColumns + s.left + s.x] = ' ';
          s.attrs[(s.top + s.y) * kColumns + s.left + s.x] = s.text_attr;
          if (s.x < s.dirty_l) s.dirty_l = s.x;
        }
        break;
      case 10:
        NewLine();
        s.x = 0;
        break;
      case 13:
        s.x = 0;
        // The changed range stays on this row; widen it from the left.
        s.dirty_l = 0;
        break;
      default:
        if (b < 32) break;
        if (s.x == s.right - s.left + 1) {
          s.x = 0;
          NewLine();
        }
        s.chars[(s.top + s.y) * kColumns + s.left + s.x] = b;
        s.attrs[(s.top + s.y) * kColumns + s.left + s.x] = s.text_attr;
        if (s.x < s.dirty_l) s.dirty_l = s.x;
        ++s.x;
        if (s.x > s.dirty_r) s.dirty_r = s.x;
    }
  }
  PaintDirty();
  s.dirty_l = s.dirty_r = s.x;
  // Keys typed during long output are queued, not lost.
  PumpMessages();
}

void ConsoleWrite(const std::string& text) {
  size_t off = 0;
  while (off < text.size()) {
    size_t n = std::min<size_t>(65535, text.size() - off);
    ConsoleWrite(text.data() + off, static_cast<uint16_t>(n));
    off += n;
  }
}

void ConsoleWriteln(const std::string& text) { ConsoleWrite(text + "\r\n"); }

void ClrScr() {
  InitConsole();
  State& s = S();
  for (int r = s.top; r <= s.bottom; ++r) {
    std::memset(&s.chars[r * kColumns + s.left], ' ', s.right - s.left + 1);
    std::memset(&s.attrs[r * kColumns + s.left], s.text_attr, s.right - s.left + 1);
  }
  s.x = s.y = 0;
  if (s.backend) s.backend->PaintAll();
}

void ClrEol() {
  InitConsole();
  State& s = S();
  int row = s.top + s.y;
  int from = s.left + s.x;
  if (from > s.right) return;
  std::memset(&s.chars[row * kColumns + from], ' ', s.right - from + 1);
  std::memset(&s.attrs[row * kColumns + from], s.text_attr, s.right - from + 1);
  if (s.backend) s.backend->PaintRow(row, from, s.right + 1);
}

void GotoXY(int x, int y) {
  State& s = S();
  int cx = x - 1, cy = y - 1;
  int maxx = s.right - s.left, maxy = s.bottom - s.top;
  s.x = cx < 0 ? 0 : (cx > maxx ? maxx : cx);
  s.y = cy < 0 ? 0 : (cy > maxy ? maxy : cy);
  if (s.caret && s.backend) s.backend->SetCaret(true, s.left + s.x, s.top + s.y);
}

int WhereX() { return S().x + 1; }
int WhereY() { return S().y + 1; }

void TextColor(uint8_t c) {
  InitConsole();
  State& s = S();
  if (s.colours_allowed) s.text_attr = static_cast<uint8_t>((s.text_attr & 0xF0) | (c & 0x0F));
}

void TextBackground(uint8_t c) {
  InitConsole();
  State& s = S();
  if (s.colours_allowed) s.text_attr = static_cast<uint8_t>((s.text_attr & 0x0F) | ((c * 16) & 0xFF));
}

uint8_t TextAttr() { return S().text_attr; }
void SetTextAttr(uint8_t attr) { S().text_attr = attr; }

uint8_t GetScreenChar(int x, int y) {
  State& s = S();
  // Callers pass 1..80 and 1..25; anything else reads a blank rather than
  // memory outside the grid.
  int col = s.left + x - 1, row = s.top + y - 1;
  if (col < 0 || col >= kColumns || row < 0 || row >= kRows) return ' ';
  return s.chars[row * kColumns + col];
}

uint8_t GetScreenAttr(int x, int y) {
  State& s = S();
  int col = s.left + x - 1, row = s.top + y - 1;
  if (col < 0 || col >= kColumns || row < 0 || row >= kRows) return s.text_attr;
  return s.attrs[row * kColumns + col];
}

void PutClipboard(const std::string& text) {
  State& s = S();
  if (!s.backend) return;
  // The clipboard holds a zero-terminated text: it ends at the first zero.
  s.backend->SetClipboard(std::string(text.c_str()));
}

void GetClipboardText(char* buffer, int32_t size) {
  State& s = S();
  if (size <= 0 || !buffer || !s.backend) return;
  std::string text;
  if (!s.backend->GetClipboard(text)) return;
  text = std::string(text.c_str());
  size_t n = std::min<size_t>(text.size() + 1, static_cast<size_t>(size));
  std::memcpy(buffer, text.data(), n > text.size() ? text.size() : n);
  buffer[n - 1] = '\0';
}

void SetWindowTitle(const std::string& text) {
  size_t a = 0, b = text.size();
  while (a < b && static_cast<uint8_t>(text[a]) <= 32) ++a;
  while (b > a && static_cast<uint8_t>(text[b - 1]) <= 32) --b;
  std::string t = text.substr(a, b - a);
  if (t.size() > 140) t = t.substr(0, 140) + "...";
  State& s = S();
  s.title = t;
  if (s.backend && s.created) s.backend->SetTitle(t);
}

std::string WindowTitle() { return S().title; }

void ShutdownConsole() {
  State& s = S();
  if (!s.created) return;
  while (KeysWaiting() > 0) ReadKey();
  if (s.backend) s.backend->Close();
  s.created = false;
}

void CloseConsole() {
  ShutdownConsole();
  std::exit(0);
}

void GetDate(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& dow) {
  auto d = platform::GetLocalDate();
  year = d.year; month = d.month; day = d.day; dow = d.day_of_week;
}

void GetTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths) {
  auto t = platform::GetLocalTime();
  hour = t.hour; minute = t.minute; second = t.second; hundredths = t.hundredths;
}

bool ColoursAllowed() { return S().colours_allowed; }
const uint8_t* ColourMap() { return S().colour_map; }
const platform::ScreenConfig& Config() { return S().config; }
int ConfiguredBrailleMode() { return S().braille_mode; }

void ShowCaret(bool visible) {
  State& s = S();
  s.caret = visible;
  if (s.backend && s.created) s.backend->SetCaret(visible, s.left + s.x, s.top + s.y);
}

void ResetConsole() {
  State& s = S();
  if (s.created && s.backend) s.backend->Close();
  s.backend.reset();
  s.created = false;
  s.kind = BackendKind::Auto;
  for (int i = 0; i < 16; ++i) s.colour_map[i] = static_cast<uint8_t>(i);
  s.colours_allowed = true;
  s.text_attr = 0x0F;
  s.x = s.y = 0;
  s.title.clear();
  s.caret = false;
  ResetKeyboard();
}

}  // namespace console
