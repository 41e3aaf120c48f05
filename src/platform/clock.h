#pragma once
#include <cstdint>

namespace platform {

// Milliseconds on a monotonic clock.
int64_t NowMs();
// Microseconds on a monotonic clock.
int64_t NowUs();
// A plain sleep: no events are pumped.
void SleepMs(int ms);

struct LocalDate { uint16_t year, month, day, day_of_week; };  // 0 = Sunday
struct LocalTime { uint16_t hour, minute, second, hundredths; };
LocalDate GetLocalDate();
LocalTime GetLocalTime();

}  // namespace platform
