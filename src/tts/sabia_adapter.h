#pragma once
#include <string>

#include "platform/events.h"

// The speech front's view of the Sabia engine (voice type 3): open, speak,
// busy, stop, close. Speaking and stopping post message 2980 so that a loop
// waiting for a message polls again.
namespace tts {

constexpr int64_t kSabiaWakeMessage = platform::kVoiceWakeMessage;

// `voice` is not used; pitch factor = (pitch + 11) / 11, duration factor =
// 0.8 - speed / 15.
// What the adapter asks of its host: whether a key waits (a key cuts speech
// short) and a wait that keeps the host's messages flowing. Unset, no key is
// ever seen and waits sleep.
struct SabiaHost {
  bool (*key_pressed)() = nullptr;
  void (*delay)(int ms) = nullptr;
};
void SetSabiaHost(const SabiaHost& host);

bool SabiaOpen(int voice, int speed, int pitch, const std::string& output_file);
void SabiaSpeak(const std::string& text);
bool SabiaBusy();
void SabiaStop();
void SabiaClose();

// Where the engine's files are, from [SABIATTS] DIR, BASE and MBROLA_DB.
struct SabiaFiles {
  std::string database;  // MBROLA database name
  std::string folder;    // with its trailing '/'
  std::string rules, exceptions, abbreviations, prosody, diphones;
};
SabiaFiles SabiaDataFiles();

}  // namespace tts
