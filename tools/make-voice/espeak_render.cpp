#include "espeak_render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef SERPA_HAVE_ESPEAK
#include <espeak-ng/speak_lib.h>
#endif

#include "platform/wave_header.h"

namespace makevoice {
namespace {

struct State {
  bool tried = false;
  bool ok = false;
  int rate = 0;
  std::string error;
  std::string voice;  // voice currently selected
  Rendering* target = nullptr;
} g;

#ifdef SERPA_HAVE_ESPEAK
int OnSynth(short* wav, int count, espeak_EVENT* events) {
  Rendering* out = g.target;
  if (!out) return 0;
  // Events of this call refer to samples counted from the start of the text.
  for (espeak_EVENT* e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
    if (e->type != espeakEVENT_PHONEME) continue;
    PhonemeEvent p;
    p.name.assign(e->id.string, strnlen(e->id.string, sizeof e->id.string));
    // audio_position (ms) is documented; `sample` is finer but internal, so
    // use it only when it agrees with the documented figure.
    int64_t from_ms = static_cast<int64_t>(e->audio_position) * g.rate / 1000;
    int64_t s = e->sample;
    p.sample = (s >= 0 && std::llabs(s - from_ms) <= g.rate / 100) ? s : from_ms;
    if (p.name.empty()) continue;
    out->phonemes.push_back(std::move(p));
  }
  if (wav && count > 0) out->samples.insert(out->samples.end(), wav, wav + count);
  return 0;
}
#endif

}  // namespace

bool EspeakInit(std::string& error) {
#ifdef SERPA_HAVE_ESPEAK
  if (!g.tried) {
    g.tried = true;
    int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr,
                                 espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0) {
      g.error = "espeak-ng could not start (are the espeak-ng-data files installed?)";
    } else {
      g.rate = rate;
      espeak_SetSynthCallback(OnSynth);
      g.ok = true;
    }
  }
  error = g.error;
  return g.ok;
#else
  error = "make-voice was built without espeak-ng: install libespeak-ng-dev and espeak-ng-data "
          "(scripts/install-deps) and configure the build again";
  return false;
#endif
}

std::string EspeakVersion() {
#ifdef SERPA_HAVE_ESPEAK
  const char* data_path = nullptr;
  const char* v = espeak_Info(&data_path);
  return v ? v : "";
#else
  return "";
#endif
}

bool RenderText(const std::string& utf8, const RenderOptions& options, Rendering& out,
                std::string& error) {
  out = Rendering{};
  if (!EspeakInit(error)) return false;
#ifdef SERPA_HAVE_ESPEAK
  if (g.voice != options.voice) {
    if (espeak_SetVoiceByName(options.voice.c_str()) != EE_OK) {
      error = "espeak-ng has no voice '" + options.voice + "'";
      return false;
    }
    g.voice = options.voice;
  }
  espeak_SetParameter(espeakRATE, options.words_per_minute, 0);
  espeak_SetParameter(espeakPITCH, options.pitch, 0);
  espeak_SetParameter(espeakRANGE, options.range, 0);
  out.rate = g.rate;
  g.target = &out;
  unsigned flags = espeakCHARS_UTF8;
  if (options.phoneme_input) flags |= espeakPHONEMES;
  espeak_ERROR r = espeak_Synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, flags,
                                nullptr, nullptr);
  if (r == EE_OK) r = espeak_Synchronize();
  g.target = nullptr;
  if (r != EE_OK) {
    error = "espeak-ng failed to speak '" + utf8 + "'";
    return false;
  }
  // A phoneme event can never point past the samples it describes.
  for (auto& p : out.phonemes)
    p.sample = std::clamp<int64_t>(p.sample, 0, static_cast<int64_t>(out.samples.size()));
  error.clear();
  return true;
#else
  return false;
#endif
}

