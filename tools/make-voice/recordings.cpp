#include "make_voice.h"

namespace makevoice {
int RunRecordings(const std::vector<std::string>&) { return 0; }
}  // namespace makevoice
