#include "speech/numbers.h"

#include "platform/speech_log.h"

namespace speech {

std::vector<std::string> NumberToWords(int64_t n) { return {std::to_string(n)}; }
void SpeakNumberWords(const std::vector<std::string>& words, bool) {
  for (const auto& w : words) platform::SpeechLog("recording", "_" + w);
}
void SpeakTime() { platform::SpeechLog("speak", "time"); }
void SpeakDate() { platform::SpeechLog("speak", "date"); }

}  // namespace speech
