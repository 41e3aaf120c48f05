/*
 * Parses a tab-separated table of English and Portuguese templates and translates a line by
 * matching it against each English template in table order, filling numbered slots by backtracking
 * and then building the Portuguese from the same slot texts. LoadMessageTable replaces the shared
 * table; TableTranslate loads it from the data folder when nothing is loaded yet, and
 * ResetMessageTable returns to that unloaded state. The first entry that matches wins, so earlier
 * lines take precedence over later ones.
 */
#include "translate/message_table.h"

#include <vector>

#include "platform/cp1252.h"
#include "platform/paths.h"

namespace translate {
namespace {

constexpr int kSlots = 9;
constexpr size_t kMaxTemplate = 1000;

// A template is literal text and slots, alternating; slot numbers 1..9.
struct Piece {
  std::string literal;
  int slot = 0;  // 0: literal
};
struct Entry {
  std::vector<Piece> english;
  std::vector<Piece> portuguese;
};

struct Table {
  bool loaded = false;
  std::vector<Entry> entries;
};
Table table;

// Only "{" + digit 1..9 + "}" makes a slot; "{0}" or "{12}" stay literal text. False for two
// adjacent slots or for a template with no pieces.
bool Split(const std::string& text, std::vector<Piece>& out) {
  out.clear();
  std::string lit;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{' && i + 2 < text.size() && text[i + 1] >= '1' &&
        text[i + 1] <= '0' + kSlots && text[i + 2] == '}') {
      if (!lit.empty()) out.push_back({lit, 0});
      lit.clear();
      // Two slots side by side could split their text anywhere.
      if (!out.empty() && out.back().slot != 0) return false;
      out.push_back({"", text[i + 1] - '0'});
      i += 2;
    } else {
      lit.push_back(text[i]);
    }
  }
  if (!lit.empty()) out.push_back({lit, 0});
  return !out.empty();
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// Slots take the shortest text that lets the rest match; a slot seen twice
// must match the same text.
bool Match(const std::vector<Piece>& t, size_t k, const std::string& s, size_t at,
           std::string (&slots)[kSlots + 1]) {
  // k is the piece being matched and at the position in s; success needs both to run out together,
  // so a template never matches just a prefix of the line.
  if (k == t.size()) return at == s.size();
  const Piece& p = t[k];
  if (p.slot == 0) {
    if (s.compare(at, p.literal.size(), p.literal) != 0) return false;
    return Match(t, k + 1, s, at + p.literal.size(), slots);
  }
  std::string& slot = slots[p.slot];
  if (!slot.empty()) {
    if (s.compare(at, slot.size(), slot) != 0) return false;
    return Match(t, k + 1, s, at + slot.size(), slots);
  }
  // The next literal must follow the slot: only its places are tried.
  const std::string* next = k + 1 < t.size() ? &t[k + 1].literal : nullptr;
  // Slots are never empty, since end starts one past at. Example: "{1} is {2}" against "x is y is
  // z": end=1 is the first place " is " follows, so slot 1 becomes "x", and the last slot must
  // reach the end, giving "y is z".
  for (size_t end = at + 1; end <= s.size(); ++end) {
    if (next && s.compare(end, next->size(), *next) != 0) continue;
    if (!next && end != s.size()) continue;
    slot = s.substr(at, end - at);
    if (Match(t, k + 1, s, end, slots)) return true;
    // Clearing on failure lets a later attempt, or a repeated use of this slot, start from
    // nothing.
    slot.clear();
  }
  return false;
}

void LoadFromDataFolder() {
  // Marked loaded before reading, so a missing file leaves an empty table and is not read again on
  // every call.
  table.loaded = true;
  std::string text;
  if (platform::ReadFile(platform::DataDir() + "/translate/python.tsv", text))
    LoadMessageTable(text);
}

}  // namespace

int LoadMessageTable(const std::string& utf8_text) {
  table.entries.clear();
  table.loaded = true;
  size_t start = 0;
  while (start < utf8_text.size()) {
    size_t end = utf8_text.find('\n', start);
    if (end == std::string::npos) end = utf8_text.size();
    std::string line = utf8_text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#' || line.size() > kMaxTemplate) continue;
    size_t tab = line.find('\t');
    // Exactly one tab is required; a line with none or with two is skipped.
    if (tab == std::string::npos || line.find('\t', tab + 1) != std::string::npos) continue;
    Entry e;
    // FromUtf8 turns the UTF-8 file text into the encoding of the lines TableTranslate receives,
    // so they compare byte for byte.
    std::string en = Trim(platform::FromUtf8(line.substr(0, tab)));
    std::string pt = Trim(platform::FromUtf8(line.substr(tab + 1)));
    if (en.empty() || pt.empty()) continue;
    if (!Split(en, e.english) || !Split(pt, e.portuguese)) continue;
    // Every slot the Portuguese gives back must be filled by the English.
    bool filled[kSlots + 1] = {};
    // Literal pieces mark index 0, which the Portuguese check never looks at.
    for (const Piece& p : e.english) filled[p.slot] = true;
    bool ok = true;
    for (const Piece& p : e.portuguese)
      if (p.slot != 0 && !filled[p.slot]) ok = false;
    if (ok) table.entries.push_back(std::move(e));
  }
  return static_cast<int>(table.entries.size());
}

bool TableTranslate(const std::string& line, std::string& out) {
  if (!table.loaded) LoadFromDataFolder();
  std::string s = Trim(line);
  // Same 1000-byte limit as templates, so a longer line can never match.
  if (s.empty() || s.size() > kMaxTemplate) return false;
  for (const Entry& e : table.entries) {
    // Fresh slots for each entry, so values left by a failed template never reach the next.
    std::string slots[kSlots + 1];
    if (!Match(e.english, 0, s, 0, slots)) continue;
    out.clear();
    for (const Piece& p : e.portuguese) out += p.slot ? slots[p.slot] : p.literal;
    return true;
  }
  return false;
}

// The next TableTranslate reads the data folder again.
void ResetMessageTable() { table = Table{}; }

}  // namespace translate
