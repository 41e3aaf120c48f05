#include "options.h"

#include <cstdlib>

namespace makevoice {

int ParseOptions(const char* command, const std::vector<std::string>& args,
                 const std::vector<OptionSpec>& specs, void (*usage)(std::FILE*)) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      usage(stdout);
      return 0;
    }
    const OptionSpec* spec = nullptr;
    for (const auto& s : specs)
      if (a == s.name) spec = &s;
    if (!spec) {
      std::fprintf(stderr, "make-voice %s: unknown option '%s'\n", command, a.c_str());
      usage(stderr);
      return 2;
    }
    if (spec->flag) {
      *spec->flag = true;
      continue;
    }
    if (i + 1 >= args.size()) {
      std::fprintf(stderr, "make-voice %s: %s needs a value\n", command, a.c_str());
      return 2;
    }
    const std::string& value = args[++i];
    if (spec->text) *spec->text = value;
    if (spec->number) *spec->number = std::atoi(value.c_str());
  }
  return -1;
}

}  // namespace makevoice
