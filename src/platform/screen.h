#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

constexpr int kColumns = 80;
constexpr int kRows = 25;

struct Rgb { uint8_t r, g, b; };

// What a backend draws from: the console's grid, owned by the console.
struct GridView {
  const uint8_t* chars = nullptr;     // kColumns * kRows, row-major
  const uint8_t* attrs = nullptr;     // low nibble foreground, high nibble background
  const uint8_t* colour_map = nullptr;  // 16 entries: colour index -> palette entry
  // The console's cursor, 0-based (x may be 80 after the last column): a
  // terminal smaller than the grid shows the part that holds it.
  const int* cursor_x = nullptr;
  const int* cursor_y = nullptr;
};

// Settings the window needs at creation (the VIDEO section).
struct ScreenConfig {
  std::string font_face = "Lucida Console";
  int font_width = 0;   // 0: from the work area
  int font_height = 0;
  bool start_maximized = true;
  bool slow_scroll = false;
  int magnifier_factor = 2;
  std::string initial_title;
};

// The palette colour of a colour index through the map (outside 0..15: black).
Rgb PaletteColour(const uint8_t* colour_map, int index);

// One interface, three backends: the SDL window, the user's terminal, and a
// headless one for tests. All calls come from the main thread.
class ScreenBackend {
 public:
  virtual ~ScreenBackend() = default;
  virtual bool Open(const ScreenConfig& config, const GridView& grid) = 0;
  virtual void Close() = 0;
  // Cells [col_from, col_to) of a 0-based row changed.
  virtual void PaintRow(int row, int col_from, int col_to) = 0;
  // The whole grid changed (clear, scroll).
  virtual void PaintAll() = 0;
  // A scroll of the whole grid by one row just happened; backends may move
  // pixels instead of repainting (slow scroll). Default: PaintAll.
  virtual void ScrolledUp() { PaintAll(); }
  virtual void SetTitle(const std::string& cp1252) = 0;
  // Caret one cell wide at a 0-based cell, shown only while a key is awaited.
  virtual void SetCaret(bool visible, int col, int row) = 0;
  virtual void Bell() = 0;
  virtual void SetClipboard(const std::string& cp1252) = 0;
  // False when the clipboard cannot be read; text empty when it holds no text.
  virtual bool GetClipboard(std::string& cp1252) = 0;
  // Width and height in pixels of the usable desktop (0 when not known).
  virtual void WorkArea(int& w, int& h) { w = h = 0; }
  virtual const char* Name() const = 0;
};

std::unique_ptr<ScreenBackend> MakeHeadlessBackend();
std::unique_ptr<ScreenBackend> MakeTerminalBackend();
// nullptr when SDL is not available or no display can be opened.
std::unique_ptr<ScreenBackend> MakeWindowBackend();

// Headless backend's record, for tests.
struct HeadlessRecord {
  std::string title;
  std::string clipboard;
  bool clipboard_fails = false;
  int bells = 0;
  int paints = 0;
  bool caret_visible = false;
};
const HeadlessRecord& Headless();
// What the headless clipboard holds, and whether it refuses to be used.
void SetHeadlessClipboard(const std::string& text);
void FailHeadlessClipboard(bool fail);

}  // namespace platform
