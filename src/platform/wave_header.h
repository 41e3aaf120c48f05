#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

constexpr size_t kWaveHeaderSize = 44;

// The one writer of WAV headers (recorded images, the engine's output, the
// capture device, the build tools): the canonical 44 bytes of a PCM file,
// RIFF, a "fmt " chunk of 16 bytes and "data", all fields little-endian. The
// RIFF size is data_bytes + 36 and wraps beyond 32 bits, so callers keep
// data_bytes within what a WAV file can hold.
void WriteWaveHeader(uint8_t* header, uint32_t rate, uint16_t bits, uint16_t channels, uint32_t data_bytes);

}  // namespace platform
