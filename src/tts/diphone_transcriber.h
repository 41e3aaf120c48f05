#pragma once
#include <string>

// Letter-to-phoneme converter of the built-in diphone voice: lower-case text
// with accents written after their vowel (a' for á, a~ for ã) in, one
// bracketed group of phonetic tokens per word out, the stressed vowel in upper
// case. Its rules ("regras.rgr") and exceptions ("portug.exc") are loaded by
// the diphone synthesizer when it starts.
namespace tts {

// False when the file cannot be opened or read. A successful load replaces
// the rules held before.
bool LoadVoiceRules(const std::string& file_name);
// False when the file cannot be opened or read. A successful load replaces
// the exceptions held before.
bool LoadVoiceExceptions(const std::string& file_name);
// Drops the rules and the exceptions.
void FreeVoiceRules();

// Whole text (code page 1252) to phonetic text for SynthesizePhonetic.
std::string TranscribeForDiphones(const std::string& text);

// The steps of TranscribeForDiphones, open for tests and tools.
namespace diphone {

// Letter conversion: W/Y beside letters, d' , the unknown-character marker
// (blank, code 1, blank) and the table for codes 128 to 255.
std::string ConvertLetters(const std::string& text);
// Exception lookup with final s and m stripped in turn; the word unchanged
// when no entry matches.
std::string LookupException(const std::string& word);
// Stress marking of a lowered word (raises the stressed vowel); words with a
// written accent, without vowels, or with one vowel not ending in l are
// returned as they are.
std::string MarkStress(const std::string& word);
// Rule transcription of one word, brackets included.
std::string TranscribeWord(const std::string& word);
// The loaders on text already read (tests and fuzzing).
void LoadVoiceRulesText(const std::string& text);
void LoadVoiceExceptionsText(const std::string& text);
// Number of rules and exceptions held (tools report them).
int RuleCount();
int ExceptionCount();

}  // namespace diphone
}  // namespace tts
