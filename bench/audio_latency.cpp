// How fast sound starts and stops.
//
//   key to silence: a key enters the queue while a long recording plays
//     (posted from another thread, as the window does); measured up to the
//     moment our layer stops handing samples to the device. Target: < 20 ms.
//   key to silence at the speaker: up to the last device period that held an
//     audible sample (above -40 dBFS), plus that period's length, which the
//     device still has to play. Target: <= 10 ms.
//   start: from PlayWaveFile to the first sample handed to the device.
//     Target: < 10 ms.
//
// Usage: bench_audio_latency [DEVICE [TRIALS]]   DEVICE as SERPA_AUDIO (default
// null, which plays in real time). For SDL without a sound card:
//   SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null bench_audio_latency sdl
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "console/keyboard.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/wave_header.h"
#include "speech/wave_playback.h"

namespace {

std::string WriteWav(const std::string& path, size_t samples) {
  std::vector<uint8_t> b(44 + samples);
  platform::WriteWaveHeader(b.data(), 11025, 8, 1, static_cast<uint32_t>(samples));
  for (size_t i = 0; i < samples; ++i) b[44 + i] = static_cast<uint8_t>(128 + 40 * ((i / 25) % 2 ? 1 : -1));
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                               static_cast<std::streamsize>(b.size()));
  return path;
}

void Report(const char* what, std::vector<double> ms, double target) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * (ms.size() - 1) + 0.5))]; };
  double mean = 0;
  for (double v : ms) mean += v;
  mean /= static_cast<double>(ms.size());
  std::printf("%-34s n=%zu  mean %.2f  median %.2f  p95 %.2f  max %.2f ms  (target < %.0f ms: %s)\n", what,
              ms.size(), mean, at(0.5), at(0.95), ms.back(), target, at(0.95) < target ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string device = argc > 1 ? argv[1] : "null";
  const int trials = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
  platform::AudioSelect(device);
  const platform::AudioTimes info = platform::AudioStatistics();
  const double period_ms = info.device_rate > 0 ? 1000.0 * info.device_period / info.device_rate : 0;
  std::printf("device %s (asked for %s), %d Hz, %d frames a period (%.2f ms)\n",
              platform::AudioDeviceKind().c_str(), device.c_str(), info.device_rate, info.device_period,
              period_ms);

  const std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  const std::string long_file = WriteWav(dir + "/serpa_bench_long_" + std::to_string(getpid()) + ".wav", 11025 * 60);
  const std::string short_file = WriteWav(dir + "/serpa_bench_short_" + std::to_string(getpid()) + ".wav", 2000);
  std::mt19937 rng(7);

  // Key to silence.
  std::vector<double> to_reset, to_last, stop_to_audible, to_speaker;
  for (int t = 0; t < trials; ++t) {
    const int wait_ms = std::uniform_int_distribution<int>(150, 600)(rng);
    int64_t key_us = 0;
    std::thread key([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
      platform::Event e;
      e.type = platform::EventType::Char;
      e.a = 'x';
      key_us = platform::NowUs();
      platform::PostEvent(e);
    });
    platform::AudioResetStatistics();
    speech::PlayWaveFile(long_file);
    key.join();
    // Let a fill that was under way finish before reading the times.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const platform::AudioTimes times = platform::AudioStatistics();
    to_reset.push_back(static_cast<double>(times.reset_us - key_us) / 1000.0);
    to_last.push_back(std::max(0.0, static_cast<double>(times.last_sample_us - key_us) / 1000.0));
    // The device's own period (the null device follows the sound's rate).
    const platform::AudioTimes now = platform::AudioStatistics();
    const double period = now.device_rate > 0 ? 1000.0 * now.device_period / now.device_rate : 0;
    const double last_audible = std::max(0.0, static_cast<double>(times.last_audible_us - key_us) / 1000.0);
    stop_to_audible.push_back(std::max(0.0, static_cast<double>(times.last_audible_us - times.reset_us) / 1000.0));
    to_speaker.push_back(last_audible + period);
    while (console::KeysWaiting() > 0) console::ReadKey();
  }
  Report("key -> queue dropped", to_reset, 20);
  Report("key -> last sample left our layer", to_last, 20);
  Report("stop -> last audible period filled", stop_to_audible, 10);
  Report("key -> silence at the speaker", to_speaker, 10.001);

  // Start.
  std::vector<double> start;
  for (int t = 0; t < trials; ++t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 60)(rng)));
    platform::AudioResetStatistics();
    const int64_t t0 = platform::NowUs();
    speech::PlayWaveFile(short_file);
    start.push_back(static_cast<double>(platform::AudioStatistics().first_sample_us - t0) / 1000.0);
  }
  Report("PlayWaveFile -> first sample", start, 10);

  // Pace of the device: a 1-second sound should take a second.
  {
    const std::string second = WriteWav(dir + "/serpa_bench_sec_" + std::to_string(getpid()) + ".wav", 11025);
    const int64_t t0 = platform::NowUs();
    speech::PlayWaveFile(second);
    std::printf("1 s of sound played in %.1f ms\n", static_cast<double>(platform::NowUs() - t0) / 1000.0);
    std::remove(second.c_str());
  }
  std::remove(long_file.c_str());
  std::remove(short_file.c_str());
  platform::AudioShutdown();
  return 0;
}
