#include "platform/screen.h"

namespace platform {

namespace {
HeadlessRecord g_record;

class HeadlessBackend : public ScreenBackend {
 public:
  bool Open(const ScreenConfig& config, const GridView&) override {
    g_record = HeadlessRecord{};
    g_record.title = config.initial_title;
    return true;
  }
  void Close() override {}
  void PaintRow(int, int, int) override { ++g_record.paints; }
  void PaintAll() override { ++g_record.paints; }
  void SetTitle(const std::string& t) override { g_record.title = t; }
  void SetCaret(bool visible, int, int) override { g_record.caret_visible = visible; }
  void Bell() override { ++g_record.bells; }
  void SetClipboard(const std::string& t) override {
    if (!g_record.clipboard_fails) g_record.clipboard = t;
  }
  bool GetClipboard(std::string& t) override {
    if (g_record.clipboard_fails) return false;
    t = g_record.clipboard;
    return true;
  }
  void WorkArea(int& w, int& h) override { w = 1024; h = 734; }
  const char* Name() const override { return "headless"; }
};
}  // namespace

const HeadlessRecord& Headless() { return g_record; }
void SetHeadlessClipboard(const std::string& text) { g_record.clipboard = text; }
void FailHeadlessClipboard(bool fail) { g_record.clipboard_fails = fail; }

std::unique_ptr<ScreenBackend> MakeHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

Rgb PaletteColour(const uint8_t* colour_map, int index) {
  static constexpr Rgb kPalette[16] = {
      {0, 0, 0},       {0, 0, 255},     {0, 255, 0},     {0, 255, 255},
      {255, 0, 0},     {142, 0, 142},   {68, 34, 34},    {192, 192, 192},
      {128, 128, 128}, {128, 128, 255}, {128, 255, 128}, {128, 255, 255},
      {255, 128, 128}, {255, 128, 255}, {255, 255, 0},   {255, 255, 255}};
  int entry = colour_map ? colour_map[index & 15] : (index & 15);
  if (entry < 0 || entry > 15) return {0, 0, 0};
  return kPalette[entry];
}

#ifndef SERPA_HAVE_SDL
std::unique_ptr<ScreenBackend> MakeWindowBackend() { return nullptr; }
#endif

}  // namespace platform
