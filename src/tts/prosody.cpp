#include "tts/prosody.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "platform/message_box.h"
#include "platform/paths.h"
#include "tts/letters.h"

namespace tts {
namespace {

constexpr size_t kMaxDurations = 99;
constexpr size_t kMaxKeywords = 1000;
constexpr size_t kMaxPatterns = 300;
constexpr int kDefaultBasePitch = 230;

struct Duration {
  std::string name;
  int ms;
};
struct Keyword {
  std::string word, code;
};
struct PatternRow {
  std::string prev, cur, next, pattern;
};

struct State {
  std::vector<Duration> durations;
  std::vector<Keyword> keywords;  // sorted by word
  std::vector<PatternRow> patterns;
  int base_pitch = kDefaultBasePitch;
  int levels[10] = {};
  std::vector<std::string> diphones;  // sorted, upper case
};

State& S() {
  static State state;
  return state;
}

using letters::Trim;

std::optional<int> ToInt(const std::string& s) {
  const std::string t = Trim(s);
  int value = 0;
  const char* b = t.data();
  const char* e = t.data() + t.size();
  if (b != e && *b == '+') ++b;
  auto [p, ec] = std::from_chars(b, e, value);
  if (t.empty() || ec != std::errc() || p != e) return std::nullopt;
  return value;
}

void Tell(const std::string& text) { platform::MessageBox("Sabi\xE1", text); }

// Lines of the section under `header` (trimmed), up to a "[" line; comment and
// empty lines left out. Empty optional when the header is absent.
std::optional<Lines> Section(const Lines& lines, const std::string& header) {
  size_t i = 0;
  while (i < lines.size() && Trim(lines[i]) != header) ++i;
  if (i == lines.size()) return std::nullopt;
  Lines body;
  for (++i; i < lines.size(); ++i) {
    const std::string line = Trim(lines[i]);
    if (line.empty() || line[0] == '*' || line[0] == ';') continue;
    if (line[0] == '[') break;
    body.push_back(line);
  }
  return body;
}

bool IsTokenLetter(unsigned char c) { return letters::IsLetter(c); }

// truncate(x) div 100, kept inside the range of the result for absurd factors.
long Hundredth(double x) {
  if (!(x > -1e15)) x = -1e15;  // also catches NaN
  if (x > 1e15) x = 1e15;
  return static_cast<long>(x) / 100;
}

}  // namespace

namespace {

// [DURAÇÃO]: "phoneme=ms" lines; a bad number keeps 100 ms and goes on.
bool ParseDurations(const Lines& lines, State& st) {
  for (const std::string& line : lines) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      Tell("Configura\xE7\xE3o da pros\xF3" "dia: fonema errado: " + line);
      return false;
    }
    Duration d{Trim(line.substr(0, eq)).substr(0, 2), 100};
    if (auto ms = ToInt(line.substr(eq + 1))) d.ms = *ms;
    else Tell("Configura\xE7\xE3o da pros\xF3" "dia: fonema errado: " + line);  // goes on with 100
    if (st.durations.size() < kMaxDurations) st.durations.push_back(d);
  }
  return true;
}

// [CHAVES]: "word=class" lines, kept sorted by word for the lookup.
bool ParseKeywords(const Lines& lines, State& st) {
  for (const std::string& line : lines) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      Tell("Configura\xE7\xE3o da pros\xF3" "dia: chave errada: " + line);
      return false;
    }
    if (st.keywords.size() < kMaxKeywords)
      st.keywords.push_back({letters::Upper(Trim(line.substr(0, eq))),
                             letters::Upper(Trim(line.substr(eq + 1))).substr(0, 2)});
  }
  std::stable_sort(st.keywords.begin(), st.keywords.end(),
                   [](const Keyword& a, const Keyword& b) { return a.word < b.word; });
  return true;
}

