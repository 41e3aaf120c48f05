// Arbitrary bytes as the database of our own MBROLA-compatible synthesizer
// (br4.db), decoded and, when it decodes, spoken through the MBROLA entry
// points as the engine uses them.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tts/mbrola_api.h"
#include "tts/own_synth.h"
#include "tts/own_synth_db.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/serpa_fuzz_br4_" + std::to_string(getpid()) + ".db";
  }();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  tts::ownsynth::Database db;
  std::string error;
  if (!tts::ownsynth::DecodeDatabase(bytes, db, error)) return 0;
  tts::ownsynth::IndexDatabase(db);
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  const tts::MbrolaApi& m = tts::OwnSynthesizerApi();
  if (!m.init_MBR) return 0;
  std::string arg = path;
  if (m.init_MBR(arg.data()) < 0) return 0;
  m.setNoError_MBR(1);
  // Phonemes of the database itself, and some it may lack.
  std::string lines = "_ 50\n";
  for (size_t i = 0; i < db.phonemes.size() && i < 6; ++i)
    lines += db.phonemes[i] + " 80 0 120 50 90 100 140\n";
  lines += "a 60\nxx 40\n_ 30\n";
  m.write_MBR(lines.data());
  m.flush_MBR();
  short buf[4096];
  for (int i = 0; i < 64 && m.read_MBR(buf, 4096) > 0; ++i) {
  }
  m.close_MBR();
  return 0;
}
