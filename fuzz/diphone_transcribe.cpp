// Arbitrary text through the diphone voice's transcriber with its real rules,
// and both the transcription and the raw bytes through the synthesizer (as
// phonetic text) on a small stand-in voice.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "speech/diphone_synth.h"
#include "tts/diphone_transcriber.h"

namespace {

namespace fs = std::filesystem;

std::string Le(uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

bool Setup() {
  const fs::path source = fs::path(__FILE__).parent_path().parent_path() / "data" / "diphone";
  const fs::path dir = fs::temp_directory_path() / "serpa_fuzz_diphone";
  fs::create_directories(dir);
  std::string index, samples;
  for (const char* name : {"$A", "$ACIRC", "$AWTIL", "$B", "$BA", "$E", "$KA", "$NN", "$S"}) {
    std::string n = name;
    index += static_cast<char>(n.size()) + n + std::string(8 - n.size(), '\0') + Le(700, 2) +
             Le(static_cast<uint32_t>(samples.size()), 4);
    samples.append(700, '\x90');
  }
  std::ofstream(dir / "DIFONES2.IND", std::ios::binary) << index;
  std::ofstream(dir / "DIFONES2.DIF", std::ios::binary) << samples;
  std::error_code ec;
  fs::copy_file(source / "regras.rgr", dir / "regras.rgr", fs::copy_options::overwrite_existing, ec);
  fs::copy_file(source / "portug.exc", dir / "portug.exc", fs::copy_options::overwrite_existing, ec);
  const std::string d = dir.string();
  speech::SetDiphoneSettingReader(
      [d](const std::string&, const std::string&, const std::string&) { return d; });
  speech::SetDiphonePlayer([](const uint8_t*, size_t) {});
  return speech::DiphoneStart() == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Setup();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string phonetic = tts::TranscribeForDiphones(text);
  if (ready) {
    speech::SynthesizePhonetic(phonetic, false);
    speech::SynthesizePhonetic(text, size % 2 == 0);
  }
  return 0;
}
