// make-voice recordings: the letters, signs, prompts, number words and
// telephone tones of the letters folder, from a table of texts, as 8-bit
// unsigned mono 11025 Hz WAV files with the canonical 44-byte header.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "espeak_render.h"
#include "make_voice.h"
#include "options.h"
#include "speech/sound_names.h"

namespace makevoice {
namespace {

constexpr int kRate = 11025;
// Raise when the rendering below changes, so every recording is made again.
constexpr const char* kRenderVersion = "recordings-1";
constexpr const char* kStampFile = ".make-voice-stamps";

struct Entry {
  std::string name;
  std::string text;
  int line = 0;
};

struct Options {
  std::string table;
  std::string out;
  std::string voice = "pt-br";
  bool force = false;
  bool quiet = false;
};

void Usage(std::FILE* f) {
  std::fprintf(f,
               "Usage: make-voice recordings --table FILE --out DIR [--voice NAME] [--force] [--quiet]\n"
               "\n"
               "Renders every recording of the table (name, tab, text) with espeak-ng into\n"
               "DIR/NAME.wav: 8-bit unsigned mono 11025 Hz, silence trimmed at both ends.\n"
               "A text \"=tone LOW HIGH MS\" is a dual-tone signal, \"=notes VOLUME MS HZ...\"\n"
               "notes one after another. Only recordings whose\n"
               "text or voice changed are made again (--force makes all).\n");
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

bool ValidName(const std::string& n) {
  if (n.empty() || n.size() > 64) return false;
  for (unsigned char c : n)
    if (c <= ' ' || c == '/' || c == '\\' || c >= 127) return false;
  return n != "." && n != "..";
}

bool ReadTable(const std::string& path, std::vector<Entry>& out, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read the table " + path;
    return false;
  }
  std::set<std::string> seen;
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    std::string s = Trim(raw);
    if (s.empty() || s[0] == '#') continue;
    size_t sep = s.find_first_of(" \t");
    Entry e;
    e.line = line;
    e.name = s.substr(0, sep);
    e.text = sep == std::string::npos ? "" : Trim(s.substr(sep));
    std::string where = path + ":" + std::to_string(line) + ": ";
    if (!ValidName(e.name)) {
      error = where + "'" + e.name + "' cannot be a file name";
      return false;
    }
    if (e.text.empty()) {
      error = where + e.name + " has no text";
      return false;
    }
    if (!seen.insert(e.name).second) {
      error = where + e.name + " is listed twice";
      return false;
    }
    out.push_back(e);
  }
  return true;
}

std::string Hash(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

std::map<std::string, std::string> LoadStamps(const std::string& path) {
  std::map<std::string, std::string> m;
  std::ifstream in(path);
  std::string name, key;
  while (in >> name >> key) m[name] = key;
  return m;
}

bool SaveStamps(const std::string& path, const std::map<std::string, std::string>& m) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp);
    for (const auto& [name, key] : m) out << name << '\t' << key << '\n';
    if (!out) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool MakeDirs(const std::string& dir) {
  std::string part;
  std::stringstream ss(dir);
  std::string piece;
  if (!dir.empty() && dir[0] == '/') part = "/";
  while (std::getline(ss, piece, '/')) {
    if (piece.empty()) continue;
    part += piece + "/";
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "=tone LOW HIGH MS": both sines at once, as a telephone sends a key.
bool ParseTone(const std::string& text, double& low, double& high, int& ms) {
  std::istringstream in(text.substr(std::strlen("=tone")));
  return static_cast<bool>(in >> low >> high >> ms) && low > 0 && high > 0 && low < kRate / 2.0 &&
         high < kRate / 2.0 && ms > 0 && ms <= 10000;
}

std::vector<uint8_t> DualTone(double low, double high, int ms) {
  const int n = kRate * ms / 1000;
  const int fade = kRate * 5 / 1000;  // 5 ms in and out: no clicks at the edges
  std::vector<int16_t> pcm(static_cast<size_t>(n));
  const double pi = 3.14159265358979323846;
  for (int i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / kRate;
    double v = 0.45 * std::sin(2 * pi * low * t) + 0.45 * std::sin(2 * pi * high * t);
    double g = std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(n - 1 - i) / fade});
    pcm[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(v * g * 32767));
  }
  return ToUnsigned8(pcm);
}

// "=notes VOLUME MS HZ...": notes one after another, each MS long at VOLUME
// percent of full scale, each faded in and out so that the joins do not click.
bool ParseNotes(const std::string& text, int& volume, int& ms, std::vector<double>& hz) {
  std::istringstream in(text.substr(std::strlen("=notes")));
  if (!(in >> volume >> ms) || volume <= 0 || volume > 100 || ms < 10 || ms > 1000) return false;
  hz.clear();
  for (double f; in >> f;) {
    if (f <= 0 || f >= kRate / 2.0) return false;
    hz.push_back(f);
  }
  return in.eof() && !hz.empty() && hz.size() <= 8;
}

std::vector<uint8_t> Notes(int volume, int ms, const std::vector<double>& hz) {
  const int n = kRate * ms / 1000;
  const int fade = kRate * 5 / 1000;
  const double pi = 3.14159265358979323846;
  std::vector<int16_t> pcm;
  for (double f : hz) {
    for (int i = 0; i < n; ++i) {
      double g = std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(n - 1 - i) / fade});
      double v = volume / 100.0 * g * std::sin(2 * pi * f * i / kRate);
      pcm.push_back(static_cast<int16_t>(std::lround(v * 32767)));
    }
  }
  return ToUnsigned8(pcm);
}

