// The system voices: espeak-ng synthesized in the process, its samples
// played by our wave playback so that a key stops them like any other sound.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "console/keyboard.h"
#include "platform/cp1252.h"
#include "platform/events.h"
#include "speech/speech_front.h"
#include "speech/voices.h"
#include "speech/wave_playback.h"
#include "tts/edge_trim.h"

#ifdef SERPA_HAVE_ESPEAK
#include <espeak-ng/speak_lib.h>
#endif

namespace speech::voice_internal {
namespace {

#ifdef SERPA_HAVE_ESPEAK

// libespeak-ng is not thread-safe: one worker thread makes every call into
// it. The main thread hands it requests and takes the samples it makes,
// which go to the wave playback from the main thread only.
struct Request {
  enum Kind { Open, Speak } kind = Speak;
  std::string text;  // UTF-8
  uint64_t generation = 0;
  int end_pause_ms = 0;
};

// Samples made ahead of the playback: about three seconds. Synthesis waits
// for room beyond this, so a long text never sits in memory as sound.
constexpr size_t kMaxHeldSamples = 65536;

struct Worker {
  std::mutex m;
  std::condition_variable cv;
  std::deque<Request> requests;
  std::vector<short> samples;  // made and not yet handed to the playback
  int pending_speaks = 0;      // speak requests queued or being synthesized
  uint64_t generation = 0;     // a stop moves it on; older work is dropped
  bool open_done = false, open_ok = false;
  int rate = 22050;
  bool waiting_for_room = false;
  SapiChoice choice;
};

// The worker of the callback (set before the worker starts).
Worker* g_worker = nullptr;

void Wake(int64_t what = 0) { platform::PostMessage(kVoiceWakeMessage, what); }

// Which generation the worker is synthesizing; the callback aborts once a
// stop has moved the voice past it.
thread_local uint64_t t_generation = 0;
// The utterance's edges lose their silence, as the engine's do.
thread_local tts::EdgeTrim t_trim;
thread_local std::vector<int16_t> t_trimmed;

int OnSamples(short* wav, int count, espeak_EVENT*) {
  Worker& w = *g_worker;
  t_trimmed.clear();
  if (wav && count > 0) tts::TrimFeed(t_trim, wav, static_cast<size_t>(count), t_trimmed);
  std::unique_lock<std::mutex> lock(w.m);
  // Back-pressure: wait until the playback has taken enough, waking the
  // main thread meanwhile so that it goes on delivering.
  while (w.generation == t_generation && w.samples.size() >= kMaxHeldSamples) {
    w.waiting_for_room = true;
    if (!w.cv.wait_for(lock, std::chrono::milliseconds(50), [&] {
          return w.generation != t_generation || w.samples.size() < kMaxHeldSamples;
        }))
      Wake(1);
  }
  w.waiting_for_room = false;
  if (w.generation != t_generation) return 1;
  if (!t_trimmed.empty()) {
    w.samples.insert(w.samples.end(), t_trimmed.begin(), t_trimmed.end());
    w.cv.notify_all();
    Wake(1);
  }
  return 0;
}

void Work(Worker* wp) {
  Worker& w = *wp;
  for (;;) {
    Request r;
    {
      std::unique_lock<std::mutex> lock(w.m);
      while (w.requests.empty()) {
        // Samples the playback had no room for yet: keep waking the main
        // thread so that they go out as blocks finish.
        if (!w.cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return !w.requests.empty(); }) &&
            !w.samples.empty())
          Wake(1);
      }
      r = std::move(w.requests.front());
      w.requests.pop_front();
    }
    if (r.kind == Request::Open) {
      // espeak-ng is set up once for the process: its own shut-down can wait
      // forever on its internal thread, so it is never shut down.
      static int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 40, nullptr, espeakINITIALIZE_DONT_EXIT);
      bool ok = rate > 0;
      if (ok) {
        espeak_SetSynthCallback(OnSamples);
        espeak_VOICE spec{};
        std::string lang = w.choice.language;
        spec.languages = lang.c_str();
        ok = espeak_SetVoiceByProperties(&spec) == EE_OK;
        espeak_SetParameter(espeakRATE, w.choice.words_per_minute, 0);
        espeak_SetParameter(espeakPITCH, w.choice.pitch, 0);
      }
      std::lock_guard<std::mutex> lock(w.m);
      w.rate = rate > 0 ? rate : 22050;
      w.open_ok = ok;
      w.open_done = true;
      w.cv.notify_all();
    } else if (r.kind == Request::Speak) {
      t_generation = r.generation;
      bool current;
      int rate;
      {
        std::lock_guard<std::mutex> lock(w.m);
        current = r.generation == w.generation;
        rate = w.rate;
      }
      tts::TrimStart(t_trim, rate, r.end_pause_ms);
      if (current)
        espeak_Synth(r.text.c_str(), r.text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
      t_trimmed.clear();
      tts::TrimFinish(t_trim, t_trimmed);
      std::lock_guard<std::mutex> lock(w.m);
      if (r.generation == w.generation && !t_trimmed.empty())
        w.samples.insert(w.samples.end(), t_trimmed.begin(), t_trimmed.end());
      if (w.pending_speaks > 0 && r.generation == w.generation) --w.pending_speaks;
      w.cv.notify_all();
      Wake(1);
    }
  }
}

// One worker for the whole run, started on the first opening.
Worker& TheWorker() {
  static Worker* made = [] {
    auto* w = new Worker;
    g_worker = w;
    std::thread(Work, w).detach();
    return w;
  }();
  return *made;
}

