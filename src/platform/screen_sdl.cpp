// The SDL window backend: the grid drawn from a glyph atlas in one geometry
// call into a frame texture, which is what the window shows; redrawn only
// when something changed, at the next pump. SDL's events are read here and
// posted as key, focus and close events; the magnifier is handled in place.
#include "platform/screen.h"
#include "platform/sdl_window.h"

#ifdef SERPA_HAVE_SDL
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/cp1252.h"
#include "platform/events.h"
#include "platform/sdl_font.h"
#include "platform/sdl_keys.h"

namespace platform {
namespace {

constexpr int kAtlasCols = 16;
constexpr int kPad = 2;  // between atlas cells, so that filtering never bleeds

struct Window {
  ScreenConfig config;
  GridView grid;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* atlas = nullptr;
  SDL_Texture* frame = nullptr;  // nullptr when render targets are missing
  TTF_Font* font = nullptr;
  int cell_w = 8, cell_h = 16;
  int glyph_w = 8;  // natural advance in the atlas
  int ascent = 12;
  int atlas_w = 0, atlas_h = 0;
  bool has_glyph[256] = {};
  bool dirty = true;        // something to draw and show
  uint32_t dirty_rows = 0;  // rows of the frame to draw again, bit per row
  bool caret = false;
  int caret_col = 0, caret_row = 0;
  bool magnifying = false;
  int mag_x = 0, mag_y = 0;
  uint32_t wake_event = 0;
  uint16_t text_mod = 0;  // modifiers of the last key press
  bool text_repeat = false;  // the last key press came from a key held down
  int64_t last_render_us = 0, last_render_end_us = 0;
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
};
Window* g_win = nullptr;
// The event that wakes SDL's wait, for threads that post to our queue.
std::atomic<uint32_t> g_wake_event{0};

SDL_Color Colour(const GridView& grid, int index) {
  Rgb c = PaletteColour(grid.colour_map, index);
  return SDL_Color{c.r, c.g, c.b, 255};
}

void AtlasCell(int index, int& x, int& y) {
  x = (index % kAtlasCols) * (g_win->glyph_w + kPad);
  y = (index / kAtlasCols) * (g_win->cell_h + kPad);
}

void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, SDL_Color c) {
  Window& w = *g_win;
  int base = static_cast<int>(w.vertices.size());
  w.vertices.push_back({{x0, y0}, c, {u0, v0}});
  w.vertices.push_back({{x1, y0}, c, {u1, v0}});
  w.vertices.push_back({{x1, y1}, c, {u1, v1}});
  w.vertices.push_back({{x0, y1}, c, {u0, v1}});
  for (int i : {0, 1, 2, 0, 2, 3}) w.indices.push_back(base + i);
}

bool BuildAtlas() {
  Window& w = *g_win;
  w.atlas_w = kAtlasCols * (w.glyph_w + kPad);
  w.atlas_h = (256 / kAtlasCols + 1) * (w.cell_h + kPad);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w.atlas_w, w.atlas_h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return false;
  SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 0));
  SDL_Color white{255, 255, 255, 255};
  for (int b = 33; b < 256; ++b) {
    char32_t cp = Cp1252ToCodePoint(static_cast<unsigned char>(b));
    // The bytes CP1252 leaves undefined and the no-break space draw nothing.
    if (cp < 0x21 || (cp >= 0x7F && cp < 0xA1)) continue;
    SDL_Surface* gs = TTF_RenderGlyph32_Blended(w.font, static_cast<Uint32>(cp), white);
    if (!gs) continue;
    SDL_SetSurfaceBlendMode(gs, SDL_BLENDMODE_NONE);
    int x, y;
    AtlasCell(b, x, y);
    SDL_Rect src{0, 0, std::min(gs->w, w.glyph_w), std::min(gs->h, w.cell_h)};
    SDL_Rect dst{x, y, src.w, src.h};
    SDL_BlitSurface(gs, &src, s, &dst);
    SDL_FreeSurface(gs);
    w.has_glyph[b] = true;
  }
  // A solid cell for backgrounds and the caret.
  int x, y;
  AtlasCell(256, x, y);
  SDL_Rect solid{x, y, w.glyph_w, w.cell_h};
  SDL_FillRect(s, &solid, SDL_MapRGBA(s->format, 255, 255, 255, 255));
  w.atlas = SDL_CreateTextureFromSurface(w.renderer, s);
  SDL_FreeSurface(s);
  if (!w.atlas) return false;
  SDL_SetTextureBlendMode(w.atlas, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(w.atlas, w.glyph_w == w.cell_w ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  return true;
}

constexpr uint32_t kAllRows = (1u << kRows) - 1;

void MarkRows(uint32_t rows) {
  g_win->dirty_rows |= rows & kAllRows;
  g_win->dirty = true;
}

// Draws the rows marked (their backgrounds cover them whole) in one call.
void DrawGrid(uint32_t rows) {
  Window& w = *g_win;
  w.vertices.clear();
  w.indices.clear();
  const float aw = static_cast<float>(w.atlas_w), ah = static_cast<float>(w.atlas_h);
  int sx, sy;
  AtlasCell(256, sx, sy);
  // The middle of the solid cell, so that filtering sees only white.
  const float su = (sx + w.glyph_w / 2.0f) / aw, sv = (sy + w.cell_h / 2.0f) / ah;
  // Backgrounds first, in runs of equal colour, as plain rectangles per
  // colour: a fill is far cheaper than a textured triangle for a software
  // renderer. Then every glyph (and the caret) in one geometry call.
  std::vector<SDL_Rect> runs[16];
  for (int r = 0; r < kRows; ++r) {
    if (!(rows & (1u << r))) continue;
    int c = 0;
    while (c < kColumns) {
      uint8_t a = w.grid.attrs[r * kColumns + c] >> 4;
      int e = c + 1;
      while (e < kColumns && (w.grid.attrs[r * kColumns + e] >> 4) == a) ++e;
      runs[a].push_back(SDL_Rect{c * w.cell_w, r * w.cell_h, (e - c) * w.cell_w, w.cell_h});
      c = e;
    }
  }
  for (int a = 0; a < 16; ++a) {
    if (runs[a].empty()) continue;
    SDL_Color col = Colour(w.grid, a);
    SDL_SetRenderDrawColor(w.renderer, col.r, col.g, col.b, 255);
    SDL_RenderFillRects(w.renderer, runs[a].data(), static_cast<int>(runs[a].size()));
  }
  for (int r = 0; r < kRows; ++r) {
    if (!(rows & (1u << r))) continue;
    for (int c = 0; c < kColumns; ++c) {
      uint8_t ch = w.grid.chars[r * kColumns + c];
      if (!w.has_glyph[ch]) continue;
      int gx, gy;
      AtlasCell(ch, gx, gy);
      Quad(static_cast<float>(c * w.cell_w), static_cast<float>(r * w.cell_h), static_cast<float>((c + 1) * w.cell_w),
           static_cast<float>((r + 1) * w.cell_h), gx / aw, gy / ah, (gx + w.glyph_w) / aw, (gy + w.cell_h) / ah,
           Colour(w.grid, w.grid.attrs[r * kColumns + c] & 15));
    }
  }
  int caret_row = std::clamp(w.caret_row, 0, kRows - 1);
  if (w.caret && (rows & (1u << caret_row))) {
    int col = std::clamp(w.caret_col, 0, kColumns - 1), row = caret_row;
    float y = static_cast<float>(row * w.cell_h + std::min(w.ascent, w.cell_h - 2));
    Quad(static_cast<float>(col * w.cell_w), y, static_cast<float>((col + 1) * w.cell_w), y + 2, su, sv, su, sv,
         Colour(w.grid, w.grid.attrs[row * kColumns + col] & 15));
  }
  SDL_RenderGeometry(w.renderer, w.atlas, w.vertices.data(), static_cast<int>(w.vertices.size()), w.indices.data(),
                     static_cast<int>(w.indices.size()));
}

void Show() {
  Window& w = *g_win;
  if (!w.frame) return;  // drawn straight to the window, already shown
  SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
  SDL_RenderClear(w.renderer);
  SDL_Rect full{0, 0, kColumns * w.cell_w, kRows * w.cell_h};
  if (w.magnifying) {
    int f = w.config.magnifier_factor > 0 ? w.config.magnifier_factor : 2;
    SDL_Rect src{std::max(0, w.mag_x - w.mag_x / f), std::max(0, w.mag_y - w.mag_y / f), full.w / f, full.h / f};
    SDL_RenderCopy(w.renderer, w.frame, &src, &full);
  } else {
    SDL_RenderCopy(w.renderer, w.frame, nullptr, &full);
  }
  SDL_RenderPresent(w.renderer);
}

void Render() {
  Window& w = *g_win;
  // While magnifying, the picture being magnified stays as it was taken.
  if (w.magnifying) return;
  w.dirty = false;
  int64_t start = NowUs();
  uint32_t rows = w.dirty_rows;
  w.dirty_rows = 0;
  if (w.frame) {
    // The frame keeps what was drawn; only changed rows are drawn again.
    if (rows) {
      SDL_SetRenderTarget(w.renderer, w.frame);
      DrawGrid(rows);
      SDL_SetRenderTarget(w.renderer, nullptr);
    }
    Show();
  } else {
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    DrawGrid(kAllRows);
    SDL_RenderPresent(w.renderer);
  }
  w.last_render_end_us = NowUs();
  w.last_render_us = w.last_render_end_us - start;
}

void PostPlain(EventType type) {
  Event e;
  e.type = type;
  PostEvent(e);
}

void OnKeyDown(const SDL_Event& ev) {
  // Its text follows; the modifiers may be up again by the time that is read.
  g_win->text_mod = ev.key.keysym.mod;
  g_win->text_repeat = ev.key.repeat != 0;
  int key = SdlVirtualKey(ev.key.keysym.sym, ev.key.keysym.scancode, ev.key.keysym.mod);
  if (key) PostKeyPress(key, SdlMods(ev.key.keysym.mod), "", g_win->text_repeat);
}

void OnKeyUp(const SDL_Event& ev) {
  g_win->text_repeat = false;
  int key = SdlVirtualKey(ev.key.keysym.sym, ev.key.keysym.scancode, ev.key.keysym.mod);
  if (key) PostKeyRelease(key, SdlMods(ev.key.keysym.mod));
}

void OnTextInput(const SDL_Event& ev) {
  uint16_t mod = g_win->text_mod;
  if (!SdlTextAllowed(mod)) return;
  std::string text = FromUtf8(ev.text.text);
  Event e;
  e.type = EventType::Char;
  e.b = SdlMods(mod);
  e.repeat = g_win->text_repeat;
  for (unsigned char b : text) {
    if (b < 32) continue;
    e.a = b;
    PostEvent(e);
  }
}

void OnWindowEvent(const SDL_Event& ev) {
  Window& w = *g_win;
  switch (ev.window.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED: PostPlain(EventType::FocusGained); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: PostPlain(EventType::FocusLost); break;
    case SDL_WINDOWEVENT_CLOSE: PostPlain(EventType::Close); break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
      if (!w.frame) MarkRows(kAllRows);
      else if (!w.dirty) Show();
      break;
    default: break;
  }
}

// The right button held down magnifies the picture around the pointer.
void OnMouseDown(const SDL_Event& ev) {
  Window& w = *g_win;
  if (ev.button.button != SDL_BUTTON_RIGHT || w.magnifying) return;
  if (w.dirty) Render();
  w.magnifying = w.frame != nullptr;
  w.mag_x = ev.button.x;
  w.mag_y = ev.button.y;
  Show();
}

void OnMouseMotion(const SDL_Event& ev) {
  Window& w = *g_win;
  if (!w.magnifying) return;
  w.mag_x = ev.motion.x;
  w.mag_y = ev.motion.y;
  Show();
}

void OnMouseUp(const SDL_Event& ev) {
  Window& w = *g_win;
  if (ev.button.button != SDL_BUTTON_RIGHT || !w.magnifying) return;
  w.magnifying = false;
  w.dirty = true;
}

void OnRenderReset(const SDL_Event&) { MarkRows(kAllRows); }

struct EventAction {
  uint32_t type;
  void (*run)(const SDL_Event&);
};

constexpr EventAction kEventActions[] = {
    {SDL_KEYDOWN, OnKeyDown},
    {SDL_KEYUP, OnKeyUp},
    {SDL_TEXTINPUT, OnTextInput},
    {SDL_WINDOWEVENT, OnWindowEvent},
    {SDL_MOUSEBUTTONDOWN, OnMouseDown},
    {SDL_MOUSEMOTION, OnMouseMotion},
    {SDL_MOUSEBUTTONUP, OnMouseUp},
    {SDL_RENDER_TARGETS_RESET, OnRenderReset},
    {SDL_RENDER_DEVICE_RESET, OnRenderReset},
};

// Our own wake-ups and everything else not in the table are ignored.
void Handle(const SDL_Event& ev) {
  for (const EventAction& action : kEventActions) {
    if (action.type == ev.type) {
      action.run(ev);
      return;
    }
  }
}

void Pump() {
  if (!g_win) return;
  SDL_Event ev;
  while (g_win && SDL_PollEvent(&ev)) Handle(ev);
  if (!g_win || !g_win->dirty) return;
  // A burst of writes is drawn as it goes, but never spends more than about
  // half the time drawing: a frame comes at least as long after the last as
  // that one took (and no sooner than 16 ms). The wait comes back for it.
  Window& w = *g_win;
  int64_t now = NowUs();
  int64_t gap = std::max<int64_t>(16000, w.last_render_us);
  if (now - w.last_render_end_us >= gap) {
    Render();
  } else {
    RecallSourceIn(static_cast<int>((gap - (now - w.last_render_end_us)) / 1000) + 1);
  }
}

void Wait(int timeout_ms) {
  if (!g_win) return;
  SDL_Event ev;
  if (SDL_WaitEventTimeout(&ev, timeout_ms < 0 ? -1 : timeout_ms)) Handle(ev);
}

void Wake() {
  uint32_t type = g_wake_event.load();
  if (type == 0 || type == static_cast<uint32_t>(-1)) return;
  SDL_Event ev;
  SDL_zero(ev);
  ev.type = type;
  SDL_PushEvent(&ev);
}

class SdlBackend : public ScreenBackend {
 public:
  SdlBackend() : font_path_() {}
  ~SdlBackend() override { Close(); }

  bool Open(const ScreenConfig& config, const GridView& grid) override {
    font_path_ = FindMonospaceFont(config.font_face);
    if (font_path_.empty()) return false;
    if (TTF_Init() != 0) return false;
    ttf_ = true;
    g_win = &win_;
    win_ = Window{};
    win_.config = config;
    win_.grid = grid;
    int ww = 0, wh = 0;
    WorkArea(ww, wh);
    ConsoleCellSize(config.font_width, config.font_height, ww, wh, win_.cell_w, win_.cell_h);
    if (!OpenFont()) return Fail();
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
    std::string title = ToUtf8(config.initial_title);
    win_.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                   kColumns * win_.cell_w, kRows * win_.cell_h, flags);
    if (!win_.window) return Fail();
    SDL_SetWindowMinimumSize(win_.window, 16 * win_.cell_w, 4 * win_.cell_h);
    int mw = kColumns * win_.cell_w, mh = kRows * win_.cell_h;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
      mw = std::min(mw, usable.w);
      mh = std::min(mh, usable.h);
    }
    SDL_SetWindowMaximumSize(win_.window, mw, mh);
    win_.renderer = SDL_CreateRenderer(win_.window, -1, SDL_RENDERER_TARGETTEXTURE);
    if (!win_.renderer) win_.renderer = SDL_CreateRenderer(win_.window, -1, SDL_RENDERER_SOFTWARE);
    if (!win_.renderer) return Fail();
    if (!BuildAtlas()) return Fail();
    win_.frame = SDL_CreateTexture(win_.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                   kColumns * win_.cell_w, kRows * win_.cell_h);
    win_.wake_event = SDL_RegisterEvents(1);
    g_wake_event.store(win_.wake_event);
    if (config.start_maximized) SDL_MaximizeWindow(win_.window);
    SDL_ShowWindow(win_.window);
    SDL_RaiseWindow(win_.window);
    {
      // Without a window manager SDL allows for frames that are not there
      // and pushes the window past the left edge, cutting off column 1.
      SDL_PumpEvents();
      int x = 0, y = 0;
      SDL_GetWindowPosition(win_.window, &x, &y);
      if (x < 0 || y < 0) SDL_SetWindowPosition(win_.window, x < 0 ? 0 : x, y < 0 ? 0 : y);
    }
    SDL_StartTextInput();
    SetEventSource(Pump);
    SetWaitHooks(Wait, Wake);
    MarkRows(kAllRows);
    Render();
    return true;
  }

  void Close() override {
    if (g_win == &win_) {
      SetEventSource(nullptr);
      SetWaitHooks(nullptr, nullptr);
      g_wake_event.store(0);
      g_win = nullptr;
    }
    if (win_.frame) SDL_DestroyTexture(win_.frame);
    if (win_.atlas) SDL_DestroyTexture(win_.atlas);
    if (win_.renderer) SDL_DestroyRenderer(win_.renderer);
    if (win_.window) SDL_DestroyWindow(win_.window);
    if (win_.font) TTF_CloseFont(win_.font);
    win_.frame = win_.atlas = nullptr;
    win_.renderer = nullptr;
    win_.window = nullptr;
    win_.font = nullptr;
    if (ttf_) TTF_Quit();
    ttf_ = false;
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    video_ = false;
  }

  void PaintRow(int row, int, int) override {
    if (row >= 0 && row < kRows) Mark(1u << row);
  }
  void PaintAll() override { Mark(kAllRows); }
  void ScrolledUp() override {
    Mark(kAllRows);
    // Slow scroll shows every line's move as it happens.
    if (win_.config.slow_scroll && g_win == &win_) Render();
  }
  void SetTitle(const std::string& t) override {
    if (win_.window) SDL_SetWindowTitle(win_.window, ToUtf8(t).c_str());
  }
  void SetCaret(bool visible, int col, int row) override {
    if (win_.caret == visible && win_.caret_col == col && win_.caret_row == row) return;
    uint32_t rows = 0;
    if (win_.caret) rows |= 1u << std::clamp(win_.caret_row, 0, kRows - 1);
    if (visible) rows |= 1u << std::clamp(row, 0, kRows - 1);
    Mark(rows);
    win_.caret = visible;
    win_.caret_col = col;
    win_.caret_row = row;
  }
  void Bell() override {
    if (win_.window) SDL_FlashWindow(win_.window, SDL_FLASH_BRIEFLY);
  }
  void SetClipboard(const std::string& t) override { SDL_SetClipboardText(ToUtf8(t).c_str()); }
  bool GetClipboard(std::string& t) override {
    t.clear();
    if (!SDL_HasClipboardText()) return true;
    char* text = SDL_GetClipboardText();
    if (!text) return false;
    t = FromUtf8(text);
    SDL_free(text);
    return true;
  }
  void WorkArea(int& w, int& h) override {
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) == 0) {
      w = r.w;
      h = r.h;
    } else {
      w = h = 0;
    }
  }
  const char* Name() const override { return "window"; }

  bool video_ = false;

 private:
  void Mark(uint32_t rows) {
    win_.dirty_rows |= rows & kAllRows;
    win_.dirty = true;
  }
  bool Fail() {
    Close();
    return false;
  }
  // The largest size whose line height fits the cell.
  bool OpenFont() {
    int size = std::max(4, win_.cell_h * 3 / 4);
    win_.font = TTF_OpenFont(font_path_.c_str(), size);
    if (!win_.font) return false;
    while (size > 4 && TTF_FontHeight(win_.font) > win_.cell_h) TTF_SetFontSize(win_.font, --size);
    while (true) {
      TTF_SetFontSize(win_.font, size + 1);
      if (TTF_FontHeight(win_.font) > win_.cell_h) break;
      ++size;
    }
    TTF_SetFontSize(win_.font, size);
    TTF_SetFontHinting(win_.font, TTF_HINTING_MONO);
    int adv = 0;
    if (TTF_GlyphMetrics32(win_.font, 'M', nullptr, nullptr, nullptr, nullptr, &adv) != 0 || adv <= 0) adv = win_.cell_w;
    win_.glyph_w = adv;
    win_.ascent = TTF_FontAscent(win_.font);
    return true;
  }

  Window win_;
  std::string font_path_;
  bool ttf_ = false;
};

}  // namespace

