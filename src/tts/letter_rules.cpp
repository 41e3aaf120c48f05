#include "tts/letter_rules.h"

#include <algorithm>
#include <array>

#include "platform/paths.h"
#include "tts/letters.h"
#include "tts/stress.h"

namespace tts {
namespace {

constexpr size_t kContextWidth = 5;
constexpr size_t kTargetWidth = 5;
constexpr size_t kOutputWidth = 20;
constexpr size_t kOutputUsed = 11;
constexpr size_t kMaxExceptions = 15000;
constexpr size_t kExceptionLineWidth = 255;

struct Rule {
  std::string left, target, right, output;
};

struct Exception {
  std::string key, value;
};

struct State {
  // One bucket per character code 32 to 255, keyed by the target's first letter.
  std::array<std::vector<Rule>, 224> buckets;
  std::vector<Exception> exceptions;  // sorted by key
};

State& S() {
  static State state;
  return state;
}

bool InSet(unsigned char c, const char* set) {
  for (const char* p = set; *p; ++p)
    if (static_cast<unsigned char>(*p) == c) return true;
  return false;
}

// Class tests of the context symbols, on upper-cased letters.
bool IsBackVowel(unsigned char c) {
  return InSet(letters::Upper(c), "AO\xC1\xC2\xD3\xD4");  // A O Á Â Ó Ô
}
bool IsFrontVowel(unsigned char c) {
  return InSet(letters::Upper(c), "EI\xC9\xCD");  // E I É Í
}
bool IsLiquidOrNasal(unsigned char c) { return InSet(letters::Upper(c), "LMNRZ"); }
bool IsNRS(unsigned char c) { return InSet(letters::Upper(c), "NRS"); }

unsigned char UpAZ(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

// Left context, read from right to left starting just before the target
// (pos is 0-based; pos < 0 lies outside the word).
bool MatchLeft(const std::string& ctx, const std::string& w, int pos) {
  for (int k = static_cast<int>(ctx.size()) - 1; k >= 0; --k) {
    const char sym = ctx[k];
    const bool inside = pos >= 0 && pos < static_cast<int>(w.size());
    const unsigned char c = inside ? static_cast<unsigned char>(w[pos]) : 0;
    switch (sym) {
      case '#':
        if (!inside || !letters::IsVowel(c)) return false;
        --pos;
        break;
      case '%':
        if (pos >= 0) return false;
        break;
      case ']':
        if (!inside || !IsBackVowel(c)) return false;
        --pos;
        break;
      case '_':
        if (pos < 0) break;
        if (!letters::IsVowel(c)) return false;
        --pos;
        break;
      case '|':
        if (!inside || !IsNRS(c)) return false;
        --pos;
        break;
      default:
        if (!inside || UpAZ(c) != static_cast<unsigned char>(sym)) return false;
        --pos;
        break;
    }
  }
  return true;
}

// Right context, read from left to right starting just after the target.
bool MatchRight(const std::string& ctx, const std::string& w, size_t start) {
  size_t pos = start;
  for (const char sym : ctx) {
    const bool inside = pos < w.size();
    const unsigned char c = inside ? static_cast<unsigned char>(w[pos]) : 0;
    switch (sym) {
      case '#':
        if (!inside || !letters::IsVowel(c)) return false;
        ++pos;
        break;
      case '%':
        if (inside) return false;
        break;
      case '&':
        if (!inside || !IsLiquidOrNasal(c)) return false;
        ++pos;
        break;
      case '*': {
        const unsigned char u = UpAZ(c);
        if (!inside || !letters::IsConsonant(c) || u == 'L' || u == 'R') return false;
        break;
      }
      case '+':
        if (!inside || !IsFrontVowel(c)) return false;
        ++pos;
        break;
      case '[':
        if (inside && (!letters::IsConsonant(c) || UpAZ(c) == 'H')) return false;
        break;
      case '\\':
        if (inside && UpAZ(c) == 'S') ++pos;
        break;
      default:
        if (!inside || UpAZ(c) != static_cast<unsigned char>(sym)) return false;
        ++pos;
        break;
    }
  }
  return true;
}

bool MatchTarget(const std::string& target, const std::string& w, size_t pos) {
  if (pos + target.size() > w.size()) return false;
  for (size_t i = 0; i < target.size(); ++i)
    if (UpAZ(static_cast<unsigned char>(w[pos + i])) != static_cast<unsigned char>(target[i]))
      return false;
  return true;
}

// Cuts a field ending at `sep`; a missing separator empties this field and every
// later one (rest becomes empty).
std::string CutField(std::string& rest, char sep, size_t width) {
  const size_t at = rest.find(sep);
  if (at == std::string::npos) {
    rest.clear();
    return {};
  }
  std::string field = rest.substr(0, std::min(at, width));
  rest.erase(0, at + 1);
  return field;
}

void AddRuleLine(const std::string& line) {
  if (line.empty() || line[0] == ';') return;
  std::string rest = line;
  Rule r;
  r.left = CutField(rest, '(', kContextWidth);
  r.target = CutField(rest, ')', kTargetWidth);
  r.right = CutField(rest, '=', kContextWidth);
  r.output = CutField(rest, '|', kOutputWidth);
  // A rule without a target would match without consuming a letter.
  if (r.target.empty()) return;
  const unsigned char first = static_cast<unsigned char>(r.target[0]);
  if (first < 32) return;
  S().buckets[first - 32].push_back(std::move(r));
}

}  // namespace

void LoadRulesText(const std::string& text) {
  for (const std::string& line : letters::SplitLines(text)) AddRuleLine(line);
}

bool LoadRules(const std::string& file_name) {
  std::string text;
  if (!platform::ReadFile(file_name, text)) return false;
  LoadRulesText(text);
  return true;
}

void FreeRules() {
  for (auto& bucket : S().buckets) bucket.clear();
}

void LoadExceptionsText(const std::string& text) {
  auto& table = S().exceptions;
  table.clear();
  for (std::string line : letters::SplitLines(text)) {
    if (table.size() >= kMaxExceptions) break;
    if (line.size() > kExceptionLineWidth) line.resize(kExceptionLineWidth);
    if (line.empty()) continue;
    line = letters::Upper(line);
    Exception e;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      e.key = line + "|";  // never matches a word
    } else {
      e.key = line.substr(0, eq);
      const size_t bar = line.find('|', eq + 1);
      e.value = line.substr(eq + 1, bar == std::string::npos ? std::string::npos : bar - eq - 1);
    }
    table.push_back(std::move(e));
  }
  // Stable, so that of two rows with one key the first in the file wins.
  std::stable_sort(table.begin(), table.end(),
                   [](const Exception& a, const Exception& b) { return a.key < b.key; });
}

bool LoadExceptions(const std::string& file_name) {
  std::string text;
  if (!platform::ReadFile(file_name, text)) return false;
  LoadExceptionsText(text);
  return true;
}

void ResetLetterRules() {
  FreeRules();
  S().exceptions.clear();
}

void ExceptionLookup(std::string& word) {
  const auto& table = S().exceptions;
  std::string suffix;
  for (;;) {
    auto it = std::lower_bound(table.begin(), table.end(), word,
                               [](const Exception& e, const std::string& w) { return e.key < w; });
    if (it != table.end() && it->key == word) {
      word = it->value + suffix;
      return;
    }
    const char last = word.empty() ? '\0' : word.back();
    if (last != 'S' && last != 'M') {
      word += suffix;
      return;
    }
    suffix.insert(suffix.begin(), last);
    word.pop_back();
    if (word.empty()) {
      word = suffix;
      return;
    }
  }
}

namespace {
// Á À Â Ã É Ê Í Ó Ô Õ Ú in either case.
bool IsAccentedLetter(char ch) {
  const unsigned char c = letters::Upper(static_cast<unsigned char>(ch));
  return c == 0xC0 || c == 0xC1 || c == 0xC2 || c == 0xC3 || c == 0xC9 || c == 0xCA || c == 0xCD ||
         c == 0xD3 || c == 0xD4 || c == 0xD5 || c == 0xDA;
}
}  // namespace

bool IsUnstressedWord(const std::string& word) {
  static const std::string kWords[] = {"POR", "DAS", "DOS", "COM", "N\xC3O", "SIM"};
  // A short word with a written accent is stressed: the letters of a spelled
  // acronym (bê, tê), and já, pé, só.
  if (word.size() <= 2) return std::none_of(word.begin(), word.end(), IsAccentedLetter);
  return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords);
}

