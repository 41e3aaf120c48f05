// The outputs without a sound card: the null device, which plays in real time
// into nothing, and the capture device, which also writes what it plays to a
// WAV file. Both take the queue in periods of 5 ms from their own thread.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio_backend.h"
#include "platform/clock.h"
#include "platform/wave_header.h"

namespace platform::audio_internal {
namespace {

constexpr int kPeriodMs = 5;
constexpr uint32_t kMaxData = 0xFFFFFFFFu - 36;

class PacedBackend : public Backend {
 public:
  explicit PacedBackend(std::string path) : path_(std::move(path)) {}
  ~PacedBackend() override { Close(); }

  bool Open(std::string& error) override {
    if (!path_.empty()) {
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd_ < 0) {
        error = "capture: " + path_ + ": " + std::strerror(errno);
        return false;
      }
      // A valid, empty file from the start; the format follows the first sound.
      format_ = {11025, 8, 1};
      fixed_ = false;
      if (!WriteHeader()) {
        error = "capture: " + path_ + ": " + std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
        return false;
      }
    }
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
  }

  void Close() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) {
      WriteHeader();
      ::close(fd_);
      fd_ = -1;
    }
  }

  void Kick() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      kicked_ = true;
    }
    wake_.notify_all();
  }

  const char* Kind() const override { return path_.empty() ? "null" : "capture"; }
  AudioFormat CaptureFormat() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return path_.empty() || !fixed_ ? AudioFormat{} : format_;
  }
  int DeviceRate() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_.rate;
  }
  int DevicePeriod() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_.rate * kPeriodMs / 1000;
  }

 private:
  bool WriteHeader() {
    uint8_t h[kWaveHeaderSize];
    WriteWaveHeader(h, static_cast<uint32_t>(format_.rate), static_cast<uint16_t>(format_.bits),
                    static_cast<uint16_t>(format_.channels), data_bytes_);
    return ::pwrite(fd_, h, kWaveHeaderSize, 0) == static_cast<ssize_t>(kWaveHeaderSize);
  }

  void Append(const uint8_t* p, size_t n) {
    if (fd_ < 0 || n == 0) return;
    if (n > kMaxData - data_bytes_) n = kMaxData - data_bytes_;
    size_t done = 0;
    while (done < n) {
      ssize_t w = ::pwrite(fd_, p + done, n - done, 44 + static_cast<off_t>(data_bytes_ + done));
      if (w <= 0) break;  // a full disk loses the rest, never the header
      done += static_cast<size_t>(w);
    }
    data_bytes_ += static_cast<uint32_t>(done);
    WriteHeader();  // after every period, so the file is valid even if we are killed
  }

  // Something to play, and not held?
  bool Ready() {
    AudioFormat f;
    return !PacedHeld() && NextSoundFormat(f);
  }

  void Run() {
    using clock = std::chrono::steady_clock;
    std::vector<uint8_t> buf;
    std::vector<DoneNotice> done;
    clock::time_point next = clock::now();
    bool idle = true;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (stop_) return;
        if (!Ready()) {
          idle = true;
          wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stop_ || kicked_; });
          kicked_ = false;
          continue;
        }
        kicked_ = false;
      }
      AudioFormat sound;
      if (!NextSoundFormat(sound)) continue;
      AudioFormat device;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (fd_ >= 0 && !fixed_ && data_bytes_ == 0) {
          format_ = sound;  // the capture keeps the first sound's format
          fixed_ = true;
          WriteHeader();
        }
        device = fd_ >= 0 ? format_ : AudioFormat{sound.rate, 16, 1};
        current_ = device;
      }
      if (idle) next = clock::now();  // a device at rest starts at once
      idle = false;
      const int frames = std::max(1, device.rate * kPeriodMs / 1000);
      buf.resize(static_cast<size_t>(frames) * device.channels * device.bits / 8);
      const int played = MixInto(buf.data(), frames, device, &done);
      if (fd_ >= 0) Append(buf.data(), static_cast<size_t>(played) * device.channels * device.bits / 8);
      PostDoneNotices(done);
      const double speed = PacedSpeed();
      if (speed > 0 || !QueueWaiting()) {
        const double pace = speed > 0 ? speed : 1.0;
        next += std::chrono::microseconds(static_cast<int64_t>(kPeriodMs * 1000 / pace));
        auto now = clock::now();
        if (next < now - std::chrono::milliseconds(100)) next = now;  // after a stall, no rush
        std::unique_lock<std::mutex> lock(mutex_);
        // At full speed a new block need not wait for the period to end.
        wake_.wait_until(lock, next, [this] { return stop_ || (kicked_ && PacedSpeed() == 0); });
      }
    }
  }

  std::string path_;
  int fd_ = -1;
  AudioFormat format_;
  AudioFormat current_{11025, 16, 1};
  bool fixed_ = false;
  uint32_t data_bytes_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool kicked_ = false;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<Backend> MakeNullBackend() { return std::make_unique<PacedBackend>(""); }
std::unique_ptr<Backend> MakeCaptureBackend(const std::string& path) {
  return std::make_unique<PacedBackend>(path);
}

}  // namespace platform::audio_internal
