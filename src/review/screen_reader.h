#pragma once
#include <cstdint>

// The screen reader: a mode in which the user walks over the console grid by
// letter, word, row, colour field or whole screen, searches, jumps to a row
// and column, copies the screen and has a row translated. Nothing reaches the
// interpreter and nothing on the screen changes while it lasts; Esc leaves it
// with the cursor put back.
namespace review {

// F9 at the main loop; Ctrl-T translates the review row.
void ScreenReader();
// The line editor's entry; Ctrl-T has no meaning there.
void ScreenReaderPlain();

// The grid by row and column: a blank (attribute 0) outside rows 1-25 and
// columns 1-80.
uint8_t ScreenChar(int row, int column);
uint8_t ScreenAttr(int row, int column);

// Forgets both remembered search texts (tests).
void ResetScreenReader();

}  // namespace review
