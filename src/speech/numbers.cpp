#include "speech/numbers.h"

#include <cstdio>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/paths.h"
#include "platform/speech_log.h"
#include "speech/speech_front.h"
#include "tts/number_words.h"

namespace speech {
namespace {

const char* const kWeekdays[7] = {"Domingo", "Segunda", "Terca", "Quarta", "Quinta", "Sexta", "Sabado"};
const char* const kMonths[12] = {"Janeiro", "Fevereiro", "Marco", "Abril", "Maio", "Junho",
                                 "Julho", "Agosto", "Setembro", "Outubro", "Novembro", "Dezembro"};

constexpr size_t kJoinBytes = 30000;
// A number word lasts a second; minutes of it are no recording of ours.
constexpr size_t kRecordingMax = 4u << 20;

void PlayJoined(std::string& samples) {
  if (samples.empty()) return;
  std::string image(44, '\0');
  MakeWaveHeader(reinterpret_cast<uint8_t*>(image.data()), static_cast<uint32_t>(samples.size()), 11025, 1, 8);
  image += samples;
  PlayWaveAndWait(image);
  while (SpeechBusy()) console::Delay(5);
  samples.clear();
}

}  // namespace

std::string NumberToWords(uint32_t value) { return tts::CardinalWords(value, tts::RecordedNumberWordList()); }

std::string NumberWordRecording(const std::string& word) {
  std::string w = word;
  for (auto& c : w) {
    if (c == '\xE3') c = 'a';
    else if (c == '\xF5') c = 'o';
  }
  if (w == "dezessete") w = "dezeset";
  std::string name = "_" + w;
  if (name.size() > 8) name.resize(8);
  return name;
}

void SpeakNumberWords(const std::string& words, bool feminine) {
  // Split on blanks; the last word may turn feminine.
  std::vector<std::string> list;
  size_t i = 0;
  while (i < words.size()) {
    while (i < words.size() && words[i] == ' ') ++i;
    size_t j = i;
    while (j < words.size() && words[j] != ' ') ++j;
    if (j > i) list.push_back(words.substr(i, j - i));
    i = j;
  }
  std::string joined;
  for (size_t k = 0; k < list.size(); ++k) {
    std::string name = NumberWordRecording(list[k]);
    if (feminine && k + 1 == list.size()) {
      if (name == "_um") name = "_uma";
      else if (name == "_dois") name = "_duas";
    }
    platform::SpeechLog("recording", name);
    std::string data;
    // A missing word (or one that is no plain file, or absurdly long) is
    // skipped; the others still play.
    if (!platform::ReadFile(LettersFolder() + name + ".wav", data, kRecordingMax)) continue;
    if (data.size() <= 44) continue;
    std::string samples = data.substr(44);
    // One recording longer than the join buffer is played by itself.
    if (joined.size() + samples.size() > kJoinBytes) PlayJoined(joined);
    joined += samples;
    if (joined.size() > kJoinBytes) PlayJoined(joined);
  }
  PlayJoined(joined);
}

void SpeakTimeOf(uint16_t hour, uint16_t minute) {
  SpeakNumberWords(NumberToWords(hour), true);
  PlayRecording(hour < 2 ? "_hora" : "_horas");
  if (minute != 0) {
    SpeakNumberWords(NumberToWords(minute), false);
    PlayRecording(minute < 2 ? "_minuto" : "_minutos");
  }
}

void SpeakTime() {
  uint16_t h, m, s, hs;
  console::GetTime(h, m, s, hs);
  SpeakTimeOf(h, m);
}

void SpeakDateOf(uint16_t year, uint16_t month, uint16_t day, uint16_t dow) {
  PlayRecording(std::string("_") + kWeekdays[dow % 7]);
  if (day == 1) PlayRecording("_primeir");
  else SpeakNumberWords(NumberToWords(day), false);
  PlayRecording("_de");
  std::string m = kMonths[(month >= 1 && month <= 12) ? month - 1 : 0];
  PlayRecording("_" + m.substr(0, 7));
  PlayRecording("_de");
  if (year >= 2000) SpeakNumberWords(NumberToWords(2000), false);
  if (year > 2000) PlayRecording("_e");
  if (year % 100 != 0) SpeakNumberWords(NumberToWords(year % 100), false);
}

void SpeakDate() {
  uint16_t y, mo, d, dow;
  console::GetDate(y, mo, d, dow);
  SpeakDateOf(y, mo, d, dow);
}

}  // namespace speech
