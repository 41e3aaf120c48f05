#include "platform/audio.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/audio_backend.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/settings.h"

namespace platform {
namespace {

using audio_internal::Backend;

struct Block {
  AudioFormat format;
  std::vector<uint8_t> data;
  size_t frames = 0;
  int64_t id = 0;
  int64_t tag = 0;
};

using Done = audio_internal::DoneNotice;

// One play position in 32.32 fixed point, in frames of the sound.
struct State {
  std::mutex start_mutex;  // AudioStart, AudioSelect, AudioShutdown
  std::unique_ptr<Backend> backend;
  bool started = false;

  std::mutex mutex;  // everything below; taken by the device thread too
  std::deque<Block> queue;
  uint64_t pos = 0;
  Block loop;
  bool looping = false;
  uint64_t loop_pos = 0;
  std::vector<std::vector<uint8_t>> spare;  // buffers kept for reuse
  AudioTimes times;

  std::atomic<double> speed{1.0};
  std::atomic<bool> held{false};
};

State& S() {
  static State* s = new State;  // lives past exit: the device thread may still run
  return *s;
}

bool ValidFormat(const AudioFormat& f) {
  return (f.bits == 8 || f.bits == 16) && (f.channels == 1 || f.channels == 2) && f.rate >= 100 &&
         f.rate <= 384000;
}

int FrameBytes(const AudioFormat& f) { return f.channels * f.bits / 8; }

// One sample of a sound as signed 16-bit.
inline int32_t Sample(const Block& b, size_t frame, int channel) {
  if (b.format.bits == 8) {
    return (static_cast<int32_t>(b.data[frame * b.format.channels + channel]) - 128) * 256;
  }
  const uint8_t* p = &b.data[(frame * b.format.channels + channel) * 2];
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

// The sound's frame under a fixed-point position, for each device channel.
// Raised to a higher rate, a sound is read through a cubic (Catmull-Rom)
// curve over four samples: a straight line between two would dull its highs
// and leave harsh images of them above its own band.
inline void Frame(const Block& b, uint64_t pos, int out_channels, int32_t* out, bool wrap, bool cubic) {
  size_t i = static_cast<size_t>(pos >> 32);
  int64_t frac = static_cast<int64_t>(pos & 0xFFFFFFFFu);
  auto at = [&](size_t k) { return k < b.frames ? k : wrap ? k % b.frames : b.frames - 1; };
  const size_t j = at(i + 1);
  int32_t v[2] = {0, 0};
  for (int c = 0; c < b.format.channels; ++c) {
    const int64_t s1 = Sample(b, i, c);
    if (frac == 0) {
      v[c] = static_cast<int32_t>(s1);
    } else if (!cubic) {
      const int64_t s2 = Sample(b, j, c);
      v[c] = static_cast<int32_t>(s1 + (((s2 - s1) * frac) >> 32));
    } else {
      const float p0 = static_cast<float>(Sample(b, i > 0 ? i - 1 : wrap ? b.frames - 1 : 0, c));
      const float p1 = static_cast<float>(s1);
      const float p2 = static_cast<float>(Sample(b, j, c));
      const float p3 = static_cast<float>(Sample(b, at(i + 2), c));
      const float t = static_cast<float>(frac) * (1.0f / 4294967296.0f);
      const float y = p1 + 0.5f * t * (p2 - p0 + t * (2 * p0 - 5 * p1 + 4 * p2 - p3 + t * (3 * (p1 - p2) + p3 - p0)));
      v[c] = static_cast<int32_t>(std::lround(y));
    }
  }
  if (out_channels == 1) {
    out[0] = b.format.channels == 1 ? v[0] : (v[0] + v[1]) / 2;
  } else {
    out[0] = v[0];
    out[1] = b.format.channels == 1 ? v[0] : v[1];
  }
}

uint64_t Step(const AudioFormat& sound, int device_rate) {
  return (static_cast<uint64_t>(sound.rate) << 32) / static_cast<uint64_t>(device_rate);
}

void PostDone(const std::vector<Done>& done) {
  for (const Done& d : done) PostMessage(kWaveDoneMessage, d.id, d.tag);
}

Backend* BackendFor(const std::string& spec, bool quiet) {
  State& s = S();
  std::unique_ptr<Backend> b;
  std::string what = spec;
  if (spec == "null") {
    b = audio_internal::MakeNullBackend();
  } else if (spec.rfind("capture:", 0) == 0 && spec.size() > 8) {
    b = audio_internal::MakeCaptureBackend(spec.substr(8));
  } else {
    if (!spec.empty() && spec != "sdl" && !quiet) {
      std::fprintf(stderr, "serpa: SERPA_AUDIO desconhecido: %s (use sdl, null ou capture:ARQUIVO)\n",
                   spec.c_str());
    }
    b = audio_internal::MakeSdlBackend();
  }
  std::string error;
  if (!b->Open(error)) {
    if (!quiet) {
      std::fprintf(stderr, "serpa: nenhum dispositivo de som (%s); seguindo sem som.\n",
                   error.c_str());
    }
    b = audio_internal::MakeNullBackend();
    b->Open(error);
  }
  s.backend = std::move(b);
  return s.backend.get();
}

std::string ChosenSpec() {
  if (const char* env = std::getenv("SERPA_AUDIO"); env && *env) return env;
  return ReadSetting("SERPA", "AUDIO", {.def = "sdl"});
}

Backend* Device() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.start_mutex);
  if (!s.started) {
    BackendFor(ChosenSpec(), false);
    s.started = true;
  }
  return s.backend.get();
}

void DropAll(std::vector<Done>& done) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (Block& b : s.queue) {
    done.push_back({b.id, b.tag});
    s.spare.push_back(std::move(b.data));
  }
  if (!s.queue.empty()) s.times.reset_us = NowUs();
  s.queue.clear();
  s.pos = 0;
}

