#pragma once
#include <cstdint>

namespace platform {

// SDL key events as the window sees them: the virtual key of an SDL key
// symbol (scan code for the digit row, which some layouts shift), 0 for keys
// the console has no use for; and the modifier bits of SDL's modifier state,
// where AltGr (SDL's mode key) counts as neither Ctrl nor Alt.
int SdlVirtualKey(int32_t sym, int scancode, uint16_t mod);
int SdlMods(uint16_t mod);
// Whether typed text passes: not while Ctrl or Alt is held, except with AltGr.
bool SdlTextAllowed(uint16_t mod);

}  // namespace platform
