// Arbitrary bytes as the built-in voice's index (.IND) and samples (.DIF):
// the first byte tells how many 15-byte index records follow, the rest is
// the sample file. A voice that starts then speaks a few phonetic words.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/message_box.h"
#include "speech/diphone_synth.h"
#include "tts/diphone_transcriber.h"

namespace {

void Write(const std::string& path, const char* data, size_t size) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/serpa_fuzz_voice_" + std::to_string(getpid());
    std::filesystem::create_directories(d + "/letras");
    std::filesystem::copy_file(SERPA_SOURCE_DIR "/data/diphone/regras.rgr", d + "/regras.rgr",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(SERPA_SOURCE_DIR "/data/diphone/portug.exc", d + "/portug.exc",
                               std::filesystem::copy_options::overwrite_existing);
    speech::SetDiphoneSettingReader([d](const std::string&, const std::string& key, const std::string&) {
      return key == "DIRLETRAS" ? d + "/letras" : d;
    });
    speech::SetDiphoneVoiceName("FUZZ");
    return d;
  }();
  if (size == 0) return 0;
  const char* p = reinterpret_cast<const char*>(data);
  size_t index_bytes = static_cast<size_t>(data[0]) * speech::kDiphoneRecordSize;
  if (index_bytes > size - 1) index_bytes = size - 1;
  Write(dir + "/FUZZ.IND", p + 1, index_bytes);
  Write(dir + "/FUZZ.DIF", p + 1 + index_bytes, size - 1 - index_bytes);
  if (speech::DiphoneStart() == 0) {
    // The timing the settings allow at their ends.
    speech::DiphoneSetTiming(data[0] & 1 ? 65535 : 0, data[0] & 2 ? 65535 : 0, data[0] & 4 ? 11025 : 0);
    speech::SynthesizePhonetic(tts::TranscribeForDiphones("casa p\xE3o ela quero"), false);
    speech::SynthesizePhonetic("[kA/za] p@^w _, _. a/b/c/d/e/f/g/h/i/j/k/l/m", true);
    speech::DiphoneDone();
  }
  platform::TakeUserMessages();
  return 0;
}
