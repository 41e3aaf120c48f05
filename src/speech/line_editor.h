#pragma once
#include <string>

namespace speech {

// Reads a line at the cursor with echo; Enter ends it (the cursor goes to
// the next line), Esc erases it and yields the empty string.
std::string SpeakReadln();

}  // namespace speech