void CloseLocked() {
  State& s = S();
  if (s.backend) s.backend->Close();
  s.backend.reset();
  s.started = false;
  std::vector<Done> done;
  DropAll(done);
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.looping = false;
    s.loop = Block{};
  }
  PostDone(done);
}

}  // namespace

namespace audio_internal {

void PostDoneNotices(std::vector<DoneNotice>& notices) {
  PostDone(notices);
  notices.clear();
}

int MixInto(uint8_t* out, int frames, const AudioFormat& device, std::vector<DoneNotice>* later) {
  State& s = S();
  const int dc = device.channels;
  thread_local std::vector<int32_t> mix;
  mix.assign(static_cast<size_t>(frames) * dc, 0);
  std::vector<Done> done;
  int from_queue = 0, from_loop = 0;
  bool audible = false;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    int i = 0;
    while (i < frames && !s.queue.empty()) {
      Block& b = s.queue.front();
      const uint64_t step = Step(b.format, device.rate);
      const bool cubic = b.format.rate < device.rate;
      const uint64_t end = static_cast<uint64_t>(b.frames) << 32;
      while (i < frames && s.pos < end) {
        Frame(b, s.pos, dc, &mix[static_cast<size_t>(i) * dc], false, cubic);
        s.pos += step;
        ++i;
      }
      if (s.pos >= end) {
        // The block's last sample has left: its done notice goes out.
        done.push_back({b.id, b.tag});
        s.pos -= end;
        AudioFormat f = b.format;
        s.spare.push_back(std::move(b.data));
        s.queue.pop_front();
        if (!s.queue.empty() && !(s.queue.front().format == f)) s.pos = 0;
      }
    }
    from_queue = i;
    for (size_t k = 0; k < static_cast<size_t>(i) * dc && !audible; ++k)
      audible = mix[k] >= kAudibleLevel || mix[k] <= -kAudibleLevel;
    if (i > 0) {
      int64_t now = NowUs();
      if (s.times.first_sample_us == 0) s.times.first_sample_us = now;
      s.times.last_sample_us = now;
      s.times.frames += static_cast<uint64_t>(i);
      if (audible) {
        if (s.times.first_audible_us == 0) s.times.first_audible_us = now;
        s.times.last_audible_us = now;
      }
    }
    if (s.looping && s.loop.frames > 0) {
      const uint64_t step = Step(s.loop.format, device.rate);
      const uint64_t end = static_cast<uint64_t>(s.loop.frames) << 32;
      int32_t v[2];
      for (int k = 0; k < frames; ++k) {
        Frame(s.loop, s.loop_pos, dc, v, true, s.loop.format.rate < device.rate);
        for (int c = 0; c < dc; ++c) mix[static_cast<size_t>(k) * dc + c] += v[c];
        s.loop_pos += step;
        if (s.loop_pos >= end) s.loop_pos -= end;
      }
      from_loop = frames;
    }
  }
  const size_t n = static_cast<size_t>(frames) * dc;
  if (device.bits == 16) {
    for (size_t k = 0; k < n; ++k) {
      int32_t v = std::clamp(mix[k], -32768, 32767);
      out[2 * k] = static_cast<uint8_t>(v & 0xFF);
      out[2 * k + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    }
  } else {
    for (size_t k = 0; k < n; ++k) {
      int32_t v = std::clamp(mix[k], -32768, 32767);
      out[k] = static_cast<uint8_t>((v >> 8) + 128);
    }
  }
  if (later) {
    later->insert(later->end(), done.begin(), done.end());
  } else {
    PostDone(done);
  }
  return std::max(from_queue, from_loop);
}

bool NextSoundFormat(AudioFormat& format) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.queue.empty()) {
    format = s.queue.front().format;
    return true;
  }
  if (s.looping) {
    format = s.loop.format;
    return true;
  }
  return false;
}

