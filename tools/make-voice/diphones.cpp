#include "make_voice.h"

namespace makevoice {
int RunDiphones(const std::vector<std::string>&) { return 0; }
}  // namespace makevoice
