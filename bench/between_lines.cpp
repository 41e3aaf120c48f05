// Dead time between consecutive output lines, on each voice: from the last
// audible sample (above -40 dBFS) of one line to the first audible sample of
// the next, each line written and spoken as the main loop does it when the
// next line is already waiting in the pipe. Target: at most 300 ms.
//
// Usage: bench_between_lines   (the null device, played in real time)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/screen.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/settings.h"
#include "speech/speech_front.h"

namespace {

const char* const kLines[] = {
    "Ol\xE1, mundo\n",
    "o resultado vale 42\n",
    "Traceback (most recent call last):\n",
    "a lista est\xE1 vazia\n",
    "fim do programa.\n",
    "x recebe o valor de y\n",
};

void Write(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return;
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

void Measure(const std::string& dir, const char* voice, const std::string& settings) {
  Write(dir + "/AUDIRE.INI", settings);
  platform::ResetSettingsCache();
  speech::SpeechInit(0, "");
  std::vector<double> gaps;
  for (int round = 0; round < 2; ++round) {
    speech::SpeakWrite(kLines[0]);
    for (size_t i = 1; i < std::size(kLines); ++i) {
      speech::WaitSpeech();
      const int64_t last = platform::AudioStatistics().last_audible_us;
      platform::AudioResetStatistics();
      speech::SpeakWrite(kLines[i]);
      // The voice path returns at once: wait for the line's first sound.
      const int64_t give_up = platform::NowMs() + 5000;
      while (platform::AudioStatistics().first_audible_us == 0 && platform::NowMs() < give_up &&
             speech::SpeechBusy())
        platform::WaitEvent(1);
      const int64_t first = platform::AudioStatistics().first_audible_us;
      if (last > 0 && first > 0) gaps.push_back((first - last) / 1000.0);
    }
    speech::WaitSpeech();
  }
  speech::SpeechDone();
  if (gaps.empty()) {
    std::printf("%-40s no sound\n", voice);
    return;
  }
  std::sort(gaps.begin(), gaps.end());
  std::printf("%-40s dead time between lines: median %4.0f ms, worst %4.0f ms over %zu (target <= 300 ms: %s)\n",
              voice, gaps[gaps.size() / 2], gaps.back(), gaps.size(), gaps.back() <= 300 ? "met" : "MISSED");
}

}  // namespace

int main() {
  char dir[] = "/tmp/serpa-bench-lines-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  setenv("AUDIRE_DIR", dir, 1);
  console::SetBackendKind(console::BackendKind::Headless);
  console::InitConsole();
  platform::AudioSelect("null");
  platform::AudioSetSpeed(1);
  std::printf("%zu lines, twice, on each voice (null device, real time)\n", std::size(kLines));
  Measure(dir, "built-in voice", "[TRADUTOR]\nSAPI=N\n");
  Measure(dir, "espeak-ng voice (pt-br)", "[TRADUTOR]\nSAPI=S\n[SERVFALA]\nTIPOSAPI=5\n");
  Measure(dir, "Sabia engine (MBROLA as installed, else ours)", "[TRADUTOR]\nSAPI=S\n[SERVFALA]\nTIPOSAPI=3\n");
  std::remove((std::string(dir) + "/AUDIRE.INI").c_str());
  rmdir(dir);
  return 0;
}
