#pragma once
// Inside the voice path (speech/sapi.h): the voices it can speak through and
// the table that picks one by voice type (TIPOSAPI).
#include <memory>
#include <string>
#include <vector>

#include "speech/sapi.h"

namespace speech::voice_internal {

// One open voice. Speak queues a whole text and returns at once; Busy(1)
// asks only for text not yet made into sound, Busy(0) also for sound still
// playing; Stop drops what is queued and silences the voice; Close waits
// for what is queued and lets go of the voice. Destroying a voice that was
// not closed lets go of it at once, without waiting (tests, resets).
class Voice {
 public:
  virtual ~Voice() = default;
  virtual void Speak(const std::string& text) = 0;
  virtual bool Busy(int mode) = 0;
  virtual void Stop() = 0;
  virtual void Close() = 0;
  // What the voice took of the voice number, rate and pitch.
  virtual SapiChoice Chosen() const { return {}; }
};

// Opens a voice with the settings' voice number, rate and pitch; nullptr
// when it cannot, with the reason in `why` (empty: nothing worth saying).
using VoiceOpener = std::unique_ptr<Voice> (*)(int voice, int rate, int pitch, std::string& why);

struct VoiceEntry {
  int type;  // TIPOSAPI; kAnyOtherType for the line that takes the rest
  const char* name;
  VoiceOpener open;
  // The speech front passes a rate above 10 as 0, except to a voice that
  // takes rates in its own units (the SAPI 4 line).
  bool takes_any_rate;
  // The front stops it even when it reports idle.
  bool stop_when_idle;
};

constexpr int kAnyOtherType = -1;

// The table, the catch-all line last.
const VoiceEntry& VoiceFor(int type);

std::unique_ptr<Voice> OpenEspeakVoice(int voice, int rate, int pitch, std::string& why);
// What the espeak-ng voice holds made and not yet played (tests).
struct EspeakBacklog {
  size_t samples = 0, limit = 0;
  bool waiting_for_room = false;  // synthesis is held back until the playback takes some
};
EspeakBacklog EspeakHeld();

std::unique_ptr<Voice> OpenEngineVoice(int voice, int rate, int pitch, std::string& why);
std::unique_ptr<Voice> OpenSpeechdVoice(int voice, int rate, int pitch, std::string& why);

// speech-dispatcher's choices. The voice is picked by its number (1-based;
// out of range: the first) among the server's Brazilian Portuguese voices,
// else among any Portuguese ones; -1 when there is none (the server's
// default then speaks). Rate and pitch settings (-10..10) become the
// server's -100..100; 0 leaves the server's own.
int PickSpeechdVoice(const std::vector<std::string>& languages, int number);
int SpeechdScale(int setting);
// How long the opening may take, and a call to the server before it counts
// as stuck (tests shorten them).
void SetSpeechdWaits(int open_ms, int stuck_call_ms);

}  // namespace speech::voice_internal
