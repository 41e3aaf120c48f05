#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/audio.h"

// Recorded voice playback: the one path by which sound reaches the speaker.
// Sounds are queued in up to four blocks of at most 65534 bytes on the audio
// layer; the layer's block-done notices (message 957) come back through the
// console's message pump to OnWaveDone. A waiting key stops playback and stays
// in the key queue.
namespace speech {

constexpr int kWaveBuffers = 4;
constexpr size_t kWaveBufferSize = 65534;

// Options set by the speech front, for every sound played. StopOnKey starts
// on, the others off. A single sound opts out through PlayOptions.
using platform::PlayOptions;
using platform::kAsMade;
void SetStopOnKey(bool on);
bool StopOnKey();
void SetQuickRate(bool on);  // every sound 1.5 times as fast, at the same pitch
bool QuickRate();
void SetCutSpeech(bool on);  // mono sounds lose every other pitch period
bool CutSpeech();

// Plays a .wav file and returns when it has played or was stopped.
// 0: played, or nothing to do (a key was waiting, an empty data chunk);
// -1: cannot be opened, not RIFF with "fmt " and "data", or cut short;
// any other value: the code the audio layer gave when opened for its format.
int PlayWaveFile(const std::string& file_name, PlayOptions options = {});

// Plays an in-memory RIFF image; returns once its last block is queued.
// -1 when the image is not RIFF with "fmt " (nothing is played); else the
// PlayWaveBuffer result. A data chunk running past the image plays what is there.
int PlayWaveImage(const void* image, size_t size, PlayOptions options = {});
int PlayWaveImage(const std::string& image, PlayOptions options = {});

// Queues `length` bytes of PCM. 0 once all is queued (or a key stopped it),
// else the audio layer's code for the format. The samples are not changed.
int PlayWaveBuffer(const void* samples, size_t length, int rate, int bits, int channels,
                   PlayOptions options = {});

// True while blocks are queued. Pumps messages first, stops when StopOnKey is
// set and a key waits (the key stays), and closes the device once idle.
bool WaveBusy();
// Stops at once and closes the device.
void WaveStop();
// The handler of message 957: wparam is the buffer index, lparam its serial.
void OnWaveDone(int64_t wparam, int64_t lparam);

// Drops every pitch period after a kept one, in place; 16-bit samples first
// become 8-bit. Mono only. Returns the new byte count.
size_t CompressSpeech(uint8_t* block, size_t n, int bits, int rate);

// Start-up (first use does it too) and shut-down of the module.
void WaveStartup();
void WaveShutdown();

// What the module holds, for tests.
struct WaveState {
  bool open = false;
  int rate = 0, bits = 0, channels = 0;
  int queued = 0;
  int last_index = 0;
};
WaveState WaveStatus();
// Back to the state at start: stops, forgets the device, options to defaults.
void ResetWavePlayback();

}  // namespace speech