std::unique_ptr<ScreenBackend> MakeWindowBackend() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Without any monospace face the window could show nothing: the caller
  // then takes the terminal.
  if (FindMonospaceFont("").empty()) return nullptr;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  auto b = std::make_unique<SdlBackend>();
  b->video_ = true;
  return b;
}

bool SdlCellSize(int& cell_w, int& cell_h) {
  if (!g_win) return false;
  cell_w = g_win->cell_w;
  cell_h = g_win->cell_h;
  return true;
}

const char* SdlRendererName() {
  static SDL_RendererInfo info;
  if (!g_win || SDL_GetRendererInfo(g_win->renderer, &info) != 0) return "";
  return info.name;
}

bool SdlRenderNow() {
  if (!g_win) return false;
  Render();
  return true;
}

bool SdlReadFrame(std::vector<uint8_t>& rgb, int& w, int& h) {
  if (!g_win) return false;
  Window& win = *g_win;
  if (win.dirty) Render();
  w = kColumns * win.cell_w;
  h = kRows * win.cell_h;
  std::vector<uint8_t> argb(static_cast<size_t>(w) * h * 4);
  if (win.frame) SDL_SetRenderTarget(win.renderer, win.frame);
  SDL_Rect r{0, 0, w, h};
  int rc = SDL_RenderReadPixels(win.renderer, &r, SDL_PIXELFORMAT_RGB24, argb.data(), w * 4);
  if (win.frame) SDL_SetRenderTarget(win.renderer, nullptr);
  if (rc != 0) return false;
  rgb.resize(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) std::memcpy(&rgb[static_cast<size_t>(y) * w * 3], &argb[static_cast<size_t>(y) * w * 4], static_cast<size_t>(w) * 3);
  return true;
}

}  // namespace platform

#else

namespace platform {
bool SdlCellSize(int&, int&) { return false; }
bool SdlRenderNow() { return false; }
const char* SdlRendererName() { return ""; }
bool SdlReadFrame(std::vector<uint8_t>&, int&, int&) { return false; }
}  // namespace platform

#endif
