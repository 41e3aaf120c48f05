#pragma once
#include <cstddef>
#include <string>

#include "platform/events.h"

// The voice path: whole texts spoken through a voice chosen by its voice
// type (TIPOSAPI). Type 3 is the Sabia engine (through its adapter); 4, 5, 54
// and any other value are system voices, which on this platform are
// espeak-ng voices synthesized in the process and played by our wave
// playback, so that a key stops them like any other sound. The table of
// voices is in sapi.cpp, the voices behind it in speech/voices.h.
//
// Voice numbers pick from a fixed order (kSapiVoices): 1 is Brazilian
// Portuguese. 0 or a number past the list takes voice 1 at rate 0.
// Rate (-10..10, 0 normal) maps to espeak-ng's words per minute as
// 175 * 3^(rate / 10), kept within 80..450 (so +10 is three times as fast,
// -10 three times as slow, as the rate scale of those voices has it).
// Pitch (-10..10, 0 normal) maps to espeak-ng's 0..100 as 50 + 5 * pitch.
namespace speech {

using platform::kVoiceWakeMessage;

constexpr int kEngineType = 3;
constexpr int kSapi4Type = 4;  // also the type while no voice is open
constexpr int kSpeechdType = 6;  // speech-dispatcher, the user's own voice

inline constexpr const char* kSapiVoices[] = {"pt-br", "pt", "es", "en-us", "en", "fr", "it", "de"};
inline constexpr int kSapiVoiceCount = static_cast<int>(sizeof(kSapiVoices) / sizeof(kSapiVoices[0]));

bool SapiOpen(int voice, int rate, int pitch, int voice_type);
void SapiClose();
// Queues the text and returns.
void SapiSpeak(const std::string& text);
// Mode 1: text still being synthesized; mode 0: also sound still playing.
bool SapiBusy(int mode);
// Stops speaking and drops what is queued.
void SapiStop();
int SapiVoiceType();
// The rate the front hands SapiOpen for a rate setting: above 10 it becomes
// 0, except for a voice type that takes rates in its own units (SAPI 4).
int SapiRateFor(int voice_type, int rate);
// True when the open voice is to be stopped even when it reports idle.
bool SapiStopsWhenIdle();

// What the open system voice took, for tests and the speech log.
struct SapiChoice {
  std::string language;  // from kSapiVoices
  int words_per_minute = 0;
  int pitch = 0;  // espeak-ng 0..100
};
SapiChoice SapiChosen();
// The mappings above.
SapiChoice SapiChoose(int voice, int rate, int pitch);
// What SapiSpeak hands a voice: blanks and control characters cut from both
// ends, and a lone digit followed by "." so it is read as a number.
std::string SapiPrepareText(const std::string& text);

void ResetSapi();

}  // namespace speech