// Speech as the letters folder wants it: trimmed, at 11025 Hz, loud enough
// for 8 bits without clipping.
std::vector<uint8_t> Shape(const Rendering& r) {
  const std::vector<int16_t>& s = r.samples;
  // Quiet ends go, keeping a few milliseconds so that soft onsets and
  // releases (f, s, a final vowel's tail) survive, faded to avoid clicks.
  const int threshold = 200;
  size_t begin = 0, end = s.size();
  while (begin < end && std::abs(s[begin]) < threshold) ++begin;
  while (end > begin && std::abs(s[end - 1]) < threshold) --end;
  const size_t margin = static_cast<size_t>(r.rate) * 4 / 1000;
  begin = begin > margin ? begin - margin : 0;
  end = std::min(s.size(), end + margin);
  std::vector<int16_t> cut(s.begin() + static_cast<std::ptrdiff_t>(begin),
                           s.begin() + static_cast<std::ptrdiff_t>(end));
  for (size_t i = 0; i < margin && i < cut.size(); ++i) {
    double g = static_cast<double>(i) / static_cast<double>(margin);
    cut[i] = static_cast<int16_t>(cut[i] * g);
    cut[cut.size() - 1 - i] = static_cast<int16_t>(cut[cut.size() - 1 - i] * g);
  }
  std::vector<int16_t> low = Resample(cut, r.rate, kRate);
  int peak = 1;
  for (int16_t v : low) peak = std::max(peak, std::abs(static_cast<int>(v)));
  const double gain = std::min(1.25, 30000.0 / peak);
  for (int16_t& v : low) v = static_cast<int16_t>(std::clamp(std::lround(v * gain), -32768L, 32767L));
  return ToUnsigned8(low);
}

bool ParseArgs(const std::vector<std::string>& args, Options& o, int& exit_code) {
  exit_code = ParseOptions("recordings", args,
                           {{"--table", &o.table},
                            {"--out", &o.out},
                            {"--voice", &o.voice},
                            {"--force", nullptr, nullptr, &o.force},
                            {"--quiet", nullptr, nullptr, &o.quiet}},
                           Usage);
  if (exit_code >= 0) return false;
  if (o.table.empty() || o.out.empty()) {
    Usage(stderr);
    exit_code = 2;
    return false;
  }
  return true;
}

}  // namespace