// "TABHERTZ=l0,l1,...,l9": exactly ten levels must read as numbers.
bool ParsePitchLevels(const std::string& line, const std::string& raw, State& st) {
  const std::string rest = line.substr(9) + ",";
  Lines pieces;
  size_t start = 0, comma;
  while ((comma = rest.find(',', start)) != std::string::npos) {
    pieces.push_back(rest.substr(start, comma - start));
    start = comma + 1;
  }
  for (int k = 0; k < 10; ++k) {
    std::optional<int> level;
    if (static_cast<size_t>(k) < pieces.size()) level = ToInt(pieces[k]);
    if (!level) {
      Tell("Configura\xE7\xE3o da pros\xF3" "dia: valor errado: " + raw);
      return false;
    }
    st.levels[k] = *level;
  }
  return true;
}

// "prev|cur|next=pattern".
bool ParsePatternRow(const std::string& line, const std::string& raw, State& st) {
  const size_t eq = line.find('=');
  if (eq == std::string::npos) {
    Tell("Configura\xE7\xE3o da pros\xF3" "dia: chave errada: " + raw);
    return false;
  }
  const std::string fields = Trim(line.substr(0, eq)) + "|||";
  PatternRow row;
  std::string* out[3] = {&row.prev, &row.cur, &row.next};
  size_t start = 0;
  for (int k = 0; k < 3; ++k) {
    const size_t bar = fields.find('|', start);
    *out[k] = fields.substr(start, bar - start).substr(0, 3);
    start = bar + 1;
  }
  row.pattern = Trim(line.substr(eq + 1));
  if (st.patterns.size() < kMaxPatterns) st.patterns.push_back(std::move(row));
  return true;
}

