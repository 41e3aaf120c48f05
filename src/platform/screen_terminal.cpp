// The console drawn in the user's terminal: raw mode, the alternate screen,
// 24-bit colour where COLORTERM says so, else the 16 ANSI colours.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/cp1252.h"
#include "platform/events.h"
#include "platform/message_box.h"
#include "platform/screen.h"
#include "platform/terminal_input.h"

namespace platform {
namespace {

struct TermState {
  bool raw = false;
  termios saved{};
  int out = 1;
  int in = 0;
} g_term;

void WriteAll(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t w = write(fd, s.data() + off, s.size() - off);
    if (w > 0) off += static_cast<size_t>(w);
    else if (w < 0 && errno == EINTR) continue;
    else break;
  }
}

GridView g_grid;

// Leaving the alternate screen would take the session's text with it; the
// rows written so far are printed on the normal screen instead.
std::string FinalText() {
  if (!g_grid.chars) return std::string();
  int last = -1;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c)
      if (g_grid.chars[r * kColumns + c] != ' ') last = r;
  std::string out;
  for (int r = 0; r <= last; ++r) {
    std::string row;
    for (int c = 0; c < kColumns; ++c) {
      uint8_t b = g_grid.chars[r * kColumns + c];
      row += static_cast<char>(b < 32 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D ? '?' : b);
    }
    while (!row.empty() && row.back() == ' ') row.pop_back();
    out += ToUtf8(row) + "\r\n";
  }
  return out;
}

void RestoreTerminal() {
  if (!g_term.raw) return;
  ReleaseStandardError();
  WriteAll(g_term.out, "\x1b[0m\x1b[?25h\x1b[?1049l" + FinalText());
  TerminalInputClose(g_term.out);
  tcsetattr(g_term.in, TCSAFLUSH, &g_term.saved);
  g_term.raw = false;
}

// Bytes that would act as terminal controls are never sent as text.
std::string CellText(uint8_t b) {
  if (b < 32 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)
    return b < 32 ? " " : "?";
  return ToUtf8(std::string(1, static_cast<char>(b)));
}

class TerminalBackend : public ScreenBackend {
 public:
  bool Open(const ScreenConfig& config, const GridView& grid) override {
    grid_ = grid;
    g_grid = grid;
    const char* ct = std::getenv("COLORTERM");
    truecolor_ = ct && (std::strcmp(ct, "truecolor") == 0 || std::strcmp(ct, "24bit") == 0);
    if (isatty(g_term.in) && tcgetattr(g_term.in, &g_term.saved) == 0) {
      termios raw = g_term.saved;
      raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
      raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      raw.c_cflag |= CS8;
      raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
      raw.c_cc[VMIN] = 0;
      raw.c_cc[VTIME] = 0;
      tcsetattr(g_term.in, TCSAFLUSH, &raw);
      g_term.raw = true;
      std::atexit(RestoreTerminal);
    }
    // Messages on standard error would land over the grid: they are taken,
    // logged and said instead.
    if (g_term.raw) CaptureStandardError();
    WriteAll(g_term.out, "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J");
    TerminalInputOpen(g_term.in, g_term.out);
    SetTitle(config.initial_title);
    PaintAll();
    return true;
  }
  void Close() override { RestoreTerminal(); }

