#pragma once
#include <cstdint>
#include <string>

// Cardinal numbers in Portuguese words, shared by the engine's normalizer and
// the recorded number speaking. The two differ only in their word lists (the
// recordings are named without accents), so the lists are a parameter.
namespace tts {

struct NumberWordList {
  const char* units[10];     // "" for 0
  const char* teens[10];     // 10 to 19
  const char* tens[10];      // "" for 0 and 1
  const char* hundreds[10];  // "" for 0; exactly 100 is "cem"
  const char* scale_one[5];  // most significant group first, each ending in a blank; "" for units
  const char* scale_many[5];
};

// The engine's words (CP1252, with accents) and the recordings' words.
const NumberWordList& EngineNumberWordList();
const NumberWordList& RecordedNumberWordList();

// Three digit characters in words: "345" gives "trezentos e quarenta e cinco".
std::string GroupWordsOf(const std::string& digits, const NumberWordList& list);

// 0 to 999999999999999 in words. Groups follow one another without "e",
// except before the last one when it is below 100 or a whole hundred:
// 2345 "dois mil trezentos e quarenta e cinco", 2300 "dois mil e trezentos",
// 1000 "mil " (scale words keep their blank).
std::string CardinalWords(uint64_t value, const NumberWordList& list);

}  // namespace tts

namespace tts {

// Whether the digits at pos start a valid thousands grouping: 1 to 3 digits
// not starting with 0, then one or more "." + exactly three digits. Only then
// is a "." a thousands separator ("1.000", never "0.125" or "192.168.0.1").
bool ThousandsGrouping(const std::string& text, size_t pos);

}  // namespace tts
