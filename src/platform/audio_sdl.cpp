// The sound card through SDL2 audio in callback mode. The device is opened
// once and kept running: opening can stall for a second on some sound
// servers, and a running device starts a new sound within one short period.
#include "platform/audio_backend.h"

#ifdef SERPA_HAVE_SDL
#include <SDL.h>
#endif

namespace platform::audio_internal {
namespace {

#ifdef SERPA_HAVE_SDL

// About 5 ms at 48 kHz: a key silences the sound within that, and the sound
// server adds its own buffer on top.
constexpr int kPeriodFrames = 256;
// When the device cannot tell its own rate.
constexpr int kFallbackRate = 48000;

// The rate the default output runs at, so that the sound server need not
// convert: our 11 and 22 kHz sounds are converted as they are mixed.
int DeviceOwnRate() {
  int rate = 0;
#if SDL_VERSION_ATLEAST(2, 24, 0)
  char* name = nullptr;
  SDL_AudioSpec spec{};
  if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0) {
    rate = spec.freq;
    SDL_free(name);
  }
#endif
  return rate >= 8000 && rate <= 192000 ? rate : kFallbackRate;
}

class SdlBackend : public Backend {
 public:
  ~SdlBackend() override { Close(); }

  bool Open(std::string& error) override {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = SDL_GetError();
      return false;
    }
    SDL_AudioSpec want{};
    want.freq = DeviceOwnRate();
    want.format = AUDIO_S16LSB;
    want.channels = 1;
    want.samples = kPeriodFrames;
    want.callback = &SdlBackend::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
      error = SDL_GetError();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    format_ = {have.freq, 16, have.channels};
    period_ = have.samples;
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  void Close() override {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  const char* Kind() const override { return "sdl"; }
  int DeviceRate() const override { return format_.rate; }
  int DevicePeriod() const override { return period_; }

 private:
  static void Callback(void* self, Uint8* stream, int len) {
    auto* b = static_cast<SdlBackend*>(self);
    const int frame_bytes = b->format_.channels * 2;
    MixInto(stream, len / frame_bytes, b->format_);
  }

  SDL_AudioDeviceID device_ = 0;
  AudioFormat format_;
  int period_ = 0;
};

#endif

}  // namespace

std::unique_ptr<Backend> MakeSdlBackend() {
#ifdef SERPA_HAVE_SDL
  return std::make_unique<SdlBackend>();
#else
  class None : public Backend {
   public:
    bool Open(std::string& error) override {
      error = "serpa was built without SDL2";
      return false;
    }
    void Close() override {}
    const char* Kind() const override { return "sdl"; }
    int DeviceRate() const override { return 0; }
    int DevicePeriod() const override { return 0; }
  };
  return std::make_unique<None>();
#endif
}

}  // namespace platform::audio_internal
