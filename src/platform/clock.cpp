#include "platform/clock.h"

#include <sys/time.h>
#include <time.h>

#include <cerrno>

namespace platform {

int64_t NowUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t NowMs() { return NowUs() / 1000; }

void SleepMs(int ms) {
  if (ms <= 0) return;
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

LocalDate GetLocalDate() {
  time_t t = time(nullptr);
  tm lt;
  localtime_r(&t, &lt);
  return {static_cast<uint16_t>(lt.tm_year + 1900), static_cast<uint16_t>(lt.tm_mon + 1),
          static_cast<uint16_t>(lt.tm_mday), static_cast<uint16_t>(lt.tm_wday)};
}

LocalTime GetLocalTime() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  tm lt;
  time_t t = tv.tv_sec;
  localtime_r(&t, &lt);
  return {static_cast<uint16_t>(lt.tm_hour), static_cast<uint16_t>(lt.tm_min),
          static_cast<uint16_t>(lt.tm_sec), static_cast<uint16_t>(tv.tv_usec / 1000 / 10)};
}

}  // namespace platform
