#include "speech/wave_playback.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/audio.h"
#include "platform/events.h"
#include "platform/paths.h"
#include "platform/signals.h"
#include "platform/speech_log.h"
#include "speech/time_stretch.h"

namespace speech {
namespace {

constexpr int kMaxQueued = 4;
constexpr size_t kMinBlock = 256;
constexpr int kAllocated = 4;  // the device is in use: try again

struct State {
  bool started = false;
  bool open = false;
  platform::AudioFormat format;  // the format the device was opened with
  uint8_t data[kWaveBuffers][kWaveBufferSize];
  bool in_device[kWaveBuffers] = {};
  int64_t serial[kWaveBuffers] = {};  // tells a late notice from the block now in the buffer
  int64_t next_serial = 0;
  int last_index = 0;
  int queued = 0;
  uint8_t file_buffer[kWaveBufferSize];
  uint8_t cut_buffer[kWaveBufferSize];  // CutSpeech works on a copy
  std::vector<uint8_t> quick_buffer;     // QuickRate's shortened copy
  bool stop_on_key = true;
  bool quick_rate = false;
  bool cut_speech = false;
};

State& S() {
  static State* s = new State;  // allocated once, as the device buffers must be
  return *s;
}

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool Is(const uint8_t* p, const char* id) {
  for (int i = 0; i < 4; ++i) {
    uint8_t a = p[i], b = static_cast<uint8_t>(id[i]);
    if (a >= 'a' && a <= 'z') a = static_cast<uint8_t>(a - 32);
    if (b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 32);
    if (a != b) return false;
  }
  return true;
}

// The key queue fills only while messages are pumped.
bool KeyWaiting() {
  console::PumpMessages();
  // An orderly end cuts sound as a key does.
  return console::KeysWaiting() > 0 || platform::TerminationRequested();
}

void WaitMessage() {
  // Bounded so that a device that stops reporting cannot hang us: the busy
  // test runs again and a key still stops the sound.
  platform::WaitEvent(50);
}

std::string Describe(int rate, int bits, int channels, size_t bytes) {
  char text[96];
  std::snprintf(text, sizeof text, "%d Hz %d bits %s, %zu bytes", rate, bits,
                channels == 1 ? "mono" : channels == 2 ? "stereo" : "? channels", bytes);
  return text;
}

std::string RecordingName(const std::string& file_name) {
  size_t slash = file_name.find_last_of('/');
  std::string base = slash == std::string::npos ? file_name : file_name.substr(slash + 1);
  if (base.size() > 4) {
    std::string ext = base.substr(base.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".wav") base.resize(base.size() - 4);
  }
  return base;
}

void CloseDevice() { S().open = false; }

int OpenDevice(int rate, int bits, int channels) {
  State& s = S();
  platform::AudioFormat f{rate, bits, channels};
  if (!(f == s.format)) {
    while (WaveBusy()) WaitMessage();
  }
  s.format = f;
  if (s.open) return 0;
  platform::SetMessageReceiver(platform::kWaveDoneMessage, &OnWaveDone);
  int result = platform::AudioCheckFormat(f);
  for (int tries = 1; result == kAllocated && tries < 100; ++tries) {
    console::Delay(100);
    result = platform::AudioCheckFormat(f);
  }
  if (result == 0) s.open = true;
  return result;
}

// Hands n bytes to the device as the next of the four blocks.
bool QueueBlock(const uint8_t* bytes, size_t n) {
  State& s = S();
  for (int i = 0; i < 40 && s.queued >= kMaxQueued; ++i) {
    console::PumpMessages();
    console::Delay(50);
  }
  if (s.queued >= kMaxQueued) return false;  // never drained: the block is dropped
  int index = s.last_index % kWaveBuffers + 1;
  s.last_index = index;
  ++s.queued;
  uint8_t* buf = s.data[index - 1];
  n = std::min(n, kWaveBufferSize);
  std::memmove(buf, bytes, n);
  const bool mono8 = s.format.bits == 8 && s.format.channels == 1;
  // Very short blocks are padded to 256 bytes of silence.
  if (n < kMinBlock) std::memset(buf + n, s.format.bits == 8 ? 128 : 0, kMinBlock - n);
  // The last sample of a piece goes to silence so that it ends without a click.
  if (mono8 && n != kWaveBufferSize && n > 0) buf[n - 1] = 128;
  const size_t length = std::max(n, kMinBlock);
  const int64_t serial = ++s.next_serial;
  s.serial[index - 1] = serial;
  s.in_device[index - 1] = true;
  if (platform::AudioWrite(s.format, buf, length, index, serial) != 0) {
    s.in_device[index - 1] = false;
    --s.queued;
    return false;
  }
  return true;
}

int PlayBuffer(const uint8_t* samples, size_t length, int rate, int bits, int channels, PlayOptions options) {
  State& s = S();
  if (s.quick_rate && options.quick) {
    // Faster at the same pitch: the sound is shortened, its rate kept.
    s.quick_buffer = TimeStretchPcm(samples, length, rate, bits, channels, 1.5);
    samples = s.quick_buffer.data();
    length = s.quick_buffer.size();
  }
  const bool cut = s.cut_speech && options.cut && channels == 1;
  const int device_bits = cut && bits == 16 ? 8 : bits;
  int result = OpenDevice(rate, device_bits, channels);
  if (result != 0) return result;
  while (length > 0) {
    while (s.queued >= kMaxQueued) {
      if (s.stop_on_key && KeyWaiting()) {
        WaveStop();
        return 0;
      }
      // Up to 10 ms, but a key or a finished block ends the wait at once.
      platform::WaitEvent(10);
      console::PumpMessages();
    }
    if (s.stop_on_key && KeyWaiting()) {
      WaveStop();
      return 0;
    }
    const size_t piece = std::min(length, kWaveBufferSize);
    if (cut) {
      std::memcpy(s.cut_buffer, samples, piece);
      QueueBlock(s.cut_buffer, CompressSpeech(s.cut_buffer, piece, bits, rate));
    } else {
      QueueBlock(samples, piece);
    }
    samples += piece;
    length -= piece;
  }
  return 0;
}

}  // namespace

void SetStopOnKey(bool on) { S().stop_on_key = on; }
bool StopOnKey() { return S().stop_on_key; }
void SetQuickRate(bool on) { S().quick_rate = on; }
bool QuickRate() { return S().quick_rate; }
void SetCutSpeech(bool on) { S().cut_speech = on; }
bool CutSpeech() { return S().cut_speech; }

void WaveStartup() {
  State& s = S();
  if (s.started) return;
  s.started = true;
  platform::AudioStart();
}

void WaveShutdown() {
  WaveStop();
  platform::AudioShutdown();
  S().started = false;
}

int PlayWaveFile(const std::string& file_name, PlayOptions options) {
  State& s = S();
  WaveStartup();
  if (s.stop_on_key && KeyWaiting()) return 0;
  std::FILE* f = platform::OpenRegularFileStream(file_name);
  if (!f) return -1;
  int result = -1;
  do {
    uint8_t riff[12], chunk[8];
    if (std::fread(riff, 1, 12, f) != 12 || !Is(riff, "RIFF")) break;
    if (std::fread(chunk, 1, 8, f) != 8 || !Is(chunk, "fmt ")) break;
    const uint32_t fmt_length = Le32(chunk + 4);
    // The fields we read need 16 bytes; more than the buffer is refused.
    if (fmt_length < 16 || fmt_length > kWaveBufferSize) break;
    if (std::fread(s.file_buffer, 1, fmt_length, f) != fmt_length) break;
    const int channels = Le16(s.file_buffer + 2);
    const int rate = static_cast<int>(std::min<uint32_t>(Le32(s.file_buffer + 4), 0x7FFFFFFF));
    const int bits = Le16(s.file_buffer + 14);
    bool found = false, bad = false;
    uint32_t size = 0;
    while (!found && !bad) {
      if (std::fread(chunk, 1, 8, f) != 8) {
        bad = true;
      } else if (Is(chunk, "data")) {
        found = true;
        size = Le32(chunk + 4);
      } else {
        // Skipped by reading, so that a body cut short is noticed.
        uint32_t left = Le32(chunk + 4);
        while (left > 0) {
          size_t want = std::min<size_t>(left, kWaveBufferSize);
          size_t got = std::fread(s.file_buffer, 1, want, f);
          if (got == 0) break;
          left -= static_cast<uint32_t>(got);
        }
        bad = left > 0;
      }
    }
    if (!found) break;
    platform::SpeechLog("recording", RecordingName(file_name));
    result = 0;
    uint32_t remaining = size;
    while (remaining > 0) {
      // A last piece under 256 bytes would be padded; take 65278 before it instead.
      size_t piece = remaining <= kWaveBufferSize ? remaining : remaining <= 65789 ? 65278 : kWaveBufferSize;
      size_t got = std::fread(s.file_buffer, 1, piece, f);
      if (got == 0) {
        result = -1;
        break;
      }
      remaining -= static_cast<uint32_t>(got);
      int r = PlayBuffer(s.file_buffer, got, rate, bits, channels, options);
      if (r != 0) {
        result = r;
        break;
      }
      if (s.stop_on_key && KeyWaiting()) break;
    }
  } while (false);
  std::fclose(f);
  while (WaveBusy()) WaitMessage();
  return result;
}

int PlayWaveImage(const void* image, size_t size, PlayOptions options) {
  WaveStartup();
  const auto* p = static_cast<const uint8_t*>(image);
  if (!p || size < 20 || !Is(p, "RIFF") || !Is(p + 12, "fmt ")) return -1;
  const uint64_t fmt_length = Le32(p + 16);
  if (fmt_length < 16 || 20 + fmt_length > size) return -1;
  const uint8_t* fmt = p + 20;
  uint64_t pos = 20 + fmt_length;
  while (pos + 8 <= size) {
    const uint64_t length = Le32(p + pos + 4);
    if (Is(p + pos, "data")) {
      const uint64_t body = pos + 8;
      const size_t n = static_cast<size_t>(std::min<uint64_t>(length, size - body));
      const int channels = Le16(fmt + 2);
      const int rate = static_cast<int>(std::min<uint32_t>(Le32(fmt + 4), 0x7FFFFFFF));
      const int bits = Le16(fmt + 14);
      platform::SpeechLog("image", Describe(rate, bits, channels, n));
      return PlayBuffer(p + body, n, rate, bits, channels, options);
    }
    pos += length + 8;
  }
  return -1;
}

int PlayWaveImage(const std::string& image, PlayOptions options) {
  return PlayWaveImage(image.data(), image.size(), options);
}

int PlayWaveBuffer(const void* samples, size_t length, int rate, int bits, int channels,
                   PlayOptions options) {
  WaveStartup();
  if (!samples) length = 0;
  platform::SpeechLog("buffer", Describe(rate, bits, channels, length));
  return PlayBuffer(static_cast<const uint8_t*>(samples), length, rate, bits, channels, options);
}

bool WaveBusy() {
  State& s = S();
  console::PumpMessages();
  if (s.stop_on_key && console::KeysWaiting() > 0) WaveStop();
  if (s.queued == 0) {
    if (s.open) CloseDevice();
    return false;
  }
  return true;
}

void WaveStop() {
  State& s = S();
  if (s.queued > 0) {
    platform::AudioReset();
    platform::SpeechLog("stop", "");
  }
  console::PumpMessages();
  CloseDevice();
  console::PumpMessages();
  // Every block has left the device; a notice still on its way finds its
  // serial gone and is ignored.
  for (bool& b : s.in_device) b = false;
  s.queued = 0;
}

void OnWaveDone(int64_t wparam, int64_t lparam) {
  State& s = S();
  if (wparam < 1 || wparam > kWaveBuffers) return;
  const int i = static_cast<int>(wparam) - 1;
  if (!s.in_device[i] || s.serial[i] != lparam) return;
  s.in_device[i] = false;
  if (s.queued > 0) --s.queued;
}

size_t CompressSpeech(uint8_t* block, size_t n, int bits, int rate) {
  if (bits == 16) {
    // The high byte of each 16-bit sample, signed to unsigned.
    for (size_t i = 0; i < n / 2; ++i) block[i] = static_cast<uint8_t>(block[2 * i + 1] ^ 0x80);
    n /= 2;
  }
  if (n < 1000) return n;
  size_t start = 200, min_period = 80, width = 50;
  if (rate != 11025) {
    start *= 4;
    min_period *= 4;
    width *= 4;
  }
  // The first position of the largest sample above 0 in [lo, hi]; `found`
  // keeps its value when there is none.
  size_t found = 0;
  auto peak = [&](size_t lo, size_t hi) {
    hi = std::min(hi, n - 1);
    int best = 0;
    for (size_t i = lo; i <= hi; ++i) {
      if (block[i] > best) {
        best = block[i];
        found = i;
      }
    }
    return found;
  };
  size_t r = peak(start, start + min_period + width);
  size_t w = r;
  const size_t span = 2 * (min_period + width);
  while (n > span && r < n - span) {
    const size_t p1 = peak(r + min_period, r + min_period + width);
    const size_t p2 = peak(p1 + min_period, p1 + min_period + width);
    if (p2 <= r) break;  // flat signal: no period to find, and no progress
    const size_t count = p2 - p1 + 1;
    if (w + count > n) break;
    std::memmove(block + w, block + p1, count);
    w += count;
    r = p2;
  }
  // End on a quiet sample rather than in the middle of a period.
  while (r < n && w < n && std::abs(static_cast<int>(block[w]) - 128) > 20) block[w++] = block[r++];
  return w;
}

WaveState WaveStatus() {
  const State& s = S();
  WaveState w;
  w.open = s.open;
  w.rate = s.format.rate;
  w.bits = s.format.bits;
  w.channels = s.format.channels;
  w.queued = s.queued;
  w.last_index = s.last_index;
  return w;
}

void ResetWavePlayback() {
  State& s = S();
  platform::AudioReset();
  s.open = false;
  s.format = {};
  for (bool& b : s.in_device) b = false;
  s.last_index = 0;
  s.queued = 0;
  s.stop_on_key = true;
  s.quick_rate = false;
  s.cut_speech = false;
  platform::SetMessageReceiver(platform::kWaveDoneMessage, &OnWaveDone);
}

}  // namespace speech
