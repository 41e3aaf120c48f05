#pragma once
#include <string>
#include <vector>

// Tokens, pitch patterns, durations and pitch points: the engine's rhythm and
// melody, configured by the prosody file (".pro") and the diphone list (".dfn").
namespace tts {

using Lines = std::vector<std::string>;

// True only when all three sections were read; faults are told through the
// platform's message box.
bool LoadProsody(const std::string& file_name);
bool LoadProsodyText(const std::string& text);
bool LoadDiphones(const std::string& file_name);
void LoadDiphonesText(const std::string& text);
void FreeDiphones();
void ResetProsody();  // empty tables, base pitch 230

Lines Tokenize(const std::string& text);
Lines AssignPatterns(const Lines& tokens, bool use_patterns);
// Phoneme list to MBROLA lines.
Lines ApplyProsody(const Lines& phonemes, double pitch_factor, double duration_factor);
int DurationOf(const std::string& name);
bool HasDiphone(const std::string& pair);  // "a-b", any case
int BasePitch();

}  // namespace tts
