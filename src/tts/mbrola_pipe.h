#pragma once
#include <string>

#include "tts/mbrola_api.h"

// The 23 entry points over the `mbrola` program: `mbrola -e DATABASE - -.wav`
// runs for as long as the synthesizer is open, phoneme lines go to its input,
// "#" flushes, and its output is a WAV header followed by 16-bit samples.
// A program that stalls or dies makes the call fail; nothing waits forever.
namespace tts {

const MbrolaApi& MbrolaProgramApi();
// The program to run: a bare name is looked up on PATH ("mbrola" by default).
void SetMbrolaProgram(const std::string& program);
std::string MbrolaProgramName();
bool MbrolaProgramAvailable();
// How long a read waits for samples that must come (stall) and, once the
// expected length has come, for stragglers (quiet).
void SetMbrolaPipeTimeouts(int stall_ms, int quiet_ms);
void ResetMbrolaPipe();

}  // namespace tts
