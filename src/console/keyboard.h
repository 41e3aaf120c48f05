#pragma once
#include <cstdint>

namespace console {

// The 64-byte key queue and the message pumps.
bool KeyPressed();
uint8_t ReadKey();
void PushKey(uint8_t key);
int KeysWaiting();
void PumpMessages();
void Delay(int ms);
void ApplyBrailleMode(int mode);
void SetCtrlBreakChecking(bool on);
void ResetKeyboard();

}  // namespace console
