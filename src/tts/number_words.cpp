#include "tts/number_words.h"

namespace tts {

const NumberWordList& EngineNumberWordList() {
  static const NumberWordList list = {
      {"", "um", "dois", "tr\xEAs", "quatro", "cinco", "seis", "sete", "oito", "nove"},
      {"dez", "onze", "doze", "treze", "quatorze", "quinze", "dezesseis", "dezessete", "dezoito", "dezenove"},
      {"", "", "vinte", "trinta", "quarenta", "cinq\xFC" "enta", "sessenta", "setenta", "oitenta", "noventa"},
      {"", "cento", "duzentos", "trezentos", "quatrocentos", "quinhentos", "seiscentos", "setecentos",
       "oitocentos", "novecentos"},
      {"trilh\xE3o ", "bilh\xE3o ", "milh\xE3o ", "mil ", ""},
      {"trilh\xF5" "es ", "bilh\xF5" "es ", "milh\xF5" "es ", "mil ", ""},
  };
  return list;
}

const NumberWordList& RecordedNumberWordList() {
  static const NumberWordList list = {
      {"", "um", "dois", "tres", "quatro", "cinco", "seis", "sete", "oito", "nove"},
      {"dez", "onze", "doze", "treze", "quatorze", "quinze", "dezesseis", "dezessete", "dezoito", "dezenove"},
      {"", "", "vinte", "trinta", "quarenta", "cinquenta", "sessenta", "setenta", "oitenta", "noventa"},
      {"", "cento", "duzentos", "trezentos", "quatrocentos", "quinhentos", "seiscentos", "setecentos",
       "oitocentos", "novecentos"},
      {"trilh\xE3o ", "bilh\xE3o ", "milh\xE3o ", "mil ", ""},
      {"trilh\xF5" "es ", "bilh\xF5" "es ", "milh\xF5" "es ", "mil ", ""},
  };
  return list;
}

std::string GroupWordsOf(const std::string& digits, const NumberWordList& list) {
  if (digits.size() != 3) return {};
  const int h = digits[0] - '0', t = digits[1] - '0', u = digits[2] - '0';
  if (h < 0 || h > 9 || t < 0 || t > 9 || u < 0 || u > 9) return {};
  if (digits == "000") return {};
  if (digits == "100") return "cem";
  std::string text;
  if (h != 0) {
    text = list.hundreds[h];
    if (t == 0 && u == 0) return text;
    text += " e ";
  }
  if (t == 1) return text + list.teens[u];
  if (t != 0) {
    text += list.tens[t];
    if (u == 0) return text;
    text += " e ";
  }
  if (u != 0) text += list.units[u];
  return text;
}

std::string CardinalWords(uint64_t value, const NumberWordList& list) {
  if (value == 0) return "zero";
  value %= 1000000000000000ULL;
  std::string digits = std::to_string(value);
  digits.insert(0, 15 - digits.size(), '0');
  std::string w[5];
  int last = -1;
  for (int g = 0; g < 5; ++g) {
    const std::string group = digits.substr(g * 3, 3);
    w[g] = GroupWordsOf(group, list);
    if (list.scale_one[g][0] != '\0' && group != "000")
      w[g] += std::string(" ") + (group == "001" ? list.scale_one[g] : list.scale_many[g]);
    if (!w[g].empty()) last = g;
  }
  std::string text;
  bool earlier = false;
  for (int g = 0; g < 5; ++g) {
    if (w[g].empty()) continue;
    if (g == last && earlier) {
      // "e" joins only a last group below 100 or a whole hundred.
      const int n = std::stoi(digits.substr(g * 3, 3));
      if (n < 100 || n % 100 == 0) text += "e ";
    }
    text += w[g];
    earlier = true;
  }
  // "um mil" is said "mil"; "um milhão" stays.
  if (text.rfind("um mil", 0) == 0 && text.rfind("um milh", 0) != 0) text.erase(0, 3);
  return text;
}

}  // namespace tts

namespace tts {

bool ThousandsGrouping(const std::string& text, size_t pos) {
  auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  size_t end = pos;
  while (digit(end)) ++end;
  if (end == pos || end - pos > 3 || text[pos] == '0') return false;
  int groups = 0;
  while (end < text.size() && text[end] == '.' && digit(end + 1)) {
    const size_t start = ++end;
    while (digit(end)) ++end;
    if (end - start != 3) return false;
    ++groups;
  }
  return groups > 0;
}

}  // namespace tts
