// Arbitrary text through the whole text pipeline of the engine with its shipped
// data: normalization, tokens, patterns, rules and prosody.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/message_box.h"
#include "tts/letter_rules.h"
#include "tts/normalize.h"
#include "tts/prosody.h"
#include "tts/stress.h"

namespace {
// The data folder of the source tree, found from this file's own path.
std::string SourceData() {
  std::string f = __FILE__;
  f = f.substr(0, f.find_last_of('/'));  // fuzz/
  f = f.substr(0, f.find_last_of('/'));  // the tree
  return f + "/data/sabia/portug";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool loaded = [] {
    const std::string dir = SourceData();
    return tts::LoadRules(dir + ".nrl") && tts::LoadExceptions(dir + ".exc") &&
           tts::LoadAbbreviations(dir + ".abr") && tts::LoadProsody(dir + ".pro") &&
           tts::LoadDiphones(dir + ".dfn");
  }();
  (void)loaded;
  const std::string text(reinterpret_cast<const char*>(data), size);
  tts::FindStress(text);
  const auto tokens = tts::AssignPatterns(tts::Tokenize(tts::Normalize(text)), true);
  tts::ApplyProsody(tts::Transcribe(tokens), 1.0, 0.8);
  return 0;
}
