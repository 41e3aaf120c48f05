#include "tts/own_synth.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/paths.h"
#include "tts/mbrola_lines.h"

namespace tts::ownsynth {
namespace {

constexpr size_t kQueueCap = 2000;     // phonemes written but not yet spoken
constexpr size_t kLookahead = 32;      // phonemes waited for a pitch point at most
constexpr int kUnvoicedStep = 80;      // samples between noise periods
constexpr int kMaxHalf = 400;          // the widest grain reaches this far from its mark
constexpr double kMinF0 = 50, kMaxF0 = 500;
constexpr int64_t kMaxAhead = 32000;   // samples rendered ahead of the reader at most

struct Item {
  bool flush = false;
  int id = -1;           // phoneme index, -1 when the database lacks it
  double start_ms = 0;   // on the synthesizer's clock
  double dur_ms = 0;
};

struct Point {
  double t;  // output sample (absolute)
  double hz;
};

struct State {
  Database db;
  bool ready = false;
  int pause = 0;  // index of "_"
  std::unordered_map<std::string, int> ids;
  std::map<std::string, std::string> alias;
  bool no_error = false;
  int freq = 16000;
  float volume = 1.0f;
  int error = 0;
  std::string error_text;

  std::string partial;          // a line still without its end
  bool skipping = false;        // inside an over-long line, dropped up to its end
  std::deque<Item> queue;
  size_t queued_phones = 0;
  int last_written = 0;         // phoneme before the next one written
  double write_ms = 0;          // clock at the end of what was written
  std::deque<Point> points;

