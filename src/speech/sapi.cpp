#include "speech/sapi.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/cp1252.h"
#include "platform/events.h"
#include "speech/speech_front.h"
#include "speech/wave_playback.h"
#include "tts/engine.h"
#include "tts/sabia_adapter.h"

#ifdef SERPA_HAVE_ESPEAK
#include <espeak-ng/speak_lib.h>
#endif

namespace speech {
namespace {

constexpr int kEngineType = 3;

// libespeak-ng is not thread-safe: one worker thread makes every call into
// it. The main thread hands it requests and takes the samples it makes,
// which go to the wave playback from the main thread only.
struct Request {
  enum Kind { Open, Speak } kind = Speak;
  std::string text;  // UTF-8
  uint64_t generation = 0;
};

struct Voice {
  std::mutex m;
  std::condition_variable cv;
  std::deque<Request> requests;
  std::vector<short> samples;  // made and not yet handed to the playback
  int pending_speaks = 0;      // speak requests queued or being synthesized
  uint64_t generation = 0;     // SapiStop moves it on; older work is dropped
  bool open_done = false, open_ok = false;
  int rate = 22050;
  SapiChoice choice;
};

struct State {
  int voice_type = 4;
  bool open = false;
  bool delivering = false;
  SapiChoice chosen;
  Voice* voice = nullptr;
};

State& S() {
  static State s;
  return s;
}

// The voice of the worker's callback (set before the worker starts).
Voice* g_voice = nullptr;

void Wake(int64_t what = 0) { platform::PostMessage(kVoiceWakeMessage, what); }

#ifdef SERPA_HAVE_ESPEAK
// Which generation the worker is synthesizing; the callback aborts once a
// stop has moved the voice past it.
thread_local uint64_t t_generation = 0;

int OnSamples(short* wav, int count, espeak_EVENT*) {
  Voice& v = *g_voice;
  std::lock_guard<std::mutex> lock(v.m);
  if (v.generation != t_generation) return 1;
  if (wav && count > 0) {
    v.samples.insert(v.samples.end(), wav, wav + count);
    v.cv.notify_all();
    Wake(1);
  }
  return 0;
}

void Work(Voice* vp) {
  Voice& v = *vp;
  for (;;) {
    Request r;
    {
      std::unique_lock<std::mutex> lock(v.m);
      while (v.requests.empty()) {
        // Samples the playback had no room for yet: keep waking the main
        // thread so that they go out as blocks finish.
        if (!v.cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return !v.requests.empty(); }) &&
            !v.samples.empty())
          Wake(1);
      }
      r = std::move(v.requests.front());
      v.requests.pop_front();
    }
    if (r.kind == Request::Open) {
      // espeak-ng is set up once for the process: its own shut-down can wait
      // forever on its internal thread, so it is never shut down.
      static int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 40, nullptr, espeakINITIALIZE_DONT_EXIT);
      bool ok = rate > 0;
      if (ok) {
        espeak_SetSynthCallback(OnSamples);
        espeak_VOICE spec{};
        std::string lang = v.choice.language;
        spec.languages = lang.c_str();
        ok = espeak_SetVoiceByProperties(&spec) == EE_OK;
        espeak_SetParameter(espeakRATE, v.choice.words_per_minute, 0);
        espeak_SetParameter(espeakPITCH, v.choice.pitch, 0);
      }
      std::lock_guard<std::mutex> lock(v.m);
      v.rate = rate > 0 ? rate : 22050;
      v.open_ok = ok;
      v.open_done = true;
      v.cv.notify_all();
    } else if (r.kind == Request::Speak) {
      t_generation = r.generation;
      bool current;
      {
        std::lock_guard<std::mutex> lock(v.m);
        current = r.generation == v.generation;
      }
      if (current)
        espeak_Synth(r.text.c_str(), r.text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
      std::lock_guard<std::mutex> lock(v.m);
      if (v.pending_speaks > 0 && r.generation == v.generation) --v.pending_speaks;
      v.cv.notify_all();
      Wake(1);
    }
  }
}
#endif

