// make-voice diphones: renders every unit of the diphone voice's inventory with
// espeak-ng and writes the .IND index and .DIF samples (8-bit, 11025 Hz).
//
// A unit is cut out of a nonsense carrier spoken with phoneme input, so that
// it keeps the transitions it has inside a word: it starts at the event of
// its first phoneme (an unvoiced stop also takes the closure before its
// burst) and ends at the event of the carrier phoneme after it, with the quiet
// tail (the next stop's closure) trimmed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "espeak_render.h"
#include "make_voice.h"
#include "options.h"

namespace makevoice {
namespace {

constexpr int kOutRate = 11025;
constexpr size_t kNameMax = 8;

struct Symbol {
  std::string name;     // as in unit names, upper case
  std::string espeak;   // espeak-ng phoneme mnemonic(s)
  bool vowel = false;   // vowels, nasal vowels, nasal diphthongs
  bool glide = false;
};

struct Options {
  std::string units = "unidades.txt";
  std::string notation = "notacao.txt";
  std::string rules;       // copied beside the voice when given
  std::string exceptions;
  std::string out = ".";
  std::string voice = "DIFONES2";
  std::string wav_dir;     // each unit also as a WAV file, for listening
  int wpm = 170;
  int pitch = 45;
  int range = 0;           // a level pitch joins best
  bool verbose = false;
};

void Usage(std::FILE* f) {
  std::fprintf(f,
               "Usage: make-voice diphones [--units FILE] [--notation FILE] [--rules FILE]\n"
               "         [--exceptions FILE] [--out DIR] [--voice NAME] [--wav-dir DIR]\n"
               "         [--speed WPM] [--pitch 0-100] [--range 0-100] [--verbose]\n"
               "Renders each unit of the inventory with espeak-ng (pt-br) into DIR/NAME.IND and\n"
               "DIR/NAME.DIF (8-bit unsigned mono, 11025 Hz); copies the rule and exception\n"
               "files into DIR as regras.rgr and portug.exc.\n");
}

bool ReadLines(const std::string& path, std::vector<std::string>& lines, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    lines.push_back(line);
  }
  return true;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream ss(line);
  std::string field;
  while (std::getline(ss, field, '\t')) out.push_back(field);
  return out;
}

bool IsVowelSymbol(const std::string& s) {
  static const char* kOral[] = {"A", "E", "EH", "I", "O", "OH", "U"};
  for (const char* v : kOral)
    if (s == v) return true;
  auto ends = [&](const char* suf) {
    size_t n = std::strlen(suf);
    return s.size() > n && s.compare(s.size() - n, n, suf) == 0;
  };
  return ends("CIRC") || ends("TIL");
}

// Splits a unit name (without "$") into symbols, longest match first.
bool ParseUnit(const std::string& name, const std::map<std::string, Symbol>& table,
               std::vector<Symbol>& out) {
  out.clear();
  size_t pos = 0;
  while (pos < name.size()) {
    const Symbol* best = nullptr;
    for (const auto& [key, sym] : table)
      if (name.compare(pos, key.size(), key) == 0 && (!best || key.size() > best->name.size()))
        best = &sym;
    if (!best) return false;
    out.push_back(*best);
    pos += best->name.size();
  }
  return !out.empty();
}

bool IsUnvoicedStop(const std::string& ph) { return ph == "p" || ph == "t" || ph == "k" || ph == "tS"; }
bool IsStop(const std::string& ph) {
  return IsUnvoicedStop(ph) || ph == "b" || ph == "d" || ph == "g" || ph == "dZ" || ph == "kw" ||
         ph == "gw";
}

// Phoneme list of a symbol: "kw" is two phonemes, the rest one each.
std::vector<std::string> Phonemes(const Symbol& s) {
  if (s.espeak == "kw") return {"k", "w"};
  if (s.espeak == "gw") return {"g", "w"};
  return {s.espeak};
}

struct Cut {
  std::vector<int16_t> samples;  // at the rendering's rate
  int rate = 0;
  bool consonant_only = false;
};

// Renders the carrier and cuts the unit out of it.
bool RenderUnit(const std::vector<Symbol>& syms, const Options& opt, Cut& cut, std::string& error) {
  std::vector<std::string> unit;
  for (const auto& s : syms)
    for (const auto& p : Phonemes(s)) unit.push_back(p);
  const bool has_vowel = std::any_of(syms.begin(), syms.end(), [](const Symbol& s) { return s.vowel; });
  const bool starts_vowel = syms.front().vowel;
  // Carrier: a vowel-initial unit starts the word; any other follows "pa".
  // The unit's vowel takes the stress (a lone consonant or glide follows a
  // stressed "pa"); "pa" closes the word, or "apa" after a lone stop or l.
  std::vector<std::string> before, after;
  std::string text = "[[";
  if (!starts_vowel) {
    before = {"p", "a"};
    text += has_vowel ? "p|a|" : "p|'a|";
  }
  for (size_t i = 0; i < unit.size(); ++i) {
    if (i) text += "|";
    if (i == 0 && has_vowel) text += "'";
    text += unit[i];
  }
  // A lone stop keeps its release, and a lone l its clear (not vocalized) form.
  if (!has_vowel && (IsStop(unit.back()) || unit.back() == "l")) after = {"a", "p", "a"};
  else after = {"p", "a"};
  for (const auto& p : after) text += "|" + p;
  text += "]]";

  RenderOptions ro;
  ro.phoneme_input = true;
  ro.words_per_minute = opt.wpm;
  ro.pitch = opt.pitch;
  ro.range = opt.range;
  Rendering r;
  if (!RenderText(text, ro, r, error)) return false;
  // Find the carrier's phonemes in the events, in order. espeak-ng may split
  // a unit's phoneme in two (a nasal diphthong): the unit's events are taken
  // until their names spell its phonemes.
  std::vector<PhonemeEvent> evs;
  for (const auto& ev : r.phonemes)
    if (!ev.name.empty() && ev.name[0] != '_' && ev.name != ";" && ev.name != ",")
      evs.push_back(ev);
  std::string spelled;
  for (const auto& p : unit) spelled += p;
  size_t e = 0;
  bool ok = evs.size() >= before.size() + 2;
  for (size_t i = 0; ok && i < before.size(); ++i, ++e) ok = evs[e].name == before[i];
  int64_t start = -1, end = -1;
  if (ok && e < evs.size()) {
    start = evs[e].sample;
    std::string got;
    while (e < evs.size() && got.size() < spelled.size()) got += evs[e++].name;
    ok = got == spelled && e < evs.size();
    if (ok) end = evs[e].sample;
  }
  if (!ok) {
    error = "espeak-ng did not say " + text + " as expected (events:";
    for (const auto& ev : r.phonemes) error += " " + ev.name;
    error += ")";
    return false;
  }
  const auto& s = r.samples;
  if (start < 0 || end <= start || end > static_cast<int64_t>(s.size())) {
    error = "bad phoneme events for " + text;
    return false;
  }
  // An unvoiced stop's event is its burst: take the closure before it too,
  // as far back as it stays quiet (at most 70 ms).
  if (IsUnvoicedStop(unit.front()) && !before.empty()) {
    const int64_t limit = start - r.rate * 70 / 1000;
    while (start > 0 && start > limit && std::abs(s[static_cast<size_t>(start - 1)]) < 600) --start;
  }
  std::vector<int16_t> piece(s.begin() + start, s.begin() + end);
  // The next stop's closure is no part of this unit.
  size_t tail = piece.size();
  while (tail > 0 && std::abs(piece[tail - 1]) < 300) --tail;
  piece.resize(std::max<size_t>(tail, piece.size() / 3));
  if (starts_vowel) {
    size_t head = 0;
    while (head < piece.size() && std::abs(piece[head]) < 300) ++head;
    piece.erase(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(std::min(head, piece.size() / 2)));
  }
  cut.samples = std::move(piece);
  cut.rate = r.rate;
  cut.consonant_only = !has_vowel;
  return true;
}

// Short ramps at both ends so that joins do not click.
void Ramp(std::vector<int16_t>& s, int rate) {
  const size_t n = std::min<size_t>(s.size() / 4, static_cast<size_t>(rate * 3 / 1000));
  for (size_t i = 0; i < n; ++i) {
    double g = static_cast<double>(i) / n;
    s[i] = static_cast<int16_t>(s[i] * g);
    s[s.size() - 1 - i] = static_cast<int16_t>(s[s.size() - 1 - i] * g);
  }
}

void PutLe(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  const std::string tmp = path + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (std::fclose(f) == 0) && ok;
  if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

}  // namespace

int RunDiphones(const std::vector<std::string>& args) {
  Options opt;
  int code = ParseOptions("diphones", args,
                          {{"--units", &opt.units},
                           {"--notation", &opt.notation},
                           {"--rules", &opt.rules},
                           {"--exceptions", &opt.exceptions},
                           {"--out", &opt.out},
                           {"--voice", &opt.voice},
                           {"--wav-dir", &opt.wav_dir},
                           {"--speed", nullptr, &opt.wpm},
                           {"--pitch", nullptr, &opt.pitch},
                           {"--range", nullptr, &opt.range},
                           {"--verbose", nullptr, nullptr, &opt.verbose}},
                          Usage);
  if (code >= 0) return code;
  if (opt.voice.empty() || opt.voice.size() > 8) {
    std::fprintf(stderr, "make-voice diphones: the voice name must have 1 to 8 characters\n");
    return 2;
  }

  std::string error;
  std::vector<std::string> lines;
  if (!ReadLines(opt.notation, lines, error)) {
    std::fprintf(stderr, "make-voice diphones: %s\n", error.c_str());
    return 1;
  }
  std::map<std::string, Symbol> table;
  for (const auto& line : lines) {
    auto f = SplitTabs(line);
    if (f.size() < 2 || f[0].empty() || f[1].empty()) continue;
    Symbol s;
    s.name = f[0];
    s.espeak = f[1];
    s.vowel = IsVowelSymbol(s.name);
    s.glide = s.name == "Y" || s.name == "W";
    table[s.name] = s;
  }
  lines.clear();
  if (!ReadLines(opt.units, lines, error)) {
    std::fprintf(stderr, "make-voice diphones: %s\n", error.c_str());
    return 1;
  }
  std::vector<std::string> names;
  for (auto line : lines) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (line.empty()) continue;
    if (line.size() > kNameMax || line[0] != '$') {
      std::fprintf(stderr, "make-voice diphones: bad unit name '%s' in %s\n", line.c_str(),
                   opt.units.c_str());
      return 1;
    }
    names.push_back(line);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  if (names.empty()) {
    std::fprintf(stderr, "make-voice diphones: no units in %s\n", opt.units.c_str());
    return 1;
  }
  if (!EspeakInit(error)) {
    std::fprintf(stderr, "make-voice diphones: %s\n", error.c_str());
    return 1;
  }

  // Render everything first: one gain for the whole voice keeps the units'
  // loudness in proportion and uses the 8 bits well.
  std::vector<Cut> cuts(names.size());
  int peak = 1;
  for (size_t i = 0; i < names.size(); ++i) {
    std::vector<Symbol> syms;
    if (!ParseUnit(names[i].substr(1), table, syms)) {
      std::fprintf(stderr, "make-voice diphones: unit %s uses a symbol missing from %s\n",
                   names[i].c_str(), opt.notation.c_str());
      return 1;
    }
    if (!RenderUnit(syms, opt, cuts[i], error)) {
      std::fprintf(stderr, "make-voice diphones: %s: %s\n", names[i].c_str(), error.c_str());
      return 1;
    }
    for (int16_t v : cuts[i].samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
  }
  const double gain = std::min(4.0, 0.9 * 32767.0 / peak);

  std::error_code ec;
  std::filesystem::create_directories(opt.out, ec);
  if (!opt.wav_dir.empty()) std::filesystem::create_directories(opt.wav_dir, ec);
  std::string index, data;
  for (size_t i = 0; i < names.size(); ++i) {
    auto& s = cuts[i].samples;
    double g = gain;
    if (cuts[i].consonant_only) {
      // A consonant said alone comes out faint (a weak fricative before a
      // stop): lift it to a quarter of the voice's peak, at most fourfold.
      int own = 1;
      for (int16_t v : s) own = std::max(own, std::abs(static_cast<int>(v)));
      if (own < peak / 4) g *= std::min(4.0, (peak / 4.0) / own);
    }
    for (auto& v : s) v = static_cast<int16_t>(std::clamp(std::lround(v * g), -32767L, 32767L));
    auto low = Resample(s, cuts[i].rate, kOutRate);
    Ramp(low, kOutRate);
    auto bytes = ToUnsigned8(low);
    if (bytes.size() > 0xFFFF) bytes.resize(0xFFFF);
    const std::string& n = names[i];
    index += static_cast<char>(n.size());
    index += n;
    index.append(kNameMax - n.size(), '\0');
    PutLe(index, static_cast<uint32_t>(bytes.size()), 2);
    PutLe(index, static_cast<uint32_t>(data.size()), 4);
    data.append(bytes.begin(), bytes.end());
    if (opt.verbose)
      std::printf("%-9s %5zu bytes %6.1f ms\n", n.c_str(), bytes.size(), bytes.size() * 1000.0 / kOutRate);
    if (!opt.wav_dir.empty()) WriteWav8(opt.wav_dir + "/" + n.substr(1) + ".wav", bytes, kOutRate);
  }
  const std::string base = opt.out + "/" + opt.voice;
  if (!WriteFile(base + ".DIF", data) || !WriteFile(base + ".IND", index)) {
    std::fprintf(stderr, "make-voice diphones: cannot write %s.IND/.DIF\n", base.c_str());
    return 1;
  }
  auto copy = [&](const std::string& from, const char* to) {
    if (from.empty()) return true;
    std::string bytes;
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    return WriteFile(opt.out + "/" + to, ss.str());
  };
  if (!copy(opt.rules, "regras.rgr") || !copy(opt.exceptions, "portug.exc")) {
    std::fprintf(stderr, "make-voice diphones: cannot copy the rule or exception file into %s\n",
                 opt.out.c_str());
    return 1;
  }
  std::printf("make-voice diphones: %zu units, %zu bytes of samples (%.1f s) in %s.IND/.DIF\n",
              names.size(), data.size(), data.size() / static_cast<double>(kOutRate), base.c_str());
  return 0;
}

}  // namespace makevoice
