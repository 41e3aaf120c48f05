// The SDL window backend.
#include "platform/screen.h"

namespace platform {

#ifdef SERPA_HAVE_SDL
std::unique_ptr<ScreenBackend> MakeWindowBackend() { return nullptr; }
#endif

}  // namespace platform
