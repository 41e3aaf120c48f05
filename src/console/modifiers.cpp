#include "console/modifiers.h"

namespace console {
namespace {
int g_bits = 0;
}

bool ShiftHeld() { return (g_bits & kShift) != 0; }
bool CtrlHeld() { return (g_bits & kCtrl) != 0; }
bool AltHeld() { return (g_bits & kAlt) != 0; }
void SetModifierState(int bits) { g_bits = bits; }
int ModifierState() { return g_bits; }

}  // namespace console
