#pragma once
#include <string>

// The speech front: everything shown is also spoken through here.
namespace speech {

void SpeechInit(int speed, const std::string& sound_folder);
void SpeechDone();
void Speak(const std::string& text);
void SpeakWrite(const std::string& text);
void SpeakWriteln(const std::string& text);
bool SpeechBusy();
void WaitSpeech();
void StopSpeech();
void Beep();
void Click();

}  // namespace speech
