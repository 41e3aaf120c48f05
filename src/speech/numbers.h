#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Numbers, time and date spoken with recorded words.
namespace speech {

// The recording names (without "_") that say the number, e.g. 2345 gives
// dois mil trezentos e quarenta e cinco.
std::vector<std::string> NumberToWords(int64_t n);
void SpeakNumberWords(const std::vector<std::string>& words, bool feminine = false);
void SpeakTime();
void SpeakDate();

}  // namespace speech
