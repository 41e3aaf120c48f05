// The audio layer through its capture device: what was played, byte for byte,
// and the done notice of every block.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/events.h"

namespace {

using Bytes = std::vector<uint8_t>;
using platform::AudioFormat;

constexpr AudioFormat kMono8{11025, 8, 1};

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 3);
  return b;
}

Bytes Le16(const std::vector<int16_t>& v) {
  Bytes b;
  for (int16_t s : v) {
    b.push_back(static_cast<uint8_t>(s & 0xFF));
    b.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
  }
  return b;
}

struct Notice {
  int64_t id, tag;
  bool operator==(const Notice&) const = default;
};

class Audio : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = ::testing::TempDir() + "serpa_audio_" + std::to_string(getpid()) + ".wav";
    platform::AudioSetSpeed(0);
    platform::AudioHold(false);
    platform::AudioSelect("capture:" + path_);
    platform::ResetEvents();
  }
  void TearDown() override {
    platform::AudioHold(false);
    platform::AudioSelect("null");
    platform::AudioSetSpeed(1);
    platform::ResetEvents();
    std::remove(path_.c_str());
  }

  // The done notices, until `count` have come (a stuck device fails, not hangs).
  static std::vector<Notice> Notices(size_t count) {
    std::vector<Notice> got;
    int64_t give_up = platform::NowMs() + 10000;
    while (got.size() < count && platform::NowMs() < give_up) {
      platform::WaitEvent(100);
      platform::Event e;
      while (platform::PollEvent(e))
        if (e.type == platform::EventType::Message && e.a == platform::kWaveDoneMessage) got.push_back({e.b, e.c});
    }
    return got;
  }

  Bytes Captured() {
    std::ifstream in(path_, std::ios::binary);
    Bytes f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (f.size() < 44) {
      ADD_FAILURE() << "capture shorter than its header";
      return {};
    }
    uint32_t data = f[40] | f[41] << 8 | f[42] << 16 | static_cast<uint32_t>(f[43]) << 24;
    EXPECT_EQ(data, f.size() - 44);
    EXPECT_EQ(std::memcmp(f.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(f.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(std::memcmp(f.data() + 36, "data", 4), 0);
    return Bytes(f.begin() + 44, f.end());
  }

  std::string path_;
};

TEST_F(Audio, CaptureHoldsEveryBlockInOrderWithADoneNoticeEach) {
  Bytes a = Pattern(300, 1), b = Pattern(7, 50), c = Pattern(70000, 9);
  ASSERT_EQ(platform::AudioWrite(kMono8, a.data(), a.size(), 1, 101), platform::kAudioOk);
  ASSERT_EQ(platform::AudioWrite(kMono8, b.data(), b.size(), 2, 102), platform::kAudioOk);
  ASSERT_EQ(platform::AudioWrite(kMono8, c.data(), c.size(), 3, 103), platform::kAudioOk);
  EXPECT_EQ(Notices(3), (std::vector<Notice>{{1, 101}, {2, 102}, {3, 103}}));
  Bytes all = a;
  all.insert(all.end(), b.begin(), b.end());
  all.insert(all.end(), c.begin(), c.end());
  EXPECT_EQ(Captured(), all);
  EXPECT_EQ(platform::AudioCaptureFormat(), kMono8);
  EXPECT_EQ(platform::AudioQueued(), 0u);
}

TEST_F(Audio, LaterSoundsAreConvertedToTheFirstSoundsFormat) {
  struct Case {
    const char* name;
    AudioFormat first;
    AudioFormat second;
    Bytes samples;
    Bytes expected;  // the second sound as captured
  } cases[] = {
      {"16-bit into 8-bit", kMono8, {11025, 16, 1}, Le16({0x1234, -256, 32767, -32768}), {0x92, 127, 255, 0}},
      {"stereo into mono", kMono8, {11025, 8, 2}, {200, 100, 0, 255}, {150, 127}},
      {"8-bit mono into 16-bit stereo", {11025, 16, 2}, kMono8, {129, 0}, Le16({256, 256, -32768, -32768})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Bytes first(c.first.channels * c.first.bits / 8 * 4, c.first.bits == 8 ? 128 : 0);
    ASSERT_EQ(platform::AudioWrite(c.first, first.data(), first.size(), 1, 1), 0);
    ASSERT_EQ(platform::AudioWrite(c.second, c.samples.data(), c.samples.size(), 2, 2), 0);
    ASSERT_EQ(Notices(2).size(), 2u);
    Bytes got = Captured();
    ASSERT_EQ(got.size(), first.size() + c.expected.size());
    EXPECT_EQ(Bytes(got.begin() + static_cast<long>(first.size()), got.end()), c.expected);
  }
}

TEST_F(Audio, AnotherRateIsResampled) {
  Bytes first(10, 128);
  Bytes twice(2000);
  for (size_t i = 0; i < twice.size(); ++i) twice[i] = static_cast<uint8_t>(128 + (i / 2) % 50);
  ASSERT_EQ(platform::AudioWrite(kMono8, first.data(), first.size(), 1, 1), 0);
  ASSERT_EQ(platform::AudioWrite({22050, 8, 1}, twice.data(), twice.size(), 2, 2), 0);
  ASSERT_EQ(Notices(2).size(), 2u);
  Bytes got = Captured();
  ASSERT_EQ(got.size(), 1010u);
  for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(got[10 + i], twice[2 * i]) << i;
}

TEST_F(Audio, ARaisedRateFollowsTheSoundsCurve) {
  // The capture takes 44100 Hz from the first sound; a 2 kHz tone at 11025 Hz
  // then comes out four times as long, near the true sine between its samples.
  const AudioFormat high{44100, 16, 1}, low{11025, 16, 1};
  Bytes first = Le16({0, 0, 0, 0});
  std::vector<int16_t> tone(1103);
  const double amplitude = 10000, w = 2 * M_PI * 2000 / 11025;
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(w * static_cast<double>(i))));
  Bytes samples = Le16(tone);
  ASSERT_EQ(platform::AudioWrite(high, first.data(), first.size(), 1, 1), 0);
  ASSERT_EQ(platform::AudioWrite(low, samples.data(), samples.size(), 2, 2), 0);
  ASSERT_EQ(Notices(2).size(), 2u);
  Bytes got = Captured();
  ASSERT_EQ(got.size(), first.size() + 4 * samples.size());
  double error = 0;
  size_t count = 0;
  for (size_t k = 8; k + 8 < 4 * tone.size(); ++k) {
    const size_t at = first.size() + 2 * k;
    const double v = static_cast<int16_t>(got[at] | got[at + 1] << 8);
    const double ideal = amplitude * std::sin(w * static_cast<double>(k) / 4);
    error += (v - ideal) * (v - ideal);
    ++count;
  }
  error = std::sqrt(error / static_cast<double>(count));
  // A straight line between samples is off by about 8% of the amplitude here.
  EXPECT_LT(error, amplitude * 0.03) << error;
}

TEST_F(Audio, ResetDropsEveryBlockAtOnceAndAnnouncesEach) {
  platform::AudioHold(true);
  Bytes a = Pattern(5000, 1);
  for (int id = 1; id <= 4; ++id) platform::AudioWrite(kMono8, a.data(), a.size(), id, id * 10);
  EXPECT_EQ(platform::AudioQueued(), 4u);
  platform::AudioReset();
  EXPECT_EQ(platform::AudioQueued(), 0u);
  EXPECT_EQ(Notices(4), (std::vector<Notice>{{1, 10}, {2, 20}, {3, 30}, {4, 40}}));
  platform::AudioHold(false);
  // After a reset the device plays on: the next block is heard whole.
  platform::AudioWrite(kMono8, a.data(), 100, 5, 50);
  EXPECT_EQ(Notices(1), (std::vector<Notice>{{5, 50}}));
  EXPECT_EQ(Captured(), Bytes(a.begin(), a.begin() + 100));
}

TEST_F(Audio, BlocksThatCannotBePlayed) {
  Bytes a = Pattern(5, 1);
  struct Case {
    AudioFormat format;
    const void* data;
    size_t bytes;
    int result;
  } cases[] = {
      {{11025, 12, 1}, a.data(), 5, platform::kAudioBadFormat},
      {{11025, 8, 3}, a.data(), 5, platform::kAudioBadFormat},
      {{11025, 8, 0}, a.data(), 5, platform::kAudioBadFormat},
      {{0, 8, 1}, a.data(), 5, platform::kAudioBadFormat},
      {{-5, 16, 1}, a.data(), 5, platform::kAudioBadFormat},
      {kMono8, a.data(), 0, platform::kAudioInvalidParam},
      {kMono8, nullptr, 5, platform::kAudioInvalidParam},
      {{11025, 16, 2}, a.data(), 3, platform::kAudioInvalidParam},  // less than one frame
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::AudioCheckFormat(c.format) == 0, c.result != platform::kAudioBadFormat);
    EXPECT_EQ(platform::AudioWrite(c.format, c.data, c.bytes, 1, 1), c.result);
  }
  EXPECT_EQ(platform::AudioQueued(), 0u);
  // A trailing partial frame is left out.
  ASSERT_EQ(platform::AudioWrite({11025, 16, 1}, a.data(), 5, 1, 1), 0);
  ASSERT_EQ(Notices(1).size(), 1u);
  EXPECT_EQ(Captured(), Bytes(a.begin(), a.begin() + 4));
}

