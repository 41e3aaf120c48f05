#pragma once
#include <cstdio>
#include <string>
#include <vector>

// Command-line options of the make-voice subcommands.
namespace makevoice {

// One option: "--name VALUE" into text or number, or a bare "--name" setting flag.
struct OptionSpec {
  const char* name;
  std::string* text = nullptr;
  int* number = nullptr;
  bool* flag = nullptr;
};

// Parses args; -1 when the command goes on, else its exit code: 0 after
// --help (usage on stdout), 2 for an unknown option (usage on stderr) or a
// missing value. Messages start with "make-voice COMMAND: ".
int ParseOptions(const char* command, const std::vector<std::string>& args,
                 const std::vector<OptionSpec>& specs, void (*usage)(std::FILE*));

}  // namespace makevoice
