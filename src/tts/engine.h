#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/audio.h"

// The Sabia engine's outer layer: opens MBROLA and the five data files, runs
// the pipeline from text to MBROLA lines, and sends the samples to the
// playback in pieces or to a WAV file (16000 Hz, 16 bits, mono).
namespace tts {

// How the engine's samples reach the speaker. The speech front installs the
// wave playback here; without it, played pieces are dropped.
struct EngineSound {
  // Queues one wave image; the engine asks for its sound to be played as made.
  int (*play)(const void* image, size_t size, platform::PlayOptions options) = nullptr;
  bool (*busy)() = nullptr;
  void (*stop)() = nullptr;
  // Silence the utterance may end with, in ms: the pause the built-in voice
  // makes after the text's last mark. Without it played sound is not trimmed.
  int (*end_pause_ms)(const std::string& text) = nullptr;
};
void SetEngineSound(const EngineSound& sound);

// Settings (section, key) for the adapter and the MBROLA binding; by default
// AUDIRE.INI of the settings folder, else the one shipped with the program.
using EngineSettingReader = std::function<std::string(const std::string&, const std::string&)>;
void SetEngineSettingReader(EngineSettingReader reader);
std::string EngineSetting(const std::string& section, const std::string& key);

void EngineSetOutputFile(const std::string& name);
// Most sample bytes a WAV file can hold: its RIFF size (data + 36) is 32 bits,
// and the samples are 16-bit.
constexpr uint64_t kWaveDataMax = (0xFFFFFFFFull - 36) & ~1ull;
// A smaller limit for the output file (tests); 0 restores kWaveDataMax.
void EngineSetOutputLimit(uint64_t bytes);
// True when the last EngineSpeak into a file stopped at the limit; the file
// then holds only what came before it.
bool EngineOutputTooLarge();
void EngineSetRates(double pitch_factor, double duration_factor);
bool EngineOpen(const std::string& database, const std::string& rules, const std::string& exceptions,
                const std::string& abbreviations, const std::string& prosody, const std::string& diphones);
bool EngineSpeak(const std::string& text);
bool EngineBusy();
void EngineStop();
void EngineClose();
// The text of the last opening failure (CP1252), empty when none was recorded.
const std::string& EngineError();

// The 44-byte canonical header, little-endian (platform::WriteWaveHeader).
void BuildWaveHeader(uint8_t* destination, uint32_t samples_per_second, uint16_t bits_per_sample,
                     uint32_t data_size, uint16_t channels);

// The registry stand-in: REGISTRY.INI in the settings folder, else the one
// shipped in the data folder. The key path is the section, the value name the
// key, "@" the key's default value. `path` is "KEY\PATH\VALUE"; an empty
// value name (a trailing backslash) reads the default value. Only one hive
// exists, so `root` is taken as given and not looked at.
constexpr const char* kLocalMachine = "HKEY_LOCAL_MACHINE";
bool ReadRegistryString(const std::string& root, const std::string& path, std::string& text);
std::string RegistryFile();

// Start state for tests: closed, no output file, rates 1.0.
void ResetEngine();

}  // namespace tts
