#include "tts/mbrola_lines.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace tts {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    size_t j = i;
    while (j < line.size() && !IsBlank(line[j])) ++j;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// A plain decimal number (no hex, no inf/nan, no exponent games beyond strtod's).
bool Number(const std::string& field, double& out) {
  if (field.empty() || field.size() > 32) return false;
  for (char c : field)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+'))
      return false;
  errno = 0;
  char* end = nullptr;
  out = std::strtod(field.c_str(), &end);
  return errno == 0 && end == field.c_str() + field.size() && std::isfinite(out);
}

PhonemeLine Fail(std::string why) {
  PhonemeLine r;
  r.kind = LineKind::Error;
  r.error = std::move(why);
  return r;
}

}  // namespace

PhonemeLine ParseMbrolaLine(const std::string& raw) {
  if (raw.size() > kMaxLineLength) return Fail("line longer than 4096 characters");
  if (raw.find('\0') != std::string::npos) return Fail("NUL byte in line");
  std::string line = raw;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  size_t first = 0;
  while (first < line.size() && IsBlank(line[first])) ++first;
  PhonemeLine r;
  if (first == line.size()) return r;
  if (line[first] == ';') {
    r.kind = LineKind::Comment;
    return r;
  }
  // Anything after a ';' is a comment too.
  if (size_t semi = line.find(';'); semi != std::string::npos) line.resize(semi);
  auto f = Fields(line);
  if (f.empty()) return r;
  if (f[0] == "#") {
    if (f.size() > 1) return Fail("text after the flush mark '#'");
    r.kind = LineKind::Flush;
    return r;
  }
  if (f[0].size() > kMaxPhonemeName) return Fail("phoneme name longer than 15 characters");
  for (unsigned char c : f[0])
    if (c < 33 || c == 127) return Fail("control character in phoneme name");
  if (f.size() < 2) return Fail("phoneme '" + f[0] + "' without a duration");
  double d = 0;
  if (!Number(f[1], d)) return Fail("duration '" + f[1] + "' is not a number");
  if (d < 0) return Fail("negative duration " + f[1]);
  if (d > kMaxDurationMs) return Fail("duration " + f[1] + " ms is longer than 30000 ms");
  if ((f.size() - 2) % 2 != 0) return Fail("pitch point without a frequency");
  if ((f.size() - 2) / 2 > kMaxPitchPoints) return Fail("more than 100 pitch points on one phoneme");
  r.kind = LineKind::Phoneme;
  r.name = f[0];
  r.duration = d;
  for (size_t i = 2; i + 1 < f.size(); i += 2) {
    PitchPoint p;
    if (!Number(f[i], p.position) || !Number(f[i + 1], p.frequency))
      return Fail("pitch point '" + f[i] + " " + f[i + 1] + "' is not two numbers");
    if (p.position < 0 || p.position > 100)
      return Fail("pitch point position " + f[i] + " outside 0..100");
    if (p.frequency <= 0 || p.frequency > kMaxFrequency)
      return Fail("pitch point frequency " + f[i + 1] + " outside 1..2000 Hz");
    r.points.push_back(p);
  }
  std::stable_sort(r.points.begin(), r.points.end(),
                   [](const PitchPoint& a, const PitchPoint& b) { return a.position < b.position; });
  return r;
}

}  // namespace tts