// Hands what the voice has made to the playback, as long as the playback
// has a free block (so this never waits), in blocks of up to one buffer.
void Deliver() {
  State& s = S();
  if (!s.voice || s.delivering) return;
  Voice& v = *s.voice;
  s.delivering = true;
  std::vector<short> block;
  for (;;) {
    if (StopOnKey() && console::KeysWaiting() > 0) {
      SapiStop();
      break;
    }
    if (WaveStatus().queued >= kWaveBuffers) break;
    {
      std::lock_guard<std::mutex> lock(v.m);
      if (v.samples.empty()) break;
      size_t n = std::min(v.samples.size(), kWaveBufferSize / 2);
      block.assign(v.samples.begin(), v.samples.begin() + static_cast<std::ptrdiff_t>(n));
      v.samples.erase(v.samples.begin(), v.samples.begin() + static_cast<std::ptrdiff_t>(n));
    }
    // A system voice keeps its own rate and sound: the built-in voice's
    // quick-rate and cut-speech options are not for it.
    const bool quick = QuickRate(), cut = CutSpeech();
    QuickRate() = false;
    CutSpeech() = false;
    PlayWaveBuffer(block.data(), block.size() * 2, v.rate, 16, 1);
    QuickRate() = quick;
    CutSpeech() = cut;
  }
  s.delivering = false;
}

void OnWake(int64_t, int64_t) { Deliver(); }

bool Synthesizing() {
  Voice& v = *S().voice;
  std::lock_guard<std::mutex> lock(v.m);
  return v.pending_speaks > 0 || !v.samples.empty();
}

bool OpenSystemVoice(int voice, int rate, int pitch) {
#ifdef SERPA_HAVE_ESPEAK
  State& s = S();
  // One voice worker for the whole run, started on the first opening.
  static Voice* v = [] {
    auto* made = new Voice;
    g_voice = made;
    std::thread(Work, made).detach();
    return made;
  }();
  bool ok;
  {
    std::unique_lock<std::mutex> lock(v->m);
    ++v->generation;
    v->samples.clear();
    v->pending_speaks = 0;
    v->choice = SapiChoose(voice, rate, pitch);
    v->open_done = false;
    v->requests.push_back({Request::Open, "", 0});
    v->cv.notify_all();
    // espeak-ng opens in milliseconds; a voice that cannot be opened in ten
    // seconds counts as absent.
    v->cv.wait_for(lock, std::chrono::seconds(10), [&] { return v->open_done; });
    ok = v->open_done && v->open_ok;
  }
  if (!ok) return false;
  s.voice = v;
  s.chosen = v->choice;
  console::SetVoiceWakeHook(&OnWake);
  return true;
#else
  (void)voice, (void)rate, (void)pitch;
  return false;
#endif
}

void CloseSystemVoice() {
  State& s = S();
  if (!s.voice) return;
  console::SetVoiceWakeHook(nullptr);
  Voice* v = s.voice;
  {
    std::lock_guard<std::mutex> lock(v->m);
    ++v->generation;
    v->samples.clear();
    for (auto it = v->requests.begin(); it != v->requests.end();)
      it = it->kind == Request::Speak ? v->requests.erase(it) : it + 1;
    v->pending_speaks = 0;
    v->cv.notify_all();
  }
  s.voice = nullptr;
}

}  // namespace

SapiChoice SapiChoose(int voice, int rate, int pitch) {
  SapiChoice c;
  if (voice < 1 || voice > kSapiVoiceCount) {
    voice = 1;
    rate = 0;
  }
  c.language = kSapiVoices[voice - 1];
  double wpm = 175.0 * std::pow(3.0, rate / 10.0);
  c.words_per_minute = static_cast<int>(std::lround(std::clamp(wpm, 80.0, 450.0)));
  c.pitch = std::clamp(50 + 5 * pitch, 0, 100);
  return c;
}

