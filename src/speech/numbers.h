#pragma once
#include <cstdint>
#include <string>

// Numbers, time and date spoken with recorded words.
namespace speech {

// A non-negative number in Portuguese words, unaccented where the
// recordings are: 2345 gives "dois mil trezentos e quarenta e cinco".
std::string NumberToWords(uint32_t value);
// Plays the recording of each word; with `feminine` a last "um"/"dois"
// becomes "uma"/"duas". Returns when the sound has ended.
void SpeakNumberWords(const std::string& words, bool feminine);
// The recording name of one word: "_" + word cut to 8 characters.
std::string NumberWordRecording(const std::string& word);
void SpeakTime();
void SpeakDate();
// The date as recording names, for a given day (tests).
void SpeakDateOf(uint16_t year, uint16_t month, uint16_t day, uint16_t day_of_week);
void SpeakTimeOf(uint16_t hour, uint16_t minute);

}  // namespace speech
