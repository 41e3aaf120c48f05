// Arbitrary bytes as the terminal's key input, fed in pieces at increasing
// times (so that half sequences wait and time out), every key drained.
#include <cstdint>
#include <cstddef>

#include "platform/events.h"
#include "platform/terminal_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::ResetTerminalKeys(-1);
  int64_t now = 1000;
  size_t at = 0;
  // The first byte sets the piece length, so a sequence may arrive split.
  const size_t piece = size > 0 ? 1 + data[0] % 16 : 1;
  while (at < size) {
    size_t n = size - at < piece ? size - at : piece;
    platform::TerminalKeysFeed(reinterpret_cast<const char*>(data) + at, n, now);
    at += n;
    now += (data[at - 1] & 1) ? platform::kEscWaitMs + 1 : 1;
    platform::TerminalKeysTick(now);
  }
  platform::TerminalKeysTick(now + 10 * platform::kEscWaitMs);
  platform::Event e;
  while (platform::PollEvent(e)) {
  }
  return 0;
}
