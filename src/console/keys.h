#pragma once
#include <cstdint>

#include "platform/events.h"

namespace console {

// Codes of the keys without a character. Such a key reaches the queue as 0
// followed by its code; every reader of keys compares against these names.
namespace ext {
enum Code : uint8_t {
  // Alt+letter gives the letter's scan code; these three are read specially
  // by the line editor.
  kAltQ = 16,
  kAltW = 17,
  kAltE = 18,
  kF1 = 59,
  kF2 = 60,
  kF3 = 61,
  kF4 = 62,
  kF5 = 63,
  kF6 = 64,
  kF7 = 65,
  kF8 = 66,
  kF9 = 67,
  kF10 = 68,
  kF11 = 69,
  kF12 = 70,
  kHome = 71,
  kUp = 72,
  kPageUp = 73,
  kLeft = 75,
  kRight = 77,
  kEnd = 79,
  kDown = 80,
  kPageDown = 81,
  kInsert = 82,
  kDelete = 83,
  kCtrlF1 = 94,
  kCtrlF2 = 95,
  kCtrlF3 = 96,
  kCtrlF4 = 97,
  kCtrlF5 = 98,
  kCtrlF6 = 99,
  kCtrlF7 = 100,
  kCtrlF8 = 101,
  kCtrlF9 = 102,
  kCtrlF10 = 103,
  kCtrlF11 = 104,
  kCtrlF12 = 105,
  // What the line editor returns for Alt+F1 (it shares the code of Ctrl+F11).
  kAltF1 = 104,
  kCtrlUp = 113,
  kCtrlDown = 114,
  kCtrlLeft = 115,
  kCtrlRight = 116,
  kCtrlEnd = 117,
  kCtrlPageDown = 118,
  kCtrlHome = 119,
  kAlt1 = 120,  // .. kAlt9 = 128
  kAlt0 = 129,
  kCtrlPageUp = 132,
  kShiftInsert = 254,  // paste
  kCtrlInsert = 255,   // copy
};
}  // namespace ext

// Character bytes that some reader gives a meaning of its own.
namespace key {
enum Code : uint8_t {
  kExtended = 0,  // the next byte is an ext:: code
  kCtrlC = 3,
  kCtrlD = 4,
  kBackspace = 8,
  kTab = 9,
  kCtrlEnter = 10,
  kCtrlK = 11,
  kCtrlL = 12,
  kEnter = 13,
  kCtrlS = 19,
  kCtrlT = 20,
  kCtrlU = 21,
  kCtrlV = 22,
  kCtrlY = 25,
  kEsc = 27,
  kCtrlBackslash = 28,
  kSpace = 32,
  kCtrlBackspace = 127,
  kFocusGained = 222,  // queued only when focus codes are on
  kFocusLost = 223,
};
}  // namespace key

// The pair of codes a key gives, plain and with Ctrl.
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
