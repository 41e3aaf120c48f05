// The quick rate's time stretch: shorter, same pitch, no clicks.
#include "speech/time_stretch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Fills every channel of a frame with the same value, so any channel can be checked against the
// tone. The frame count truncates rate times seconds: 11025 Hz for 1.0 s gives 11025 frames, and
// twice that many samples in stereo.
std::vector<int16_t> Sine(int rate, double freq, double seconds, int channels, double amplitude) {
  const size_t frames = static_cast<size_t>(rate * seconds);
  std::vector<int16_t> s(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i) {
    const double v = amplitude * std::sin(2 * M_PI * freq * static_cast<double>(i) / rate);
    for (int c = 0; c < channels; ++c) s[i * channels + c] = static_cast<int16_t>(std::lround(v));
  }
  return s;
}

// Frequency from the rising zero crossings of one channel over [from, to).
double Frequency(const std::vector<int16_t>& s, int channels, int rate, size_t from, size_t to) {
  size_t first = 0, last = 0, count = 0;
  // Reads only the first channel of each frame, at index i times channels.
  for (size_t i = from + 1; i < to; ++i) {
    if (s[(i - 1) * channels] < 0 && s[i * channels] >= 0) {
      if (count == 0) first = i;
      last = i;
      ++count;
    }
  }
  // With fewer than two crossings no whole period is seen, and the 0 returned fails any nonzero
  // expected frequency.
  if (count < 2) return 0;
  // count minus one periods span last minus first frames. For 440 Hz at 11025 Hz, crossings about
  // 25.06 frames apart give about 440.
  return static_cast<double>(count - 1) * rate / static_cast<double>(last - first);
}