TEST_F(Audio, ALoopRepeatsFromMemoryUntilStopped) {
  Bytes tone = Pattern(100, 7);
  ASSERT_EQ(platform::AudioPlayLoop(kMono8, tone.data(), tone.size()), 0);
  EXPECT_TRUE(platform::AudioLoopPlaying());
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  platform::AudioStopLoop();
  EXPECT_FALSE(platform::AudioLoopPlaying());
  // A block after the loop is heard alone: the loop no longer mixes in.
  Bytes after(50, 1);
  platform::AudioWrite(kMono8, after.data(), after.size(), 1, 1);
  ASSERT_EQ(Notices(1).size(), 1u);
  Bytes got = Captured();
  ASSERT_GT(got.size(), 2 * tone.size() + after.size());
  const size_t looped = got.size() - after.size();
  for (size_t i = 0; i < looped; ++i) ASSERT_EQ(got[i], tone[i % tone.size()]) << i;
  EXPECT_EQ(Bytes(got.begin() + static_cast<long>(looped), got.end()), after);
}

TEST_F(Audio, UnwritableCaptureFallsBackToTheNullDevice) {
  platform::AudioSelect("capture:/nonexistent-folder/x.wav");
  EXPECT_EQ(platform::AudioDeviceKind(), "null");
  Bytes a = Pattern(50, 1);
  ASSERT_EQ(platform::AudioWrite(kMono8, a.data(), a.size(), 9, 9), 0);
  EXPECT_EQ(Notices(1), (std::vector<Notice>{{9, 9}}));
}

