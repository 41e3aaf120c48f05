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

// The acute and circumflex mark the stress even beside a tilde: órgão, bênção.
bool IsAcuteOrCircumflex(unsigned char c) { return IsAccented(c) && c != 0xE3 && c != 0xF5; }

bool IsStressVowel(unsigned char c) {
  return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'w' || c == 'y' ||
         c == 0xFC;  // ü
}

bool IsAEO(unsigned char c) { return c == 'a' || c == 'e' || c == 'o'; }
bool IsGQ(unsigned char c) { return c == 'g' || c == 'q'; }

// The letter after position i (1-based) closes its syllable: r, n, m, z or l
// not followed by a vowel.
bool HiatusCoda(const std::string& w, int i) {
  const size_t k = static_cast<size_t>(i);  // 0-based index of the next letter
  if (k >= w.size()) return false;
  const unsigned char c = static_cast<unsigned char>(w[k]);
  if (c != 'r' && c != 'n' && c != 'm' && c != 'z' && c != 'l') return false;
  if (k + 1 >= w.size()) return true;
  const unsigned char d = static_cast<unsigned char>(w[k + 1]);
  if (c == 'n' && d == 'h') return true;  // rainha
  return !IsStressVowel(d);
}

enum class State { S0, S1, S2, S3, S4, S5, S10, S20, S21, S22, S30, S40 };

}  // namespace

int FindStress(const std::string& word) {
  const std::string w = letters::Lower(word);
  const int n = static_cast<int>(w.size());
  auto at = [&](int p) { return static_cast<unsigned char>(w[p - 1]); };

  bool any_vowel = false;
  for (int p = n; p >= 1; --p) {
    if (IsAccented(at(p))) {
      if (IsAcuteOrCircumflex(at(p))) return p;
      for (int q = p - 1; q >= 1; --q)
        if (IsAcuteOrCircumflex(at(q))) return q;
      return p;
    }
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
        // -ens is the plural of -em: homens, imagens, itens.
        else if (c == 'n' && p == n - 1 && p > 1 && at(p - 1) == 'e') s = State::S40;
        else if (c == 's') {}  // final s letters are passed over
        else s = State::S30;
        break;
      case State::S1:
        if (c == 'u') s = State::S4;
        // A vowel, i, vowel: the i glides after the stressed vowel (praia, meio, ideia).
        else if (c == 'i' && p > 1 && (IsAEO(at(p - 1)) || (at(p - 1) == 'u' && !(p > 2 && IsGQ(at(p - 2))))))
          return p - 1;
        else if (IsStressVowel(c)) return p;
        else s = State::S2;
        break;
      case State::S2:
        if (IsAEO(c)) return p;
        if (c == 'i' || c == 'u') { result = p; s = State::S3; }
        break;
      case State::S3:
        // An i closed by r, n, m, z or l is a syllable of its own after a vowel:
        // sairmos, incluindo, construirmos.
        if (at(result) == 'i' && (IsAEO(c) || c == 'u') && HiatusCoda(w, result)) return result;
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
        if (IsAEO(c)) { result = p; s = State::S22; }
        else if (c == 'u') s = State::S21;
        else return result;
        break;
      case State::S22:
        // -ai, -ei, -oi is one syllable: a vowel before it is another (tateais, magoei).
        return result;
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
