#include "speech/time_stretch.h"

#include <algorithm>
#include <cmath>

namespace speech {
namespace {

constexpr int kWindowMs = 25;
constexpr int kSearchMs = 8;

int16_t ToSample(float v) {
  return static_cast<int16_t>(std::lround(std::clamp(v, -32768.0f, 32767.0f)));
}

// Linear interpolation onto `out_frames` frames: for sounds too short to
// stretch, where a change of pitch cannot be heard.
std::vector<int16_t> Resample(const int16_t* x, size_t frames, int channels, size_t out_frames) {
  std::vector<int16_t> out(out_frames * static_cast<size_t>(channels));
  const double step = out_frames > 1 ? static_cast<double>(frames - 1) / static_cast<double>(out_frames - 1) : 0;
  for (size_t j = 0; j < out_frames; ++j) {
    const double at = static_cast<double>(j) * step;
    const size_t i = std::min(frames - 1, static_cast<size_t>(at));
    const size_t i1 = std::min(frames - 1, i + 1);
    const float frac = static_cast<float>(at - static_cast<double>(i));
    for (int c = 0; c < channels; ++c) {
      const float a = x[i * channels + c], b = x[i1 * channels + c];
      out[j * channels + c] = ToSample(a + (b - a) * frac);
    }
  }
  return out;
}

}  // namespace

std::vector<int16_t> TimeStretch(const int16_t* x, size_t frames, int channels, int rate, double speed) {
  if (!x || frames == 0 || (channels != 1 && channels != 2) || rate <= 0) return {};
  if (!(speed > 0) || speed == 1) return std::vector<int16_t>(x, x + frames * static_cast<size_t>(channels));
  const size_t out_frames = static_cast<size_t>(std::llround(static_cast<double>(frames) / speed));
  if (out_frames == 0) return {};
  const size_t n = std::max<size_t>(16, static_cast<size_t>(rate) * kWindowMs / 1000 / 2 * 2);
  const size_t hs = n / 2;
  if (frames < 2 * n || out_frames < 2 * n) return Resample(x, frames, channels, out_frames);
  const double ha = static_cast<double>(hs) * speed;
  const long delta = std::max(1L, static_cast<long>(rate) * kSearchMs / 1000);
  // Only every other sample is compared (more at high rates): the likeness
  // that matters lies in the voice's low partials, and the search stays cheap.
  const size_t stride = static_cast<size_t>(std::max(2, rate / 5512));

  // The input with half a window of silence before it, so that the first
  // window's peak falls on the first sample, and a window's worth after it.
  const size_t pad_len = hs + frames + 2 * n;
  std::vector<float> pad(pad_len * static_cast<size_t>(channels), 0.0f);
  std::vector<float> guide(pad_len, 0.0f);  // what the search compares: the channels' sum
  for (size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      const float v = x[i * channels + c];
      pad[(hs + i) * channels + c] = v;
      guide[hs + i] += v;
    }
  }
  // A periodic Hann window: copies half a window apart sum to exactly one.
  std::vector<float> w(n);
  for (size_t i = 0; i < n; ++i)
    w[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(n)));

  const size_t windows = out_frames / hs + 3;
  const size_t y_len = (windows - 1) * hs + n;
  std::vector<float> y(y_len * static_cast<size_t>(channels), 0.0f), weight(y_len, 0.0f);
  const long last_start = static_cast<long>(pad_len - n);
  long prev = 0;
  for (size_t k = 0; k < windows; ++k) {
    long pos = 0;
    if (k > 0) {
      // The window that would follow the previous one in the input is what the
      // new one should resemble where they overlap.
      const long target = std::min(prev + static_cast<long>(hs), last_start);
      const long nominal = std::lround(static_cast<double>(k) * ha);
      // How well a window starting at `cand` would continue the previous one.
      auto score = [&](long cand) {
        double dot = 0, energy = 1e-3;
        for (size_t i = 0; i < hs; i += stride) {
          const double a = guide[static_cast<size_t>(cand) + i];
          dot += a * guide[static_cast<size_t>(target) + i];
          energy += a * a;
        }
        return dot / std::sqrt(energy);
      };
      double best = -1e300;
      pos = std::clamp(nominal, 0L, last_start);
      auto consider = [&](long cand) {
        if (cand < 0 || cand > last_start) return;
        const double v = score(cand);
        if (v > best) {
          best = v;
          pos = cand;
        }
      };
      // Every other offset first, then the two beside the best of them.
      for (long d = -delta; d <= delta; d += 2) consider(nominal + d);
      const long coarse = pos;
      consider(coarse - 1);
      consider(coarse + 1);
    }
    const size_t at = k * hs;
    for (size_t i = 0; i < n; ++i) {
      weight[at + i] += w[i];
      for (int c = 0; c < channels; ++c)
        y[(at + i) * channels + c] += w[i] * pad[(static_cast<size_t>(pos) + i) * channels + c];
    }
    prev = pos;
  }

  std::vector<int16_t> out(out_frames * static_cast<size_t>(channels));
  for (size_t j = 0; j < out_frames; ++j) {
    const size_t at = hs + j;
    const float norm = weight[at] > 1e-3f ? 1.0f / weight[at] : 0.0f;
    for (int c = 0; c < channels; ++c) out[j * channels + c] = ToSample(y[at * channels + c] * norm);
  }
  return out;
}

std::vector<uint8_t> TimeStretchPcm(const uint8_t* data, size_t bytes, int rate, int bits, int channels,
                                    double speed) {
  if (!data) return {};
  if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2)) return {data, data + bytes};
  const size_t frame_bytes = static_cast<size_t>(channels * bits / 8);
  const size_t frames = bytes / frame_bytes;
  const size_t count = frames * static_cast<size_t>(channels);
  std::vector<int16_t> in(count);
  for (size_t i = 0; i < count; ++i) {
    in[i] = bits == 8 ? static_cast<int16_t>((data[i] - 128) * 256)
                      : static_cast<int16_t>(static_cast<uint16_t>(data[2 * i] | data[2 * i + 1] << 8));
  }
  const std::vector<int16_t> out = TimeStretch(in.data(), frames, channels, rate, speed);
  std::vector<uint8_t> result(out.size() * static_cast<size_t>(bits / 8));
  for (size_t i = 0; i < out.size(); ++i) {
    if (bits == 8) {
      result[i] = static_cast<uint8_t>(std::clamp((out[i] + 32768 + 128) >> 8, 0, 255));
    } else {
      const auto v = static_cast<uint16_t>(out[i]);
      result[2 * i] = static_cast<uint8_t>(v & 0xFF);
      result[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
  }
  return result;
}

}  // namespace speech
