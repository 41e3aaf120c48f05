#pragma once

// Whether Shift, Ctrl and Alt were held for the key last read from the key
// queue (the program's stand-in for asking the platform's key state).
namespace console {

enum ModifierBit : int { kShift = 1, kCtrl = 2, kAlt = 4 };

bool ShiftHeld();
bool CtrlHeld();
bool AltHeld();
// Set by ReadKey from the byte it takes; tests set it directly.
void SetModifierState(int bits);
int ModifierState();

}  // namespace console
