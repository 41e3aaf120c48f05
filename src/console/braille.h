#pragma once
#include <cstdint>

namespace console {

// The six-key braille chord keyboard: F D S and J K L are dots 1-3 and 4-6,
// the space bar joins a chord as bit 0x40.
constexpr uint8_t kSpaceBit = 0x40;
// In literary mode a chord that only changes state gives this: no character.
constexpr uint8_t kNoChar = 254;

// 0 off, 1 plain, 2 literary.
int BrailleMode();
// Switches the mode (above 2 acts as 1) with its confirmation tones; every
// switch forgets the chord and the capital and number states.
void SetBrailleMode(int mode);
// Ctrl+Alt+F11: 0 -> 1 -> 2 -> 1.
void NextBrailleMode();

// The table's character for a dot pattern (bit 0 = dot 1 ... bit 5 = dot 6).
uint8_t BrailleChar(uint8_t dots);
// The dot bit of a chord key's virtual key; 0 for every other key.
uint8_t ChordBit(int virtual_key);

// A chord key went down (mode on, Ctrl not held).
void BrailleKeyDown(uint8_t bit);
// A key went up while the mode is on. Returns the byte to queue, or -1 when
// nothing is queued (keys still held, a state-only chord, or a key that is
// not the space bar or a letter, which clears the capital and number states).
int BrailleKeyUp(int virtual_key, bool ctrl);
// Literary mode's rules for a character from the table (kNoChar for none).
uint8_t LiteraryRule(uint8_t ch);

struct BrailleStateView {
  uint8_t chord, held;
  bool capital_pending, capital_lock, number_mode;
};
BrailleStateView BrailleState();

void ResetBraille();

}  // namespace console
