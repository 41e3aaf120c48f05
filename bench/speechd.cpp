// speech-dispatcher as voice type 6, against a server started for the bench
// on its own socket (no sound card needed): time for SapiSpeak to return, and
// from a key until the busy test that sees it has handed the cancel on. The
// library's calls run on the voice's own thread, so neither waits on the
// server.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "speech/sapi.h"
#include "../tests/support/speechd.h"

namespace {

const char* kSentence = "O interpretador Python est\xE1 pronto agora.";

void Report(const char* what, std::vector<double> ms) {
  if (ms.empty()) {
    std::printf("%s: no runs\n", what);
    return;
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%s: median %.2f ms, worst %.2f ms (%zu runs)\n", what, ms[ms.size() / 2], ms.back(), ms.size());
}

}  // namespace

int main() {
  const auto dir = std::filesystem::temp_directory_path() / ("serpa-bench-speechd-" + std::to_string(getpid()));
  PrivateSpeechd server = StartSpeechd(dir, 1);
  if (server.pid <= 0) {
    std::printf("speech-dispatcher: not installed or did not start\n");
    return 0;
  }
  setenv("SPEECHD_ADDRESS", ("unix_socket:" + server.socket).c_str(), 1);
  console::SetBackendKind(console::BackendKind::Headless);
  console::InitConsole();
  platform::AudioSelect("null");

  const int64_t t_open = platform::NowUs();
  if (!speech::SapiOpen(1, 0, 0, speech::kSpeechdType)) {
    std::printf("speech-dispatcher: voice did not open\n");
    StopSpeechd(server);
    return 1;
  }
  std::printf("open (connect, list voices, choose): %.1f ms\n", (platform::NowUs() - t_open) / 1000.0);

  std::vector<double> ack, cancel;
  for (int i = 0; i < 30; ++i) {
    const int64_t t0 = platform::NowUs();
    speech::SapiSpeak(kSentence);  // handed to the voice's thread
    ack.push_back((platform::NowUs() - t0) / 1000.0);
    console::PushKey('x');
    const int64_t t1 = platform::NowUs();
    speech::SapiBusy(0);  // sees the key and cancels
    cancel.push_back((platform::NowUs() - t1) / 1000.0);
    console::ReadKey();
    while (speech::SapiBusy(0)) {
    }
  }
  Report("Speak until it returns", ack);
  Report("key until the busy test has handed the cancel on", cancel);
  speech::SapiClose();
  StopSpeechd(server);
  std::filesystem::remove_all(dir);
  return 0;
}
