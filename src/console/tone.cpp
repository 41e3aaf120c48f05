// Silent until the sound playback lands; the braille mode switch already
// calls these at the right moments.
#include "console/tone.h"

namespace console {

void PlayBrailleTone(int) {}
void StopBrailleTone() {}

}  // namespace console