std::vector<int16_t> Resample(const std::vector<int16_t>& in, int from_rate, int to_rate) {
  if (in.empty() || from_rate <= 0 || to_rate <= 0) return {};
  if (from_rate == to_rate) return in;
  // Windowed-sinc interpolation; when lowering the rate the kernel is widened
  // so that it also filters out what the new rate cannot carry.
  const double ratio = static_cast<double>(to_rate) / from_rate;
  const double cutoff = std::min(1.0, ratio) * 0.95;
  const int half = 16;  // taps each side, in units of the input (scaled when lowering)
  const double scale = 1.0 / std::min(1.0, ratio);
  const int reach = static_cast<int>(std::ceil(half * scale));
  const size_t n_out = static_cast<size_t>(std::llround(static_cast<double>(in.size()) * ratio));
  std::vector<int16_t> out(n_out);
  const double pi = 3.14159265358979323846;
  const int64_t last = static_cast<int64_t>(in.size()) - 1;
  for (size_t i = 0; i < n_out; ++i) {
    double centre = static_cast<double>(i) / ratio;
    int64_t first = static_cast<int64_t>(std::floor(centre)) - reach + 1;
    double acc = 0, wsum = 0;
    for (int64_t j = first; j < first + 2 * reach; ++j) {
      if (j < 0 || j > last) continue;
      double x = (static_cast<double>(j) - centre) * cutoff;
      double sinc = std::fabs(x) < 1e-9 ? 1.0 : std::sin(pi * x) / (pi * x);
      double t = (static_cast<double>(j) - centre) / (reach + 1);
      double window = std::fabs(t) >= 1 ? 0.0 : 0.5 * (1 + std::cos(pi * t));
      double w = sinc * window;
      acc += w * in[static_cast<size_t>(j)];
      wsum += w;
    }
    double v = wsum > 1e-9 ? acc / wsum : 0.0;
    out[i] = static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
  }
  return out;
}

std::vector<uint8_t> ToUnsigned8(const std::vector<int16_t>& in) {
  std::vector<uint8_t> out(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    // Round to the nearest 8-bit step rather than truncating toward -inf.
    long v = std::lround(in[i] / 256.0) + 128;
    out[i] = static_cast<uint8_t>(std::clamp(v, 0L, 255L));
  }
  return out;
}

std::vector<int16_t> TrimSilence(const std::vector<int16_t>& in, int threshold) {
  size_t begin = 0, end = in.size();
  while (begin < end && std::abs(in[begin]) < threshold) ++begin;
  while (end > begin && std::abs(in[end - 1]) < threshold) --end;
  return std::vector<int16_t>(in.begin() + static_cast<std::ptrdiff_t>(begin),
                              in.begin() + static_cast<std::ptrdiff_t>(end));
}

namespace {

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

bool WriteWav(const std::string& path, const void* data, size_t bytes, int rate, int bits) {
  if (bytes > 0xFFFFFFFFu - 36) return false;
  uint8_t h[platform::kWaveHeaderSize];
  platform::WriteWaveHeader(h, static_cast<uint32_t>(rate), static_cast<uint16_t>(bits), 1,
                            static_cast<uint32_t>(bytes));
  // Written beside the target and renamed, so a half-written file never stands
  // under the final name.
  std::string tmp = path + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(h, 1, 44, f) == 44 &&
            (bytes == 0 || std::fwrite(data, 1, bytes, f) == bytes);
  ok = (std::fclose(f) == 0) && ok;
  if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

}  // namespace

bool WriteWav8(const std::string& path, const std::vector<uint8_t>& samples, int rate) {
  return WriteWav(path, samples.data(), samples.size(), rate, 8);
}

bool WriteWav16(const std::string& path, const std::vector<int16_t>& samples, int rate) {
  // WAV is little-endian; so is every machine we build on, but say it once here.
  std::vector<uint8_t> bytes(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) Put16(&bytes[2 * i], static_cast<uint16_t>(samples[i]));
  return WriteWav(path, bytes.data(), bytes.size(), rate, 16);
}

}  // namespace makevoice