int RunRecordings(const std::vector<std::string>& args) {
  Options o;
  int code = 0;
  if (!ParseArgs(args, o, code)) return code;
  auto fail = [](const std::string& message) {
    std::fprintf(stderr, "make-voice recordings: %s\n", message.c_str());
    return 1;
  };

  std::vector<Entry> entries;
  std::string error;
  if (!ReadTable(o.table, entries, error)) return fail(error);
  // Every name the program asks for must have its text.
  std::set<std::string> listed;
  for (const Entry& e : entries) listed.insert(e.name);
  std::string missing;
  for (const std::string& n : speech::AllSoundNames())
    if (!listed.count(n)) missing += " " + n;
  if (!missing.empty()) return fail(o.table + " has no text for:" + missing);
  if (!MakeDirs(o.out)) return fail("cannot create the folder " + o.out);

  const std::string stamp_path = o.out + "/" + kStampFile;
  std::map<std::string, std::string> stamps = LoadStamps(stamp_path);
  const std::string voice_key = std::string(kRenderVersion) + "|" + o.voice + "|" + EspeakVersion();
  std::map<std::string, std::vector<uint8_t>> rendered;  // by text: A and a say the same
  RenderOptions ro;
  ro.voice = o.voice;

  size_t made = 0, step = 0;
  const size_t total = entries.size();
  for (size_t i = 0; i < total; ++i) {
    const Entry& e = entries[i];
    const bool notes = e.text.rfind("=notes", 0) == 0;
    const bool tone = notes || e.text.rfind("=tone", 0) == 0;
    const std::string key = Hash((tone ? std::string(kRenderVersion) : voice_key) + "|" + e.text);
    const std::string path = o.out + "/" + e.name + ".wav";
    if (!o.force && stamps.count(e.name) && stamps[e.name] == key && FileExists(path)) continue;

    std::vector<uint8_t> samples;
    if (notes) {
      int volume, ms;
      std::vector<double> hz;
      if (!ParseNotes(e.text, volume, ms, hz))
        return fail(o.table + ":" + std::to_string(e.line) + ": expected \"=notes VOLUME MS HZ...\"");
      samples = Notes(volume, ms, hz);
    } else if (tone) {
      double low, high;
      int ms;
      if (!ParseTone(e.text, low, high, ms))
        return fail(o.table + ":" + std::to_string(e.line) + ": expected \"=tone LOW HIGH MS\"");
      samples = DualTone(low, high, ms);
    } else if (auto it = rendered.find(e.text); it != rendered.end()) {
      samples = it->second;
    } else {
      if (!EspeakInit(error)) {
        SaveStamps(stamp_path, stamps);
        return fail("espeak-ng is needed to make the recordings: " + error +
                    "\n  Debian: apt-get install libespeak-ng-dev espeak-ng-data "
                    "(or run scripts/install-deps), then build again.");
      }
      Rendering r;
      if (!RenderText(e.text, ro, r, error)) {
        SaveStamps(stamp_path, stamps);
        return fail(e.name + ": " + error);
      }
      samples = Shape(r);
      if (samples.empty()) {
        SaveStamps(stamp_path, stamps);
        return fail(o.table + ":" + std::to_string(e.line) + ": espeak-ng said nothing for '" + e.text + "'");
      }
      rendered[e.text] = samples;
    }
    if (!WriteWav8(path, samples, kRate)) {
      SaveStamps(stamp_path, stamps);
      return fail("cannot write " + path);
    }
    stamps[e.name] = key;
    ++made;
    // Progress in tenths, so a first build shows it is working.
    size_t tenth = (i + 1) * 10 / total;
    if (!o.quiet && tenth > step) {
      step = tenth;
      std::printf("make-voice: recordings %3zu%% (%zu of %zu)\n", tenth * 10, i + 1, total);
      std::fflush(stdout);
    }
  }
  if (!SaveStamps(stamp_path, stamps)) return fail("cannot write " + stamp_path);
  // The build's mark that the folder is complete.
  std::ofstream(o.out + "/.complete") << total << " recordings\n";
  if (!o.quiet) {
    std::printf("make-voice: %zu recordings in %s (%zu made, %zu up to date)\n", total, o.out.c_str(), made,
                total - made);
  }
  return 0;
}

}  // namespace makevoice
