// Arbitrary bytes as a diphone list (.dfn), then the bridges it decides.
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
  tts::LoadDiphonesText(text);
  tts::HasDiphone(text.substr(0, 8));
  tts::ApplyProsody({";555|casa", "k", ">a", "z", "a", "", ";555|r", "r2", "s2", "", "__"}, 1.0, 1.0);
  return 0;
}
