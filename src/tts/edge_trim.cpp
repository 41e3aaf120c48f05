#include "tts/edge_trim.h"

#include <algorithm>

namespace tts {

void TrimStart(EdgeTrim& trim, int rate, int end_pause_ms) {
  trim.lead_max = static_cast<size_t>(std::max(0, rate) / 1000 * kTrimLeadMs);
  trim.end_max = static_cast<size_t>(std::max(0, rate) / 1000.0 * std::max(0, end_pause_ms));
  trim.heard = false;
  trim.held.clear();
}

void TrimFeed(EdgeTrim& trim, const int16_t* samples, size_t count, std::vector<int16_t>& out) {
  for (size_t i = 0; i < count; ++i) {
    const int16_t x = samples[i];
    if (x >= kTrimLevel || x <= -kTrimLevel) {
      if (trim.heard) {
        out.insert(out.end(), trim.held.begin(), trim.held.end());
      } else {
        // The lead: the last samples before the sound, so that it starts as made.
        const size_t lead = std::min(trim.held.size(), trim.lead_max);
        out.insert(out.end(), trim.held.end() - static_cast<std::ptrdiff_t>(lead), trim.held.end());
        trim.heard = true;
      }
      trim.held.clear();
      out.push_back(x);
    } else {
      trim.held.push_back(x);
      // Before the first sound only the lead can ever go out.
      if (!trim.heard && trim.held.size() > 2 * trim.lead_max + 1024)
        trim.held.erase(trim.held.begin(), trim.held.end() - static_cast<std::ptrdiff_t>(trim.lead_max));
    }
  }
}

void TrimFinish(EdgeTrim& trim, std::vector<int16_t>& out) {
  if (trim.heard) {
    const size_t n = std::min(trim.held.size(), trim.end_max);
    const size_t at = out.size();
    out.insert(out.end(), trim.held.begin(), trim.held.begin() + static_cast<std::ptrdiff_t>(n));
    // The cut falls inside the quiet tail: a short fade takes it to zero.
    const size_t fade = std::min(n, trim.lead_max / 4 + 1);
    for (size_t k = 0; k < fade; ++k) {
      int16_t& v = out[at + n - 1 - k];
      v = static_cast<int16_t>(v * static_cast<int>(k) / static_cast<int>(fade));
    }
  }
  trim.held.clear();
  trim.heard = false;
}

}  // namespace tts
