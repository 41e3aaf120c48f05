// Phoneme lines, as the engine or anyone else may write them, through the
// line reader and through our own synthesizer over a small database.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tts/mbrola_lines.h"
#include "tts/own_synth.h"
#include "../tests/tts/own_synth_fixture.h"

namespace os = tts::ownsynth;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = os::InitWithDatabase(own_synth_fixture::SmallDatabase()) == 0;
  if (!ready) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The reader alone, line by line.
  size_t from = 0;
  while (from <= text.size()) {
    size_t nl = text.find('\n', from);
    if (nl == std::string::npos) nl = text.size();
    tts::PhonemeLine p = tts::ParseMbrolaLine(text.substr(from, nl - from));
    if (p.kind == tts::LineKind::Phoneme && (p.duration < 0 || p.duration > tts::kMaxDurationMs))
      __builtin_trap();
    from = nl + 1;
  }
  // The synthesizer, written in pieces of uneven size and read in between;
  // at most a minute of sound per input keeps each run short.
  os::Reset();
  os::SetNoError(size % 2 == 0);
  std::vector<int16_t> buf(4000);
  size_t produced = 0;
  const size_t limit = 16000 * 60;
  for (size_t at = 0; at < text.size() && produced < limit;) {
    const size_t n = 1 + (static_cast<unsigned char>(text[at]) % 97);
    std::string piece = text.substr(at, n);
    const int taken = os::Write(piece);
    if (taken <= 0) {
      // Input full: read some out before writing again.
      int got = os::Read(buf.data(), static_cast<int>(buf.size()));
      produced += static_cast<size_t>(got);
      if (got == 0) os::Reset();
      continue;
    }
    at += static_cast<size_t>(taken);
    if (os::LastError() != 0) os::Reset();
    for (int got; produced < limit && (got = os::Read(buf.data(), 4000)) > 0;) produced += size_t(got);
  }
  os::Flush();
  for (int got; produced < limit && (got = os::Read(buf.data(), 4000)) > 0;) produced += size_t(got);
  return 0;
}
