// Real-time factor of the built-in diphone voice: transcription
// (TranscribeForDiphones) and synthesis (SynthesizePhonetic) of a paragraph,
// time spent divided by the length of the sound made. Playing is left out:
// the finished buffers are only counted.
//   bench_diphone_voice [VOICE_DIR] [REPEATS]
// VOICE_DIR defaults to the build's data/difones (make-voice diphones).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/paths.h"
#include "speech/diphone_synth.h"
#include "tts/diphone_transcriber.h"

namespace {

// A paragraph of ordinary Portuguese (CP1252).
const char* kParagraph =
    "O Brasil \xE9 o maior pa\xEDs da Am\xE9rica do Sul. A l\xEDngua falada pela maioria da "
    "popula\xE7\xE3o \xE9 o portugu\xEAs, com sotaques que mudam de uma regi\xE3o para outra. "
    "Nas grandes cidades, como S\xE3o Paulo e Rio de Janeiro, vivem milh\xF5" "es de pessoas, "
    "que trabalham, estudam e passeiam nos parques quando o tempo est\xE1 bom. O programa l\xEA "
    "em voz alta tudo o que aparece na tela, para que quem n\xE3o enxerga possa escrever e "
    "corrigir os seus programas em Python sem a ajuda de ningu\xE9m.";

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : std::string(SERPA_BUILD_DIR) + "/data/difones";
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
  speech::SetDiphoneSettingReader(
      [&](const std::string&, const std::string&, const std::string&) { return dir; });
  size_t samples = 0;
  speech::SetDiphonePlayer([&](const uint8_t*, size_t size) { samples += size - 44; });
  if (int rc = speech::DiphoneStart(); rc != 0) {
    std::fprintf(stderr,
                 "bench_diphone_voice: no voice in %s (code %d); build the diphone_voice target\n",
                 dir.c_str(), rc);
    return 1;
  }
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < repeats; ++i)
    speech::SynthesizePhonetic(tts::TranscribeForDiphones(kParagraph), false);
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double audio = samples / 11025.0;
  std::printf("diphone voice: %d x paragraph, %.2f s of speech made in %.3f s: "
              "real-time factor %.5f (%.0f times faster than speech)\n",
              repeats, audio, secs, secs / audio, audio / secs);
  speech::ResetDiphoneSynth();
  return 0;
}
