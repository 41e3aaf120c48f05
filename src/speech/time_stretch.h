#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Faster speech at the same pitch: a waveform-similarity overlap-add (WSOLA).
// Windows of about 25 ms are laid down every half window and picked from the
// input `speed` times as far apart, each moved by up to 8 ms to where it
// best continues the one before, so that periods line up and nothing clicks.
namespace speech {

// `samples` interleaved in `channels` channels (1 or 2) at `rate` frames a
// second, played `speed` times as fast (speed > 0). The result has
// round(frames / speed) frames. Sounds shorter than two windows are only
// resampled: too short for their pitch to be heard.
std::vector<int16_t> TimeStretch(const int16_t* samples, size_t frames, int channels, int rate,
                                 double speed);

// The same on PCM bytes: 8-bit unsigned or 16-bit signed little-endian, mono
// or stereo; the result is in the same format. Other formats come back as
// they are.
std::vector<uint8_t> TimeStretchPcm(const uint8_t* data, size_t bytes, int rate, int bits, int channels,
                                    double speed);

}  // namespace speech