  void PaintRow(int row, int from, int to) override {
    std::string out;
    AppendRow(out, row, from, to);
    AppendCaret(out);
    WriteAll(g_term.out, out);
  }
  void PaintAll() override {
    std::string out;
    for (int r = 0; r < kRows; ++r) AppendRow(out, r, 0, kColumns);
    AppendCaret(out);
    WriteAll(g_term.out, out);
  }
  void SetTitle(const std::string& t) override {
    std::string clean;
    for (unsigned char c : t)
      if (c >= 32 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) clean += static_cast<char>(c);
    WriteAll(g_term.out, "\x1b]2;" + ToUtf8(clean) + "\x07");
  }
  void SetCaret(bool visible, int col, int row) override {
    caret_ = visible;
    caret_col_ = col;
    caret_row_ = row;
    std::string out;
    AppendCaret(out);
    WriteAll(g_term.out, out);
  }
  void Bell() override { WriteAll(g_term.out, "\x07"); }
  void SetClipboard(const std::string& t) override {
    clipboard_ = t;
    // Also offer it to the terminal's own clipboard (OSC 52).
    static const char* b64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string u = ToUtf8(t), enc;
    for (size_t i = 0; i < u.size(); i += 3) {
      uint32_t v = static_cast<uint8_t>(u[i]) << 16;
      if (i + 1 < u.size()) v |= static_cast<uint8_t>(u[i + 1]) << 8;
      if (i + 2 < u.size()) v |= static_cast<uint8_t>(u[i + 2]);
      enc += b64[(v >> 18) & 63];
      enc += b64[(v >> 12) & 63];
      enc += i + 1 < u.size() ? b64[(v >> 6) & 63] : '=';
      enc += i + 2 < u.size() ? b64[v & 63] : '=';
    }
    WriteAll(g_term.out, "\x1b]52;c;" + enc + "\x07");
  }
  bool GetClipboard(std::string& t) override {
    t = clipboard_;
    return true;
  }
  const char* Name() const override { return "terminal"; }

 private:
  void AppendColours(std::string& out, uint8_t attr) {
    Rgb fg = PaletteColour(grid_.colour_map, attr & 15);
    Rgb bg = PaletteColour(grid_.colour_map, attr >> 4);
    if (truecolor_) {
      out += "\x1b[38;2;" + std::to_string(fg.r) + ";" + std::to_string(fg.g) + ";" + std::to_string(fg.b) +
             ";48;2;" + std::to_string(bg.r) + ";" + std::to_string(bg.g) + ";" + std::to_string(bg.b) + "m";
    } else {
      out += "\x1b[" + std::to_string(Ansi(fg, false)) + ";" + std::to_string(Ansi(bg, true)) + "m";
    }
  }
  // Nearest of the 16 ANSI colours.
  static int Ansi(Rgb c, bool background) {
    static constexpr Rgb kAnsi[16] = {{0, 0, 0},       {205, 0, 0},     {0, 205, 0},   {205, 205, 0},
                                      {0, 0, 238},     {205, 0, 205},   {0, 205, 205}, {229, 229, 229},
                                      {127, 127, 127}, {255, 0, 0},     {0, 255, 0},   {255, 255, 0},
                                      {92, 92, 255},   {255, 0, 255},   {0, 255, 255}, {255, 255, 255}};
    int best = 0;
    long bestd = -1;
    for (int i = 0; i < 16; ++i) {
      long dr = c.r - kAnsi[i].r, dg = c.g - kAnsi[i].g, db = c.b - kAnsi[i].b;
      long d = dr * dr + dg * dg + db * db;
      if (bestd < 0 || d < bestd) { bestd = d; best = i; }
    }
    int base = best < 8 ? 30 + best : 90 + best - 8;
    return background ? base + 10 : base;
  }
  void AppendRow(std::string& out, int row, int from, int to) {
    if (from >= to || row < 0 || row >= kRows) return;
    out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(from + 1) + "H";
    int last = -1;
    for (int c = from; c < to; ++c) {
      uint8_t a = grid_.attrs[row * kColumns + c];
      if (a != last) {
        AppendColours(out, a);
        last = a;
      }
      out += CellText(grid_.chars[row * kColumns + c]);
    }
    out += "\x1b[0m";
  }
  void AppendCaret(std::string& out) {
    if (caret_) {
      int col = caret_col_ < kColumns ? caret_col_ : kColumns - 1;
      out += "\x1b[" + std::to_string(caret_row_ + 1) + ";" + std::to_string(col + 1) + "H\x1b[?25h";
    } else {
      out += "\x1b[?25l";
    }
  }

  GridView grid_;
  bool truecolor_ = false;
  bool caret_ = false;
  int caret_col_ = 0, caret_row_ = 0;
  std::string clipboard_;
};

}  // namespace

std::unique_ptr<ScreenBackend> MakeTerminalBackend() { return std::make_unique<TerminalBackend>(); }

}  // namespace platform
