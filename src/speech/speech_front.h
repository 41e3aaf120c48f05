#pragma once
#include <cstdint>
#include <string>

#include "speech/wave_playback.h"

// The speech front: the one door through which the program speaks.
namespace speech {

// Settings: AUDIRE.INI in the settings folder, else in the start folder;
// an empty section means AUDIRE; "@" expands to the family's program folder.
std::string ReadSetting(const std::string& section, const std::string& key);

void SpeechInit(int speed, const std::string& sounds_folder);
void SpeechDone();
void ApplySpeed(int n);
void SetVoiceParams(int cut, int overlap, int interval, bool quick_rate, bool cut_speech);
int CurrentSpeed();
const std::string& SoundsFolder();
const std::string& LettersFolder();
// Sets the letters folder without starting the voices (tests, tools).
void SetLettersFolder(const std::string& folder);

void Speak(const std::string& text);
void SpeakWrite(const std::string& text);
void SpeakWriteln(const std::string& text);
void SpeakLetter(uint8_t c);
void PlayRecording(const std::string& name, PlayOptions options = {});
void SpellText(const std::string& text);
// The interpreter's prompt ending a piece of its output: ">>> " or "... "
// at the start of a line, the piece's last characters. None unless
// AUDIRE/SONSPROMPT is 1.
enum class Prompt { kNone, kPrimary, kContinuation };
struct PromptEnd {
  Prompt kind = Prompt::kNone;
  size_t start = std::string::npos;  // where the prompt begins
};
PromptEnd PromptAtEnd(const std::string& text);
// The prompt's own short sound.
void PlayPromptSound(Prompt kind);
// Says a piece of the interpreter's output, its ending prompt as a sound.
void SpeakWithPrompt(const std::string& text);
void Click();
void Beep();
bool SpeechBusy();
void WaitSpeech();
void StopSpeech();
void SpeechPause(int ms);
// The pause the built-in path makes after the last punctuation mark of the
// text (blanks and line ends after it aside), in ms; 0 after anything else.
// The voices end an utterance with no more silence than this.
int EndPauseMs(const std::string& text);
// The 44-byte header of a wave image (platform::WriteWaveHeader).
void MakeWaveHeader(uint8_t header[44], uint32_t sample_bytes, uint32_t rate, uint16_t channels,
                    uint16_t bits);
// A wave image: 44-byte header followed by its samples.
void PlayWaveAndWait(const std::string& image);
std::string UpperCaseLatin1(const std::string& text);

bool VoiceActive();
// Echo of typed characters (the line editor's F4), off at start.
bool EchoTyped();
void SetEchoTyped(bool on);

// Back to the state at program start (tests).
void ResetSpeechFront();

}  // namespace speech
