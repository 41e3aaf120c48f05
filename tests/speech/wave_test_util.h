#pragma once
// Helpers for the playback tests: WAV bytes, temporary files, the capture.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/keyboard.h"
#include "platform/audio.h"
#include "platform/events.h"
#include "speech/wave_playback.h"

namespace wavetest {

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutId(Bytes& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(id[i]));
}

inline Bytes FmtBody(int rate, int bits, int channels) {
  Bytes f;
  const int align = channels * bits / 8;
  Put16(f, 1);
  Put16(f, static_cast<uint16_t>(channels));
  Put32(f, static_cast<uint32_t>(rate));
  Put32(f, static_cast<uint32_t>(rate * align));
  Put16(f, static_cast<uint16_t>(align));
  Put16(f, static_cast<uint16_t>(bits));
  return f;
}

// The canonical 44-byte header followed by the samples.
inline Bytes Wav(const Bytes& samples, int rate = 11025, int bits = 8, int channels = 1) {
  Bytes b;
  PutId(b, "RIFF");
  Put32(b, static_cast<uint32_t>(36 + samples.size()));
  PutId(b, "WAVE");
  PutId(b, "fmt ");
  Put32(b, 16);
  Bytes f = FmtBody(rate, bits, channels);
  for (uint8_t x : f) b.push_back(x);
  PutId(b, "data");
  Put32(b, static_cast<uint32_t>(samples.size()));
  for (uint8_t x : samples) b.push_back(x);
  return b;
}

// Distinct, never-silent 8-bit samples, so that every changed byte shows.
inline Bytes Ramp(size_t n, uint8_t from = 0) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) {
    uint8_t v = static_cast<uint8_t>(from + i);
    b[i] = v == 128 ? 129 : v;
  }
  return b;
}

inline std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "serpa_" + std::to_string(getpid()) + "_" + name;
}

inline std::string WriteTemp(const std::string& name, const Bytes& bytes) {
  std::string path = TempPath(name);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
  return path;
}

inline Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The samples of a capture file, checked to be a canonical WAV whose sizes agree.
inline Bytes CaptureData(const std::string& path) {
  Bytes f = ReadAll(path);
  if (f.size() < 44 || std::memcmp(f.data(), "RIFF", 4) != 0 || std::memcmp(f.data() + 36, "data", 4) != 0) {
    ADD_FAILURE() << "capture is not a canonical WAV file";
    return {};
  }
  uint32_t data = f[40] | f[41] << 8 | f[42] << 16 | static_cast<uint32_t>(f[43]) << 24;
  uint32_t riff = f[4] | f[5] << 8 | f[6] << 16 | static_cast<uint32_t>(f[7]) << 24;
  EXPECT_EQ(data, f.size() - 44);
  EXPECT_EQ(riff, data + 36);
  return Bytes(f.begin() + 44, f.end());
}

// Waits, pumping as the program does, until everything queued has played.
inline void WaitPlayed() {
  while (speech::WaveBusy()) platform::WaitEvent(50);
}

}  // namespace wavetest
