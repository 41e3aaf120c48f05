#pragma once
#include <cstdint>
#include <vector>

namespace platform {

// What tests and benches may ask of the open SDL window (false when none).
// The cell size in pixels:
bool SdlCellSize(int& cell_w, int& cell_h);
// Draws what changed and shows it, as the pump does.
bool SdlRenderNow();
// The renderer SDL chose ("software", "opengl"...), empty when none.
const char* SdlRendererName();
// The grid as last drawn: 80 x 25 cells, 3 bytes (R, G, B) per pixel.
bool SdlReadFrame(std::vector<uint8_t>& rgb, int& w, int& h);

}  // namespace platform