void ApplyRules(const std::string& word, int stress, Lines& out) {
  // Positions are 1-based here as in the stress finder.
  size_t stress_at = stress < 1 ? std::string::npos : static_cast<size_t>(stress);
  size_t pos = 1;
  std::string current;
  while (pos <= word.size()) {
    const unsigned char first = UpAZ(static_cast<unsigned char>(word[pos - 1]));
    const Rule* chosen = nullptr;
    if (first >= 32) {
      for (const Rule& r : S().buckets[first - 32]) {
        if (MatchTarget(r.target, word, pos - 1) &&
            MatchLeft(r.left, word, static_cast<int>(pos) - 2) &&
            MatchRight(r.right, word, pos - 1 + r.target.size())) {
          chosen = &r;
          break;
        }
      }
    }
    if (!chosen) {
      ++pos;  // no rule covers the letter: it is dropped
      continue;
    }
    const size_t used = std::min(chosen->output.size(), kOutputUsed);
    for (size_t k = 0; k < used; ++k) {
      if (pos >= stress_at) {
        current += '>';
        stress_at = std::string::npos;  // once per word
      }
      const char ch = chosen->output[k];
      if (ch == '&') {
        out.push_back(current);
        current.clear();
      } else {
        current += ch;
      }
    }
    if (used > 0) {
      out.push_back(current);
      current.clear();
    }
    pos += chosen->target.size();
  }
  out.push_back(current);
}

