#include "translate/translator.h"

namespace translate {

// No translator is reachable yet: every request is refused.
bool TranslatorOpen(const std::string&) { return false; }
std::string TranslateText(const std::string&) { return std::string(); }
void TranslatorClose() {}

}  // namespace translate
