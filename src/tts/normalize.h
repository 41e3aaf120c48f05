#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Text normalization: numbers, abbreviations, vowel-less words and symbols
// become Portuguese words. All text is CP1252.
namespace tts {

enum class Gender { Masculine, Feminine };

// Replaces the abbreviation table; false when the file cannot be read.
bool LoadAbbreviations(const std::string& file_name);
void LoadAbbreviationsText(const std::string& text);
void ResetAbbreviations();

// How much punctuation is read by name (AUDIRE/PONTUACAO).
enum class Punctuation {
  Pauses = 0,  // punctuation is pauses and intonation
  Code = 1,    // operators and brackets of code are named; sentence punctuation stays a pause
  All = 2,     // every symbol is named
};
// Reads a PONTUACAO value: 0, 1 or 2; anything else (an empty value too) is 0.
Punctuation PunctuationLevel(const std::string& value);
struct NormalizeOptions {
  Punctuation punctuation = Punctuation::Pauses;
};
std::string Normalize(const std::string& text, const NormalizeOptions& options = {});
// A word as code writes names, cut into its parts: "ValueError" gives
// "Value", "Error"; "HTMLParser" gives "HTML", "Parser".
std::vector<std::string> CodeNameParts(const std::string& word);
// 2 to 5 capital letters (HTML, API, CPU): spelled unless the abbreviation
// data has it as a word.
bool IsAcronym(const std::string& part);
// Whether the "-" at pos, between blanks, is a minus: an operand stands beside
// it (a number, a bracket, a one-letter name), as in "a - b" or "n - 1";
// "Serpa - v1.1" is a dash.
bool DashIsMinus(const std::string& text, size_t pos);
// The name of a letter when it is spelled: each a word with its own stress
// ("á", "bê", "sê", "dábliu").
std::string SpelledLetter(unsigned char c);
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
