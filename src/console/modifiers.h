#pragma once

// Whether Shift, Ctrl and Alt are held, as of the last key event the pump
// took (the program's stand-in for asking the platform's key state).
namespace console {

enum ModifierBit : int { kShift = 1, kCtrl = 2, kAlt = 4 };

bool ShiftHeld();
bool CtrlHeld();
bool AltHeld();
// Set by the key translation on each key event; tests set it directly.
void SetModifierState(int bits);
int ModifierState();

}  // namespace console