// [PROSÓDIA]: the base pitch, the pitch levels and the pattern rows.
bool ParseProsodySection(const Lines& lines, State& st) {
  for (const std::string& raw : lines) {
    const std::string line = letters::Upper(raw);
    if (line.rfind("HERTZ=", 0) == 0) {
      auto hz = ToInt(line.substr(6));
      if (!hz) {
        Tell("Configura\xE7\xE3o da pros\xF3" "dia: valor errado: " + raw);
        return false;
      }
      st.base_pitch = *hz;
    } else if (line.rfind("TABHERTZ=", 0) == 0) {
      if (!ParsePitchLevels(line, raw, st)) return false;
    } else if (!ParsePatternRow(line, raw, st)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool LoadProsodyText(const std::string& text) {
  State& st = S();
  st.durations.clear();
  st.keywords.clear();
  st.patterns.clear();
  st.base_pitch = kDefaultBasePitch;
  std::fill(std::begin(st.levels), std::end(st.levels), 0);
  const Lines lines = letters::SplitLines(text);

  const auto durations = Section(lines, "[DURA\xC7\xC3O]");
  if (!durations) {
    Tell("Dura\xE7\xE3o dos difones errada ou ausente");
    return false;
  }
  if (!ParseDurations(*durations, st)) return false;

  const auto keys = Section(lines, "[CHAVES]");
  if (!keys) {
    Tell("Pros\xF3" "dia: palavras chaves ausentes");
    return false;
  }
  if (!ParseKeywords(*keys, st)) return false;

  const auto prosody = Section(lines, "[PROS\xD3" "DIA]");
  if (!prosody) {
    Tell("Pros\xF3" "dia: especifica\xE7\xF5" "es ausentes");
    return false;
  }
  return ParseProsodySection(*prosody, st);
}

bool LoadProsody(const std::string& file_name) {
  std::string text;
  if (!platform::ReadFile(file_name, text)) {
    Tell("Configura\xE7\xE3o da pros\xF3" "dia n\xE3o foi achada");
    return false;
  }
  return LoadProsodyText(text);
}

namespace {
bool IsNameChar(unsigned char c) {
  return c == '2' || c == '@' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
}  // namespace

void LoadDiphonesText(const std::string& text) {
  auto& list = S().diphones;
  list.clear();
  for (const std::string& raw : letters::SplitLines(text)) {
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == '!' || line[0] == '*' || line[0] == ';') continue;
    size_t p = 0;
    while (p < line.size() && IsNameChar(static_cast<unsigned char>(line[p]))) ++p;
    std::string pair = line.substr(0, p) + "-";
    while (p < line.size() && !IsNameChar(static_cast<unsigned char>(line[p]))) ++p;
    while (p < line.size() && IsNameChar(static_cast<unsigned char>(line[p]))) pair += line[p++];
    list.push_back(letters::Upper(pair));
  }
  std::sort(list.begin(), list.end());
}

bool LoadDiphones(const std::string& file_name) {
  std::string text;
  if (!platform::ReadFile(file_name, text)) return false;
  LoadDiphonesText(text);
  return true;
}

void FreeDiphones() { S().diphones.clear(); }

void ResetProsody() {
  S() = State{};
}

bool HasDiphone(const std::string& pair) {
  return std::binary_search(S().diphones.begin(), S().diphones.end(), letters::Upper(pair));
}

int BasePitch() { return S().base_pitch; }

Lines Tokenize(const std::string& text) {
  Lines out{"[--]"};
  size_t pos = 0;
  for (;;) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos >= text.size()) break;
    std::string code, token;
    if (text.compare(pos, 2, "..") == 0) {
      while (pos < text.size() && text[pos] == '.') ++pos;
      code = ".-";
      token = ".";
    } else if (!IsTokenLetter(static_cast<unsigned char>(text[pos]))) {
      code = std::string(2, text[pos]);
      token = std::string(1, text[pos]);
      ++pos;
    } else {
      const size_t start = pos;
      while (pos < text.size() && IsTokenLetter(static_cast<unsigned char>(text[pos]))) ++pos;
      token = text.substr(start, pos - start);
      const std::string key = letters::Upper(token);
      const auto& kw = S().keywords;
      auto it = std::lower_bound(kw.begin(), kw.end(), key,
                                 [](const Keyword& k, const std::string& w) { return k.word < w; });
      code = (it != kw.end() && it->word == key) ? it->code : "XX";
    }
    out.push_back("[" + code + "]" + token);
    if (token[0] == '!' || token[0] == '.' || token[0] == '?') out.push_back("[--]");
  }
  return out;
}

Lines AssignPatterns(const Lines& tokens, bool use_patterns) {
  Lines out;
  char carried = '5';
  // Class code of a token line: its 2nd and 3rd characters.
  auto code = [](const std::string* line) {
    return line && line->size() >= 3 ? line->substr(1, 2) : std::string();
  };
  std::vector<const std::string*> lines;
  for (const std::string& t : tokens)
    if (!t.empty()) lines.push_back(&t);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string* prev = i > 0 ? lines[i - 1] : nullptr;
    const std::string* next = i + 1 < lines.size() ? lines[i + 1] : nullptr;
    const std::string p = code(prev), c = code(lines[i]), n = code(next);
    std::string pattern = "555";
    if (use_patterns) {
      for (const PatternRow& row : S().patterns) {
        if ((row.prev.empty() || row.prev == p) && (row.cur.empty() || row.cur == c) &&
            (row.next.empty() || row.next == n)) {
          pattern = row.pattern;
          break;
        }
      }
    }
    if (!pattern.empty() && pattern[0] == '?') pattern[0] = carried;
    // Three characters are used; a shorter value from a broken file must not
    // shift the token text that follows the "|".
    pattern.resize(3, '5');
    carried = pattern[2];
    const std::string& line = *lines[i];
    out.push_back(pattern + "|" + (line.size() > 4 ? line.substr(4) : std::string()));
  }
  return out;
}

int DurationOf(const std::string& name) {
  for (const Duration& d : S().durations)
    if (d.name == name) return d.ms;
  return 100;
}

