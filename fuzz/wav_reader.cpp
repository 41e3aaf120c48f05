// The WAV reader of the playback, fed hostile bytes as an in-memory image and
// as a file, with the speed options chosen by the input's last byte.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/audio.h"
#include "platform/events.h"
#include "speech/wave_playback.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    platform::AudioSelect("null");
    platform::AudioSetSpeed(0);  // blocks drain at once: no waiting in real time
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/serpa_fuzz_wav_" + std::to_string(getpid()) + ".wav";
  }();
  const uint8_t options = size > 0 ? data[size - 1] : 0;
  speech::SetQuickRate((options & 1) != 0);
  speech::SetCutSpeech((options & 2) != 0);

  speech::PlayWaveImage(data, size);
  while (speech::WaveBusy()) platform::WaitEvent(50);

  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    speech::PlayWaveFile(path);
  }
  return 0;
}
