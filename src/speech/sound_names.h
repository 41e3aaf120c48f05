#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The recorded sound set: .wav files in the letters folder, found by fixed
// names, 8-bit unsigned mono PCM at 11025 Hz with the canonical 44-byte header.
namespace speech {

// The letters folder when the settings name none: <data folder>/letras/.
std::string DefaultLettersFolder();
// folder + name + ".wav", with a "/" put between them when the folder lacks one.
std::string SoundFileName(const std::string& folder, const std::string& name);

// "_" + the byte's decimal code: the letter, digit or symbol (CP1252).
std::string LetterSound(uint8_t code);
// "_FON" + the letter's decimal code: its word in the phonetic alphabet.
std::string PhoneticSound(uint8_t code);
// Letters that have a phonetic word recorded.
bool HasPhoneticSound(uint8_t code);
// "dtmf_" + 0..9, "#" or "X" (for "*"); "" for any other key.
std::string DtmfSound(char key);
// "_" + word, the whole name cut to 8 characters (number, date and time words).
std::string WordSound(const std::string& word);

// Prompts and signs.
inline constexpr const char* kSoundZero = "_zero";       // a leading zero
inline constexpr const char* kSoundMinus = "_MENOS";     // a minus before a digit
inline constexpr const char* kSoundDelete = "_DEL";      // a deletion
inline constexpr const char* kSoundEraseToEnd = "_APFCPO";    // end of field erased
inline constexpr const char* kSoundEraseToStart = "_APICPO";  // start of field erased
inline constexpr const char* kSoundFieldErased = "_CPOAPA";   // whole field erased
inline constexpr const char* kSoundEchoOn = "_FALACI";
inline constexpr const char* kSoundEchoOff = "_FALDLG";
inline constexpr const char* kSoundSpeed = "_VELOC";
inline constexpr const char* kSoundNotEqual = "_DIFER";   // "!=": diferente de
inline constexpr const char* kSoundAtMost = "_MENIGU";    // "<=": menor ou igual a
inline constexpr const char* kSoundAtLeast = "_MAIIGU";   // ">=": maior ou igual a
// The interpreter's prompts heard as short tones (AUDIRE/SONSPROMPT).
inline constexpr const char* kSoundPrompt = "_PROMPT1";        // ">>> "
inline constexpr const char* kSoundContinuation = "_PROMPT2";  // "... "

// The words that numbers, times and dates are spoken with, as their recordings
// are named: "_um" ... "_dezeset", "_quatorz", "_milhoes", "_Domingo", "_Feverei".
std::vector<std::string> NumberWordSounds();
// Every name the program asks for; the build makes one recording for each.
std::vector<std::string> AllSoundNames();

}  // namespace speech
