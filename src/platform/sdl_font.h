#pragma once
#include <string>

namespace platform {

// The font file for a face name, asked of fontconfig as a monospace face;
// DejaVu Sans Mono (then any monospace face) when the named face is missing.
// Empty when fontconfig finds nothing at all.
std::string FindMonospaceFont(const std::string& face);

// The console's cell size for the configured font width and height (0: from
// the work area, as 13 of 1024 and 28 of 734 of its width and height).
void ConsoleCellSize(int font_width, int font_height, int work_w, int work_h, int& cell_w, int& cell_h);

}  // namespace platform
