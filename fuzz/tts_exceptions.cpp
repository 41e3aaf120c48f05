// Arbitrary bytes as an exception file (.exc), then lookups of words.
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
  tts::LoadExceptionsText(text);
  for (std::string w : {std::string("CASAS"), std::string("SSSM"), std::string(), text.substr(0, 30)})
    tts::ExceptionLookup(w);
  return 0;
}
