#pragma once
// Inside the audio layer: the swappable outputs and the mixer they pull from.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace platform::audio_internal {

// The output devices. Open starts pulling samples through MixInto until Close.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual bool Open(std::string& error) = 0;
  virtual void Close() = 0;
  // Something new waits to be played (a paced device wakes up).
  virtual void Kick() {}
  virtual const char* Kind() const = 0;
  virtual AudioFormat CaptureFormat() const { return {}; }
  virtual int DeviceRate() const = 0;
  virtual int DevicePeriod() const = 0;
};

std::unique_ptr<Backend> MakeSdlBackend();
std::unique_ptr<Backend> MakeNullBackend();
std::unique_ptr<Backend> MakeCaptureBackend(const std::string& path);

// Fills `frames` frames of `device` format at `out` from the queue and the
// loop, silence where neither has anything. Returns how many frames came from
// a sound (the rest is silence), so a capture can leave out the gaps.
// The done notices of blocks that ended go out before it returns, unless
// `later` is given: then they are left there for PostDoneNotices, so that a
// capture can write the samples before anyone hears they have played.
struct DoneNotice {
  int64_t id, tag;
};
int MixInto(uint8_t* out, int frames, const AudioFormat& device, std::vector<DoneNotice>* later = nullptr);
void PostDoneNotices(std::vector<DoneNotice>& notices);
// What a device whose format follows the sound should use now: the format of
// the next queued block, else of the loop; false when nothing plays.
bool NextSoundFormat(AudioFormat& format);
// True when a queued block waits (paced devices sleep otherwise).
bool QueueWaiting();
// Pace and hold settings of the paced devices.
double PacedSpeed();
bool PacedHeld();

}  // namespace platform::audio_internal
