// The voice path: time from speaking a sentence to its first sample at the
// device, through an espeak-ng system voice and through the Sabia engine over
// the MBROLA test double (as a library and as a program on pipes).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include "console/screen.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/settings.h"
#include "speech/sapi.h"
#include "speech/wave_playback.h"
#include "tts/mbrola_binding.h"
#include "tts/mbrola_pipe.h"

namespace {

const char* kSentence = "O interpretador Python est\xE1 pronto agora.";  // 40 characters

void Write(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return;
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Median and worst milliseconds from SapiSpeak to the first sample, and to
// the first sample above -40 dBFS (what the ear meets).
void Measure(const char* what) {
  std::vector<double> first, audible;
  for (int i = 0; i < 20; ++i) {
    platform::AudioSetSpeed(1);
    platform::AudioResetStatistics();
    const int64_t t0 = platform::NowUs();
    speech::SapiSpeak(kSentence);
    platform::AudioTimes st;
    const int64_t give_up = platform::NowMs() + 3000;
    while ((st = platform::AudioStatistics()).first_audible_us == 0 && platform::NowMs() < give_up) {
      speech::SapiBusy(0);
      platform::WaitEvent(1);
    }
    if (st.first_sample_us > 0) first.push_back((st.first_sample_us - t0) / 1000.0);
    if (st.first_audible_us > 0) audible.push_back((st.first_audible_us - t0) / 1000.0);
    speech::SapiStop();
  }
  if (first.empty() || audible.empty()) {
    std::printf("%s: no sound\n", what);
    return;
  }
  std::printf("%s: speak to first sample median %.2f ms, worst %.2f ms; to first audible sample "
              "(above -40 dBFS) median %.2f ms, worst %.2f ms (%zu runs)\n",
              what, Median(first), *std::max_element(first.begin(), first.end()), Median(audible),
              *std::max_element(audible.begin(), audible.end()), audible.size());
}

}  // namespace

int main() {
  char dir[] = "/tmp/serpa-bench-voice-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string d = dir;
  setenv("AUDIRE_DIR", dir, 1);
  Write(d + "/br4", "database");
  Write(d + "/REGISTRY.INI", "[SOFTWARE\\TCTS\\Mbrola\\databases\\br4]\n@=" + d + "/br4\n");
  Write(d + "/AUDIRE.INI", std::string("[SABIATTS]\nMBROLA_LIB=") + SERPA_BUILD_DIR +
                               "/tests/mbrola_double/libmbrola_double.so\nDIR=" + SERPA_SOURCE_DIR + "/data/sabia\n");
  platform::ResetSettingsCache();
  console::SetBackendKind(console::BackendKind::Headless);
  console::InitConsole();
  platform::AudioSelect("null");

  if (speech::SapiOpen(1, 0, 0, 5)) {
    Measure("espeak-ng voice (pt-br)");
    speech::SapiClose();
  } else {
    std::printf("espeak-ng voice: cannot open\n");
  }
  if (speech::SapiOpen(0, 0, 0, 3)) {
    Measure("Sabia engine, MBROLA double library");
    speech::SapiClose();
  } else {
    std::printf("Sabia engine over the double library: cannot open (build target mbrola_doubles)\n");
  }
  tts::SetMbrolaProvidersAllowed(false, false, true);
  Write(d + "/AUDIRE.INI", std::string("[SABIATTS]\nDIR=") + SERPA_SOURCE_DIR + "/data/sabia\n");
  std::remove((d + "/REGISTRY.INI").c_str());  // the shipped one, as serpa uses it
  platform::ResetSettingsCache();
  if (speech::SapiOpen(0, 0, 0, 3)) {
    Measure("Sabia engine, our own synthesizer");
    speech::SapiClose();
  } else {
    std::printf("Sabia engine over our own synthesizer: cannot open (build the voice with make-voice)\n");
  }
  tts::SetMbrolaProvidersAllowed(false, true, false);
  tts::SetMbrolaProgram(SERPA_BUILD_DIR "/tests/mbrola_double/bin/mbrola");
  if (speech::SapiOpen(0, 0, 0, 3)) {
    Measure("Sabia engine, MBROLA double program on pipes");
    speech::SapiClose();
  } else {
    std::printf("Sabia engine over the double program: cannot open\n");
  }
  std::remove((d + "/br4").c_str());
  std::remove((d + "/REGISTRY.INI").c_str());
  std::remove((d + "/AUDIRE.INI").c_str());
  rmdir(dir);
  return 0;
}