bool QueueWaiting() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return !s.queue.empty();
}

double PacedSpeed() { return S().speed.load(); }
bool PacedHeld() { return S().held.load(); }

}  // namespace audio_internal

void AudioStart() { Device(); }

std::string AudioDeviceKind() { return Device()->Kind(); }

int AudioCheckFormat(const AudioFormat& format) {
  return ValidFormat(format) ? kAudioOk : kAudioBadFormat;
}

// Whole frames of a block to play, or why it cannot be played.
static int CheckBlock(const AudioFormat& format, const void* data, size_t bytes, size_t& frames) {
  if (!ValidFormat(format)) return kAudioBadFormat;
  frames = data ? bytes / static_cast<size_t>(FrameBytes(format)) : 0;
  return frames == 0 ? kAudioInvalidParam : kAudioOk;
}

int AudioWrite(const AudioFormat& format, const void* data, size_t bytes, int64_t id, int64_t tag) {
  size_t frames = 0;
  if (int bad = CheckBlock(format, data, bytes, frames)) return bad;
  const size_t fb = static_cast<size_t>(FrameBytes(format));
  Backend* device = Device();
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    Block b;
    if (!s.spare.empty()) {
      b.data = std::move(s.spare.back());
      s.spare.pop_back();
    }
    const auto* p = static_cast<const uint8_t*>(data);
    b.data.assign(p, p + frames * fb);
    b.format = format;
    b.frames = frames;
    b.id = id;
    b.tag = tag;
    if (s.queue.empty()) s.pos = 0;
    s.queue.push_back(std::move(b));
  }
  device->Kick();
  return kAudioOk;
}

void AudioReset() {
  std::vector<Done> done;
  DropAll(done);
  PostDone(done);
}

size_t AudioQueued() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.queue.size();
}

int AudioPlayLoop(const AudioFormat& format, const void* data, size_t bytes) {
  size_t frames = 0;
  if (int bad = CheckBlock(format, data, bytes, frames)) return bad;
  const size_t fb = static_cast<size_t>(FrameBytes(format));
  Backend* device = Device();
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto* p = static_cast<const uint8_t*>(data);
    s.loop.data.assign(p, p + frames * fb);
    s.loop.format = format;
    s.loop.frames = frames;
    s.loop_pos = 0;
    s.looping = true;
  }
  device->Kick();
  return kAudioOk;
}

void AudioStopLoop() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.looping = false;
}

bool AudioLoopPlaying() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.looping;
}

void AudioShutdown() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.start_mutex);
  CloseLocked();
}

void AudioSelect(const std::string& spec) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.start_mutex);
  CloseLocked();
  BackendFor(spec, true);
  s.started = true;
}

void AudioSetSpeed(double speed) {
  S().speed = speed < 0 ? 0 : speed;
  std::lock_guard<std::mutex> lock(S().start_mutex);
  if (S().backend) S().backend->Kick();
}

void AudioHold(bool held) {
  S().held = held;
  std::lock_guard<std::mutex> lock(S().start_mutex);
  if (S().backend) S().backend->Kick();
}

AudioFormat AudioCaptureFormat() {
  std::lock_guard<std::mutex> lock(S().start_mutex);
  return S().backend ? S().backend->CaptureFormat() : AudioFormat{};
}

AudioTimes AudioStatistics() {
  State& s = S();
  AudioTimes t;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    t = s.times;
  }
  std::lock_guard<std::mutex> lock(s.start_mutex);
  if (s.backend) {
    t.device_rate = s.backend->DeviceRate();
    t.device_period = s.backend->DevicePeriod();
  }
  return t;
}

void AudioResetStatistics() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.times = AudioTimes{};
}

}  // namespace platform
