// Arbitrary bytes as a rule file (.nrl), then words through the rules.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/message_box.h"
#include "tts/letter_rules.h"
#include "tts/normalize.h"
#include "tts/prosody.h"

namespace {
void Quiet(const std::string&, const std::string&) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::SetMessageBoxHandler(Quiet);
  const std::string text(reinterpret_cast<const char*>(data), size);
  tts::ResetLetterRules();
  tts::LoadRulesText(text);
  tts::Lines out;
  tts::ApplyRules(text.substr(0, 40), 3, out);
  tts::ApplyRules("CASAS ABRACADABRA", 2, out);
  tts::Transcribe({"555|casa", "555|,", "555|" + text.substr(0, 20), "555|"});
  return 0;
}
