#pragma once
// A small diphone database for tests and fuzzing: phonemes _ a s, every pair
// but s-s (missing on purpose). "a" is a 100 Hz pulse train through one
// resonance, "s" is noise, "_" silence.
#include <cmath>
#include <cstdint>
#include <vector>

#include "tts/own_synth_db.h"

namespace own_synth_fixture {

using tts::ownsynth::Database;
using tts::ownsynth::Diphone;

inline Database SmallDatabase() {
  Database db;
  db.rate = 16000;
  db.source_f0 = 100;
  db.phonemes = {"_", "a", "s"};
  const int period = 160;
  auto sound = [&](int ph, int n, uint32_t seed) {
    std::vector<int16_t> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      if (ph == 0) continue;
      if (ph == 1) {
        int k = i % period;
        out[size_t(i)] = static_cast<int16_t>(8000 * std::exp(-k / 25.0) * std::cos(2 * 3.14159265358979 * 700 * k / 16000.0));
      } else {
        seed = seed * 1664525u + 1013904223u;
        out[size_t(i)] = static_cast<int16_t>(static_cast<int>(seed >> 20) - 2048);
      }
    }
    return out;
  };
  const int half = 1600;  // each half 100 ms, plus 20 ms of context each side
  const int ctx = 320;
  for (int l = 0; l < 3; ++l)
    for (int r = 0; r < 3; ++r) {
      if (l == 2 && r == 2) continue;  // s-s is missing on purpose
      auto a = sound(l, ctx + half, 7u * l + 1), b = sound(r, half + ctx, 11u * r + 3);
      Diphone d;
      d.left = uint16_t(l);
      d.right = uint16_t(r);
      d.first_sample = uint32_t(db.samples.size());
      d.sample_count = uint32_t(a.size() + b.size());
      d.left_mid = ctx;
      d.boundary = ctx + half;
      d.right_mid = ctx + 2 * half;
      d.first_mark = uint32_t(db.marks.size());
      db.samples.insert(db.samples.end(), a.begin(), a.end());
      db.samples.insert(db.samples.end(), b.begin(), b.end());
      for (uint32_t p = 0; p < d.sample_count;) {
        const int ph = p < d.boundary ? l : r;
        const bool voiced = ph == 1;
        db.marks.push_back(p << 1 | (voiced ? 1u : 0u));
        ++d.mark_count;
        p += voiced ? period : 80;
      }
      db.diphones.push_back(d);
    }
  tts::ownsynth::IndexDatabase(db);
  return db;
}

}  // namespace own_synth_fixture