// Drops what is queued or made and not yet played.
void Drop(Worker& w) {
  std::lock_guard<std::mutex> lock(w.m);
  ++w.generation;
  w.samples.clear();
  for (auto it = w.requests.begin(); it != w.requests.end();)
    it = it->kind == Request::Speak ? w.requests.erase(it) : it + 1;
  w.pending_speaks = 0;
  w.cv.notify_all();
}

class EspeakVoice;
EspeakVoice* g_open = nullptr;  // the voice the wake-ups deliver for

class EspeakVoice final : public Voice {
 public:
  explicit EspeakVoice(Worker& w) : w_(w) {
    g_open = this;
    platform::SetMessageReceiver(kVoiceWakeMessage, &OnWake);
  }
  ~EspeakVoice() override {
    platform::SetMessageReceiver(kVoiceWakeMessage, nullptr);
    g_open = nullptr;
    Drop(w_);
  }

  void Speak(const std::string& text) override {
    const std::string t = SapiPrepareText(text);
    if (t.empty()) return;
    if (StopOnKey() && console::KeyPressed()) return;
    std::lock_guard<std::mutex> lock(w_.m);
    w_.requests.push_back({Request::Speak, platform::ToUtf8(t), w_.generation, EndPauseMs(text)});
    ++w_.pending_speaks;
    w_.cv.notify_all();
  }

  bool Busy(int mode) override {
    Deliver();
    bool synth = Synthesizing();
    if (synth) {
      // As a speak-complete event is waited on: at most 20 ms, less when
      // samples come or synthesis ends.
      {
        std::unique_lock<std::mutex> lock(w_.m);
        const size_t had = w_.samples.size();
        w_.cv.wait_for(lock, std::chrono::milliseconds(20),
                       [&] { return w_.samples.size() != had || w_.pending_speaks == 0; });
      }
      Deliver();
      synth = Synthesizing();
      if (synth) Wake();
    }
    if (mode == 1) return synth;
    return synth || WaveBusy();
  }

  void Stop() override {
    Drop(w_);
    WaveStop();
  }

  void Close() override {
    while (Busy(0)) console::Delay(300);
  }

  SapiChoice Chosen() const override { return choice_; }
  void SetChosen(const SapiChoice& c) { choice_ = c; }

 private:
  static void OnWake(int64_t, int64_t) {
    if (g_open) g_open->Deliver();
  }

  // Hands what the voice has made to the playback, as long as the playback
  // has a free block (so this never waits), in blocks of up to one buffer.
  void Deliver() {
    if (delivering_) return;
    delivering_ = true;
    std::vector<short> block;
    for (;;) {
      if (StopOnKey() && console::KeysWaiting() > 0) {
        Stop();
        break;
      }
      if (WaveStatus().queued >= kWaveBuffers) break;
      {
        std::lock_guard<std::mutex> lock(w_.m);
        if (w_.samples.empty()) break;
        size_t n = std::min(w_.samples.size(), kWaveBufferSize / 2);
        block.assign(w_.samples.begin(), w_.samples.begin() + static_cast<std::ptrdiff_t>(n));
        w_.samples.erase(w_.samples.begin(), w_.samples.begin() + static_cast<std::ptrdiff_t>(n));
        w_.cv.notify_all();  // room for the synthesis
      }
      // A system voice keeps its own rate and sound: the built-in voice's
      // quick-rate and cut-speech options are not for it.
      PlayWaveBuffer(block.data(), block.size() * 2, w_.rate, 16, 1, kAsMade);
    }
    delivering_ = false;
  }

  bool Synthesizing() {
    std::lock_guard<std::mutex> lock(w_.m);
    return w_.pending_speaks > 0 || !w_.samples.empty();
  }

  Worker& w_;
  SapiChoice choice_;
  bool delivering_ = false;
};

#endif  // SERPA_HAVE_ESPEAK

}  // namespace

EspeakBacklog EspeakHeld() {
  EspeakBacklog b;
#ifdef SERPA_HAVE_ESPEAK
  if (!g_worker) return b;
  std::lock_guard<std::mutex> lock(g_worker->m);
  b.samples = g_worker->samples.size();
  b.limit = kMaxHeldSamples;
  b.waiting_for_room = g_worker->waiting_for_room;
#endif
  return b;
}

std::unique_ptr<Voice> OpenEspeakVoice(int voice, int rate, int pitch, std::string& why) {
#ifdef SERPA_HAVE_ESPEAK
  (void)why;  // as a SAPI voice that cannot open: the front goes on without a word
  Worker& w = TheWorker();
  bool ok;
  SapiChoice choice = SapiChoose(voice, rate, pitch);
  {
    std::unique_lock<std::mutex> lock(w.m);
    ++w.generation;
    w.samples.clear();
    w.pending_speaks = 0;
    w.choice = choice;
    w.open_done = false;
    w.requests.push_back({Request::Open, "", 0});
    w.cv.notify_all();
    // espeak-ng opens in milliseconds; a voice that cannot be opened in ten
    // seconds counts as absent.
    w.cv.wait_for(lock, std::chrono::seconds(10), [&] { return w.open_done; });
    ok = w.open_done && w.open_ok;
  }
  if (!ok) return nullptr;
  auto v = std::make_unique<EspeakVoice>(w);
  v->SetChosen(choice);
  return v;
#else
  (void)voice, (void)rate, (void)pitch, (void)why;
  return nullptr;
#endif
}

}  // namespace speech::voice_internal
