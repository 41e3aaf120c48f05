// make-voice: builds at build time the sound data no package ships.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "make_voice.h"

namespace {

struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>&);
  const char* help;
};

const Command kCommands[] = {
    {"recordings", makevoice::RunRecordings, "letters, prompts, number words and tones"},
    {"diphones", makevoice::RunDiphones, "the built-in voice's unit database (.IND/.DIF)"},
    {"mbrola-db", makevoice::RunMbrolaDb, "diphone database of the built-in MBROLA-compatible synthesizer"},
};

void Usage(std::FILE* out) {
  std::fprintf(out, "Usage: make-voice COMMAND [OPTIONS]\n\nCommands:\n");
  for (const auto& c : kCommands) std::fprintf(out, "  %-12s %s\n", c.name, c.help);
  std::fprintf(out, "\nmake-voice COMMAND --help shows a command's options.\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    Usage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("make-voice 0.1.0\n");
    return 0;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  for (const auto& c : kCommands)
    if (std::strcmp(argv[1], c.name) == 0) return c.run(args);
  std::fprintf(stderr, "make-voice: unknown command '%s'\n", argv[1]);
  Usage(stderr);
  return 2;
}