// Indexes raw samples, not frames, so stereo ranges mix both channels and the bounds must be in
// samples.
double Rms(const std::vector<int16_t>& s, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(TimeStretch, ASineComesOutShorterAtItsOwnPitchWithoutClicks) {
  struct Case {
    int rate;
    double freq;
    int channels;
  } cases[] = {{11025, 440, 1}, {11025, 97, 1}, {22050, 150, 1}, {22050, 310, 2}, {16000, 1000, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.freq << " Hz tone, " << c.channels << " ch");
    const double amplitude = 12000;
    const std::vector<int16_t> in = Sine(c.rate, c.freq, 1.0, c.channels, amplitude);
    const size_t frames = in.size() / c.channels;
    // A factor of 1.5 makes the output two thirds as long: 11025 frames become lround(7350) =
    // 7350.
    const std::vector<int16_t> out = speech::TimeStretch(in.data(), frames, c.channels, c.rate, 1.5);
    const size_t out_frames = out.size() / c.channels;
    EXPECT_EQ(out_frames, static_cast<size_t>(std::lround(frames / 1.5)));
    EXPECT_NEAR(Frequency(out, c.channels, c.rate, 0, out_frames), c.freq, c.freq * 0.01);
    // The largest step of the sine itself, with a little room: an overlap out
    // of phase would jump well past it.
    const double natural = amplitude * 2 * M_PI * c.freq / c.rate;
    // The largest jump between neighbouring frames of one channel. For 440 Hz at 11025 Hz the
    // sine's own steepest step is about 3009, so the bound is about 3500.
    double worst = 0;
    for (size_t i = 1; i < out.size() / c.channels; ++i) {
      for (int ch = 0; ch < c.channels; ++ch)
        worst = std::max(worst, std::abs(static_cast<double>(out[i * c.channels + ch]) -
                                         out[(i - 1) * c.channels + ch]));
    }
    EXPECT_LT(worst, natural * 1.15 + 40);
    // The level holds between the edges.
    const size_t edge = static_cast<size_t>(c.rate / 20) * c.channels;
    // A full sine's RMS is amplitude over root two, about 8485 here, and may drift 600 either way.
    EXPECT_NEAR(Rms(out, edge, out.size() - edge), amplitude / std::sqrt(2.0), amplitude * 0.05);
    if (c.channels == 2) {
      // Both input channels are equal, so any difference between them would come from the stretch
      // itself.
      for (size_t i = 0; i < out_frames; ++i) ASSERT_EQ(out[2 * i], out[2 * i + 1]) << i;
    }
  }
}

TEST(TimeStretch, EmptyShortAndOddInputsAreSafe) {
  EXPECT_TRUE(speech::TimeStretch(nullptr, 0, 1, 11025, 1.5).empty());
  const std::vector<int16_t> one = {1000};
  EXPECT_EQ(speech::TimeStretch(one.data(), 1, 1, 11025, 1.5), one);
  EXPECT_TRUE(speech::TimeStretch(one.data(), 1, 3, 11025, 1.5).empty());
  EXPECT_TRUE(speech::TimeStretch(one.data(), 1, 1, 0, 1.5).empty());
  // Shorter than two windows: resampled to the new length, ends kept.
  std::vector<int16_t> ramp(300);
  // A ramp from 0 to 2990 in steps of 10. 300 samples divided by 1.5 gives the 200 checked below.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i * 10);
  const std::vector<int16_t> short_out = speech::TimeStretch(ramp.data(), ramp.size(), 1, 11025, 1.5);
  ASSERT_EQ(short_out.size(), 200u);
  EXPECT_EQ(short_out.front(), 0);
  // The last input sample, 299 times 10, must survive the resampling.
  EXPECT_EQ(short_out.back(), 2990);
  // Silence stays silence; no speed change gives the input back.
  const std::vector<int16_t> quiet(5000, 0);
  for (int16_t v : speech::TimeStretch(quiet.data(), quiet.size(), 1, 11025, 1.5)) ASSERT_EQ(v, 0);
  // A factor of 1.0 must return the input sample for sample.
  EXPECT_EQ(speech::TimeStretch(ramp.data(), ramp.size(), 1, 11025, 1.0), ramp);
}

TEST(TimeStretch, PcmBytesKeepTheirFormat) {
  // 8-bit unsigned: centred on 128, two thirds as long.
  std::vector<uint8_t> eight(11025);
  // Unsigned 8-bit around 128 with amplitude 60, so it spans 68 to 188. 11025 bytes divided by 1.5
  // gives 7350.
  for (size_t i = 0; i < eight.size(); ++i)
    eight[i] = static_cast<uint8_t>(128 + std::lround(60 * std::sin(2 * M_PI * 220 * static_cast<double>(i) / 11025)));
  std::vector<uint8_t> out = speech::TimeStretchPcm(eight.data(), eight.size(), 11025, 8, 1, 1.5);
  ASSERT_EQ(out.size(), 7350u);
  int low = 255, high = 0;
  for (uint8_t v : out) {
    low = std::min<int>(low, v);
    high = std::max<int>(high, v);
  }
  EXPECT_NEAR(low, 68, 3);
  EXPECT_NEAR(high, 188, 3);

  // 16-bit stereo: a trailing partial frame is left out, samples read little-endian.
  const std::vector<int16_t> tone = Sine(22050, 200, 0.5, 2, 8000);
  std::vector<uint8_t> bytes;
  for (int16_t v : tone) {
    bytes.push_back(static_cast<uint8_t>(v & 0xFF));
    bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  // One byte more than a whole 4-byte stereo frame: the extra byte must not reach the output.
  bytes.push_back(0x7F);
  out = speech::TimeStretchPcm(bytes.data(), bytes.size(), 22050, 16, 2, 1.5);
  // The same samples passed as int16 give the expected result; 0.5 s at 22050 Hz is 11025 frames.
  const std::vector<int16_t> expected = speech::TimeStretch(tone.data(), tone.size() / 2, 2, 22050, 1.5);
  ASSERT_EQ(out.size(), expected.size() * 2);
  for (size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(static_cast<int16_t>(out[2 * i] | out[2 * i + 1] << 8), expected[i]) << i;

  // Formats we cannot read pass through untouched.
  const std::vector<uint8_t> odd = {1, 2, 3, 4, 5, 6};
  // 24 bits is not decoded, so the bytes come back as they were.
  EXPECT_EQ(speech::TimeStretchPcm(odd.data(), odd.size(), 11025, 24, 1, 1.5), odd);
  EXPECT_TRUE(speech::TimeStretchPcm(nullptr, 10, 11025, 8, 1, 1.5).empty());
}

}  // namespace
