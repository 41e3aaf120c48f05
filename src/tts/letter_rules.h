#pragma once
#include <string>
#include <vector>

// Letter-to-phoneme conversion of the engine: context rules (".nrl"), whole-word
// respellings (".exc"), and the phoneme list that prosody turns into MBROLA lines.
namespace tts {

using Lines = std::vector<std::string>;

// Loaders return false only when the file cannot be read. Loading rules adds to
// the buckets (FreeRules empties them); loading exceptions replaces the table.
bool LoadRules(const std::string& file_name);
bool LoadExceptions(const std::string& file_name);
// The same from a file's bytes (tests, fuzzing).
void LoadRulesText(const std::string& text);
void LoadExceptionsText(const std::string& text);
void FreeRules();
// Empties rules and exceptions (tests start clean).
void ResetLetterRules();

// Replaces an upper-case word by its respelling; final S and M letters are
// stripped in turn to find plurals and verb forms, and put back after.
void ExceptionLookup(std::string& word);
bool IsUnstressedWord(const std::string& word);
// Appends the word's phoneme lines, ">" on the first phoneme made at or after
// the stressed letter (stress below 1: no mark), then an empty line.
void ApplyRules(const std::string& word, int stress, Lines& out);
void PauseFor(char c, Lines& out);
// A coda r2/s2 before a word that starts with a vowel becomes r/z.
void LinkWords(Lines& list);
// Pattern lines ("555|token") to the phoneme list.
Lines Transcribe(const Lines& tokens);

}  // namespace tts
