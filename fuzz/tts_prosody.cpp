// Arbitrary bytes as a prosody file (.pro), then tokens, patterns and MBROLA lines.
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
  tts::LoadProsodyText(text);
  tts::AssignPatterns(tts::Tokenize("o gato, que dorme? " + text.substr(0, 30)), true);
  tts::ApplyProsody({";575|gato", "g", ">a", "\xA8t", "w", "", ">", "_ 30", "_,", "__"}, 1.3, 0.8);
  return 0;
}
