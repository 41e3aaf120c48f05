#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// Reads the terminal's keys and posts them as key events. Open starts
// watching `in` and, when `out` is a terminal, asks for focus reports and
// whether the kitty keyboard protocol is spoken (which gives key releases);
// Close undoes any mode it set.
void TerminalInputOpen(int in, int out);
void TerminalInputClose(int out);
// Reads what the terminal sent and posts its keys (the event source that
// Open installs; a screen that needs its own source calls it from there).
void TerminalInputPoll();

// The key parser on its own. Feed takes bytes read at now_ms and posts the
// keys they complete; xterm CSI and SS3 forms with modifier parameters, Esc
// as an Alt prefix, UTF-8 text, and the kitty protocol's CSI u reports.
void TerminalKeysFeed(const char* bytes, size_t count, int64_t now_ms);
// Completes a half sequence that has waited long enough (a lone Esc);
// returns the ms until it should be called again, -1 when nothing waits.
int TerminalKeysTick(int64_t now_ms);
// How long a lone Esc waits for the rest of a sequence.
constexpr int kEscWaitMs = 50;
bool TerminalKittyActive();
// Parser state back to the start (tests); out < 0 sends nothing.
void ResetTerminalKeys(int out = -1);

}  // namespace platform