  int prev = 0;                 // phoneme before the queue's front
  std::vector<float> acc;       // output being overlap-added, from acc_origin
  int64_t acc_origin = 0;
  int64_t final_end = 0;        // samples before this are finished
  int64_t read_pos = 0;
  double next_mark = 0;
  int last_diphone = -1;        // last grain's source, to reverse repeated noise
  uint32_t last_mark = 0;
} g;

void SetError(int code, std::string text) {
  g.error = code;
  g.error_text = std::move(text);
}

int64_t SampleAt(double ms) { return std::llround(ms * g.freq / 1000.0); }

int IdOf(const std::string& raw) {
  auto a = g.alias.find(raw);
  const std::string& name = a == g.alias.end() ? raw : a->second;
  auto it = g.ids.find(name);
  return it == g.ids.end() ? -1 : it->second;
}

void ClearStream() {
  g.partial.clear();
  g.skipping = false;
  g.queue.clear();
  g.queued_phones = 0;
  g.last_written = g.pause;
  g.write_ms = 0;
  g.points.clear();
  g.prev = g.pause;
  g.acc.clear();
  g.acc_origin = 0;
  g.final_end = 0;
  g.read_pos = 0;
  g.next_mark = 0;
  g.last_diphone = -1;
}

double F0At(double t) {
  if (g.points.empty()) return g.db.source_f0;
  if (t <= g.points.front().t) return g.points.front().hz;
  if (t >= g.points.back().t) return g.points.back().hz;
  auto it = std::upper_bound(g.points.begin(), g.points.end(), t,
                             [](double v, const Point& p) { return v < p.t; });
  const Point& b = *it;
  const Point& a = *(it - 1);
  if (b.t - a.t < 1e-9) return b.hz;
  return a.hz + (b.hz - a.hz) * (t - a.t) / (b.t - a.t);
}

// One half of a phoneme: its output span and where it comes from.
struct Half {
  int diphone = -1;
  int64_t out0 = 0, out1 = 0;
  double src0 = 0, src1 = 0;
};

void EnsureAcc(int64_t upto) {
  const int64_t need = upto - g.acc_origin;
  if (need > static_cast<int64_t>(g.acc.size())) g.acc.resize(static_cast<size_t>(need), 0.0f);
}

// Hann windows by half-width, made once.
const std::vector<float>& Window(int hw) {
  static std::vector<std::vector<float>> cache(kMaxHalf + 1);
  std::vector<float>& w = cache[static_cast<size_t>(std::clamp(hw, 1, kMaxHalf))];
  if (w.empty()) {
    const double pi = 3.14159265358979323846;
    w.resize(static_cast<size_t>(2 * hw + 1));
    for (int j = -hw; j <= hw; ++j)
      w[static_cast<size_t>(j + hw)] = static_cast<float>(0.5 * (1.0 + std::cos(pi * j / hw)));
  }
  return w;
}

void AddGrain(const Diphone& d, uint32_t mark, int64_t centre, int hw, bool reversed) {
  EnsureAcc(centre + hw + 1);
  const int16_t* src = g.db.samples.data() + d.first_sample;
  const int64_t count = d.sample_count;
  const std::vector<float>& w = Window(hw);
  float* acc = g.acc.data();
  for (int j = -hw + 1; j < hw; ++j) {
    const int64_t at = centre + j - g.acc_origin;
    if (at < 0) continue;
    const int64_t s = static_cast<int64_t>(mark) + (reversed ? -j : j);
    if (s < 0 || s >= count) continue;
    acc[at] += w[static_cast<size_t>(j + hw)] * src[s];
  }
}

// Analysis period around mark k of a diphone: the gaps to its voiced neighbours.
int AnalysisPeriod(const Diphone& d, uint32_t k) {
  const uint32_t* m = g.db.marks.data() + d.first_mark;
  int sum = 0, n = 0;
  if (k > 0 && MarkVoiced(m[k - 1])) sum += static_cast<int>(MarkPos(m[k]) - MarkPos(m[k - 1])), ++n;
  if (k + 1 < d.mark_count && MarkVoiced(m[k + 1]))
    sum += static_cast<int>(MarkPos(m[k + 1]) - MarkPos(m[k])), ++n;
  const int fallback = g.db.rate / std::max(1, g.db.source_f0);
  return std::clamp(n ? sum / n : fallback, 16, kMaxHalf);
}

void RenderHalf(const Half& h) {
  while (g.next_mark < static_cast<double>(h.out1)) {
    const double t = g.next_mark;
    if (h.diphone < 0 || h.out1 <= h.out0) {
      g.next_mark += kUnvoicedStep;
      g.last_diphone = -1;
      continue;
    }
    const Diphone& d = g.db.diphones[static_cast<size_t>(h.diphone)];
    const double frac = std::clamp((t - static_cast<double>(h.out0)) / static_cast<double>(h.out1 - h.out0), 0.0, 1.0);
    const double src = h.src0 + (h.src1 - h.src0) * frac;
    // Nearest analysis mark.
    const uint32_t* m = g.db.marks.data() + d.first_mark;
    uint32_t lo = 0, hi = d.mark_count;
    while (hi - lo > 1) {
      uint32_t mid = (lo + hi) / 2;
      if (MarkPos(m[mid]) <= src) lo = mid;
      else hi = mid;
    }
    uint32_t k = lo;
    if (k + 1 < d.mark_count && std::fabs(MarkPos(m[k + 1]) - src) < std::fabs(MarkPos(m[k]) - src)) ++k;
    const int64_t centre = std::llround(t);
    if (MarkVoiced(m[k])) {
      const double f0 = std::clamp(F0At(t), kMinF0, kMaxF0);
      const double period = g.freq / f0;
      const int hw = std::max(8, std::min(AnalysisPeriod(d, k), static_cast<int>(period)));
      AddGrain(d, MarkPos(m[k]), centre, hw, false);
      g.next_mark += period;
      g.last_diphone = -1;
    } else {
      // Noise played twice in a row would ring: the repeat runs backwards.
      const bool repeat = g.last_diphone == h.diphone && g.last_mark == k;
      AddGrain(d, MarkPos(m[k]), centre, kUnvoicedStep, repeat);
      g.next_mark += kUnvoicedStep;
      g.last_diphone = repeat ? -1 : h.diphone;
      g.last_mark = k;
    }
  }
}

// The diphone whose right half is phoneme `id` after `prev`: the pair, else the
// same phoneme after silence (a missing pair is bridged by silence).
int RightHalfSource(int prev, int id) {
  int d = FindDiphone(g.db, prev, id);
  if (d < 0) d = FindDiphone(g.db, g.pause, id);
  return d;
}
int LeftHalfSource(int id, int next) {
  int d = FindDiphone(g.db, id, next);
  if (d < 0) d = FindDiphone(g.db, id, g.pause);
  return d;
}

// Whether the queue's front phoneme can be spoken: its successor is known and
// so is the pitch over it.
bool FrontReady() {
  if (g.queue.empty() || g.queue.front().flush) return false;
  if (g.queue.size() < 2) return false;
  const Item& it = g.queue.front();
  if (g.queue[1].flush || g.queued_phones > kLookahead) return true;
  const int64_t end = SampleAt(it.start_ms + it.dur_ms);
  for (size_t i = 1; i < g.queue.size(); ++i)
    if (g.queue[i].flush) return true;
  return !g.points.empty() && g.points.back().t >= static_cast<double>(end);
}

void RenderFront() {
  const Item it = g.queue.front();
  g.queue.pop_front();
  --g.queued_phones;
  const bool before_flush = g.queue.front().flush;
  const int next = before_flush ? g.pause : g.queue.front().id;
  const int64_t S = SampleAt(it.start_ms), E = SampleAt(it.start_ms + it.dur_ms);
  // Points behind us are no longer needed (one is kept to interpolate from).
  while (g.points.size() >= 2 && g.points[1].t <= static_cast<double>(S)) g.points.pop_front();

  Half h1, h2;
  if (it.id >= 0) {
    h1.diphone = RightHalfSource(g.prev, it.id);
    h2.diphone = LeftHalfSource(it.id, next);
  }
  double len1 = 0, len2 = 0;
  if (h1.diphone >= 0) {
    const Diphone& d = g.db.diphones[static_cast<size_t>(h1.diphone)];
    h1.src0 = d.boundary;
    h1.src1 = d.right_mid;
    len1 = h1.src1 - h1.src0;
  }
  if (h2.diphone >= 0) {
    const Diphone& d = g.db.diphones[static_cast<size_t>(h2.diphone)];
    h2.src0 = d.left_mid;
    h2.src1 = d.boundary;
    len2 = h2.src1 - h2.src0;
  }
  // The phoneme's duration is shared by its two halves as the recordings share it.
  const int64_t L = E - S;
  const int64_t L1 = len1 + len2 > 0 ? std::llround(L * len1 / (len1 + len2)) : L / 2;
  h1.out0 = S;
  h1.out1 = S + L1;
  h2.out0 = S + L1;
  h2.out1 = E;
  if (g.next_mark < static_cast<double>(S) - kMaxHalf) g.next_mark = static_cast<double>(S);
  RenderHalf(h1);
  RenderHalf(h2);
  EnsureAcc(E);
  g.prev = it.id >= 0 ? it.id : g.pause;
  if (before_flush) {
    // The text ends here, exactly at its last phoneme's end.
    g.acc.resize(static_cast<size_t>(E - g.acc_origin));
    g.final_end = E;
    g.next_mark = static_cast<double>(E);
    g.prev = g.pause;
  } else {
    g.final_end = std::max(g.final_end, E - kMaxHalf);
  }
}

void Compact() {
  const int64_t drop = g.read_pos - g.acc_origin;
  if (drop < 65536) return;
  g.acc.erase(g.acc.begin(), g.acc.begin() + drop);
  g.acc_origin = g.read_pos;
}

void TakeLine(const std::string& line) {
  PhonemeLine p = ParseMbrolaLine(line);
  switch (p.kind) {
    case LineKind::Empty:
    case LineKind::Comment:
      return;
    case LineKind::Error:
      SetError(kErrSyntax, p.error);
      return;
    case LineKind::Flush: {
      Item f;
      f.flush = true;
      f.start_ms = g.write_ms;
      g.queue.push_back(f);
      g.last_written = g.pause;
      return;
    }
    case LineKind::Phoneme:
      break;
  }
  Item it;
  it.id = IdOf(p.name);
  it.start_ms = g.write_ms;
  it.dur_ms = p.duration;
  if (it.id < 0) {
    if (!g.no_error) SetError(kErrUnknownPhoneme, "unknown phoneme '" + p.name + "'");
  } else if (g.last_written >= 0 && FindDiphone(g.db, g.last_written, it.id) < 0 && !g.no_error) {
    SetError(kErrMissingDiphone, "no diphone " + g.db.phonemes[static_cast<size_t>(g.last_written)] +
                                     "-" + p.name);
  }
  for (const PitchPoint& pp : p.points) {
    Point pt{static_cast<double>(SampleAt(g.write_ms + p.duration * pp.position / 100.0)), pp.frequency};
    // Points only move forward in time; an earlier one replaces what it overtakes.
    while (!g.points.empty() && g.points.back().t > pt.t) g.points.pop_back();
    g.points.push_back(pt);
  }
  g.write_ms += p.duration;
  g.last_written = it.id >= 0 ? it.id : g.pause;
  g.queue.push_back(it);
  ++g.queued_phones;
}

}  // namespace

// Takes a database already checked as our own.
static int Adopt(Database db);

std::string DatabaseFor(const std::string& path) {
  const std::string dir = platform::DataDir() + "/mbrola/";
  std::string name = path;
  if (size_t slash = name.find_last_of("/\\"); slash != std::string::npos) name = name.substr(slash + 1);
  if (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  if (!name.empty() && platform::FileExists(dir + name + ".db")) return dir + name + ".db";
  return dir + "br4.db";
}

int Init(const std::string& path) {
  Close();
  std::string bytes, error;
  Database db;
  bool ok = false;
  // Our own file, named directly; else the MBROLA voice path stands for ours.
  if (!path.empty() && platform::FileExists(path) && platform::ReadFile(path, bytes) &&
      bytes.compare(0, sizeof kDbMagic, kDbMagic, sizeof kDbMagic) == 0) {
    ok = DecodeDatabase(bytes, db, error);
  } else {
    const std::string ours = DatabaseFor(path);
    ok = LoadDatabase(ours, db, error);
  }
  if (!ok) {
    SetError(error.rfind("cannot read", 0) == 0 ? kErrNoDatabase : kErrBadDatabase, error);
    return g.error;
  }
  return Adopt(std::move(db));
}

int InitWithDatabase(Database db) {
  // Checked as a file would be: the synthesizer trusts what it adopts.
  Database checked;
  std::string error;
  if (!DecodeDatabase(EncodeDatabase(db), checked, error)) {
    Close();
    SetError(kErrBadDatabase, error);
    return g.error;
  }
  return Adopt(std::move(checked));
}

static int Adopt(Database db) {
  Close();
  g.db = std::move(db);
  g.ids.clear();
  for (size_t i = 0; i < g.db.phonemes.size(); ++i) g.ids.emplace(g.db.phonemes[i], static_cast<int>(i));
  auto pause = g.ids.find("_");
  g.pause = pause == g.ids.end() ? 0 : pause->second;
  g.freq = g.db.rate;
  g.volume = 1.0f;
  g.ready = true;
  g.error = 0;
  g.error_text.clear();
  ClearStream();
  return 0;
}

void Close() {
  g.db = Database{};
  g.ids.clear();
  g.alias.clear();
  g.ready = false;
  g.pause = 0;
  ClearStream();
}

bool Ready() { return g.ready; }

void Reset() {
  ClearStream();
  g.error = 0;
  g.error_text.clear();
}

int Write(const std::string& text) {
  if (!g.ready) {
    SetError(kErrNotReady, "no diphone database loaded");
    return 0;
  }
  // Lines are taken while there is room; the caller reads before writing the rest.
  size_t from = 0;
  while (from < text.size() && g.queued_phones < kQueueCap) {
    size_t nl = text.find('\n', from);
    const size_t end = nl == std::string::npos ? text.size() : nl;
    if (!g.skipping) {
      if (g.partial.size() + (end - from) > kMaxLineLength) {
        SetError(kErrLineTooLong, "line longer than 4096 characters");
        g.partial.clear();
        g.skipping = true;  // the rest of that line is dropped too
      } else {
        g.partial.append(text, from, end - from);
      }
    }
    if (nl == std::string::npos) {
      from = text.size();
      break;
    }
    if (!g.skipping) TakeLine(g.partial);
    g.partial.clear();
    g.skipping = false;
    from = nl + 1;
  }
  return static_cast<int>(std::min<size_t>(from, 0x7FFFFFFF));
}

void Flush() {
  if (!g.ready) return;
  if (!g.partial.empty()) {
    TakeLine(g.partial);
    g.partial.clear();
  }
  TakeLine("#");
}

int Read(int16_t* out, int wanted) {
  if (!g.ready) {
    SetError(kErrNotReady, "no diphone database loaded");
    return 0;
  }
  if (!out || wanted <= 0) return 0;
  // Rendering stops at a second or so ahead of the reader, whatever it asks
  // for: a huge request must not turn the whole queue into sound at once.
  const int64_t target = std::min<int64_t>(wanted, kMaxAhead);
  while (g.final_end - g.read_pos < target && FrontReady()) RenderFront();
  int64_t n = std::min<int64_t>(wanted, g.final_end - g.read_pos);
  if (n <= 0) {
    // Everything before a flush was read: the flush ends this read.
    if (!g.queue.empty() && g.queue.front().flush) g.queue.pop_front();
    return 0;
  }
  const float v = g.volume;
  for (int64_t i = 0; i < n; ++i) {
    const size_t at = static_cast<size_t>(g.read_pos + i - g.acc_origin);
    const float s = at < g.acc.size() ? g.acc[at] * v : 0.0f;
    out[i] = static_cast<int16_t>(std::clamp(std::lround(s), -32768L, 32767L));
  }
  g.read_pos += n;
  Compact();
  return static_cast<int>(n);
}

int LastError() { return g.error; }
std::string LastErrorText() { return g.error_text; }
void SetNoError(bool no_error) { g.no_error = no_error; }
bool NoError() { return g.no_error; }
void SetFrequency(int hz) {
  if (hz >= 8000 && hz <= 48000) g.freq = hz;
}
int Frequency() { return g.freq; }
void SetVolume(float ratio) {
  if (std::isfinite(ratio) && ratio >= 0 && ratio <= 16) g.volume = ratio;
}
float Volume() { return g.volume; }

bool Rename(const std::string& pairs, const std::string& clones) {
  auto words = [](const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
      while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
      size_t j = i;
      while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) ++j;
      if (j > i) out.push_back(s.substr(i, j - i));
      i = j;
    }
    return out;
  };
  auto r = words(pairs), c = words(clones);
  if (r.size() % 2 || c.size() % 2) return false;
  // "old new": the database's phoneme `old` is called `new` in the input.
  for (size_t i = 0; i + 1 < r.size(); i += 2) g.alias[r[i + 1]] = r[i];
  // "existing copy": `copy` is one more name for `existing`.
  for (size_t i = 0; i + 1 < c.size(); i += 2) g.alias[c[i + 1]] = c[i];
  return true;
}

const Database& CurrentDatabase() { return g.db; }

}  // namespace tts::ownsynth
