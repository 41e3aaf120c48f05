#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/events.h"

// Sound output: the stand-in for the wave-out device.
//
// One output runs for the whole program: SDL2 audio in callback mode (opened
// once, kept running, with a short device buffer), a null device that plays
// in real time without sound, or a capture device that writes every sample
// played to a WAV file. SERPA_AUDIO (sdl, null, capture:FILE) chooses, else
// the setting [SERPA] AUDIO of AUDIRE.INI, else sdl. When no sound device can
// be opened the program says so once on stderr and goes on with the null one.
//
// Blocks are queued in order, each in its own PCM format, and converted to
// the device's format as they play. When the last sample of a block has been
// handed to the device, message kWaveDoneMessage is posted to the event queue
// (platform/events.h) with wparam = the block's id and lparam = its tag.
namespace platform {

// Result codes, numbered as the wave-out calls number them.
constexpr int kAudioOk = 0;
constexpr int kAudioInvalidParam = 11;  // MMSYSERR_INVALPARAM
constexpr int kAudioBadFormat = 32;     // WAVERR_BADFORMAT

struct AudioFormat {
  int rate = 0;      // frames per second
  int bits = 0;      // 8 (unsigned) or 16 (signed little-endian)
  int channels = 0;  // 1 or 2
  bool operator==(const AudioFormat&) const = default;
};

// How the speech player treats one sound. The built-in voice's quick rate
// and cut speech apply to every sound unless it asks to be played as made
// (tones that must keep their pitch, the click, a voice with its own rate).
struct PlayOptions {
  bool quick = true;  // false: never at the quick rate
  bool cut = true;    // false: never cut
};
constexpr PlayOptions kAsMade{.quick = false, .cut = false};

// Starts the output chosen as above; later calls do nothing. Every other
// call starts it on first use, but starting early keeps a slow sound server
// from delaying the first sound.
void AudioStart();
// "sdl", "null" or "capture" (after AudioStart).
std::string AudioDeviceKind();

// kAudioOk when blocks in this format can be played, else kAudioBadFormat.
int AudioCheckFormat(const AudioFormat& format);

// Queues one block; its bytes are copied. A trailing partial frame is
// ignored. Returns kAudioOk, kAudioBadFormat, or kAudioInvalidParam (no data).
int AudioWrite(const AudioFormat& format, const void* data, size_t bytes, int64_t id,
               int64_t tag);
// Drops every queued block at once, posting its done message as a finished
// block would; nothing more of them reaches the device.
void AudioReset();
// Blocks queued and not yet finished.
size_t AudioQueued();

// A sound repeated from memory until AudioStopLoop, mixed with the queue.
// Replaces a loop already playing. The bytes are copied.
int AudioPlayLoop(const AudioFormat& format, const void* data, size_t bytes);
void AudioStopLoop();
bool AudioLoopPlaying();

// Stops the output and completes the capture file. AudioStart may start it again.
void AudioShutdown();

// --- For tests and benchmarks -------------------------------------------

// Shuts the current output down and starts the one `spec` names ("sdl",
// "null", "capture:FILE"), with no message when it falls back to null.
void AudioSelect(const std::string& spec);
// Pace of the null and capture devices: 1 = real time (the default), 0 = as
// fast as blocks arrive. Loops always play in real time.
void AudioSetSpeed(double speed);
// Holds the null and capture devices: nothing is played while held.
void AudioHold(bool held);
// Format of the capture file (fixed by the first sound it receives), or all
// zero before that or on other devices.
AudioFormat AudioCaptureFormat();

// -40 dBFS in 16-bit sample units: below it a sample counts as silence.
constexpr int kAudibleLevel = 328;

struct AudioTimes {
  int64_t first_sample_us = 0;  // NowUs() when the first queued sample left for the device
  int64_t last_sample_us = 0;   // NowUs() when the last queued sample so far left
  int64_t reset_us = 0;         // NowUs() of the last AudioReset that dropped blocks
  // What the ear meets: samples of the queue above -40 dBFS (kAudibleLevel).
  int64_t first_audible_us = 0;  // NowUs() when the first audible sample left
  int64_t last_audible_us = 0;   // NowUs() when the last audible sample so far left
  uint64_t frames = 0;          // device frames filled from the queue
  int device_rate = 0;          // frames per second of the device
  int device_period = 0;        // frames per device callback
};
AudioTimes AudioStatistics();
void AudioResetStatistics();

}  // namespace platform
