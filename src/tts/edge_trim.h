#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Trims the silence at the two edges of one utterance of 16-bit mono samples,
// as they are made: what comes before the first audible sample (above
// -40 dBFS) is cut to a short lead, and what follows the last one to the end
// pause asked for. Silence between audible samples is kept whole.
namespace tts {

constexpr int kTrimLevel = 328;  // -40 dBFS
constexpr int kTrimLeadMs = 10;

// One utterance's trimming, passed to each call (a voice may trim on its own thread).
struct EdgeTrim {
  size_t lead_max = 0;       // samples kept before the first audible one
  size_t end_max = 0;        // samples kept after the last audible one
  bool heard = false;        // an audible sample has gone out
  std::vector<int16_t> held;  // silence not yet known to be inside the utterance
};

// Starts an utterance at `rate` samples per second, ending with at most
// `end_pause_ms` of silence.
void TrimStart(EdgeTrim& trim, int rate, int end_pause_ms);
// Appends to `out` what of `samples` can go out now.
void TrimFeed(EdgeTrim& trim, const int16_t* samples, size_t count, std::vector<int16_t>& out);
// The utterance has ended: appends its end pause (nothing when it was silent throughout).
void TrimFinish(EdgeTrim& trim, std::vector<int16_t>& out);

}  // namespace tts
