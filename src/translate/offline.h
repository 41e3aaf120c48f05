#pragma once
#include <string>

// The offline translator: Debian's apertium, English to Spanish and then
// Spanish to Brazilian Portuguese, run as two children joined by us.
namespace translate {

// True when the apertium program is on the PATH.
bool OfflineAvailable();
// The Portuguese of text (CP1252); empty when apertium gave nothing. Events
// keep flowing while it works.
std::string OfflineTranslate(const std::string& text);

}  // namespace translate
