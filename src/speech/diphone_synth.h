#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The built-in diphone voice: speaks a phonetic transcription (made by
// tts::TranscribeForDiphones) by joining units of one voice database (.IND
// index, .DIF samples) and a few recordings of symbols, as 8-bit mono sound at
// 11025 samples per second, played through a 64000-byte buffer.
namespace speech {

constexpr size_t kDiphoneBufferSize = 64000;
constexpr size_t kDiphoneHeaderSize = 44;
constexpr size_t kDiphoneRecordSize = 15;

// What the speech front plugs in. Until it does, sound is dropped, settings
// are read straight from AUDIRE.INI and nothing is waited for.
//
// Plays a finished wave image (44-byte header + samples) and returns when it
// has been played (the front's PlayWaveAndWait).
using DiphonePlayer = std::function<void(const uint8_t* image, size_t size)>;
// True while sound is still playing (the front's SpeechBusy); waited on after
// a full buffer has been handed to the player.
using DiphoneBusyTest = std::function<bool()>;
// Settings lookup (section, key, default) for the two folders.
using DiphoneSettingReader =
    std::function<std::string(const std::string&, const std::string&, const std::string&)>;

void SetDiphonePlayer(DiphonePlayer player);
void SetDiphoneBusyTest(DiphoneBusyTest busy);
void SetDiphoneSettingReader(DiphoneSettingReader reader);
// Voice database name, first 8 characters; empty keeps "DIFONES2".
void SetDiphoneVoiceName(const std::string& name);
std::string DiphoneVoiceName();

// 0 ready; 1 a folder, the index or the data file could not be opened (or is
// not a valid voice database); 2 the rule or exception file could not be loaded.
int DiphoneStart();
void DiphoneDone();
bool DiphoneStarted();
// CORTEFON (bytes cut from unstressed units), SOBRAFON (least left after the
// cut), INTERPAL (samples of silence after a token not ended by a blank).
void DiphoneSetTiming(int32_t cut, int32_t minimum, int32_t pause);
void DiphoneTiming(int32_t& cut, int32_t& minimum, int32_t& pause);
// Speaks the phonetic text; returns when it has been played.
void SynthesizePhonetic(const std::string& text, bool keep_punctuation);

// Every piece of sound appended, for tests and the coverage check.
struct DiphoneEvent {
  enum Kind {
    kIndexed,    // a unit of the index
    kRecording,  // a "_" unit from the letters folder
    kFallback,   // a unit not found, rebuilt from smaller ones
    kNoise,      // a short unit not found: 300 bytes of noise
    kMissing,    // a unit not found that nothing could rebuild
    kSilence,    // a pause
  };
  Kind kind;
  std::string unit;   // as asked for (silence: empty)
  bool stressed = false;
  double factor = 1.0;
  size_t bytes = 0;   // bytes appended
};
using DiphoneTrace = std::function<void(const DiphoneEvent&)>;
void SetDiphoneTrace(DiphoneTrace trace);

// Back to the state of a fresh process (done, default timing, name and hooks).
void ResetDiphoneSynth();

// The steps of SynthesizePhonetic, open for tests. They need a started voice.
namespace diphone {
// Reads one token at pos (0-based), appending a punctuation pause when the
// token is one and keep_punctuation is false (the token is then empty).
std::string ReadPhoneticToken(const std::string& text, size_t& pos, bool keep_punctuation);
void SpeakPhoneticWord(const std::string& word, double factor);
void SpeakUnitGroup(const std::string& group, double factor);
bool AppendUnit(const std::string& unit, bool stressed, double factor);
bool AppendIndexedUnit(const std::string& unit, bool stressed, double factor);
void FlushSpeech();
// Samples waiting in the buffer (fill position - 44).
size_t PendingBytes();
bool Stressed();
void SetStressed(bool stressed);
}  // namespace diphone

}  // namespace speech
