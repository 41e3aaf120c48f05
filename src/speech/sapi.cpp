#include "speech/sapi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "console/keyboard.h"
#include "platform/cp1252.h"
#include "speech/voices.h"

namespace speech {
namespace voice_internal {

// Which voice each voice type opens. The SAPI types of the settings open
// espeak-ng voices: 4 here, 5, 54 and every other type on the last line.
// A voice that cannot open says why on stderr when it has a reason worth
// telling; the front then speaks with the built-in voice.
constexpr VoiceEntry kVoiceTable[] = {
    {kSapi4Type, "espeak-ng", OpenEspeakVoice, true, false},
    {kEngineType, "sabia", OpenEngineVoice, false, true},
    {kSpeechdType, "speech-dispatcher", OpenSpeechdVoice, false, false},
    {kAnyOtherType, "espeak-ng", OpenEspeakVoice, false, false},
};

const VoiceEntry& VoiceFor(int type) {
  for (const VoiceEntry& e : kVoiceTable)
    if (e.type == type) return e;
  return kVoiceTable[std::size(kVoiceTable) - 1];
}

}  // namespace voice_internal

namespace {

using voice_internal::Voice;
using voice_internal::VoiceEntry;

struct State {
  int voice_type = kSapi4Type;
  const VoiceEntry* entry = nullptr;
  std::unique_ptr<Voice> voice;  // set while open
  SapiChoice chosen;
};

State& S() {
  static State s;
  return s;
}

}  // namespace

SapiChoice SapiChoose(int voice, int rate, int pitch) {
  SapiChoice c;
  if (voice < 1 || voice > kSapiVoiceCount) {
    voice = 1;
    rate = 0;
  }
  c.language = kSapiVoices[voice - 1];
  double wpm = 175.0 * std::pow(3.0, rate / 10.0);
  c.words_per_minute = static_cast<int>(std::lround(std::clamp(wpm, 80.0, 450.0)));
  c.pitch = std::clamp(50 + 5 * pitch, 0, 100);
  return c;
}

std::string SapiPrepareText(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  std::string t = text.substr(b, e - b);
  if (t.size() == 1 && t[0] >= '0' && t[0] <= '9') t += '.';
  return t;
}

int SapiRateFor(int voice_type, int rate) {
  return rate > 10 && !voice_internal::VoiceFor(voice_type).takes_any_rate ? 0 : rate;
}

bool SapiOpen(int voice, int rate, int pitch, int voice_type) {
  State& s = S();
  if (s.voice) SapiClose();
  const VoiceEntry& entry = voice_internal::VoiceFor(voice_type);
  std::string why;
  s.voice = entry.open(voice, rate, pitch, why);
  if (!s.voice) {
    if (!why.empty()) std::fprintf(stderr, "serpa: %s: %s\n", entry.name, platform::ToUtf8(why).c_str());
    s.voice_type = kSapi4Type;
    return false;
  }
  s.voice_type = voice_type;
  s.entry = &entry;
  s.chosen = s.voice->Chosen();
  while (SapiBusy(1)) console::Delay(50);
  return true;
}

void SapiClose() {
  State& s = S();
  if (s.voice) s.voice->Close();
  s.voice.reset();
  s.entry = nullptr;
  s.voice_type = kSapi4Type;
}

void SapiSpeak(const std::string& text) {
  State& s = S();
  if (s.voice) s.voice->Speak(text);
}

bool SapiBusy(int mode) {
  State& s = S();
  console::PumpMessages();
  return s.voice && s.voice->Busy(mode);
}

void SapiStop() {
  State& s = S();
  if (s.voice) s.voice->Stop();
}

bool SapiStopsWhenIdle() {
  const State& s = S();
  return s.entry && s.entry->stop_when_idle;
}

int SapiVoiceType() { return S().voice_type; }
SapiChoice SapiChosen() { return S().chosen; }

void ResetSapi() {
  State& s = S();
  s.voice.reset();
  s = State{};
}

}  // namespace speech
