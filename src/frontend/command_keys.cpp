// The command keys arrive with the line editor; until then only Alt+F4
// ends the run, and translation beeps three times.
#include "frontend/command_keys.h"

#include "frontend/front_end.h"
#include "speech/speech_front.h"

namespace frontend {

void CommandKey(uint8_t) {}

void TranslatePreviousLine(int) {
  for (int i = 0; i < 3; ++i) speech::Beep();
}

}  // namespace frontend
