// Frame time of a full-screen redraw in the SDL window: every cell changed
// (random characters and colours), drawn and shown; then one changed row;
// then a burst of 500 one-line writes through the console. Runs under
// $DISPLAY, or starts a private Xvfb (1920x1080) when there is none.
// Usage: bench_sdl_frame [FRAMES [CELL_W CELL_H]]
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/clock.h"
#include "platform/screen.h"
#include "platform/sdl_window.h"

#include "../tests/support/xvfb.h"

namespace {

void Report(const char* what, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::printf("%-40s n=%zu median %.3f ms  p99 %.3f ms  worst %.3f ms\n", what, v.size(), v[v.size() / 2],
              v[v.size() * 99 / 100], v.back());
}

}  // namespace

int main(int argc, char** argv) {
  int frames = argc > 1 ? std::atoi(argv[1]) : 300;
  setvbuf(stdout, nullptr, _IOLBF, 0);
  pid_t xvfb = -1;
  if (!std::getenv("DISPLAY")) xvfb = StartXvfb("1920x1080x24");
  auto backend = platform::MakeWindowBackend();
  if (!backend) {
    std::fprintf(stderr, "no SDL window\n");
    return 1;
  }
  // The backend on its own, drawing a grid of our own.
  uint8_t chars[80 * 25], attrs[80 * 25], map[16];
  for (int i = 0; i < 16; ++i) map[i] = static_cast<uint8_t>(i);
  std::memset(chars, ' ', sizeof chars);
  std::memset(attrs, 0x0F, sizeof attrs);
  platform::ScreenConfig config;
  config.start_maximized = false;
  // Optional cell size (else from the desktop, as with no settings).
  if (argc > 3) {
    config.font_width = std::atoi(argv[2]);
    config.font_height = std::atoi(argv[3]);
  }
  if (!backend->Open(config, platform::GridView{chars, attrs, map})) {
    std::fprintf(stderr, "the window did not open\n");
    return 1;
  }
  int cw = 0, ch = 0;
  platform::SdlCellSize(cw, ch);
  std::printf("renderer %s, cell %dx%d, window %dx%d\n", platform::SdlRendererName(), cw, ch, cw * 80, ch * 25);
  std::mt19937 rng(7);
  std::vector<double> full, row;
  for (int i = 0; i < frames; ++i) {
    for (int k = 0; k < 80 * 25; ++k) {
      chars[k] = static_cast<uint8_t>(33 + rng() % 200);
      attrs[k] = static_cast<uint8_t>(rng());
    }
    backend->PaintAll();
    int64_t t0 = platform::NowUs();
    platform::SdlRenderNow();
    full.push_back((platform::NowUs() - t0) / 1000.0);
    std::memcpy(chars + 12 * 80, "uma linha mudou", 15);
    backend->PaintRow(12, 0, 15);
    t0 = platform::NowUs();
    platform::SdlRenderNow();
    row.push_back((platform::NowUs() - t0) / 1000.0);
  }
  Report("full-screen redraw (draw + present)", full);
  Report("one changed row (draw row + present)", row);
  backend->Close();
  backend.reset();

  // A burst through the console: every line written is one write call (each
  // pumps, as console writes do), scrolling the grid each time.
  for (auto kind : {console::BackendKind::Headless, console::BackendKind::Window}) {
    console::ResetConsole();
    console::SetBackendKind(kind);
    console::InitConsole();
    int64_t t0 = platform::NowUs();
    for (int i = 0; i < 500; ++i) console::ConsoleWriteln("linha " + std::to_string(i) + " de uma rajada de sa\xED" "da");
    console::Delay(0);
    platform::SdlRenderNow();  // the last frame, which the pump may have left for the next wait
    double ms = (platform::NowUs() - t0) / 1000.0;
    std::printf("500 lines written one by one (%s): %.1f ms, %.3f ms a line\n",
                kind == console::BackendKind::Window ? "window" : "headless", ms, ms / 500);
  }
  console::ResetConsole();
  if (xvfb > 0) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
  }
  return 0;
}
