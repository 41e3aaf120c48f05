#pragma once

namespace console {

// The braille keyboard's confirmation tones: a square wave of hz played
// looping from memory until stopped; a new tone first stops the previous one.
void PlayBrailleTone(int hz);
void StopBrailleTone();

}  // namespace console
