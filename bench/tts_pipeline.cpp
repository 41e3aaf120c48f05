// Words per second from text to MBROLA lines (normalization, tokens, patterns,
// rules, prosody) on a long Portuguese text, beside espeak-ng -q -x -v pt-br on
// the same text in the same run.
//   bench_tts_pipeline [TEXT_FILE] [REPEATS]
// Without a file, a text is made from the wbrazilian word list and sentences.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp1252.h"
#include "tts/letter_rules.h"
#include "tts/normalize.h"
#include "tts/prosody.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// A long text: every 10th word of the word list in sentences with numbers and
// punctuation, about 30 000 words.
std::string MakeText() {
  std::ifstream f("/usr/share/dict/brazilian");
  std::string word, text;
  int n = 0;
  while (std::getline(f, word)) {
    if (++n % 9) continue;
    text += word;
    text += (n % 117 == 0) ? ". " : (n % 53 == 0) ? ", " : (n % 401 == 0) ? " 1.234 " : " ";
  }
  return text;
}

size_t CountWords(const std::string& text) {
  size_t words = 0;
  bool in = false;
  for (char c : text) {
    const bool letter = !(c == ' ' || c == '\n' || c == '\t');
    if (letter && !in) ++words;
    in = letter;
  }
  return words;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = std::string(SERPA_SOURCE_DIR) + "/data/sabia/portug";
  if (!tts::LoadRules(dir + ".nrl") || !tts::LoadExceptions(dir + ".exc") ||
      !tts::LoadAbbreviations(dir + ".abr") || !tts::LoadProsody(dir + ".pro") ||
      !tts::LoadDiphones(dir + ".dfn")) {
    std::fprintf(stderr, "cannot load the engine's data from %s.*\n", dir.c_str());
    return 1;
  }
  std::string utf8 = argc > 1 ? ReadAll(argv[1]) : MakeText();
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
  const size_t words = CountWords(utf8);
  if (words == 0) {
    std::fprintf(stderr, "no text\n");
    return 1;
  }
  const std::string text = platform::FromUtf8(utf8);

  double best = 1e9;
  size_t lines = 0;
  for (int r = 0; r < repeats; ++r) {
    const auto t0 = Clock::now();
    const auto tokens = tts::AssignPatterns(tts::Tokenize(tts::Normalize(text)), true);
    const auto mbrola = tts::ApplyProsody(tts::Transcribe(tokens), 1.0, 1.0);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    lines = mbrola.size();
    if (s < best) best = s;
  }
  std::printf("text: %zu words, %zu bytes\n", words, utf8.size());
  std::printf("sabia text -> MBROLA lines: %.3f s, %.0f words/s (%zu lines, best of %d)\n", best,
              words / best, lines, repeats);

  // espeak-ng on the same text, through its command line as users run it.
  const std::string tmp = std::string(SERPA_BUILD_DIR) + "/bench_tts_pipeline.txt";
  {
    std::ofstream out(tmp, std::ios::binary);
    out << utf8;
  }
  const std::string cmd = "espeak-ng -q -x -v pt-br -f '" + tmp + "' >/dev/null 2>&1";
  const auto t0 = Clock::now();
  const int rc = std::system(cmd.c_str());
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  std::remove(tmp.c_str());
  if (rc != 0) {
    std::printf("espeak-ng: not run (exit %d)\n", rc);
    return 0;
  }
  std::printf("espeak-ng -q -x -v pt-br: %.3f s, %.0f words/s\n", s, words / s);
  std::printf("ratio sabia/espeak-ng: %.1fx\n", (words / best) / (words / s));
  return 0;
}
