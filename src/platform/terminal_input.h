#pragma once

namespace platform {

// Reads the terminal's keys and posts them as key events. Open starts
// watching `in` (and may query the terminal through `out`); Close undoes any
// mode it set.
void TerminalInputOpen(int in, int out);
void TerminalInputClose(int out);

}  // namespace platform
