// Until the voices are in, the front writes what it would say and records it
// in the speech log.
#include "speech/speech_front.h"

#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/speech_log.h"

namespace speech {

void SpeechInit(int, const std::string&) {}
void SpeechDone() {}

void Speak(const std::string& text) {
  if (!text.empty()) platform::SpeechLog("speak", text);
}

void SpeakWrite(const std::string& text) {
  console::ConsoleWrite(text);
  Speak(text);
}

void SpeakWriteln(const std::string& text) {
  console::ConsoleWrite(text + "\r\n");
  Speak(text);
}

bool SpeechBusy() { return false; }
void WaitSpeech() {}
void StopSpeech() { platform::SpeechLog("stop", ""); }

void Beep() {
  platform::SpeechLog("beep", "");
  // A beep marks a refusal: keys typed ahead are dropped.
  while (console::KeysWaiting() > 0) console::ReadKey();
}

void Click() { platform::SpeechLog("click", ""); }

}  // namespace speech
