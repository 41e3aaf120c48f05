// Until the voices are in, the front writes what it would say and records it
// in the speech log.
#include "speech/speech_front.h"

#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/settings.h"
#include "platform/speech_log.h"

namespace speech {
namespace {
struct State {
  int speed = 3;
  std::string sounds, letters;
  bool echo = true;
} g;
}  // namespace

std::string ReadSetting(const std::string& section, const std::string& key) {
  return platform::GetProfileString(platform::SettingsFile(), section.empty() ? "AUDIRE" : section, key, "", 256);
}

void SpeechInit(int speed, const std::string&) { g.speed = speed > 0 && speed <= 5 ? speed : 3; }
void SpeechDone() {}
void ApplySpeed(int n) { g.speed = n; }
void SetVoiceParams(int, int, int, bool, bool) {}
int CurrentSpeed() { return g.speed; }
const std::string& SoundsFolder() { return g.sounds; }
const std::string& LettersFolder() { return g.letters; }

void Speak(const std::string& text) {
  if (!text.empty()) platform::SpeechLog("speak", text);
}

void SpeakWrite(const std::string& text) {
  console::ConsoleWrite(text);
  Speak(text);
}

void SpeakWriteln(const std::string& text) {
  SpeakWrite(text);
  console::ConsoleWrite("\r\n");
}

void SpeakLetter(uint8_t c) { platform::SpeechLog("letter", std::string(1, static_cast<char>(c))); }
void PlayRecording(const std::string& name) { platform::SpeechLog("recording", name); }
void SpellText(const std::string& text) {
  for (char c : text) {
    if (console::KeysWaiting() > 0) return;
    SpeakLetter(static_cast<uint8_t>(c));
  }
}

bool SpeechBusy() { return false; }
void WaitSpeech() {}
void StopSpeech() {}
void SpeechPause(int) {}

void Beep() {
  // A beep marks a refusal: keys typed ahead are dropped.
  while (console::KeysWaiting() > 0) console::ReadKey();
  platform::SpeechLog("beep", "");
}

void Click() { platform::SpeechLog("click", ""); }

void MakeWaveHeader(uint8_t h[44], uint32_t bytes, uint32_t rate, uint16_t channels, uint16_t bits) {
  auto put32 = [&](int off, uint32_t v) {
    for (int i = 0; i < 4; ++i) h[off + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto put16 = [&](int off, uint16_t v) {
    h[off] = static_cast<uint8_t>(v);
    h[off + 1] = static_cast<uint8_t>(v >> 8);
  };
  static const uint8_t kTemplate[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                        16, 0, 0, 0, 1, 0, 1, 0, 0x11, 0x2B, 0, 0, 0x11, 0x2B, 0, 0,
                                        1, 0, 8, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
  for (int i = 0; i < 44; ++i) h[i] = kTemplate[i];
  put32(40, bytes);
  put32(4, bytes + 36);
  put16(34, bits);
  put16(22, channels);
  put32(24, rate);
  put32(28, rate * channels * (bits / 8));
}

void PlayWaveAndWait(const std::string& image) {
  platform::SpeechLog("image", std::to_string(image.size()) + " bytes");
}

std::string UpperCaseLatin1(const std::string& text) {
  std::string out = text;
  for (auto& ch : out) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z') ch = static_cast<char>(c - 32);
    else if (c > 223) ch = static_cast<char>(c - 32);
  }
  return out;
}

bool VoiceActive() { return false; }
bool& EchoTyped() { return g.echo; }
void ResetSpeechFront() { g = State{}; }

}  // namespace speech
