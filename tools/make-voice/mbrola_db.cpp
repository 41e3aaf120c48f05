// make-voice mbrola-db: the diphone database of our own MBROLA-compatible
// synthesizer. Every pair of the engine's diphone list is spoken by espeak-ng
// (pt-br, phoneme input, monotone) inside a nonsense carrier; the phoneme
// events give the boundaries, and the diphone is cut from the middle of its
// first phoneme to the middle of its second, with some context on each side.
// Pitch marks go once per period on voiced stretches and at a fixed spacing
// elsewhere; each phoneme's loudness is evened out across its diphones.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "espeak_render.h"
#include "make_voice.h"
#include "options.h"
#include "tts/own_synth_db.h"

namespace makevoice {
namespace {

using tts::ownsynth::Database;
using tts::ownsynth::Diphone;

constexpr int kRate = 16000;
constexpr int kUnvoicedStep = 80;  // 5 ms between marks where there is no period
constexpr int kPad = 1600;         // zeros around a carrier, so every cut has its context

struct Phone {
  std::string br4, espeak, cls;
};

struct Options {
  std::string pairs = "portug.dfn";
  std::string map = "br4_espeak.tsv";
  std::string out = "br4.db";
  std::string probe;  // prints one carrier's events instead of building
  std::string wav_dir;
  int wpm = 130;
  int pitch = 75;
  bool verbose = false;
};

void Usage(std::FILE* f) {
  std::fprintf(f,
               "Usage: make-voice mbrola-db [--pairs FILE.dfn] [--map FILE.tsv] [--out FILE.db]\n"
               "         [--speed WPM] [--pitch 0-100] [--wav-dir DIR] [--verbose]\n"
               "       make-voice mbrola-db --map FILE.tsv --probe 'A B'\n"
               "Speaks every diphone of the list with espeak-ng (pt-br) and writes the diphone\n"
               "database of the built-in MBROLA-compatible synthesizer (16-bit, 16000 Hz).\n");
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream ss(line);
  std::string w;
  while (ss >> w) out.push_back(w);
  return out;
}

bool ReadText(const std::string& path, std::vector<std::string>& lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return true;
}

bool IsVowel(const Phone& p) { return p.cls == "vowel"; }

// ---- signal helpers -------------------------------------------------------

// Moving average of |x| over `width` samples, centred.
std::vector<float> Envelope(const std::vector<int16_t>& x, int width) {
  std::vector<float> out(x.size());
  double acc = 0;
  const int half = width / 2;
  const int64_t n = static_cast<int64_t>(x.size());
  for (int64_t i = -half; i < n + half; ++i) {
    if (i + half < n) acc += std::abs(static_cast<int>(x[static_cast<size_t>(i + half)]));
    if (i - half - 1 >= 0) acc -= std::abs(static_cast<int>(x[static_cast<size_t>(i - half - 1)]));
    if (i >= 0 && i < n) out[static_cast<size_t>(i)] = static_cast<float>(acc / (2 * half + 1));
  }
  return out;
}

// Normalized autocorrelation at the best lag near `period` (espeak's pitch
// drifts a little even in a monotone); the lag found goes to *lag_out.
double Periodicity(const std::vector<int16_t>& x, int64_t at, int period, int* lag_out) {
  const int64_t w = 2 * period;
  at = std::max<int64_t>(0, at);
  if (at + w + period * 5 / 4 >= static_cast<int64_t>(x.size())) return 0;
  double best = 0;
  for (int lag = period * 3 / 4; lag <= period * 5 / 4; ++lag) {
    double xy = 0, xx = 0, yy = 0;
    for (int64_t i = at; i < at + w; ++i) {
      double a = x[static_cast<size_t>(i)], b = x[static_cast<size_t>(i + lag)];
      xy += a * b;
      xx += a * a;
      yy += b * b;
    }
    if (xx > 0 && yy > 0 && xy / std::sqrt(xx * yy) > best) {
      best = xy / std::sqrt(xx * yy);
      *lag_out = lag;
    }
  }
  return best;
}

// Period (samples) of a long vowel in the carrier voice: the source F0.
int MeasurePeriod(const std::vector<int16_t>& x) {
  // At the loudest stretch: the rendering ends in silence.
  size_t mid = 0;
  {
    const auto env = Envelope(x, 400);
    for (size_t i = 0; i < env.size(); ++i)
      if (env[i] > env[mid]) mid = i;
  }
  int best_lag = 0;
  double best = -1;
  const int w = 800;
  if (mid < 1200 || mid + 1200 >= x.size()) return 0;
  for (int lag = kRate / 400; lag <= kRate / 50; ++lag) {
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = mid - w / 2; i < mid + w / 2; ++i) {
      double a = x[i], b = x[i + lag];
      xy += a * b;
      xx += a * a;
      yy += b * b;
    }
    double r = (xx > 0 && yy > 0) ? xy / std::sqrt(xx * yy) : 0;
    if (r > best + 1e-3) best = r, best_lag = lag;
  }
  return best > 0.7 ? best_lag : 0;
}

// ---- one diphone ----------------------------------------------------------

struct Cut {
  std::vector<int16_t> samples;
  uint32_t left_mid = 0, boundary = 0, right_mid = 0;
  std::vector<uint32_t> marks;
  double gain_left = 1, gain_right = 1;
  double rms_left = 0, rms_right = 0;
};

struct Builder {
  Options opt;
  std::map<std::string, Phone> phones;
  int period = 0;  // of the carrier voice, at kRate
};

bool Render(const Builder& b, const std::string& text, std::vector<int16_t>& out,
            std::vector<PhonemeEvent>& events, std::string& error) {
  RenderOptions ro;
  ro.phoneme_input = true;
  ro.words_per_minute = b.opt.wpm;
  ro.pitch = b.opt.pitch;
  ro.range = 0;
  Rendering r;
  if (!RenderText(text, ro, r, error)) return false;
  out = Resample(r.samples, r.rate, kRate);
  events.clear();
  for (const auto& e : r.phonemes) {
    // Pauses and stress or syllable marks are no phonemes of the carrier.
    if (e.name.empty() || e.name[0] == '_' || e.name == ";" || e.name == "," || e.name == "'")
      continue;
    PhonemeEvent p = e;
    p.sample = e.sample * kRate / r.rate;
    events.push_back(p);
  }
  return true;
}

std::string CarrierText(const std::vector<const Phone*>& seq) {
  std::string text = "[[";
  bool stressed = false;
  for (size_t i = 0; i < seq.size(); ++i) {
    if (i) text += "|";
    if (!stressed && IsVowel(*seq[i])) {
      text += "'";
      stressed = true;
    }
    text += seq[i]->espeak;
  }
  return text + "]]";
}

void PlaceMarks(const Builder& b, Cut& c) {
  const auto& x = c.samples;
  const int P = b.period;
  // Energy envelope smoothed over a quarter period: its peak in each period
  // is where the period's energy gathers.
  std::vector<double> energy(x.size());
  {
    const int half = std::max(2, P / 8);
    double acc = 0;
    const int64_t n = static_cast<int64_t>(x.size());
    for (int64_t i = -half; i < n + half; ++i) {
      if (i + half < n) acc += double(x[size_t(i + half)]) * x[size_t(i + half)];
      if (i - half - 1 >= 0) acc -= double(x[size_t(i - half - 1)]) * x[size_t(i - half - 1)];
      if (i >= 0 && i < n) energy[size_t(i)] = acc;
    }
  }
  const auto env = Envelope(x, P);
  int local = P;
  auto voiced = [&](int64_t at) {
    int lag = P;
    bool v = env[size_t(at)] > 250 && Periodicity(x, at - P, P, &lag) > 0.45;
    if (v) local = lag;
    return v;
  };
  const int64_t n = static_cast<int64_t>(x.size());
  int64_t pos = 0, last = -1;
  bool last_voiced = false;
  while (pos < n) {
    if (voiced(pos)) {
      int64_t from = last_voiced ? last + local * 4 / 5 : pos;
      int64_t to = last_voiced ? last + local * 6 / 5 : pos + local;
      from = std::max<int64_t>(from, last + 1);
      to = std::min<int64_t>(to, n - 1);
      if (from > to) break;
      int64_t m = from;
      for (int64_t i = from; i <= to; ++i)
        if (energy[size_t(i)] > energy[size_t(m)]) m = i;
      c.marks.push_back(static_cast<uint32_t>(m) << 1 | 1u);
      last = m;
      last_voiced = true;
      pos = m + local * 4 / 5;
    } else {
      if (pos > last) {
        c.marks.push_back(static_cast<uint32_t>(pos) << 1);
        last = pos;
      }
      last_voiced = false;
      pos = last + kUnvoicedStep;
    }
  }
  if (c.marks.empty()) c.marks.push_back(0);
}

double Rms(const std::vector<int16_t>& x, uint32_t from, uint32_t to) {
  if (to <= from) return 0;
  double acc = 0;
  for (uint32_t i = from; i < to; ++i) acc += double(x[i]) * x[i];
  return std::sqrt(acc / (to - from));
}

bool CutDiphone(const Builder& b, const Phone& A, const Phone& B, Cut& cut, std::string& error) {
  const int ctx = std::max(320, b.period * 3 / 2);
  const int silence_half = 400;  // 25 ms of the pause's half
  if (A.cls == "pause" && B.cls == "pause") {
    cut.samples.assign(size_t(2 * ctx + 2 * silence_half), 0);
    cut.left_mid = uint32_t(ctx);
    cut.boundary = uint32_t(ctx + silence_half);
    cut.right_mid = uint32_t(ctx + 2 * silence_half);
    for (uint32_t p = 0; p < cut.samples.size(); p += kUnvoicedStep) cut.marks.push_back(p << 1);
    return true;
  }
  // The carrier: a consonant or glide follows "pa"; a vowel follows "p" (a
  // pause starts the word); after the pair "pa" (or "apa" after a
  // consonant) so that neither phoneme ends the word, except before a pause.
  std::vector<const Phone*> seq;
  const Phone& p = b.phones.at("p");
  const Phone& a = b.phones.at("a");
  const Phone& t = b.phones.at("t");
  if (A.cls != "pause") {
    if (IsVowel(A)) seq = {&p};
    else seq = {&p, &a};
  }
  const size_t ia = seq.size();
  if (A.cls != "pause") seq.push_back(&A);
  const size_t ib = seq.size();
  if (B.cls != "pause") seq.push_back(&B);
  if (B.cls != "pause") {
    if (IsVowel(B) || B.cls == "glide") seq.insert(seq.end(), {&p, &a});
    else if (B.cls == "coda") seq.insert(seq.end(), {&t, &a});
    else seq.insert(seq.end(), {&a, &p, &a});
  }
  const std::string text = CarrierText(seq);
  std::vector<int16_t> raw;
  std::vector<PhonemeEvent> ev;
  if (!Render(b, text, raw, ev, error)) return false;
  if (ev.size() != seq.size()) {
    error = "espeak-ng said " + text + " with " + std::to_string(ev.size()) + " phonemes:";
    for (const auto& e : ev) error += " " + e.name;
    return false;
  }
  if (b.opt.verbose) {
    std::string said;
    bool same = true;
    for (size_t k = 0; k < seq.size(); ++k) {
      said += " " + ev[k].name;
      same = same && ev[k].name == seq[k]->espeak;
    }
    if (!same) std::printf("%s-%s: %s said as%s\n", A.br4.c_str(), B.br4.c_str(), text.c_str(), said.c_str());
  }
  // Padded with silence: cuts at the ends keep their context.
  std::vector<int16_t> x(size_t(kPad), 0);
  x.insert(x.end(), raw.begin(), raw.end());
  x.insert(x.end(), size_t(kPad), 0);
  const auto env = Envelope(x, 32);
  float peak = 1;
  for (float v : env) peak = std::max(peak, v);
  const int64_t n = static_cast<int64_t>(x.size());
  int64_t audible_begin = 0, audible_end = n;
  while (audible_begin < n && env[size_t(audible_begin)] < peak * 0.03f) ++audible_begin;
  while (audible_end > audible_begin && env[size_t(audible_end - 1)] < peak * 0.03f) --audible_end;

  std::vector<int64_t> start(seq.size()), end(seq.size());
  for (size_t k = 0; k < seq.size(); ++k) start[k] = ev[k].sample + kPad;
  start[0] = std::max(start[0], audible_begin);
  // After a pause an unvoiced stop's closure is the silence before its burst:
  // give it the length it has inside a word, or its two halves would each
  // bring a burst.
  if (A.cls == "pause" && seq[0]->cls == "stop") start[0] -= kRate * 60 / 1000;
  // The last phoneme's span runs past the audible end.
  for (size_t k = 0; k < seq.size(); ++k) end[k] = k + 1 < seq.size() ? start[k + 1] : audible_end;
  // An unvoiced stop's event is its burst; its closure was counted in the
  // phoneme before: walk back over the quiet.
  for (size_t k = 1; k < seq.size(); ++k) {
    if (seq[k]->cls != "stop") continue;
    const int64_t floor = std::max(start[k - 1] + (start[k] - start[k - 1]) * 3 / 10,
                                   start[k] - int64_t{kRate} * 120 / 1000);
    int64_t s = start[k];
    while (s > floor && env[size_t(s - 1)] < peak * 0.06f) --s;
    start[k] = s;
    end[k - 1] = s;
  }
  for (size_t k = 0; k < seq.size(); ++k)
    if (end[k] <= start[k]) {
      error = "empty span for phoneme " + seq[k]->br4 + " in " + text;
      return false;
    }
  auto middle = [&](size_t k) {
    // Nasals and liquids carry the transition into a following vowel: their
    // steady part is the first part of the span.
    double frac = 0.5;
    if (seq[k]->cls == "sonorant" && k + 1 < seq.size() && IsVowel(*seq[k + 1])) frac = 0.4;
    return start[k] + static_cast<int64_t>((end[k] - start[k]) * frac);
  };
  int64_t left, bound, right;
  if (A.cls == "pause") {
    bound = start[ib];
    left = bound - silence_half;
    right = middle(ib);
  } else if (B.cls == "pause") {
    bound = end[ia];
    left = middle(ia);
    right = bound + silence_half;
  } else {
    left = middle(ia);
    bound = start[ib];
    right = middle(ib);
  }
  const int64_t from = std::max<int64_t>(0, left - ctx), to = std::min<int64_t>(n, right + ctx);
  if (!(from <= left && left < bound && bound < right && right <= to)) {
    error = "bad boundaries in " + text;
    return false;
  }
  // Past a pause's half nothing should sound (the carrier's neighbours).
  if (A.cls == "pause")
    for (int64_t i = from; i < bound - 160; ++i) x[size_t(i)] = 0;
  if (B.cls == "pause")
    for (int64_t i = bound + 160; i < to; ++i) x[size_t(i)] = 0;
  cut.samples.assign(x.begin() + from, x.begin() + to);
  cut.left_mid = uint32_t(left - from);
  cut.boundary = uint32_t(bound - from);
  cut.right_mid = uint32_t(right - from);
  PlaceMarks(b, cut);
  return true;
}

int Probe(Builder& b, const std::string& pair) {
  auto w = Words(pair);
  if (w.size() != 2 || !b.phones.count(w[0]) || !b.phones.count(w[1])) {
    std::fprintf(stderr, "make-voice mbrola-db: --probe wants two known phonemes\n");
    return 2;
  }
  Cut c;
  std::string error;
  if (!CutDiphone(b, b.phones[w[0]], b.phones[w[1]], c, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  size_t voiced = 0;
  for (uint32_t m : c.marks) voiced += m & 1u;
  for (uint32_t m : c.marks) std::printf("%u%s ", m >> 1, (m & 1) ? "v" : "");
  std::printf("\nperiod %d\n", b.period);
  std::printf("%zu samples, left %u, boundary %u, right %u, %zu marks (%zu voiced)\n",
              c.samples.size(), c.left_mid, c.boundary, c.right_mid, c.marks.size(), voiced);
  if (!b.opt.wav_dir.empty()) WriteWav16(b.opt.wav_dir + "/" + w[0] + "-" + w[1] + ".wav", c.samples, kRate);
  return 0;
}

}  // namespace

int RunMbrolaDb(const std::vector<std::string>& args) {
  const auto t0 = std::chrono::steady_clock::now();
  Builder b;
  Options& opt = b.opt;
  int code = ParseOptions("mbrola-db", args,
                          {{"--pairs", &opt.pairs},
                           {"--map", &opt.map},
                           {"--out", &opt.out},
                           {"--probe", &opt.probe},
                           {"--wav-dir", &opt.wav_dir},
                           {"--speed", nullptr, &opt.wpm},
                           {"--pitch", nullptr, &opt.pitch},
                           {"--verbose", nullptr, nullptr, &opt.verbose}},
                          Usage);
  if (code >= 0) return code;
  std::vector<std::string> lines;
  if (!ReadText(opt.map, lines)) {
    std::fprintf(stderr, "make-voice mbrola-db: cannot read %s\n", opt.map.c_str());
    return 1;
  }
  for (const auto& line : lines) {
    if (line.empty() || line[0] == '#') continue;
    auto w = Words(line);
    if (w.size() != 3) {
      std::fprintf(stderr, "make-voice mbrola-db: %s: bad line '%s'\n", opt.map.c_str(), line.c_str());
      return 1;
    }
    b.phones[w[0]] = Phone{w[0], w[1], w[2]};
  }
  for (const char* need : {"_", "p", "t", "a"})
    if (!b.phones.count(need)) {
      std::fprintf(stderr, "make-voice mbrola-db: %s lacks the phoneme '%s'\n", opt.map.c_str(), need);
      return 1;
    }
  std::string error;
  if (!EspeakInit(error)) {
    std::fprintf(stderr, "make-voice mbrola-db: %s\n", error.c_str());
    return 1;
  }
  {
    std::vector<int16_t> x;
    std::vector<PhonemeEvent> ev;
    if (!Render(b, "[[p|'a|a|a|a|p|a]]", x, ev, error) || (b.period = MeasurePeriod(x)) == 0) {
      std::fprintf(stderr, "make-voice mbrola-db: cannot measure the carrier voice's pitch %s\n",
                   error.c_str());
      return 1;
    }
  }
  if (!opt.probe.empty()) return Probe(b, opt.probe);

  lines.clear();
  if (!ReadText(opt.pairs, lines)) {
    std::fprintf(stderr, "make-voice mbrola-db: cannot read %s\n", opt.pairs.c_str());
    return 1;
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& line : lines) {
    if (line.empty() || line[0] == ';' || line[0] == '!' || line[0] == '*') continue;
    auto w = Words(line);
    if (w.size() != 2) continue;
    pairs.emplace_back(w[0], w[1]);
  }
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());

  Database db;
  db.rate = kRate;
  db.source_f0 = kRate / b.period;
  std::map<std::string, int> ids;
  auto id = [&](const std::string& name) {
    auto it = ids.find(name);
    if (it != ids.end()) return it->second;
    db.phonemes.push_back(name);
    return ids[name] = static_cast<int>(db.phonemes.size()) - 1;
  };
  id("_");
  std::vector<Cut> cuts;
  std::vector<std::pair<int, int>> names;
  size_t failed = 0;
  for (const auto& [l, r] : pairs) {
    if (!b.phones.count(l) || !b.phones.count(r)) {
      std::fprintf(stderr, "make-voice mbrola-db: %s-%s: phoneme missing from %s\n", l.c_str(),
                   r.c_str(), opt.map.c_str());
      ++failed;
      continue;
    }
    Cut c;
    if (!CutDiphone(b, b.phones[l], b.phones[r], c, error)) {
      std::fprintf(stderr, "make-voice mbrola-db: %s-%s skipped: %s\n", l.c_str(), r.c_str(), error.c_str());
      ++failed;
      continue;
    }
    c.rms_left = Rms(c.samples, c.left_mid, c.boundary);
    c.rms_right = Rms(c.samples, c.boundary, c.right_mid);
    cuts.push_back(std::move(c));
    names.emplace_back(id(l), id(r));
  }
  // Each phoneme's loudness evened out: every half of it is brought toward
  // the median over its diphones (at most twofold either way).
  std::vector<std::vector<double>> levels(db.phonemes.size());
  for (size_t i = 0; i < cuts.size(); ++i) {
    levels[size_t(names[i].first)].push_back(cuts[i].rms_left);
    levels[size_t(names[i].second)].push_back(cuts[i].rms_right);
  }
  std::vector<double> target(db.phonemes.size(), 0);
  for (size_t p = 0; p < levels.size(); ++p) {
    auto v = levels[p];
    if (v.empty()) continue;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    target[p] = v[v.size() / 2];
  }
  auto gain = [&](int phoneme, double rms) {
    if (phoneme == 0 || rms < 50 || target[size_t(phoneme)] < 50) return 1.0;
    return std::clamp(target[size_t(phoneme)] / rms, 0.5, 2.0);
  };
  int peak = 1;
  for (size_t i = 0; i < cuts.size(); ++i) {
    Cut& c = cuts[i];
    double gl = gain(names[i].first, c.rms_left), gr = gain(names[i].second, c.rms_right);
    if (names[i].first == 0) gl = gr;
    if (names[i].second == 0) gr = gl;
    for (size_t k = 0; k < c.samples.size(); ++k) {
      double f = k <= c.left_mid ? 0.0 : k >= c.right_mid ? 1.0
                 : double(k - c.left_mid) / double(c.right_mid - c.left_mid);
      double v = c.samples[k] * (gl + (gr - gl) * f);
      c.samples[k] = static_cast<int16_t>(std::clamp(std::lround(v), -32767L, 32767L));
      peak = std::max(peak, std::abs(int{c.samples[k]}));
    }
  }
  const double scale = std::min(3.0, 0.7 * 32767.0 / peak);
  for (size_t i = 0; i < cuts.size(); ++i) {
    Cut& c = cuts[i];
    for (auto& v : c.samples) v = static_cast<int16_t>(std::clamp(std::lround(v * scale), -32767L, 32767L));
    Diphone d;
    d.left = static_cast<uint16_t>(names[i].first);
    d.right = static_cast<uint16_t>(names[i].second);
    d.first_sample = static_cast<uint32_t>(db.samples.size());
    d.sample_count = static_cast<uint32_t>(c.samples.size());
    d.left_mid = c.left_mid;
    d.boundary = c.boundary;
    d.right_mid = c.right_mid;
    d.first_mark = static_cast<uint32_t>(db.marks.size());
    d.mark_count = static_cast<uint32_t>(c.marks.size());
    db.samples.insert(db.samples.end(), c.samples.begin(), c.samples.end());
    db.marks.insert(db.marks.end(), c.marks.begin(), c.marks.end());
    db.diphones.push_back(d);
    if (!opt.wav_dir.empty()) {
      std::filesystem::create_directories(opt.wav_dir);
      WriteWav16(opt.wav_dir + "/" + db.phonemes[d.left] + "-" + db.phonemes[d.right] + ".wav",
                 c.samples, kRate);
    }
  }
  const std::string bytes = tts::ownsynth::EncodeDatabase(db);
  const std::filesystem::path out(opt.out);
  std::error_code ec;
  if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), ec);
  const std::string tmp = opt.out + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f.good()) {
      std::fprintf(stderr, "make-voice mbrola-db: cannot write %s\n", tmp.c_str());
      std::filesystem::remove(tmp, ec);
      return 1;
    }
  }
  std::filesystem::rename(tmp, opt.out, ec);
  if (ec) {
    std::fprintf(stderr, "make-voice mbrola-db: cannot write %s\n", opt.out.c_str());
    return 1;
  }
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("make-voice mbrola-db: %zu of %zu diphones (%zu skipped), source F0 %d Hz, "
              "%.1f MB in %s, %.1f s\n",
              db.diphones.size(), pairs.size(), failed, db.source_f0, bytes.size() / 1e6,
              opt.out.c_str(), secs);
  // A few gaps are bridged at run time; a database missing many is a fault.
  return failed * 50 > pairs.size() ? 1 : 0;
}

}  // namespace makevoice
