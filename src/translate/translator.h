#pragma once
#include <string>

// The translation client: one line of English in, its Portuguese out.
namespace translate {

// Opens the translator for one translation; false when it cannot be reached
// (the caller then beeps three times).
bool TranslatorOpen(const std::string& version);
// The Portuguese of text; empty when nothing came back.
std::string TranslateText(const std::string& text);
void TranslatorClose();

}  // namespace translate
