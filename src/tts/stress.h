#pragma once
#include <string>

namespace tts {

// 1-based position of the letter that carries the word's stress (a written
// accent decides, else the Portuguese default rules); 0 when the word has no
// vowel. The word is CP1252 in any case.
int FindStress(const std::string& word);

}  // namespace tts
