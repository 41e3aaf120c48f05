#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Speech rendered by libespeak-ng (pt-br) in synchronous mode, with the
// phoneme events that say where each phoneme starts.
namespace makevoice {

struct PhonemeEvent {
  std::string name;   // espeak-ng's phoneme mnemonic
  int64_t sample = 0; // first sample of the phoneme, at Rendering::rate
};

struct Rendering {
  int rate = 0;                    // espeak-ng's native rate (22050)
  std::vector<int16_t> samples;
  std::vector<PhonemeEvent> phonemes;
};

struct RenderOptions {
  int words_per_minute = 150;
  int pitch = 50;     // espeak-ng 0..100
  int range = 50;     // 0 gives a monotone
  bool phoneme_input = false;  // text is [[...]] phoneme input
  std::string voice = "pt-br";
};

// Initialises espeak-ng once; false with a message when it is missing.
bool EspeakInit(std::string& error);
// espeak-ng's version ("" when built without it): part of what a rendering depends on.
std::string EspeakVersion();
// UTF-8 text in; false with a message on failure.
bool RenderText(const std::string& utf8, const RenderOptions& options, Rendering& out,
                std::string& error);

// Helpers shared by the data builders.
std::vector<int16_t> Resample(const std::vector<int16_t>& in, int from_rate, int to_rate);
std::vector<uint8_t> ToUnsigned8(const std::vector<int16_t>& in);
// Drops leading and trailing samples quieter than threshold (absolute, 16-bit).
std::vector<int16_t> TrimSilence(const std::vector<int16_t>& in, int threshold = 400);
// Canonical 44-byte-header WAV files; false when the file cannot be written.
bool WriteWav8(const std::string& path, const std::vector<uint8_t>& samples, int rate);
bool WriteWav16(const std::string& path, const std::vector<int16_t>& samples, int rate);

}  // namespace makevoice
