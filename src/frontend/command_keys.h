#pragma once
#include <cstdint>

// Extended keys at the main loop, and Ctrl-T.
namespace frontend {

// The dispatcher: one extended code (after the 0).
void CommandKey(uint8_t code);

void ShowHelp();         // F1
void SaveTranscript();   // F2
void OpenEditor();       // F5
void RestartInterpreter();  // F6
void RetypeHistory();    // up arrow
void TranslatePreviousLine(int row);  // Ctrl-T

}  // namespace frontend
