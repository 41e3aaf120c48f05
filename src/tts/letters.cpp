#include "tts/letters.h"

namespace tts::letters {

unsigned char Upper(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  if (c == 0x9A || c == 0x9C || c == 0x9E) return static_cast<unsigned char>(c - 16);
  if (c == 0xFF) return 0x9F;
  return c;
}

unsigned char Lower(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  if (c == 0x8A || c == 0x8C || c == 0x8E) return static_cast<unsigned char>(c + 16);
  if (c == 0x9F) return 0xFF;
  return c;
}

std::string Upper(const std::string& s) {
  std::string out(s);
  for (char& ch : out) ch = static_cast<char>(Upper(static_cast<unsigned char>(ch)));
  return out;
}

std::string Lower(const std::string& s) {
  std::string out(s);
  for (char& ch : out) ch = static_cast<char>(Lower(static_cast<unsigned char>(ch)));
  return out;
}

namespace {
// Accented capitals of the letter set: À Á Â Ã Ç É Ê Ì Í Ñ Ó Ô Õ Ù Ú Ü.
bool IsAccentedCapital(unsigned char c) {
  switch (c) {
    case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xC7: case 0xC9: case 0xCA:
    case 0xCC: case 0xCD: case 0xD1: case 0xD3: case 0xD4: case 0xD5: case 0xD9:
    case 0xDA: case 0xDC:
      return true;
    default:
      return false;
  }
}
}  // namespace

bool IsLetter(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  if (c >= 0xE0 && c != 0xF7 && IsAccentedCapital(static_cast<unsigned char>(c - 32))) return true;
  return IsAccentedCapital(c);
}

bool IsConsonant(unsigned char c) {
  unsigned char u = Upper(c);
  if (u == 0xC7 || u == 0xD1) return true;  // Ç Ñ
  if (u < 'A' || u > 'Z') return false;
  return u != 'A' && u != 'E' && u != 'I' && u != 'O' && u != 'U';
}

bool IsVowel(unsigned char c) {
  unsigned char u = Upper(c);
  switch (u) {
    case 'A': case 'E': case 'I': case 'O': case 'U':
      return true;
    default:
      return u != 0xC7 && u != 0xD1 && IsAccentedCapital(u);
  }
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') --stop;
    lines.push_back(text.substr(start, stop - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace tts::letters
