// The braille confirmation tones, heard through the capture device.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "console/tone.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "wave_test_util.h"

namespace {

using namespace wavetest;

class BrailleTone : public ::testing::Test {
 protected:
  void SetUp() override {
    capture_ = TempPath("tone.wav");
    platform::AudioSetSpeed(0);
    platform::AudioSelect("capture:" + capture_);
    platform::ResetEvents();
  }
  void TearDown() override {
    console::StopBrailleTone();
    platform::AudioSelect("null");
    platform::AudioSetSpeed(1);
    platform::ResetEvents();
    std::remove(capture_.c_str());
  }
  // What played up to now: a marker block is queued after the tone, and its
  // notice says that everything before it is in the file.
  Bytes Heard() {
    Bytes marker(20, 1);
    platform::AudioWrite({11025, 8, 1}, marker.data(), marker.size(), 77, 77);
    int64_t give_up = platform::NowMs() + 10000;
    bool done = false;
    while (!done && platform::NowMs() < give_up) {
      platform::WaitEvent(100);
      platform::Event e;
      while (platform::PollEvent(e)) done = done || (e.type == platform::EventType::Message && e.b == 77);
    }
    EXPECT_TRUE(done);
    Bytes all = CaptureData(capture_);
    EXPECT_GE(all.size(), marker.size());
    EXPECT_EQ(Bytes(all.end() - 20, all.end()), marker) << "the tone went on after it was stopped";
    return Bytes(all.begin(), all.end() - 20);
  }
  std::string capture_;
};

TEST_F(BrailleTone, SquareWaveOfTheAskedFrequencyUntilStopped) {
  for (int hz : {100, 400, 800, 1600}) {
    SCOPED_TRACE(hz);
    SetUp();
    console::PlayBrailleTone(hz);
    EXPECT_TRUE(platform::AudioLoopPlaying());
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    console::StopBrailleTone();
    EXPECT_FALSE(platform::AudioLoopPlaying());
    Bytes heard = Heard();
    ASSERT_GT(heard.size(), 11025u * 40 / 1000);
    EXPECT_EQ(platform::AudioCaptureFormat(), (platform::AudioFormat{11025, 8, 1}));
    // Two levels only, the low half first, one rise per period.
    EXPECT_EQ(heard[0], 96);
    int rises = 0;
    for (size_t i = 0; i < heard.size(); ++i) {
      ASSERT_TRUE(heard[i] == 96 || heard[i] == 160) << i << ": " << int(heard[i]);
      if (i > 0 && heard[i - 1] == 96 && heard[i] == 160) ++rises;
    }
    const double expected = static_cast<double>(heard.size()) * hz / 11025.0;
    EXPECT_NEAR(rises, expected, 1.5);
  }
}

TEST_F(BrailleTone, ANewToneReplacesTheOldAndNonsenseFrequenciesAreSilent) {
  console::PlayBrailleTone(800);
  console::PlayBrailleTone(1600);
  EXPECT_TRUE(platform::AudioLoopPlaying());
  for (int hz : {0, -100, 6000, 100000}) {
    console::PlayBrailleTone(hz);
    EXPECT_FALSE(platform::AudioLoopPlaying()) << hz;
  }
  console::StopBrailleTone();  // twice is harmless
  console::StopBrailleTone();
}

}  // namespace
