#include "tts/normalize.h"

#include <array>
#include <vector>

#include "platform/paths.h"
#include "tts/letters.h"
#include "tts/number_words.h"

namespace tts {
namespace {

constexpr size_t kMaxAbbreviations = 2000;

struct Abbreviation {
  std::string abbreviation;  // upper case
  std::string expansion;
};

struct State {
  std::vector<Abbreviation> table;  // file order
};

State& S() {
  static State state;
  return state;
}

// Names of the codes 32 to 126, then 161 to 220; the rest is filled in below.
const std::array<std::string, 256>& Names() {
  static const std::array<std::string, 256> names = [] {
    std::array<std::string, 256> n;
    const char* ascii[] = {
        "espa\xE7o", "exclama\xE7\xE3o", "aspas", "sustenido", "cifr\xE3o", "porcento", "\xE9 comercial",
        "ap\xF3strofo", "abre par\xEAnteses", "fecha par\xEAnteses", "asterisco", "mais", "v\xEDrgula",
        "tra\xE7o", "ponto", "barra", "z\xE9ro", "um", "dois", "tr\xEAs", "quatro", "cinco", "seis",
        "s\xE9te", "oito", "n\xF3ve", "dois pontos", "ponto e v\xEDrgula", "menor que", "igual",
        "maior que", "interroga\xE7\xE3o", "arr\xF4" "ba", "a", "b\xEA", " s\xEA", " d\xEA", "\xE9", "\xE9" "fe", "j\xEA", "ag\xE1",
        "i", "j\xF3ta", "c\xE1", "\xE9le", "\xEAme", "\xEAne", "\xF3", "p\xEA", "qu\xEA", "\xE9rre", "\xE9sse", "t\xEA", "u", "v\xEA",
        "d\xE1" "bliu", "xis", "\xEDpsilon", "z\xEA", "abre colchete", "barra invertida", "fecha colchete",
        "circunflexo", "sublinhado", "crase"};
    for (int c = 32; c <= 96; ++c) n[c] = ascii[c - 32];
    for (int c = 'a'; c <= 'z'; ++c) n[c] = n[c - 32];
    n['j'] = "jota";
    n['n'] = "ene";
    n['{'] = "abre chave";
    n['|'] = "barra vertical";
    n['}'] = "fecha chave";
    n['~'] = "til";
    const char* high[] = {
        "exclama\xE7\xE3o reversa", "centavos de d\xF3lar", "libras", "s\xEDmbolo de moeda", "iene",
        "barra interrompida", "par\xE1grafo", "trema", "copyright", "ordinal feminino",
        "Aspas esquerdas", "nega\xE7\xE3o", "h\xED" "fen", "Marca registrada", "m\xE1" "cron", "grau",
        "mais ou menos", "elevado ao quadrado", "elevado ao cubo", "acento agudo", "mi", "pi",
        "ponto no meio", "cedilha", "expoente um", "ordinal masculino", "aspas direitas",
        "um quarto", "um meio", "tr\xEAs quartos", "interroga\xE7\xE3o reversa",
        // 192 to 220
        "A grave", "A agudo", "A circunflexo", "A com til", "A com trema", "A bola", "A \xC9",
        "C\xEA cedilha", "\xC9 grave", "\xC9 agudo", "\xC9 circunflexo", "\xC9 com trema", "I grave",
        "I agudo", "I circunflexo", "I com trema", "D\xEA cortado", "N com til", "\xD3 grave",
        "\xD3 agudo", "\xD3 circunflexo", "\xD3 com til", "\xD3 tremado", "vezes", "\xD3 cortado", "U grave",
        "U agudo", "U circunflexo", "U com trema"};
    for (int c = 161; c <= 220; ++c) n[c] = high[c - 161];
    for (int c = 224; c <= 252; ++c) n[c] = n[c - 32];
    return n;
  }();
  return names;
}

const char* kUnits[] = {"zero", "um", "dois", "tr\xEAs", "quatro", "cinco", "seis", "sete", "oito", "nove"};
const char* kOrdUnits[] = {"", "primeiro", "segundo", "terceiro", "quarto", "quinto", "sexto",
                           "s\xE9timo", "oitavo", "nono"};
const char* kOrdTens[] = {"", "d\xE9" "cimo", "vig\xE9simo", "trig\xE9simo", "quadrag\xE9simo",
                          "quinquag\xE9simo", "sexag\xE9simo", "septuag\xE9simo", "octag\xE9simo",
                          "nonag\xE9simo"};
const char* kOrdHundreds[] = {"", "cent\xE9simo", "ducent\xE9simo", "tricent\xE9simo",
                              "quadrigent\xE9simo", "quingent\xE9simo", "seiscent\xE9simo",
                              "septigent\xE9simo", "octigent\xE9simo", "nongent\xE9simo"};

unsigned char At(const std::string& t, size_t i) {
  return i < t.size() ? static_cast<unsigned char>(t[i]) : 0;
}
bool DigitAt(const std::string& t, size_t i) { return i < t.size() && letters::IsDigit(At(t, i)); }

bool IsPlainPunctuation(unsigned char c) {
  switch (c) {
    case ' ': case '!': case '(': case ')': case ',': case '.': case ':': case ';': case '?':
      return true;
    default:
      return false;
  }
}

bool IsLineBreakOrTab(unsigned char c) { return c == '\t' || c == '\n' || c == '\r'; }


}  // namespace

void LoadAbbreviationsText(const std::string& text) {
  auto& table = S().table;
  table.clear();
  for (const std::string& raw : letters::SplitLines(text)) {
    const std::string line = letters::Trim(raw);
    if (line.empty() || line[0] == ';') continue;
    if (table.size() >= kMaxAbbreviations) break;
    Abbreviation a;
    const size_t eq = line.find('=');
    if (eq != std::string::npos) {  // without "=" the row has an empty abbreviation
      a.abbreviation = letters::Upper(letters::Trim(line.substr(0, eq)));
      a.expansion = letters::Trim(line.substr(eq + 1));
    }
    table.push_back(std::move(a));
  }
}

bool LoadAbbreviations(const std::string& file_name) {
  std::string text;
  if (!platform::ReadFile(file_name, text)) return false;
  LoadAbbreviationsText(text);
  return true;
}

void ResetAbbreviations() { S().table.clear(); }

std::string AbbreviationLookup(const std::string& word) {
  const std::string key = letters::Upper(word);
  if (key.empty()) return {};
  for (const Abbreviation& a : S().table)
    if (a.abbreviation == key) return a.expansion;
  return {};
}

std::string SymbolName(unsigned char c) { return Names()[c]; }

std::string GroupWords(const std::string& digits) { return GroupWordsOf(digits, EngineNumberWordList()); }

std::string NumberWords(uint64_t value) { return CardinalWords(value, EngineNumberWordList()); }

std::string OrdinalWords(Gender gender, uint64_t value) {
  if (value >= 2000) return NumberWords(value);
  if (value == 0) return "zero";
  auto word = [&](const char* masculine) {
    std::string s = masculine;
    if (gender == Gender::Feminine && !s.empty()) s.back() = 'a';
    return s;
  };
  std::string text;
  const int units = value % 10, tens = value / 10 % 10, hundreds = value / 100 % 10,
            thousands = static_cast<int>(value / 1000);
  if (units) text = word(kOrdUnits[units]);
  if (tens) text = word(kOrdTens[tens]) + " " + text;
  if (hundreds) text = word(kOrdHundreds[hundreds]) + " " + text;
  if (thousands) text = word("mil\xE9simo") + " " + text;
  return letters::Trim(text);
}

std::string NumberAt(const std::string& text, size_t& pos) {
  // Digit strings with dashes (telephone numbers, codes) are read digit by digit.
  size_t end = pos;
  bool dash = false;
  while (end < text.size() && (letters::IsDigit(At(text, end)) || text[end] == '-')) {
    dash = dash || text[end] == '-';
    ++end;
  }
  if (dash) {
    std::string result;
    for (; pos < end; ++pos)
      result += std::string(" ") + (text[pos] == '-' ? "tra\xE7o" : kUnits[text[pos] - '0']);
    return result;
  }
  std::string zeros;
  while (At(text, pos) == '0' && DigitAt(text, pos + 1)) {
    zeros += "zero ";
    ++pos;
  }
  const bool grouped = ThousandsGrouping(text, pos);
  uint64_t value = 0;
  int count = 0;
  while (pos < text.size()) {
    const unsigned char c = At(text, pos);
    if (letters::IsDigit(c)) {
      if (count == 15) break;  // a sixteenth digit starts the next number
      value = value * 10 + (c - '0');
      ++count;
      ++pos;
    } else if (c == '.' && grouped && count < 15 && DigitAt(text, pos + 1)) {
      ++pos;  // thousands separator
    } else {
      break;
    }
  }
  const unsigned char c = At(text, pos);
  auto next_is = [&](const char* s) { return text.compare(pos, std::char_traits<char>::length(s), s) == 0; };
  if (pos >= text.size() || c == ' ') return zeros + NumberWords(value);
  if (c == 0xBA) { ++pos; return OrdinalWords(Gender::Masculine, value); }  // º
  if (c == 0xAA) { ++pos; return OrdinalWords(Gender::Feminine, value); }   // ª
  if (next_is("os.")) { pos += 3; return OrdinalWords(Gender::Masculine, value) + "s"; }
  if (next_is("as.")) { pos += 3; return OrdinalWords(Gender::Feminine, value) + "s"; }
  if (next_is("o.")) { pos += 2; return OrdinalWords(Gender::Masculine, value); }
  if (next_is("a.")) { pos += 2; return OrdinalWords(Gender::Feminine, value); }
  return zeros + NumberWords(value);
}

std::string WordAt(const std::string& text, size_t& pos) {
  const size_t start = pos;
  bool all_consonants = true;
  while (pos < text.size()) {
    const unsigned char c = At(text, pos);
    if (letters::IsLetter(c)) {
      all_consonants = all_consonants && letters::IsConsonant(c);
      ++pos;
    } else if (c == '-' && pos > start && letters::IsLetter(At(text, pos - 1)) &&
               letters::IsLetter(At(text, pos + 1))) {
      ++pos;  // hyphenated words stay one word; "x-1" is x minus one
    } else {
      break;
    }
  }
  const std::string word = text.substr(start, pos - start);
  if (all_consonants && (At(text, pos) != '.' || AbbreviationLookup(word).empty())) {
    std::string spelled;
    for (unsigned char c : word) spelled += SymbolName(c);
    return spelled;
  }
  return word;
}

Punctuation PunctuationLevel(const std::string& value) {
  const std::string v = letters::Trim(value);
  if (v == "1") return Punctuation::Code;
  if (v == "2") return Punctuation::All;
  return Punctuation::Pauses;
}

std::string SpelledLetter(unsigned char c) {
  // Vowels that would read unstressed get their accent; C and D lose the
  // leading blank of their symbol names.
  switch (letters::Upper(c)) {
    case 'A': return "\xE1";
    case 'I': return "\xED";
    case 'U': return "\xFA";
    case 'C': return "s\xEA";
    case 'D': return "d\xEA";
    default: return letters::Trim(SymbolName(c));
  }
}

namespace {

bool IsCapital(unsigned char c) { return letters::IsLetter(c) && letters::Lower(c) != c; }
bool IsSmall(unsigned char c) { return letters::IsLetter(c) && letters::Upper(c) != c; }

// Letters without accents, in upper case, to compare an acronym with its row.
std::string Bare(const std::string& word) {
  static const std::string from = "\xC0\xC1\xC2\xC3\xC7\xC9\xCA\xCC\xCD\xD3\xD4\xD5\xD9\xDA\xDC", to = "AAAACEEIIOOOUUU";
  std::string out = letters::Upper(word);
  for (char& ch : out) {
    const size_t k = from.find(ch);
    if (k != std::string::npos) ch = to[k];
  }
  return out;
}

// An acronym the abbreviation data has as a word ("ONU=ônu"): its row, else empty.
std::string AcronymAsWord(const std::string& part) {
  const std::string row = AbbreviationLookup(part);
  return !row.empty() && Bare(row) == Bare(part) ? row : std::string();
}

std::string SpellAcronym(const std::string& part) {
  std::string out;
  for (unsigned char c : part) out += (out.empty() ? "" : " ") + SpelledLetter(c);
  return out;
}

}  // namespace

bool DashIsMinus(const std::string& text, size_t pos) {
  if (pos < 2 || pos + 2 >= text.size()) return false;
  const unsigned char left = At(text, pos - 2), right = At(text, pos + 2);
  auto word_char = [&](size_t i) { return letters::IsLetter(At(text, i)) || letters::IsDigit(At(text, i)); };
  const bool left_letter_alone = letters::IsLetter(left) && (pos < 3 || !word_char(pos - 3));
  const bool right_letter_alone = letters::IsLetter(right) && !word_char(pos + 3);
  return letters::IsDigit(left) || left == ')' || left == ']' || left == '}' || left_letter_alone ||
         letters::IsDigit(right) || right == '(' || right_letter_alone;
}

std::vector<std::string> CodeNameParts(const std::string& word) {
  std::vector<std::string> parts;
  std::string part;
  for (size_t i = 0; i < word.size(); ++i) {
    const unsigned char c = At(word, i), prev = i ? At(word, i - 1) : 0, next = At(word, i + 1);
    // valueError: small then capital; HTMLParser: the last capital of a run before a small letter.
    const bool cut = !part.empty() && IsCapital(c) &&
                     (IsSmall(prev) || (IsCapital(prev) && IsSmall(next)));
    if (cut) {
      parts.push_back(part);
      part.clear();
    }
    part += static_cast<char>(c);
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

bool IsAcronym(const std::string& part) {
  // Acronyms carry no accents: NÃO and ATÉ are words.
  if (part.size() < 2 || part.size() > 5) return false;
  for (unsigned char c : part)
    if (c < 'A' || c > 'Z') return false;
  return true;
}

namespace {

// Operators of two characters, read as one name.
struct Operator {
  const char* text;
  const char* name;
  Punctuation from;  // the lowest level that reads it so
};
const Operator kOperators[] = {
    {"!=", "diferente de", Punctuation::Pauses},  // never "igual" after a pause
    {"==", "igual igual", Punctuation::Pauses},
    {"<=", "menor ou igual a", Punctuation::Code},
    {">=", "maior ou igual a", Punctuation::Code},
};

bool IsBlankOrEnd(const std::string& t, size_t i) {
  return i >= t.size() || At(t, i) == ' ' || IsLineBreakOrTab(At(t, i));
}

// A word at pos, as code writes names: camel case parts apart, acronyms spelled.
std::string CodeWordAt(const std::string& text, size_t& pos) {
  const size_t start = pos;
  const std::string word = WordAt(text, pos);
  const std::string raw = text.substr(start, pos - start);
  const bool glued = DigitAt(text, pos) || (start > 0 && DigitAt(text, start - 1));
  if (raw.size() == 1 && glued) return SpelledLetter(At(raw, 0));  // 1e10, 0x1F
  const std::vector<std::string> parts = CodeNameParts(raw);
  if (parts.size() == 1 && !IsAcronym(raw)) return word;
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string said;
    if (IsAcronym(part)) {
      said = AcronymAsWord(part);
      if (said.empty()) said = SpellAcronym(part);
    } else if (parts.size() == 1) {
      said = word;
    } else {
      size_t p = 0;
      said = WordAt(part, p);
    }
    out += (out.empty() ? "" : " ") + said;
  }
  return out;
}

}  // namespace

std::string Normalize(const std::string& input, const NormalizeOptions& options) {
  const Punctuation level = options.punctuation;
  const bool code = level != Punctuation::Pauses, all = level == Punctuation::All;
  const std::string text = input.size() == 1 ? SymbolName(At(input, 0)) : input;
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char c = At(text, pos);
    const Operator* op = nullptr;
    for (const Operator& o : kOperators)
      if (text.compare(pos, 2, o.text) == 0 && level >= o.from) op = &o;
    if (op) {
      out += std::string(" ") + op->name + " ";
      pos += 2;
    } else if (c == '-' && pos > 0 && At(text, pos - 1) == ' ' && At(text, pos + 1) == ' ') {
      // A dash between blanks: a pause in prose, minus in code.
      out += code && DashIsMinus(text, pos) ? std::string(" menos ") : std::string(",");
      ++pos;
    } else if (c == '-' && DigitAt(text, pos + 1)) {
      if (!out.empty() && out.back() != ' ') out += ' ';  // x-1
      out += "menos ";
      ++pos;
    } else if (letters::IsDigit(c)) {
      if (!out.empty() && letters::IsLetter(At(out, out.size() - 1))) out += ' ';  // v1, 1e10
      out += NumberAt(text, pos) + " ";
      while ((At(text, pos) == ',' || At(text, pos) == '.') && DigitAt(text, pos + 1)) {
        out += At(text, pos) == ',' ? std::string("v\xEDrgula ") : std::string("ponto ");
        ++pos;
        out += NumberAt(text, pos) + " ";
      }
    } else if (letters::IsLetter(c)) {
      size_t end = pos;
      const std::string w = WordAt(text, end);
      std::string expansion;
      if (At(text, end) == '.' && At(text, end + 1) == ' ') expansion = AbbreviationLookup(w);
      if (!expansion.empty()) {
        out += expansion;
        pos = end + 1;
      } else {
        out += CodeWordAt(text, pos);
      }
    } else if (c == '_' && !all) {
      // snake_case: the underscore between parts of a name is a blank.
      out += ' ';
      ++pos;
    } else if (text.compare(pos, 3, "...") == 0) {
      out += all ? std::string(" ponto ponto ponto... ") : std::string("... ");
      pos += 3;
    } else if (c == '.' && pos + 1 < text.size() && At(text, pos + 1) != ' ' &&
               !IsLineBreakOrTab(At(text, pos + 1))) {
      // A full stop inside a word (web address, file name) is read; one before a
      // line break ends the sentence like one before a blank.
      out += " ponto ";
      ++pos;
    } else {
      // Tabs and line ends part words like a blank.
      const bool named_bracket = code && (c == '(' || c == ')');
      const bool named_colon = code && c == ':' && !IsBlankOrEnd(text, pos + 1);
      if (IsLineBreakOrTab(c)) out += ' ';
      else if (named_bracket || named_colon) out += " " + SymbolName(c) + " ";
      else if (IsPlainPunctuation(c) && all && c != ' ') out += " " + SymbolName(c) + static_cast<char>(c);
      else if (IsPlainPunctuation(c)) out += static_cast<char>(c);
      else out += " " + SymbolName(c) + " ";
      ++pos;
    }
  }
  return out;
}

}  // namespace tts
