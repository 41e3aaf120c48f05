#include "tts/stress.h"

#include "tts/letters.h"

namespace tts {
namespace {

bool IsAccented(unsigned char c) {
  switch (c) {
    case 0xE0: case 0xE1: case 0xE2: case 0xE3:  // à á â ã
    case 0xE9: case 0xEA:                        // é ê
    case 0xED:                                   // í
    case 0xF3: case 0xF4: case 0xF5:             // ó ô õ
    case 0xFA:                                   // ú
      return true;
    default:
      return false;
  }
}

bool IsStressVowel(unsigned char c) {
  return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'w' || c == 'y' ||
         c == 0xFC;  // ü
}

bool IsAEO(unsigned char c) { return c == 'a' || c == 'e' || c == 'o'; }
bool IsGQ(unsigned char c) { return c == 'g' || c == 'q'; }

enum class State { S0, S1, S2, S3, S4, S5, S10, S20, S21, S30, S40 };

}  // namespace

int FindStress(const std::string& word) {
  const std::string w = letters::Lower(word);
  const int n = static_cast<int>(w.size());
  auto at = [&](int p) { return static_cast<unsigned char>(w[p - 1]); };

  bool any_vowel = false;
  for (int p = n; p >= 1; --p) {
    if (IsAccented(at(p))) return p;
    if (IsStressVowel(at(p))) any_vowel = true;
  }
  if (!any_vowel) return 0;

  int result = 0;
  State s = State::S0;
  for (int p = n; p >= 1; --p) {
    const unsigned char c = at(p);
    switch (s) {
      case State::S0:
        if (IsAEO(c)) { result = p; s = State::S1; }
        else if (c == 'i') { result = p; s = State::S20; }
        else if (c == 'u') { result = p; s = State::S10; }
        else if (c == 'm') s = State::S40;
        else if (c == 's') {}  // final s letters are passed over
        else s = State::S30;
        break;
      case State::S1:
        if (c == 'u') s = State::S4;
        else if (IsStressVowel(c)) return p;
        else s = State::S2;
        break;
      case State::S2:
        if (IsAEO(c)) return p;
        if (c == 'i' || c == 'u') { result = p; s = State::S3; }
        break;
      case State::S3:
        if (IsAEO(c)) return p;  // falling diphthong: stress on its first vowel
        if (c == 'u') s = State::S5;
        else return result;
        break;
      case State::S4:
        // gu, qu before the final vowel: the u is silent and the vowel after
        // it is only a candidate.
        if (IsGQ(c)) { result = p + 2; s = State::S2; }
        else return p + 1;
        break;
      case State::S5:
        return IsGQ(c) ? p + 2 : p + 1;
      case State::S10:
        if (IsAEO(c) || c == 'i') return p;
        return result;
      case State::S20:
        if (IsAEO(c)) result = p;
        else if (c == 'u') s = State::S21;
        else return result;
        break;
      case State::S21:
        return IsGQ(c) ? p + 2 : p + 1;
      case State::S30:
        if (IsStressVowel(c)) return p;
        break;
      case State::S40:
        if (c == 'i' || c == 'o' || c == 'u') return p;
        if (c == 'a' || c == 'e') { result = p; s = State::S1; }
        else s = State::S0;
        break;
    }
  }
  return result;
}

}  // namespace tts
