// The built-in speech path: time from Speak of a sentence to its first
// sample at the device, and the real-time factor of a whole paragraph.
//   bench_speech_front [quick]   quick: with RAPIDINHO (1.5 times as fast, same pitch)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/screen.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "speech/speech_front.h"

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::string(argv[1]) == "quick";
  // Punctuation pauses are plain waits: leave them out of the real-time factor.
  char dir[] = "/tmp/serpa-bench-XXXXXX";
  if (mkdtemp(dir)) {
    setenv("AUDIRE_DIR", dir, 1);
    std::FILE* f = std::fopen((std::string(dir) + "/AUDIRE.INI").c_str(), "w");
    if (f) {
      std::fputs("[SINTETIZADOR]\nCORTEFON3=400\nINTERPAL3=100\nPAUSAPONTO3=0\nPAUSAVIRG3=0\nPAUSADOISPONTOS3=0\n", f);
      std::fputs(quick ? "RAPIDINHO3=S\n" : "RAPIDINHO3=N\n", f);
      std::fclose(f);
    }
  }
  console::SetBackendKind(console::BackendKind::Headless);
  console::InitConsole();
  platform::AudioSelect("null");
  speech::SpeechInit(0, "");

  const char* sentence = "O interpretador Python est\xE1 pronto agora.";  // 40 characters
  std::vector<double> first, audible;
  for (int i = 0; i < 20; ++i) {
    platform::AudioSetSpeed(1);
    platform::AudioResetStatistics();
    int64_t t0 = platform::NowUs();
    speech::Speak(sentence);
    auto st = platform::AudioStatistics();
    if (st.first_sample_us > 0) first.push_back((st.first_sample_us - t0) / 1000.0);
    if (st.first_audible_us > 0) audible.push_back((st.first_audible_us - t0) / 1000.0);
  }
  std::sort(first.begin(), first.end());
  std::sort(audible.begin(), audible.end());
  if (!first.empty())
    std::printf("Speak of a 40-character sentence to its first sample: median %.2f ms, worst %.2f ms (%zu runs)\n",
                first[first.size() / 2], first.back(), first.size());
  if (!audible.empty())
    std::printf("  to its first audible sample (above -40 dBFS): median %.2f ms, worst %.2f ms\n",
                audible[audible.size() / 2], audible.back());

  const char* paragraph =
      "A linguagem Python foi criada para ser clara e f\xE1" "cil de ler. Cada linha do programa diz "
      "uma coisa, e os blocos s\xE3o marcados pelo recuo das linhas. Erros aparecem com o n\xFA" "mero "
      "da linha e uma explica\xE7\xE3o curta, 3 vezes mais r\xE1pido que antes, em 2024.";
  platform::AudioSetSpeed(0);
  platform::AudioResetStatistics();
  int64_t t0 = platform::NowUs();
  const int rounds = 20;
  for (int i = 0; i < rounds; ++i) speech::Speak(paragraph);
  double wall = (platform::NowUs() - t0) / 1e6;
  auto st = platform::AudioStatistics();
  double audio = st.device_rate > 0 ? static_cast<double>(st.frames) / st.device_rate : 0;
  if (audio > 0)
    std::printf("built-in path on a paragraph: %.2f s of speech made in %.3f s, real-time factor %.4f\n", audio, wall,
                wall / audio);
  speech::SpeechDone();
  return 0;
}