namespace {

struct Run {
  std::string pattern = "555";
  int stress_factor = 100;
  int pitch_state = 0;
  size_t word_length = 0;
  std::string previous = "_";
  std::string current;
};

// Pitch level (percent of the base pitch) chosen by one pattern digit; 0 for
// no point, also for characters that are not digits.
int Level(const Run& run, size_t digit) {
  if (digit >= run.pattern.size()) return 0;
  const char c = run.pattern[digit];
  return (c >= '0' && c <= '9') ? S().levels[c - '0'] : 0;
}

std::string PitchPoint(Run& run, bool last_of_word, double pitch_factor) {
  int level = 0, position = 0;
  switch (run.pitch_state) {
    case 0:
      level = Level(run, 0);
      position = 50;
      run.pitch_state = 1;
      break;
    case 2:
      level = Level(run, 1);
      position = 80;
      run.pitch_state = 3;
      break;
    case 3:
      if (last_of_word) {
        level = Level(run, 2);
        position = 50;
      }
      break;
    default:
      break;
  }
  if (level == 0) return {};
  const long hz = Hundredth(level * pitch_factor * S().base_pitch);
  return std::to_string(position) + " " + std::to_string(hz);
}

// Where the voice lacks the diphone between two phonemes, a short bridge sound
// goes between them.
void BridgeCheck(Run& run, const std::string& line, Lines& out) {
  if (!run.current.empty() && !HasDiphone(run.previous + "-" + run.current)) {
    if (run.previous != "r2" && HasDiphone(run.previous + "-_")) out.push_back("_ 50");
    else if (HasDiphone(run.previous + "-y")) out.push_back("y 50");
    else out.push_back("_ 50");
  }
  // Only phoneme and pause lines move the previous phoneme on; a comment line
  // between two words must not break the diphone that joins them.
  if (!line.empty() && !run.current.empty()) run.previous = run.current;
}

}  // namespace

Lines ApplyProsody(const Lines& phonemes, double pitch_factor, double duration_factor) {
  Lines out;
  Run run;
  for (size_t i = 0; i < phonemes.size(); ++i) {
    std::string line = phonemes[i];
    const bool last_of_word = i + 1 == phonemes.size() || phonemes[i + 1].empty();
    if (line.empty()) {
      run.stress_factor = 100;
      run.current.clear();
      BridgeCheck(run, line, out);
      out.push_back(line);
      continue;
    }
    if (line.size() >= 5 && line[0] == ';' && line[4] == '|') {
      run.pattern = line.substr(1, 3);
      line.erase(1, 4);
      run.word_length = line.size();
      run.pitch_state = 0;
      run.current.clear();
      BridgeCheck(run, line, out);
      out.push_back(line);
      continue;
    }
    if (line[0] == '>') {
      run.stress_factor = 145;
      line.erase(0, 1);
      if (!line.empty() && line[0] == '\xA8') line.erase(0, 1);
      run.pitch_state = 2;
    } else if (line[0] == '\xA8') {
      line.erase(0, 1);
      run.stress_factor = 100;
    }
    int d;
    if (!line.empty() && line[0] == '_') {
      if (line.size() == 1) d = 100;
      else if (line[1] == ' ') d = ToInt(line.substr(2)).value_or(100);
      else d = DurationOf(line);
      line = "_";
    } else {
      if (line.empty()) {  // a lone mark: nothing to say
        run.current.clear();
        continue;
      }
      d = DurationOf(line);
      if (run.pitch_state < 2) {
        if (run.word_length > 13) d = d * 80 / 100;
        else if (run.word_length > 9) d = d * 90 / 100;
      }
    }
    run.current = line;
    const long duration = Hundredth(static_cast<double>(d) * run.stress_factor * duration_factor);
    line += " " + std::to_string(duration);
    const std::string p = PitchPoint(run, last_of_word, pitch_factor);
    if (!p.empty()) line += " " + p;
    BridgeCheck(run, line, out);
    out.push_back(line);
  }
  return out;
}

}  // namespace tts
