#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The diphone database of our own MBROLA-compatible synthesizer: a file of
// our own format, written by make-voice and read whole at init_MBR.
//
// Layout (little-endian): "SRPMBROL", u32 version, u32 rate, u32 source F0
// (Hz, the pitch the units were spoken at), u32 phoneme count, u32 diphone
// count, u32 mark count, u32 sample count; phoneme names (16 bytes each,
// zero-padded); diphones (u16 left phoneme, u16 right phoneme, then u32
// first sample, sample count, left middle, boundary, right middle, first
// mark, mark count; the three positions count from the diphone's first
// sample); marks (u32: position << 1 | voiced); samples (i16).
namespace tts::ownsynth {

inline constexpr char kDbMagic[8] = {'S', 'R', 'P', 'M', 'B', 'R', 'O', 'L'};
inline constexpr uint32_t kDbVersion = 1;

struct Diphone {
  uint16_t left = 0, right = 0;  // phoneme indexes
  uint32_t first_sample = 0, sample_count = 0;
  // Middle of the left phoneme, the phonemes' boundary, middle of the right one.
  uint32_t left_mid = 0, boundary = 0, right_mid = 0;
  uint32_t first_mark = 0, mark_count = 0;
};

struct Database {
  int rate = 16000;
  int source_f0 = 100;
  std::vector<std::string> phonemes;
  std::vector<Diphone> diphones;
  std::vector<uint32_t> marks;   // position << 1 | voiced, relative to the diphone
  std::vector<int16_t> samples;
  std::vector<int32_t> index;    // phonemes² entries: diphone number or -1
};

inline bool MarkVoiced(uint32_t m) { return (m & 1u) != 0; }
inline uint32_t MarkPos(uint32_t m) { return m >> 1; }

// Serialized bytes; the index is not stored.
std::string EncodeDatabase(const Database& db);
// Checks every field against the file's size; false with a reason otherwise.
bool DecodeDatabase(const std::string& bytes, Database& db, std::string& error);
bool LoadDatabase(const std::string& path, Database& db, std::string& error);
// Rebuilds db.index; diphones naming a phoneme twice keep the first.
void IndexDatabase(Database& db);
int PhonemeIndex(const Database& db, const std::string& name);  // -1 when unknown
// Diphone number of the pair, or -1.
int FindDiphone(const Database& db, int left, int right);

}  // namespace tts::ownsynth
