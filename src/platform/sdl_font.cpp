#include "platform/sdl_font.h"

#ifdef SERPA_HAVE_SDL
#include <fontconfig/fontconfig.h>
#endif

#include <strings.h>

namespace platform {

#ifdef SERPA_HAVE_SDL
namespace {

// The file and family fontconfig matches for a family asked as monospace.
bool Match(const std::string& family, std::string& file, std::string& matched) {
  FcPattern* pat = FcPatternCreate();
  if (!pat) return false;
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pat, FC_SPACING, FC_MONO);
  FcPatternAddString(pat, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcPattern* font = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  if (!font) return false;
  FcChar8* f = nullptr;
  FcChar8* fam = nullptr;
  bool ok = FcPatternGetString(font, FC_FILE, 0, &f) == FcResultMatch && f;
  if (ok) {
    file = reinterpret_cast<const char*>(f);
    matched = FcPatternGetString(font, FC_FAMILY, 0, &fam) == FcResultMatch && fam
                  ? reinterpret_cast<const char*>(fam)
                  : "";
  }
  FcPatternDestroy(font);
  return ok;
}

}  // namespace

std::string FindMonospaceFont(const std::string& face) {
  if (!FcInit()) return "";
  std::string file, family;
  if (!face.empty() && Match(face, file, family) && strcasecmp(family.c_str(), face.c_str()) == 0) return file;
  if (Match("DejaVu Sans Mono", file, family) && strcasecmp(family.c_str(), "DejaVu Sans Mono") == 0) return file;
  if (Match("monospace", file, family)) return file;
  return "";
}
#else
std::string FindMonospaceFont(const std::string&) { return ""; }
#endif

void ConsoleCellSize(int font_width, int font_height, int work_w, int work_h, int& cell_w, int& cell_h) {
  cell_w = font_width > 0 ? font_width : static_cast<int>(work_w / 1024.0 * 13);
  cell_h = font_height > 0 ? font_height : static_cast<int>(work_h / 734.0 * 28);
  // A desktop too small (or unknown) still gets a readable cell.
  if (cell_w < 4) cell_w = 8;
  if (cell_h < 6) cell_h = 16;
  if (cell_w > 200) cell_w = 200;
  if (cell_h > 400) cell_h = 400;
}

}  // namespace platform