void PauseFor(char c, Lines& out) {
  switch (c) {
    case '!': case '(': case ')': case ',': case '.': case ':': case ';': case '?':
      out.push_back(std::string("_") + c);
      break;
    default:
      break;
  }
}

namespace {
// A phoneme line without its leading marks.
std::string Bare(const std::string& line, size_t* marks = nullptr) {
  size_t k = 0;
  while (k < line.size() && (line[k] == '>' || line[k] == '\xA8')) ++k;
  if (marks) *marks = k;
  return line.substr(k);
}
}  // namespace

void LinkWords(Lines& list) {
  // 1-based i as the lines are numbered: line i is a token's comment, i + 1 its
  // first phoneme, i - 1 the previous word's end line, i - 2 its last phoneme.
  size_t i = 3;
  while (i + 1 < list.size()) {
    const std::string& line = list[i - 1];
    if (line.empty() || line[0] != ';') {
      ++i;
      continue;
    }
    // A stressed first vowel still begins with a vowel, so the ">" is passed
    // over together with the "¨".
    const std::string next = Bare(list[i]);
    if (!next.empty() && InSet(static_cast<unsigned char>(next[0]), "aeiouwy")) {
      std::string& last = list[i - 3];
      size_t marks = 0;
      const std::string name = Bare(last, &marks);
      if (name == "r2") last = last.substr(0, marks) + "r";
      else if (name == "s2") last = last.substr(0, marks) + "z";
    }
    i += 2;
  }
}

namespace {

// Open e and o belong to the stressed syllable only: an "ee" or "oo" that the
// rules give elsewhere in the word (parábola, túnel, álcool) is closed. The
// word's phonemes are out[from..], the stressed vowel the one marked ">".
void CloseUnstressedVowels(Lines& out, size_t from) {
  for (size_t i = from; i < out.size(); ++i) {
    std::string& line = out[i];
    size_t marks = 0;
    while (marks < line.size() && (line[marks] == '\xA8' || line[marks] == '>')) ++marks;
    if (line.find('>') != std::string::npos) continue;
    const std::string name = line.substr(marks);
    if (name == "ee" || name == "oo") line = line.substr(0, marks) + name.substr(1);
  }
}

// After the stressed syllable an i between one or two consonants and the final
// vowel glides (the -ia, -io, -ie of words accented before them): a word stressed
// before its last two vowels always writes its accent, so an i the letter rules
// left syllabic there is the glide of a falling ending.
void GlidePostTonicI(Lines& out, size_t from) {
  auto bare = [&](size_t i) {
    const std::string& line = out[i];
    size_t k = 0;
    while (k < line.size() && (line[k] == '\xA8' || line[k] == '>')) ++k;
    return line.substr(k);
  };
  size_t stressed = out.size();
  for (size_t i = from; i < out.size(); ++i)
    if (out[i].find('>') != std::string::npos) stressed = i;
  if (stressed == out.size()) return;
  // The word ends in an empty line; a final s may close it.
  size_t end = out.size();
  while (end > from && bare(end - 1).empty()) --end;
  if (end > from && (bare(end - 1) == "s2" || bare(end - 1) == "s" || bare(end - 1) == "z")) --end;
  if (end < stressed + 4) return;
  const size_t i = end - 2;  // the i, before the final vowel
  const std::string last = bare(end - 1);
  if (bare(i) != "i" || (last != "a" && last != "w" && last != "y")) return;
  for (size_t k = stressed + 1; k < i; ++k)
    if (bare(k).empty() || InSet(static_cast<unsigned char>(bare(k)[0]), "aeiouwy@")) return;
  if (i - stressed - 1 > 2) return;
  out[i].back() = 'y';
}

}  // namespace

Lines Transcribe(const Lines& tokens) {
  Lines out;
  for (const std::string& line : tokens) {
    out.push_back(";" + line);
    std::string word = line.size() > 4 ? letters::Upper(line.substr(4)) : std::string();
    if (word.empty()) {
      out.push_back("__");
      out.push_back("");
    } else if (InSet(static_cast<unsigned char>(word[0]), " !(),.:;?")) {
      PauseFor(word[0], out);
    } else {
      ExceptionLookup(word);
      const int stress = IsUnstressedWord(word) ? 0 : FindStress(word);
      const size_t from = out.size();
      ApplyRules(word, stress, out);
      if (stress > 0) {
        CloseUnstressedVowels(out, from);
        GlidePostTonicI(out, from);
      }
    }
  }
  out.push_back("__");
  LinkWords(out);
  return out;
}

}  // namespace tts
