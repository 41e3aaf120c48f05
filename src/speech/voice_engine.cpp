// Voice type 3: the Sabia engine through its adapter, its pieces played by
// our wave playback.
#include "console/keyboard.h"
#include "speech/speech_front.h"
#include "speech/voices.h"
#include "speech/wave_playback.h"
#include "tts/engine.h"
#include "tts/sabia_adapter.h"

namespace speech::voice_internal {
namespace {

// Adapts the Sabia free functions to the Voice interface; its only state is whether Close has run.
class EngineVoice final : public Voice {
 public:
  ~EngineVoice() override {
    // After Close, the destructor skips both the stop and EngineClose.
    if (closed_) return;
    tts::SabiaStop();
    tts::EngineClose();
  }
  void Speak(const std::string& text) override { tts::SabiaSpeak(text); }
  // The mode is ignored: every mode asks the adapter alone.
  bool Busy(int) override { return tts::SabiaBusy(); }
  void Stop() override { tts::SabiaStop(); }
  void Close() override {
    tts::SabiaClose();
    closed_ = true;
  }

 private:
  bool closed_ = false;
};

}  // namespace

std::unique_ptr<Voice> OpenEngineVoice(int voice, int rate, int pitch, std::string& why) {
  (void)why;  // the engine keeps its own account of the failure (EngineError)
  // The setting reader, sound hooks and host hooks are all installed before SabiaOpen, so they are
  // in place when it runs.
  tts::SetEngineSettingReader([](const std::string& section, const std::string& key) {
    return ReadSetting(section, key);
  });
  tts::EngineSound sound;
  sound.play = [](const void* image, size_t size, PlayOptions options) {
    return PlayWaveImage(image, size, options);
  };
  sound.busy = [] { return WaveBusy(); };
  sound.stop = [] { WaveStop(); };
  // The function itself is handed over, not a value, so each pause is worked out when the engine
  // asks.
  sound.end_pause_ms = &EndPauseMs;
  tts::SetEngineSound(sound);
  tts::SabiaHost host;
  host.key_pressed = [] { return console::KeyPressed(); };
  host.delay = [](int ms) { console::Delay(ms); };
  tts::SetSabiaHost(host);
  // On failure the engine is closed and why is left unchanged.
  if (!tts::SabiaOpen(voice, rate, pitch, "")) {
    tts::EngineClose();
    return nullptr;
  }
  return std::make_unique<EngineVoice>();
}

}  // namespace speech::voice_internal
