#pragma once
#include <cstdint>
#include <string>

// The talking line editor: one line edited in place on a screen row, every
// key heard.
namespace speech {

constexpr int kEditLimit = 2048;

// Edits `text` on row y from column x (1-based). The visible stretch is
// 79 - x cells on the 80-column screen and scrolls with the cursor. Returns
// the key that ended editing (an extended key as its code, without the 0);
// `text` comes back without trailing spaces.
uint8_t EditField(std::string& text, int x, int y, bool editable, int max_length);

// Reads a line of at most 255 characters at the cursor and ends the line.
// Esc erases what was typed and yields the empty string; any other ending
// key keeps the line.
std::string SpeakReadln();

// The screen reader's plain entry (Ctrl+Alt+F9 in the editor). Until one is
// installed that key beeps.
using ScreenReaderEntry = void (*)();
void SetScreenReaderEntry(ScreenReaderEntry entry);

}  // namespace speech