TEST_F(Audio, ShutdownLeavesAValidFileAndAnnouncesWhatWasDropped) {
  Bytes a = Pattern(300, 1);
  platform::AudioWrite(kMono8, a.data(), a.size(), 1, 1);
  ASSERT_EQ(Notices(1).size(), 1u);
  platform::AudioHold(true);
  platform::AudioWrite(kMono8, a.data(), a.size(), 2, 2);
  platform::AudioShutdown();
  EXPECT_EQ(Notices(1), (std::vector<Notice>{{2, 2}}));
  EXPECT_EQ(Captured(), a);
}

}  // namespace

namespace {

TEST(AudioDevice, TheSoundCardRunsAtItsOwnRateWithAShortPeriodAndConvertsOurSounds) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  platform::AudioSelect("sdl");
  unsetenv("SDL_AUDIODRIVER");
  if (platform::AudioDeviceKind() != "sdl") {
    platform::AudioSelect("null");
    GTEST_SKIP() << "SDL has no dummy audio driver here";
  }
  platform::ResetEvents();
  platform::AudioResetStatistics();
  const platform::AudioTimes device = platform::AudioStatistics();
  EXPECT_GE(device.device_rate, 8000);
  EXPECT_GT(device.device_period, 0);
  EXPECT_LE(device.device_period, 256);
  // A tenth of a second at 11025 Hz fills the same time of device frames.
  Bytes tone(1103);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = (i / 10) % 2 ? 160 : 96;
  ASSERT_EQ(platform::AudioWrite(kMono8, tone.data(), tone.size(), 7, 7), 0);
  bool done = false;
  for (int64_t give_up = platform::NowMs() + 10000; !done && platform::NowMs() < give_up;) {
    platform::WaitEvent(100);
    platform::Event e;
    while (platform::PollEvent(e)) done = done || (e.type == platform::EventType::Message && e.b == 7);
  }
  EXPECT_TRUE(done);
  const platform::AudioTimes played = platform::AudioStatistics();
  const double expected = 1103.0 * device.device_rate / 11025;
  EXPECT_NEAR(static_cast<double>(played.frames), expected, 2);
  EXPECT_GT(played.first_audible_us, 0);
  platform::AudioSelect("null");
}

TEST(AudioDevice, WithoutASoundDeviceItSaysSoOnceAndPlaysSilently) {
  const char* was = std::getenv("SERPA_AUDIO");
  const std::string previous = was ? was : "";
  setenv("SERPA_AUDIO", "sdl", 1);
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  platform::AudioShutdown();
  platform::ResetEvents();
  ::testing::internal::CaptureStderr();
  platform::AudioStart();
  platform::AudioStart();
  Bytes a(300, 100);
  EXPECT_EQ(platform::AudioWrite(kMono8, a.data(), a.size(), 4, 4), 0);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(platform::AudioDeviceKind(), "null");
  size_t count = 0;
  for (size_t at = said.find("nenhum dispositivo de som"); at != std::string::npos;
       at = said.find("nenhum dispositivo de som", at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << said;
  // The null device still announces every block.
  bool done = false;
  for (int i = 0; i < 100 && !done; ++i) {
    platform::WaitEvent(100);
    platform::Event e;
    while (platform::PollEvent(e)) done = done || (e.type == platform::EventType::Message && e.b == 4);
  }
  EXPECT_TRUE(done);
  unsetenv("SDL_AUDIODRIVER");
  if (was) setenv("SERPA_AUDIO", previous.c_str(), 1); else unsetenv("SERPA_AUDIO");
  platform::AudioSelect("null");
}

}  // namespace
