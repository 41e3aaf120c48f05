#include "translate/quoted.h"

#include <cctype>

namespace translate {
namespace {

bool IsWordByte(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0xC0; }

std::string Placeholder(size_t i) { return "zzq" + std::to_string(i) + "zz"; }

// "NameError:" or "json.decoder.JSONDecodeError:" at the start: a class
// name followed by a colon, told from a plain word by a capital inside it.
size_t ClassNameLength(const std::string& t) {
  size_t i = 0;
  bool inner_capital = false;
  while (i < t.size() && (IsWordByte(static_cast<unsigned char>(t[i])) || t[i] == '.')) {
    if (i > 0 && std::isupper(static_cast<unsigned char>(t[i])) && t[i - 1] != '.')
      inner_capital = true;
    ++i;
  }
  if (i == 0 || i >= t.size() || t[i] != ':' || !inner_capital) return 0;
  return i;
}

}  // namespace

std::string ProtectQuoted(const std::string& text, std::vector<std::string>& parts) {
  parts.clear();
  std::string out;
  size_t i = ClassNameLength(text);
  if (i > 0) {
    parts.push_back(text.substr(0, i));
    out = Placeholder(0);
  }
  while (i < text.size()) {
    char c = text[i];
    bool opens = (c == '\'' || c == '"') &&
                 (i == 0 || !IsWordByte(static_cast<unsigned char>(text[i - 1])));
    if (opens) {
      // The closing quote ends a word: "can't" and "don't" hold no quote.
      size_t j = i + 1;
      for (; j < text.size(); ++j) {
        if (text[j] != c) continue;
        if (j + 1 == text.size() || !IsWordByte(static_cast<unsigned char>(text[j + 1]))) break;
      }
      if (j < text.size() && j > i + 1) {
        out += Placeholder(parts.size());
        parts.push_back(text.substr(i, j - i + 1));
        i = j + 1;
        continue;
      }
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

std::string RestoreQuoted(const std::string& text, const std::vector<std::string>& parts) {
  std::string out = text;
  for (size_t k = parts.size(); k-- > 0;) {
    std::string mark = Placeholder(k);
    size_t at = out.find(mark);
    if (at == std::string::npos) {
      // Some translators capitalise a word that starts a sentence.
      std::string upper = mark;
      upper[0] = 'Z';
      at = out.find(upper);
    }
    if (at != std::string::npos) out.replace(at, mark.size(), parts[k]);
  }
  return out;
}

}  // namespace translate
