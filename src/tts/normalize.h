#pragma once
#include <cstdint>
#include <string>

// Text normalization: numbers, abbreviations, vowel-less words and symbols
// become Portuguese words. All text is CP1252.
namespace tts {

enum class Gender { Masculine, Feminine };

// Replaces the abbreviation table; false when the file cannot be read.
bool LoadAbbreviations(const std::string& file_name);
void LoadAbbreviationsText(const std::string& text);
void ResetAbbreviations();

std::string Normalize(const std::string& text);
std::string SymbolName(unsigned char c);
// Expansion of the first row whose abbreviation is the word in upper case.
std::string AbbreviationLookup(const std::string& word);
// 0 to 999999999999999.
std::string NumberWords(uint64_t value);
// Three digit characters.
std::string GroupWords(const std::string& digits);
std::string OrdinalWords(Gender gender, uint64_t value);
// The number that starts at pos (0-based, at a digit); pos moves past it.
std::string NumberAt(const std::string& text, size_t& pos);
// The word that starts at pos (at a letter); pos moves past it.
std::string WordAt(const std::string& text, size_t& pos);

}  // namespace tts
