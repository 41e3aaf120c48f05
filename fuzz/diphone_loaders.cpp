// Arbitrary bytes as the diphone voice's rule file and exception file, then a
// few words through the loaded tables.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tts/diphone_transcriber.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The first half as rules, the second as exceptions, and each whole.
  tts::diphone::LoadVoiceRulesText(text.substr(0, size / 2));
  tts::diphone::LoadVoiceExceptionsText(text.substr(size / 2));
  tts::TranscribeForDiphones("casa ca\xE7" "a p\xE3o ela " + text.substr(0, 32));
  tts::diphone::LoadVoiceRulesText(text);
  tts::diphone::LoadVoiceExceptionsText(text);
  tts::TranscribeForDiphones(text.substr(0, 64) + " rainha elas quero");
  tts::FreeVoiceRules();
  return 0;
}
