// Arbitrary bytes as an abbreviation file (.abr), then normalization that expands them.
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
  tts::LoadAbbreviationsText(text);
  tts::AbbreviationLookup(text.substr(0, 10));
  tts::Normalize("Sr. Silva e BH. " + text.substr(0, 30) + ". fim");
  return 0;
}
