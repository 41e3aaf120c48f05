#pragma once
#include <cstdint>

#include "platform/events.h"

namespace console {

// Key codes of the keys without a character; they reach the program as 0
// followed by the code.
struct ExtendedCode {
  uint8_t plain;
  uint8_t ctrl;
};
// False when the virtual key is not in the table (character keys).
bool LookupExtendedCode(int virtual_key, ExtendedCode& out);
// Alt+letter: the letter's scan code; Alt+digit: 120..129. 0 for other keys.
uint8_t AltCode(int virtual_key);

// The window procedure's key handling: turns one key or character event
// (KeyDown, SysKeyDown, KeyUp, Char) into bytes in the key queue, switches
// the braille mode, and ends the program on Ctrl+Break while checking is on.
// Both backends feed their keys through here, by way of the pumps.
void TranslateKeyEvent(const platform::Event& e);
// The same for a bare message (tests, benches).
void TranslateKey(platform::EventType type, int virtual_key, int mods);

}  // namespace console
