// The interpreter's prompt: time from a piece of output ending in ">>> " (or
// "... ") handed to the speech front until what it brings has been heard,
// with the prompt spelled (SONSPROMPT=0) and heard as its sound (1).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/screen.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "speech/speech_front.h"

namespace {

std::string g_dir;

void Setting(int on) {
  std::FILE* f = std::fopen((g_dir + "/AUDIRE.INI").c_str(), "w");
  if (!f) return;
  std::fprintf(f, "[AUDIRE]\nSONSPROMPT=%d\n[TRADUTOR]\nDIRLETRAS=%s/data/letras/\n", on, SERPA_BUILD_DIR);
  std::fclose(f);
  platform::ResetSettingsCache();
}

// Median and worst ms from the call until the device has played it all.
void Measure(const char* what, const std::string& piece) {
  std::vector<double> ms;
  for (int i = 0; i < 7; ++i) {
    int64_t t0 = platform::NowUs();
    speech::SpeakWithPrompt(piece);
    speech::WaitSpeech();
    ms.push_back((platform::NowUs() - t0) / 1000.0);
  }
  std::sort(ms.begin(), ms.end());
  std::printf("  %-34s median %7.1f ms, worst %7.1f ms\n", what, ms[ms.size() / 2], ms.back());
}

}  // namespace

int main() {
  char dir[] = "/tmp/serpa-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  g_dir = dir;
  setenv("AUDIRE_DIR", dir, 1);
  Setting(0);
  console::SetBackendKind(console::BackendKind::Headless);
  console::InitConsole();
  platform::AudioSelect("null");
  speech::SpeechInit(0, "");
  speech::SetLettersFolder(std::string(SERPA_BUILD_DIR) + "/data/letras/");
  platform::AudioSetSpeed(1);  // the null device at the pace of a sound card
  for (int on : {0, 1}) {
    Setting(on);
    std::printf("SONSPROMPT=%d: output's arrival to the end of what is heard\n", on);
    Measure("\">>> \" alone (a silent line)", ">>> ");
    Measure("\"... \" alone", "... ");
    Measure("\"42\\n>>> \"", "42\n>>> ");
  }
  speech::SpeechDone();
  std::remove((g_dir + "/AUDIRE.INI").c_str());
  std::remove(dir);
  return 0;
}
