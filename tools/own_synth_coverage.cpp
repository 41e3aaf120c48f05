// own_synth_coverage: how many of the diphones the engine sends when it
// speaks the words of a word list our own synthesizer's database has.
//
//   own_synth_coverage [--db FILE] [--words FILE] [--data DIR] [--every N]
//                      [--min PERCENT] [--show N]
//
// The words go through the engine's whole pipeline (normalization, tokens,
// patterns, letter-to-phoneme rules, prosody), forty at a time as one text,
// and every pair of consecutive phonemes in its MBROLA lines is looked up.
// Exit 1 when the share of pairs found (distinct pairs) is under --min, 77
// when the database or the word list is missing.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp1252.h"
#include "tts/letter_rules.h"
#include "tts/mbrola_lines.h"
#include "tts/normalize.h"
#include "tts/own_synth_db.h"
#include "tts/prosody.h"

int main(int argc, char** argv) {
  std::string db_path = SERPA_BUILD_DIR "/data/mbrola/br4.db";
  std::string words_path = "/usr/share/dict/brazilian";
  std::string data = SERPA_SOURCE_DIR "/data/sabia";
  size_t every = 1, show = 10;
  double min = -1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--db") db_path = next();
    else if (a == "--words") words_path = next();
    else if (a == "--data") data = next();
    else if (a == "--every") every = std::max(1, std::atoi(next().c_str()));
    else if (a == "--min") min = std::atof(next().c_str());
    else if (a == "--show") show = static_cast<size_t>(std::max(0, std::atoi(next().c_str())));
    else {
      std::fprintf(stderr, "usage: own_synth_coverage [--db FILE] [--words FILE] [--data DIR] "
                           "[--every N] [--min PERCENT] [--show N]\n");
      return 2;
    }
  }
  tts::ownsynth::Database db;
  std::string error;
  if (!tts::ownsynth::LoadDatabase(db_path, db, error)) {
    std::fprintf(stderr, "own_synth_coverage: %s\n", error.c_str());
    return 77;
  }
  std::ifstream in(words_path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "own_synth_coverage: no word list %s (package wbrazilian)\n", words_path.c_str());
    return 77;
  }
  if (!tts::LoadRules(data + "/portug.nrl") || !tts::LoadExceptions(data + "/portug.exc") ||
      !tts::LoadAbbreviations(data + "/portug.abr") || !tts::LoadProsody(data + "/portug.pro") ||
      !tts::LoadDiphones(data + "/portug.dfn")) {
    std::fprintf(stderr, "own_synth_coverage: cannot load the engine's data from %s\n", data.c_str());
    return 1;
  }
  std::vector<std::string> words;
  std::string line;
  for (size_t n = 0; std::getline(in, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || n % every != 0) continue;
    words.push_back(platform::FromUtf8(line));
  }
  std::map<std::pair<std::string, std::string>, size_t> pairs, rule_pairs;
  for (size_t i = 0; i < words.size(); i += 40) {
    std::string text;
    for (size_t k = i; k < std::min(words.size(), i + 40); ++k) text += words[k] + " ";
    const auto phonemes = tts::Transcribe(tts::AssignPatterns(tts::Tokenize(tts::Normalize(text)), true));
    // What the rules make, before prosody bridges the pairs the list lacks.
    std::string before = "_";
    for (std::string ph : phonemes) {
      if (ph.empty() || ph[0] == ';') continue;
      while (!ph.empty() && (ph[0] == '>' || ph[0] == '\xA8')) ph.erase(0, 1);
      if (ph.empty()) continue;
      if (ph[0] == '_') ph = "_";
      ++rule_pairs[{before, ph}];
      before = ph;
    }
    auto lines = tts::ApplyProsody(phonemes, 1.0, 1.0);
    std::string prev = "_";
    for (const auto& l : lines) {
      auto p = tts::ParseMbrolaLine(l);
      if (p.kind != tts::LineKind::Phoneme) continue;
      ++pairs[{prev, p.name}];
      prev = p.name;
    }
    ++pairs[{prev, "_"}];
  }
  size_t distinct = 0, found = 0, uses = 0, uses_found = 0;
  std::vector<std::pair<size_t, std::string>> missing;
  for (const auto& [pair, count] : pairs) {
    const bool ok = tts::ownsynth::FindDiphone(db, tts::ownsynth::PhonemeIndex(db, pair.first),
                                               tts::ownsynth::PhonemeIndex(db, pair.second)) >= 0;
    ++distinct;
    uses += count;
    if (ok) {
      ++found;
      uses_found += count;
    } else {
      missing.emplace_back(count, pair.first + "-" + pair.second);
    }
  }
  const double pct = distinct ? 100.0 * found / distinct : 0;
  std::printf("own_synth_coverage: %zu words, %zu distinct pairs, %zu in the database (%.2f %%); "
              "%zu of %zu pair occurrences (%.3f %%)\n",
              words.size(), distinct, found, pct, uses_found, uses,
              uses ? 100.0 * uses_found / uses : 0.0);
  size_t rule_found = 0, rule_uses = 0, rule_uses_found = 0;
  for (const auto& [pair, count] : rule_pairs) {
    const bool ok = tts::ownsynth::FindDiphone(db, tts::ownsynth::PhonemeIndex(db, pair.first),
                                               tts::ownsynth::PhonemeIndex(db, pair.second)) >= 0;
    rule_found += ok;
    rule_uses += count;
    rule_uses_found += ok ? count : 0;
  }
  std::printf("  before bridging: %zu distinct pairs, %zu in the database (%.2f %%); %.3f %% of "
              "occurrences\n",
              rule_pairs.size(), rule_found, rule_pairs.empty() ? 0 : 100.0 * rule_found / rule_pairs.size(),
              rule_uses ? 100.0 * rule_uses_found / rule_uses : 0.0);
  std::sort(missing.rbegin(), missing.rend());
  for (size_t i = 0; i < std::min(show, missing.size()); ++i)
    std::printf("  missing %-8s %zu times\n", missing[i].second.c_str(), missing[i].first);
  return min >= 0 && pct < min ? 1 : 0;
}
