// Arbitrary bytes as every recording in the letters folder, read as the
// number words read them (the samples after 44 bytes) and as the diphone
// voice reads its "_" units (the "data" chunk), on a small valid voice.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/screen.h"
#include "platform/audio.h"
#include "platform/events.h"
#include "speech/diphone_synth.h"
#include "speech/numbers.h"
#include "speech/speech_front.h"
#include "speech/wave_playback.h"

namespace {

void Write(const std::string& path, const std::string& bytes) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

// A voice of two units, "$A" and "$KA", of 100 samples each.
void WriteVoice(const std::string& dir) {
  std::string index;
  const char* names[] = {"$A", "$KA"};
  for (int i = 0; i < 2; ++i) {
    std::string rec(speech::kDiphoneRecordSize, '\0');
    rec[0] = static_cast<char>(std::string(names[i]).size());
    rec.replace(1, rec[0], names[i]);
    rec[9] = 100;                         // length
    rec[11] = static_cast<char>(i * 100);  // offset
    index += rec;
  }
  Write(dir + "/FUZZ.IND", index);
  Write(dir + "/FUZZ.DIF", std::string(200, '\x80'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/serpa_fuzz_rec_" + std::to_string(getpid());
    std::filesystem::create_directories(d + "/letras");
    std::filesystem::copy_file(SERPA_SOURCE_DIR "/data/diphone/regras.rgr", d + "/regras.rgr",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(SERPA_SOURCE_DIR "/data/diphone/portug.exc", d + "/portug.exc",
                               std::filesystem::copy_options::overwrite_existing);
    WriteVoice(d);
    console::SetBackendKind(console::BackendKind::Headless);
    platform::AudioSelect("null");
    platform::AudioSetSpeed(0);  // no waiting in real time
    speech::SetLettersFolder(d + "/letras");
    speech::SetDiphoneSettingReader([d](const std::string&, const std::string& key, const std::string&) {
      return key == "DIRLETRAS" ? d + "/letras" : d;
    });
    speech::SetDiphoneVoiceName("FUZZ");
    if (speech::DiphoneStart() != 0) std::abort();  // the fixture itself is broken
    return d;
  }();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const char* name : {"_um", "_mil", "_e", "_44", "_46", "_65"}) Write(dir + "/letras/" + name + ".wav", bytes);
  speech::SpeakNumberWords("um mil e um", false);
  speech::SynthesizePhonetic("_, _. _A kA", true);
  while (speech::WaveBusy()) platform::WaitEvent(50);
  return 0;
}
