#pragma once
#include <string>

// Starting another program, or opening a document, without waiting for it.
namespace files {

// Waits until the current speech has ended (a key cuts it short), then opens
// `program` with `parameters` in `directory`. A program given as a quoted
// path followed by words starts the quoted path with those words put in
// front of `parameters`. Returns the platform's result: above 32 when
// started (platform/launch.h).
int LaunchProgramShow(const std::string& program, const std::string& directory, const std::string& parameters,
                      int show);
int LaunchProgram(const std::string& program, const std::string& directory, const std::string& parameters);

// The quoted-path rule alone: trims `program`, and when it starts with a
// quoted path moves the words after it to the front of `parameters`.
void SplitQuotedProgram(std::string& program, std::string& parameters);

}  // namespace files
