/*
 * Turns CP1252 text into bracketed diphone transcriptions: one bracket group for each transcribed
 * word and one for each symbol of a spelled word. TranscribeForDiphones maps special and high
 * bytes with ConvertLetters and cuts the result into lower-case words with ReadWord. It then swaps
 * a word for its exception respelling when one matches and marks the stressed vowel by writing it
 * in upper case. Finally it either spells the word symbol by symbol or runs it through the
 * letter-to-sound rules in TranscribeWord. Rules and exceptions live in one shared State reached
 * through S(); each loader replaces its own half and keeps the other, and with neither loaded
 * every letter gets its default output.
 */
#include "tts/diphone_transcriber.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/paths.h"
#include "tts/letters.h"

namespace tts {
namespace {

// Widths to which the left context, target, right context and output of a rule line are clipped
// when loaded.
constexpr size_t kLeftWidth = 5;
constexpr size_t kTargetWidth = 5;
constexpr size_t kRightWidth = 5;
constexpr size_t kOutputWidth = 11;
constexpr int kBuckets = 64;         // one per character code 32 to 95
// Caps on the count of exception entries and on an exception line's length, and the longest letter
// run that ReadWord takes as one word.
constexpr size_t kMaxExceptions = 15000;
constexpr size_t kExceptionLine = 255;
constexpr size_t kWordRoom = 256;
// ConvertLetters writes it, with a blank on each side, for a byte it cannot convert, so it stands
// as a one-byte word that IsSpelled spells.
constexpr char kUnknownMark = '\x01';

struct Rule {
  std::string left, target, right, output;
  // Index of the next rule to try, or -1 at the end of the chain.
  int next = -1;  // chain within the bucket
};

// buckets[c - 32] holds the index of the first rule whose target starts with byte c, or -1.
// exceptions is kept sorted by word for LookupExact.
struct State {
  std::vector<Rule> rules;
  std::array<int, kBuckets> buckets{};
  std::vector<std::pair<std::string, std::string>> exceptions;
  State() { buckets.fill(-1); }
};

// One shared instance, made on first use.
State& S() {
  static State state;
  return state;
}

// Character sets of this converter.
bool IsVowel(unsigned char c) { return c != 0 && std::strchr("AEIOUaeiou", c) != nullptr; }
bool IsConsonant(unsigned char c) {
  return c != 0 && std::strchr("BCDFGHJKLMNPQRSTVWXYZbcdfghjklmnpqrstvwxyz", c) != nullptr;
}
bool IsLetter(unsigned char c) { return IsVowel(c) || IsConsonant(c); }
bool IsAccentMark(unsigned char c) { return c != 0 && std::strchr("\"'^`~", c) != nullptr; }
bool IsWordChar(unsigned char c) { return IsLetter(c) || IsAccentMark(c); }
bool IsPunctuation(unsigned char c) { return c != 0 && std::strchr(" !,.:;?", c) != nullptr; }
bool IsBackVowel(unsigned char c) { return c != 0 && std::strchr("AOao", c) != nullptr; }
bool IsFrontVowel(unsigned char c) { return c != 0 && std::strchr("EIei", c) != nullptr; }
// Rules are written in upper case and words are lower-cased by ReadWord, so matching compares
// Raise of the word's byte. An upper-case vowel in a word is the stress that MarkStressOf set.
unsigned char Raise(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
unsigned char LowerAZ(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Conversion of codes 128 to 255 (code page 1252; the first half follows the
// old DOS code page). Empty: no conversion.
const std::array<const char*, 128>& HighTable() {
  // Built once by the lambda. Entries are spelled in the letters and accent marks that the rules
  // read, and an entry left empty makes ConvertLetters write the unknown mark.
  static const std::array<const char*, 128> table = [] {
    std::array<const char*, 128> t{};
    t.fill("");
    auto set = [&t](std::initializer_list<int> codes, const char* to) {
      for (int c : codes) t[c - 128] = to;
    };
    set({0x80, 0x87, 0xC7, 0xE7}, "ss");
    set({0x81, 0x9A}, "u\"");
    set({0x82, 0x90, 0xC9, 0xE9}, "e'");
    set({0x83, 0xC2, 0xE2}, "a^");
    set({0x84, 0x8E, 0xC3, 0xC4, 0xE3, 0xE4}, "a~");
    set({0x85, 0xC0, 0xE0}, "a`");
    set({0x86, 0x8F, 0xA0, 0xC1, 0xE1}, "a'");
    set({0x88, 0xCA, 0xEA}, "e^");
    set({0x89, 0xCB, 0xEB}, "e\"");
    set({0x8A, 0xC8, 0xE8}, "e`");
    set({0x8B, 0xCF, 0xEF}, "i\"");
    set({0x8C, 0xCE, 0xEE}, "i^");
    set({0x8D, 0xCC, 0xEC}, "i`");
    set({0x91, 0xC6, 0xE6}, "ae");
    set({0x92}, "-");
    set({0x93, 0xD4, 0xF4}, "o^");
    set({0x94, 0x99, 0xD5, 0xF5}, "o~");
    set({0x95, 0xD2, 0xD6, 0xF2, 0xF6}, "o`");
    set({0x96, 0xDB, 0xFB}, "u^");
    set({0x97, 0xD9, 0xF9}, "u`");
    set({0x98}, "y-");
    set({0xA1, 0xCD, 0xED}, "i'");
    set({0xA2, 0xD3, 0xF3}, "o'");
    set({0xA3, 0xDA, 0xFA}, "u'");
    set({0xA4, 0xA5, 0xD1, 0xF1}, "nh");
    set({0xA7}, "\xA7");
    set({0xA8, 0xBF}, "?");
    set({0xAB}, "\xAA");
    set({0xAD}, "!");
    set({0xAE, 0xAF}, "\"");
    set({0xBB}, "\xBA");
    set({0xC5, 0xE5}, "a");
    set({0xD7, 0xF7}, "x");
    set({0xD8, 0xF8}, "0");
    set({0xDC, 0xFC}, "u");
    return t;
  }();
  return table;
}

// False for a missing or unreadable file.
bool ReadWholeFile(const std::string& name, std::string& out) {
  return platform::FileExists(name) && platform::ReadFile(name, out);
}

// Left context, read from right to left starting just before the target.
bool LeftMatches(const std::string& ctx, const std::string& w, int p) {
  for (int k = static_cast<int>(ctx.size()) - 1; k >= 0; --k) {
    unsigned char sym = ctx[k];
    auto at = [&](int i) -> unsigned char { return static_cast<unsigned char>(w[i]); };
    // '#' needs one or more vowels or accent marks; '%' needs the word's start; ']' needs a back
    // vowel (a or o), perhaps followed by a mark; '_' takes the start, a vowel, or a vowel with
    // its mark; '|' needs n, r or s in either case.
    switch (sym) {
      case '#':
        if (p < 0 || !(IsVowel(at(p)) || IsAccentMark(at(p)))) return false;
        while (p >= 0 && (IsVowel(at(p)) || IsAccentMark(at(p)))) --p;
        break;
      case '%':
        if (p >= 0) return false;
        break;
      case ']':
        if (p >= 0 && IsBackVowel(at(p))) p -= 1;
        else if (p >= 1 && IsAccentMark(at(p)) && IsBackVowel(at(p - 1))) p -= 2;
        else return false;
        break;
      case '_':
        if (p < 0) break;
        if (IsVowel(at(p))) p -= 1;
        else if (p >= 1 && IsAccentMark(at(p)) && IsVowel(at(p - 1))) p -= 2;
        else return false;
        break;
      case '|':
        if (p < 0 || std::strchr("nrs", LowerAZ(at(p))) == nullptr || at(p) == 0) return false;
        p -= 1;
        break;
      default:
        // Any other symbol must equal the byte after Raise, so letters in contexts must be upper
        // case.
        if (p < 0 || Raise(at(p)) != sym) return false;
        p -= 1;
    }
  }
  return true;
}

// Right context, read from left to right starting just after the target.
bool RightMatches(const std::string& ctx, const std::string& w, int q) {
  const int len = static_cast<int>(w.size());
  auto at = [&](int i) -> unsigned char { return static_cast<unsigned char>(w[i]); };
  for (unsigned char sym : ctx) {
    // '&' consumes one of l m n r z. '*' checks for a consonant other than r or l without
    // consuming it, so the next symbol looks at the same byte. '+' consumes e or i and one
    // following mark. '[' needs the end or a consonant other than h, not consumed. '\' takes an
    // optional s.
    switch (sym) {
      case '#':
        if (q >= len || !(IsVowel(at(q)) || IsAccentMark(at(q)))) return false;
        while (q < len && (IsVowel(at(q)) || IsAccentMark(at(q)))) ++q;
        break;
      case '%':
        if (q < len) return false;
        break;
      case '&':
        if (q >= len || at(q) == 0 || std::strchr("lmnrz", LowerAZ(at(q))) == nullptr) return false;
        q += 1;
        break;
      case '*':
        if (q >= len || !IsConsonant(at(q)) || LowerAZ(at(q)) == 'r' || LowerAZ(at(q)) == 'l')
          return false;
        break;
      case '+':
        if (q >= len || !IsFrontVowel(at(q))) return false;
        q += 1;
        if (q < len && IsAccentMark(at(q))) q += 1;
        break;
      case '[':
        if (q < len && !(IsConsonant(at(q)) && LowerAZ(at(q)) != 'h')) return false;
        break;
      case '\\':
        if (q < len && LowerAZ(at(q)) == 's') q += 1;
        break;
      default:
        if (q >= len || Raise(at(q)) != sym) return false;
        q += 1;
    }
  }
  return true;
}

bool TargetMatches(const std::string& target, const std::string& w, size_t i) {
  // An empty target never matches, and neither does one that would run past the word's end.
  if (target.empty() || i + target.size() > w.size()) return false;
  for (size_t k = 0; k < target.size(); ++k)
    if (Raise(static_cast<unsigned char>(w[i + k])) != static_cast<unsigned char>(target[k]))
      return false;
  return true;
}

struct Word {
  std::string text;
  int vowels = 0;
  bool accented = false;
};

// Counts vowels of either case. accented is set by any accent mark other than '"' that follows
// some byte, so a mark at index 0 is not seen. Example: cafe' has 2 vowels and is accented.
void Measure(Word& w) {
  w.vowels = 0;
  w.accented = false;
  for (size_t i = 0; i < w.text.size(); ++i) {
    unsigned char c = w.text[i];
    if (IsVowel(c)) ++w.vowels;
    if (i + 1 < w.text.size()) {
      unsigned char n = w.text[i + 1];
      if (IsAccentMark(n) && n != '"') w.accented = true;
    }
  }
}

// Reads the word at pos (0-based); false at the end of the text.
bool ReadWord(const std::string& text, size_t& pos, Word& word) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  if (pos >= text.size()) return false;
  word = Word{};
  unsigned char c = LowerAZ(static_cast<unsigned char>(text[pos]));
  // A word starts with a letter and goes on through letters and accent marks, all lower-cased; any
  // other byte, such as punctuation, a digit or the unknown mark, is a word of its own.
  if (IsLetter(c)) {
    // A run longer than the word buffer goes on as the next word.
    while (pos < text.size() && word.text.size() < kWordRoom &&
           IsWordChar(static_cast<unsigned char>(text[pos])))
      word.text += static_cast<char>(LowerAZ(static_cast<unsigned char>(text[pos++])));
  } else {
    word.text = std::string(1, static_cast<char>(text[pos++]));
  }
  Measure(word);
  return true;
}

// Spelled symbol by symbol: the empty word, one starting with the unknown mark, and one made only
// of consonants and punctuation, such as ',' or pst.
bool IsSpelled(const std::string& w) {
  if (w.empty()) return true;
  if (w[0] == kUnknownMark) return true;
  return std::all_of(w.begin(), w.end(), [](char ch) {
    unsigned char c = ch;
    return IsConsonant(c) || IsPunctuation(c);
  });
}

std::string MarkStressOf(const Word& w) {
  std::string s = w.text;
  // Left as it is: a word that already has a mark other than '"', one with no vowel, and one with
  // one vowel that does not end in l.
  if (w.accented || w.vowels == 0) return s;
  if (w.vowels == 1 && (s.empty() || LowerAZ(static_cast<unsigned char>(s.back())) != 'l'))
    return s;
  // The scan runs from the end. A final l, n, r, x or z, or -om, puts the stress on the last
  // vowel. A final a, e or o, with or without a following m or s, puts it on the vowel before. A
  // final i or u takes it itself after a consonant or a gu/qu. Examples: casa gives cAsa, amor
  // gives amOr, batom gives batOm, aqui gives aquI, rei gives rEi.
  enum class St { Start, AfterConsonant, AfterM, AfterS, AfterIU, AfterVowel, BeforeFinal };
  const int n = static_cast<int>(s.size());
  auto ch = [&](int i) -> unsigned char {
    return (i >= 0 && i < n) ? LowerAZ(static_cast<unsigned char>(s[i])) : 0;
  };
  auto is_cons = [&](int i) { return i >= 0 && i < n && IsConsonant(ch(i)); };
  auto u_after_gq = [&](int i) { return ch(i) == 'u' && (ch(i - 1) == 'g' || ch(i - 1) == 'q'); };
  auto raise_at = [&](int i) {
    if (i >= 0 && i < n) s[i] = static_cast<char>(Raise(static_cast<unsigned char>(s[i])));
  };
  St st = St::Start;
  int entered = n;  // where the current state was entered
  for (int i = n - 1; i >= 0; --i) {
    unsigned char c = ch(i);
    St next = st;
    switch (st) {
      case St::Start:
        if (c == 'a' || c == 'e' || c == 'o') next = St::AfterVowel;
        else if (c == 'i' || c == 'u') next = St::AfterIU;
        else if (c && std::strchr("lnrxz", c)) next = St::AfterConsonant;
        else if (c == 'm') next = St::AfterM;
        else if (c == 's') next = St::AfterS;
        break;
      case St::AfterConsonant:
        if (IsVowel(c)) { raise_at(i); return s; }
        break;
      case St::AfterM:
        if (c == 'a' || c == 'e') next = St::AfterVowel;
        else if (c == 'i' || c == 'u') next = St::AfterIU;
        else if (c == 'o') { raise_at(i); return s; }
        break;
      case St::AfterS:
        if (c == 'a' || c == 'e' || c == 'o') next = St::AfterVowel;
        else if (c == 'i' || c == 'u') next = St::AfterIU;
        break;
      case St::AfterIU:
        if (is_cons(i) || u_after_gq(i)) raise_at(i + 1);
        else raise_at(i);
        return s;
      case St::AfterVowel:
        if (c == 'a' || c == 'e' || c == 'o') { raise_at(i); return s; }
        if (c == 'i' || c == 'u') next = St::BeforeFinal;
        break;
      case St::BeforeFinal: {
        // An i or u before the last vowel takes the stress after a consonant (maria gives marIa),
        // or when l m n r z follows it with nh, rr or a consonant other than h after that (rainha
        // gives raInha); otherwise the vowel before it does (saia gives sAia).
        if (is_cons(i) || u_after_gq(i)) { raise_at(i + 1); return s; }
        unsigned char two = ch(i + 2);
        if (two && std::strchr("lmnrz", two)) {
          unsigned char three = ch(i + 3);
          bool nh_rr = (two == 'n' && three == 'h') || (two == 'r' && three == 'r');
          if (nh_rr || (is_cons(i + 3) && three != 'h')) { raise_at(i + 1); return s; }
        }
        raise_at(i);
        return s;
      }
    }
    // entered keeps where the state last changed, the vowel to raise if the scan runs off the
    // start. Example: ia ends in BeforeFinal with entered 0 and gives Ia.
    if (next != st) { st = next; entered = i; }
  }
  // The scan ran off the start with a vowel still waiting for its left
  // neighbour: that vowel, the word's first letter, takes the stress.
  if (st == St::AfterIU || st == St::BeforeFinal) raise_at(entered);
  return s;
}

// Binary search over the sorted exceptions; when a word is listed twice, either of its entries may
// be found.
std::string LookupExact(const std::string& key, bool& found) {
  const auto& ex = S().exceptions;
  size_t lo = 0, hi = ex.size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    int cmp = ex[mid].first.compare(key);
    if (cmp == 0) { found = true; return ex[mid].second; }
    if (cmp < 0) lo = mid + 1;
    else hi = mid;
  }
  found = false;
  return {};
}

}  // namespace

// On a missing or unreadable file it returns false and leaves the loaded rules as they were;
// LoadVoiceExceptions does the same for exceptions.
bool LoadVoiceRules(const std::string& file_name) {
  std::string text;
  if (!ReadWholeFile(file_name, text)) return false;
  diphone::LoadVoiceRulesText(text);
  return true;
}

bool LoadVoiceExceptions(const std::string& file_name) {
  std::string text;
  if (!ReadWholeFile(file_name, text)) return false;
  diphone::LoadVoiceExceptionsText(text);
  return true;
}

// Drops both the rules and the exceptions.
void FreeVoiceRules() { S() = State{}; }

namespace diphone {

void LoadVoiceRulesText(const std::string& text) {
  State fresh;
  int previous = -1;
  // Line format: LEFT(TARGET)RIGHT=OUTPUT, with anything after a '|' that follows the '=' ignored.
  // Lines that lack a '(', a later ')' or a later '=' are skipped.
  for (const std::string& line : letters::SplitLines(text)) {
    size_t a = line.find('(');
    if (a == std::string::npos) continue;
    size_t b = line.find(')', a + 1);
    if (b == std::string::npos) continue;
    size_t c = line.find('=', b + 1);
    if (c == std::string::npos) continue;
    size_t d = line.find('|', c + 1);
    Rule r;
    r.left = line.substr(0, std::min(a, kLeftWidth));
    r.target = line.substr(a + 1, std::min(b - a - 1, kTargetWidth));
    r.right = line.substr(b + 1, std::min(c - b - 1, kRightWidth));
    size_t out_len = (d == std::string::npos ? line.size() : d) - c - 1;
    r.output = line.substr(c + 1, std::min(out_len, kOutputWidth));
    if (r.target.empty()) continue;
    unsigned char first = r.target[0];
    // A rule that no bucket can hold is never looked up: keep nothing of it.
    if (first < 32 || first > 95) continue;
    int index = static_cast<int>(fresh.rules.size());
    fresh.rules.push_back(std::move(r));
    // Each kept rule is linked from the rule kept just before it, whatever that rule's bucket, so
    // a chain follows file order from its bucket's first rule. Rules sharing a first byte form one
    // chain when they stand together in the file, and within a chain the first match wins.
    int& bucket = fresh.buckets[first - 32];
    if (bucket < 0) bucket = index;
    else if (previous >= 0) fresh.rules[previous].next = index;
    previous = index;
  }
  // The new rules replace the old ones whole, and the exceptions already loaded are carried over.
  fresh.exceptions = std::move(S().exceptions);
  S() = std::move(fresh);
}

void LoadVoiceExceptionsText(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> table;
  // Line format: WORD=RESPELLING, with anything after a '|' ignored. Lines are clipped to 255
  // bytes before the '=' is sought, and loading stops at 15000 entries.
  for (std::string line : letters::SplitLines(text)) {
    if (table.size() >= kMaxExceptions) break;
    if (line.size() > kExceptionLine) line.resize(kExceptionLine);
    if (line.empty()) continue;
    size_t eq = line.find('=');
    // A line without "=" would replace a word by nothing: not an entry.
    if (eq == std::string::npos) continue;
    size_t bar = line.find('|', eq + 1);
    std::string value = line.substr(eq + 1, (bar == std::string::npos ? line.size() : bar) - eq - 1);
    table.emplace_back(line.substr(0, eq), std::move(value));
  }
  // The stable sort by word lets LookupExact search the table; the loaded rules are kept.
  std::stable_sort(table.begin(), table.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  S().exceptions = std::move(table);
}

std::string ConvertLetters(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  const auto& table = HighTable();
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = text[i];
    // letter_beside looks at the input bytes on both sides. A w or y next to a letter becomes a
    // lower-case u or i; standing alone, it stays.
    bool letter_beside = (i > 0 && IsLetter(static_cast<unsigned char>(text[i - 1]))) ||
                         (i + 1 < text.size() && IsLetter(static_cast<unsigned char>(text[i + 1])));
    if ((c == 'W' || c == 'w') && letter_beside) {
      out += 'u';
    } else if ((c == 'Y' || c == 'y') && letter_beside) {
      out += 'i';
    } else if (c == '\'' && i > 0 && (text[i - 1] == 'D' || text[i - 1] == 'd')) {
      // d'água: the apostrophe is dropped
    } else if (c < 32 || (c >= 128 && table[c - 128][0] == '\0')) {
      out += ' ';
      out += kUnknownMark;
      out += ' ';
    } else if (c >= 128) {
      out += table[c - 128];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// When the word is not an exception, trailing s and m letters are cut one at a time and the
// shorter word is tried; the cut letters go back after the respelling. Example: with abc=xyz
// loaded, abcms gives xyzms. A word that is never found comes back as it was.
std::string LookupException(const std::string& word) {
  if (S().exceptions.empty()) return word;
  std::string w = word;
  std::string suffix;
  while (true) {
    bool found = false;
    std::string value = LookupExact(w, found);
    if (found) return value + suffix;
    if (w.empty() || (w.back() != 's' && w.back() != 'm')) return w + suffix;
    suffix.insert(suffix.begin(), w.back());
    w.pop_back();
    if (w.empty()) return suffix;
  }
}

std::string MarkStress(const std::string& word) {
  Word w;
  w.text = word;
  Measure(w);
  return MarkStressOf(w);
}

std::string TranscribeWord(const std::string& word) {
  const State& st = S();
  // Each position gives one piece, by default " /_" and the upper-case byte. The first rule in
  // that byte's chain whose target fits here and whose contexts match gives its output instead and
  // moves past the whole target. Example with no rules: ab gives [ /_A/ /_B].
  std::string out = "[";
  size_t pos = 0;
  while (pos < word.size()) {
    unsigned char c = word[pos];
    unsigned char up = Raise(c);
    std::string output = std::string(" /_") + static_cast<char>(up);
    size_t advance = 1;
    // After Raise, bytes outside 32 to 95, such as '`' and '~', have no bucket and keep the
    // default piece.
    if (up >= 32 && up <= 95) {
      // The chain is followed with a step bound: a chain can only be as long
      // as the rule list, whatever the file did to it.
      int steps = 0;
      for (int r = st.buckets[up - 32]; r >= 0 && steps <= static_cast<int>(st.rules.size());
           r = st.rules[r].next, ++steps) {
        const Rule& rule = st.rules[r];
        if (!TargetMatches(rule.target, word, pos)) continue;
        // The left context is read from just before the target, the right one from just after it.
        if (!LeftMatches(rule.left, word, static_cast<int>(pos) - 1)) continue;
        if (!RightMatches(rule.right, word, static_cast<int>(pos + rule.target.size()))) continue;
        output = rule.output;
        advance = rule.target.size();
        break;
      }
    }
    // An upper-case vowel is the stress mark; it carries over by raising the first vowel of the
    // piece.
    if (c >= 'A' && c <= 'Z' && IsVowel(c)) {
      for (char& o : output)
        if (IsVowel(static_cast<unsigned char>(o))) {
          o = static_cast<char>(Raise(static_cast<unsigned char>(o)));
          break;
        }
    }
    out += output;
    pos += advance;
    if (pos < word.size()) out += '/';
  }
  out += ']';
  return out;
}

int RuleCount() { return static_cast<int>(S().rules.size()); }
int ExceptionCount() { return static_cast<int>(S().exceptions.size()); }

}  // namespace diphone

std::string TranscribeForDiphones(const std::string& text) {
  const std::string converted = diphone::ConvertLetters(text);
  std::string result;
  size_t pos = 0;
  Word word;
  // ReadWord skips blanks, so they give no output, and the groups of successive words are joined
  // with nothing between them.
  while (ReadWord(converted, pos, word)) {
    std::string looked = diphone::LookupException(word.text);
    // A respelling may hold accent marks of its own, so it is measured again before its stress is
    // marked.
    if (looked != word.text) {
      // The respelling decides the stress by its own letters and accents.
      word.text = std::move(looked);
      Measure(word);
    }
    std::string marked = MarkStressOf(word);
    // A spelled word gets one bracket group per byte: pst gives [ /_p][ /_s][ /_t].
    if (IsSpelled(marked)) {
      for (char ch : marked) {
        result += "[ /_";
        result += ch;
        result += ']';
      }
    } else {
      result += diphone::TranscribeWord(marked);
    }
  }
  return result;
}

}  // namespace tts
