// Our own MBROLA-compatible synthesizer, driven as the engine drives it: the
// real-time factor (synthesis time over the duration of the sound made) on
// the engine's lines for a long text, and the time from write_MBR of a
// text's first line to its first samples.
//   bench_own_synth [DATABASE] [WORDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/cp1252.h"
#include "tts/letter_rules.h"
#include "tts/mbrola_api.h"
#include "tts/normalize.h"
#include "tts/prosody.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::vector<std::string> Lines(const std::string& cp1252) {
  return tts::ApplyProsody(
      tts::Transcribe(tts::AssignPatterns(tts::Tokenize(tts::Normalize(cp1252)), true)), 1.0, 1.0);
}

}  // namespace

int main(int argc, char** argv) {
  std::string db = argc > 1 ? argv[1] : SERPA_BUILD_DIR "/data/mbrola/br4.db";
  const int words = argc > 2 ? std::max(10, std::atoi(argv[2])) : 3000;
  const std::string data = SERPA_SOURCE_DIR "/data/sabia/portug";
  if (!tts::LoadRules(data + ".nrl") || !tts::LoadExceptions(data + ".exc") ||
      !tts::LoadAbbreviations(data + ".abr") || !tts::LoadProsody(data + ".pro") ||
      !tts::LoadDiphones(data + ".dfn")) {
    std::fprintf(stderr, "bench_own_synth: cannot load the engine's data\n");
    return 1;
  }
  const tts::MbrolaApi& api = tts::OwnSynthesizerApi();
  if (api.init_MBR(db.data()) < 0) {
    std::fprintf(stderr, "bench_own_synth: no database %s (build the mbrola_db target)\n", db.c_str());
    return 1;
  }
  api.setNoError_MBR(1);

  // A long text from the word list, in sentences of twelve words.
  std::ifstream f("/usr/share/dict/brazilian");
  std::string word, text;
  for (int n = 0, kept = 0; kept < words && std::getline(f, word); ++n) {
    if (n % 23) continue;
    text += platform::FromUtf8(word) + (++kept % 12 == 0 ? ". " : " ");
  }
  if (text.empty()) text = "o interpretador est\xE1 pronto. ";
  const auto lines = Lines(text);

  static short buf[16000];
  // Real-time factor: the engine's loop over every line.
  const auto t0 = Clock::now();
  size_t samples = 0;
  api.reset_MBR();
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string l = lines[i] + "\r\n";
    api.write_MBR(l.data());
    if (i + 1 == lines.size()) api.flush_MBR();
    for (int n; (n = api.read_MBR(buf, 16000)) > 0;) samples += size_t(n);
  }
  const double secs = Since(t0);
  const double audio = samples / 16000.0;
  std::printf("own synthesizer: %zu lines, %.1f s of sound in %.3f s: real-time factor %.5f\n",
              lines.size(), audio, secs, audio > 0 ? secs / audio : 0.0);

  // First samples: a short sentence, as the engine sends it, many times.
  const auto sentence = Lines("o interpretador est\xE1 pronto");
  std::vector<double> waits;
  for (int rep = 0; rep < 200; ++rep) {
    api.reset_MBR();
    const auto s0 = Clock::now();
    double first = -1;
    for (size_t i = 0; i < sentence.size() && first < 0; ++i) {
      std::string l = sentence[i] + "\r\n";
      api.write_MBR(l.data());
      if (i + 1 == sentence.size()) api.flush_MBR();
      if (api.read_MBR(buf, 16000) > 0) first = Since(s0);
    }
    waits.push_back(first);
  }
  std::sort(waits.begin(), waits.end());
  std::printf("first samples after the first write_MBR: median %.3f ms, worst %.3f ms (200 runs)\n",
              waits[waits.size() / 2] * 1000, waits.back() * 1000);
  // Lines the engine had to write before the first samples came.
  api.reset_MBR();
  size_t needed = 0;
  for (size_t i = 0; i < sentence.size(); ++i) {
    std::string l = sentence[i] + "\r\n";
    api.write_MBR(l.data());
    ++needed;
    if (api.read_MBR(buf, 16000) > 0) break;
  }
  std::printf("lines written before the first samples: %zu (the first phoneme waits for the next "
              "one and for a pitch point after it)\n", needed);
  api.close_MBR();
  return 0;
}
