#pragma once
#include <string>
#include <vector>

// Subcommands of make-voice. Each returns the process exit code.
namespace makevoice {

// make-voice recordings ...: letters, prompts, number words, tones.
int RunRecordings(const std::vector<std::string>& args);
// make-voice diphones ...: the built-in voice's .IND/.DIF unit database.
int RunDiphones(const std::vector<std::string>& args);
// make-voice mbrola-db ...: the diphone database of our MBROLA-compatible synthesizer.
int RunMbrolaDb(const std::vector<std::string>& args);

}  // namespace makevoice
