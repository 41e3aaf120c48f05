// The console drawn in the user's terminal: raw mode, the alternate screen,
// 24-bit colour where COLORTERM says so, else the 16 ANSI colours.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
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
  int narrowest = kColumns;  // fewest columns the terminal had during the run
} g_term;

volatile sig_atomic_t g_resized = 0;

void OnResize(int) {
  g_resized = 1;
  WakeFromSignal();
}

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
  if (g_term.narrowest < kColumns) {
    std::string note = "serpa: o terminal teve " + std::to_string(g_term.narrowest) +
                       " colunas, menos que as 80 da tela; o resto de cada linha ficou fora de vista.\n";
    WriteAll(2, ToUtf8(note));
  }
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
    // The screen is drawn whenever events are looked at, so the source is ours.
    g_screen = this;
    SetEventSource(Source);
    struct sigaction sa {};
    sa.sa_handler = OnResize;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);
    MeasureTerminal();
    SetTitle(config.initial_title);
    PaintAll();
    Flush();
    return true;
  }
  void Close() override {
    if (g_screen == this) g_screen = nullptr;
    RestoreTerminal();
  }

  // Rows are marked and drawn together when events are next looked at
  // (every console write pumps): a burst of output is drawn once, not once
  // per line it scrolls.
  void PaintRow(int row, int, int) override {
    if (row >= 0 && row < kRows) dirty_ |= 1u << row;
  }
  void PaintAll() override { dirty_ = kAllRows; }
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
    caret_moved_ = true;
    Flush();
  }

  // Draws what changed, within the part of the grid the terminal shows: all
  // of it when the terminal is 80 x 25 or more, else the rows and columns
  // around the cursor. A resize repaints everything.
  void Flush() {
    if (g_resized) {
      g_resized = 0;
      MeasureTerminal();
      clear_ = true;
      dirty_ = kAllRows;
    }
    int shown_rows = rows_ < kRows ? rows_ : kRows;
    int shown_cols = cols_ < kColumns ? cols_ : kColumns;
    int cy = grid_.cursor_y ? *grid_.cursor_y : 0;
    int cx = grid_.cursor_x ? *grid_.cursor_x : 0;
    int top = Follow(top_, cy, shown_rows, kRows);
    int left = Follow(left_, cx, shown_cols, kColumns);
    if (top != top_ || left != left_) {
      top_ = top;
      left_ = left;
      dirty_ = kAllRows;
    }
    if (!dirty_ && !clear_ && !caret_moved_) return;
    std::string out = "\x1b[?25l";
    if (clear_) out += "\x1b[0m\x1b[2J";
    for (int r = top_; r < top_ + shown_rows; ++r)
      if (dirty_ & (1u << r)) AppendRow(out, r, left_, left_ + shown_cols);
    AppendCaret(out);
    WriteAll(g_term.out, out);
    dirty_ = 0;
    clear_ = false;
    caret_moved_ = false;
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
  // The first of `shown` cells to show so that `at` stays among them: the
  // view moves only as far as it must.
  static int Follow(int first, int at, int shown, int total) {
    if (at >= total) at = total - 1;
    if (at < 0) at = 0;
    if (at < first) first = at;
    if (at >= first + shown) first = at - shown + 1;
    if (first > total - shown) first = total - shown;
    return first < 0 ? 0 : first;
  }
  void MeasureTerminal() {
    winsize ws{};
    rows_ = kRows;
    cols_ = kColumns;
    if (ioctl(g_term.out, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      rows_ = ws.ws_row;
      cols_ = ws.ws_col;
    }
    if (cols_ < g_term.narrowest) g_term.narrowest = cols_;
  }
  static void Source() {
    TerminalInputPoll();
    if (g_screen) g_screen->Flush();
  }

  void AppendRow(std::string& out, int row, int from, int to) {
    if (from >= to || row < 0 || row >= kRows) return;
    out += "\x1b[" + std::to_string(row - top_ + 1) + ";" + std::to_string(from - left_ + 1) + "H";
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
    int col = caret_col_ < kColumns ? caret_col_ : kColumns - 1;
    int row = caret_row_ - top_, x = col - left_;
    bool inside = row >= 0 && row < rows_ && x >= 0 && x < cols_;
    if (caret_ && inside) {
      out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(x + 1) + "H\x1b[?25h";
    } else {
      out += "\x1b[?25l";
    }
  }

  static constexpr uint32_t kAllRows = (1u << kRows) - 1;
  static inline TerminalBackend* g_screen = nullptr;
  uint32_t dirty_ = 0;
  bool clear_ = false;
  bool caret_moved_ = false;
  int rows_ = kRows, cols_ = kColumns;
  int top_ = 0, left_ = 0;  // the first grid row and column shown
  GridView grid_;
  bool truecolor_ = false;
  bool caret_ = false;
  int caret_col_ = 0, caret_row_ = 0;
  std::string clipboard_;
};

}  // namespace

std::unique_ptr<ScreenBackend> MakeTerminalBackend() { return std::make_unique<TerminalBackend>(); }

}  // namespace platform
