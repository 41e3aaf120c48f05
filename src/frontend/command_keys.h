#pragma once
#include <cstdint>

// Extended keys at the main loop, and Ctrl-T.
namespace frontend {

void CommandKey(uint8_t code);
void TranslatePreviousLine(int row);

}  // namespace frontend
