// The braille keyboard's confirmation tones: about a second of square wave
// in a RIFF image, looped from memory by the audio layer beside speech.
#include "console/tone.h"

#include <cstdint>
#include <cstring>

#include "platform/audio.h"
#include "platform/wave_header.h"

namespace console {
namespace {

constexpr int kRate = 11025;
constexpr size_t kImageSize = 11071;  // header, one second, and room for the last period

struct State {
  uint8_t image[kImageSize];
  bool playing = false;
} g;

// Lays the square wave and its header; returns the data size.
uint32_t MakeImage(int hz) {
  uint8_t* b = g.image;
  std::memset(b, 128, kImageSize);
  const int p = kRate / hz;
  auto lay = [&](int at) {
    std::memset(b + at, 96, static_cast<size_t>(p / 2 + 1));
    std::memset(b + at + p / 2 + 1, 160, static_cast<size_t>(p - p / 2 + 1));
  };
  int k = 0;
  int pos = 44;
  lay(pos);
  while (pos <= kRate - p) {
    lay(pos);
    ++k;
    pos = k * kRate / hz + 44;
  }
  b[pos - 1] = 128;
  const uint32_t data = static_cast<uint32_t>(pos - 44);
  platform::WriteWaveHeader(b, kRate, 8, 1, data);
  return data;
}

}  // namespace

void PlayBrailleTone(int hz) {
  StopBrailleTone();
  // Below 1 Hz there is no period; above half the rate no square wave.
  if (hz < 1 || hz > kRate / 2) return;
  const uint32_t data = MakeImage(hz);
  g.playing = platform::AudioPlayLoop({kRate, 8, 1}, g.image + 44, data) == platform::kAudioOk;
}

void StopBrailleTone() {
  if (!g.playing) return;
  platform::AudioStopLoop();
  g.playing = false;
}

}  // namespace console
