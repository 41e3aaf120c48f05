#pragma once
#include <string>
#include <vector>

// Reader of MBROLA phoneme lines: "name duration [position frequency]...",
// ";" comments, "#" flush. Used by our own synthesizer; every limit below is
// there so that a hostile line gives an error instead of unbounded work.
namespace tts {

struct PitchPoint {
  double position = 0;   // percent of the phoneme's duration, 0..100
  double frequency = 0;  // Hz
};

enum class LineKind { Empty, Comment, Flush, Phoneme, Error };

struct PhonemeLine {
  LineKind kind = LineKind::Empty;
  std::string name;               // Phoneme
  double duration = 0;            // Phoneme: milliseconds
  std::vector<PitchPoint> points; // Phoneme: sorted by position
  std::string error;              // Error: what was wrong, in English
};

inline constexpr size_t kMaxLineLength = 4096;
inline constexpr size_t kMaxPhonemeName = 15;
inline constexpr double kMaxDurationMs = 30000;  // one phoneme (or pause)
inline constexpr size_t kMaxPitchPoints = 100;   // per phoneme
inline constexpr double kMaxFrequency = 2000;    // Hz

// One line, without its line end (a trailing CR is ignored).
PhonemeLine ParseMbrolaLine(const std::string& line);

}  // namespace tts