std::string SapiPrepareText(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  std::string t = text.substr(b, e - b);
  if (t.size() == 1 && t[0] >= '0' && t[0] <= '9') t += '.';
  return t;
}

bool SapiOpen(int voice, int rate, int pitch, int voice_type) {
  State& s = S();
  if (s.open) SapiClose();
  s.voice_type = voice_type;
  bool ok;
  if (voice_type == kEngineType) {
    tts::SetEngineSettingReader([](const std::string& section, const std::string& key) {
      return ReadSetting(section, key);
    });
    tts::EngineSound sound;
    sound.play = [](const void* image, size_t size) { return PlayWaveImage(image, size); };
    sound.busy = [] { return WaveBusy(); };
    sound.stop = [] { WaveStop(); };
    sound.quick_rate = &QuickRate();
    sound.cut_speech = &CutSpeech();
    tts::SetEngineSound(sound);
    ok = tts::SabiaOpen(voice, rate, pitch, "");
    if (!ok) tts::EngineClose();
  } else {
    ok = OpenSystemVoice(voice, rate, pitch);
  }
  s.open = ok;
  if (!ok) {
    s.voice_type = 4;
    return false;
  }
  while (SapiBusy(1)) console::Delay(50);
  return true;
}

void SapiClose() {
  State& s = S();
  if (s.open) {
    if (s.voice_type == kEngineType) {
      tts::SabiaClose();
    } else {
      while (SapiBusy(0)) console::Delay(300);
      CloseSystemVoice();
    }
  }
  s.open = false;
  s.voice_type = 4;
}

void SapiSpeak(const std::string& text) {
  State& s = S();
  if (!s.open) return;
  if (s.voice_type == kEngineType) {
    tts::SabiaSpeak(text);
    return;
  }
  const std::string t = SapiPrepareText(text);
  if (t.empty() || !s.voice) return;
  if (StopOnKey() && console::KeyPressed()) return;
  Voice& v = *s.voice;
  {
    std::lock_guard<std::mutex> lock(v.m);
    v.requests.push_back({Request::Speak, platform::ToUtf8(t), v.generation});
    ++v.pending_speaks;
    v.cv.notify_all();
  }
}

bool SapiBusy(int mode) {
  State& s = S();
  console::PumpMessages();
  if (!s.open) return false;
  if (s.voice_type == kEngineType) return tts::SabiaBusy();
  if (!s.voice) return false;
  Deliver();
  bool synth = Synthesizing();
  if (synth) {
    // As a speak-complete event is waited on: at most 20 ms, less when
    // samples come or synthesis ends.
    Voice& v = *s.voice;
    {
      std::unique_lock<std::mutex> lock(v.m);
      const size_t had = v.samples.size();
      v.cv.wait_for(lock, std::chrono::milliseconds(20),
                    [&] { return v.samples.size() != had || v.pending_speaks == 0; });
    }
    Deliver();
    synth = Synthesizing();
    if (synth) Wake();
  }
  if (mode == 1) return synth;
  return synth || WaveBusy();
}

void SapiStop() {
  State& s = S();
  if (!s.open) return;
  if (s.voice_type == kEngineType) {
    tts::SabiaStop();
    return;
  }
  if (s.voice) {
    Voice& v = *s.voice;
    std::lock_guard<std::mutex> lock(v.m);
    ++v.generation;
    v.samples.clear();
    for (auto it = v.requests.begin(); it != v.requests.end();)
      it = it->kind == Request::Speak ? v.requests.erase(it) : it + 1;
    v.pending_speaks = 0;
    v.cv.notify_all();
  }
  WaveStop();
}

int SapiVoiceType() { return S().voice_type; }
SapiChoice SapiChosen() { return S().chosen; }

void ResetSapi() {
  State& s = S();
  if (s.open && s.voice_type == kEngineType) {
    tts::SabiaStop();
    tts::EngineClose();
  }
  CloseSystemVoice();
  s = State{};
}

}  // namespace speech
