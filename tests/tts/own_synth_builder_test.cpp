// make-voice mbrola-db: where it cuts the diphones it speaks with espeak-ng,
// and how it refuses a broken phoneme table. Also `sabia -w` through the
// synthesizer the engine finds.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tts/own_synth_db.h"

namespace {

namespace fs = std::filesystem;
using tts::ownsynth::Database;
using tts::ownsynth::Diphone;

const std::string kMakeVoice = std::string(SERPA_BUILD_DIR) + "/make-voice";
const std::string kMap = std::string(SERPA_SOURCE_DIR) + "/data/mbrola/br4_espeak.tsv";

struct Result {
  int status = -1;
  std::string out;
};

fs::path Dir();

// Runs a command line through the shell; its output and errors land in a file.
Result Shell(const std::string& cmd) {
  const fs::path log = Dir() / "command.log";
  const int st = std::system((cmd + " >" + log.string() + " 2>&1").c_str());
  Result r;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  std::ifstream in(log, std::ios::binary);
  r.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return r;
}

fs::path Dir() {
  fs::path d = fs::temp_directory_path() / ("own_synth_builder_" + std::to_string(::getpid()));
  fs::create_directories(d);
  return d;
}

bool HaveBuilder() {
  return fs::exists(kMakeVoice) && Shell(kMakeVoice + " mbrola-db --help").status == 0 &&
         Shell(kMakeVoice + " mbrola-db --map " + kMap + " --probe 'a a'").status == 0;
}

double Rms(const Database& db, const Diphone& d, uint32_t from, uint32_t to) {
  double acc = 0;
  for (uint32_t i = from; i < to; ++i) {
    double v = db.samples[d.first_sample + i];
    acc += v * v;
  }
  return to > from ? std::sqrt(acc / (to - from)) : 0;
}

TEST(OwnSynthBuilder, CutsAtTheRightPlacesAndMarksEveryPeriod) {
  if (!HaveBuilder()) GTEST_SKIP() << "make-voice without espeak-ng";
  const fs::path dir = Dir();
  const std::string pairs = (dir / "pairs.dfn").string(), out = (dir / "small.db").string();
  std::ofstream(pairs) << "; a few pairs\n_ p\np a\na t\nt _\na _\n_ a\n";
  auto r = Shell(kMakeVoice + " mbrola-db --map " + kMap + " --pairs " + pairs + " --out " + out);
  ASSERT_EQ(r.status, 0) << r.out;
  Database db;
  std::string error;
  ASSERT_TRUE(tts::ownsynth::LoadDatabase(out, db, error)) << error;
  ASSERT_EQ(db.diphones.size(), 6u);
  const int period = db.rate / db.source_f0;
  auto find = [&](const char* l, const char* rr) -> const Diphone& {
    int k = tts::ownsynth::FindDiphone(db, tts::ownsynth::PhonemeIndex(db, l), tts::ownsynth::PhonemeIndex(db, rr));
    EXPECT_GE(k, 0) << l << "-" << rr;
    return db.diphones[size_t(std::max(k, 0))];
  };
  // The vowel half of a-t is voiced, one mark per period of the carrier voice.
  const Diphone& at = find("a", "t");
  std::vector<uint32_t> voiced;
  for (uint32_t k = 0; k < at.mark_count; ++k) {
    uint32_t m = db.marks[at.first_mark + k];
    if (tts::ownsynth::MarkVoiced(m) && tts::ownsynth::MarkPos(m) < at.boundary)
      voiced.push_back(tts::ownsynth::MarkPos(m));
  }
  ASSERT_GE(voiced.size(), 4u);
  for (size_t i = 1; i < voiced.size(); ++i) {
    EXPECT_GT(int(voiced[i] - voiced[i - 1]), period * 3 / 4);
    EXPECT_LT(int(voiced[i] - voiced[i - 1]), period * 5 / 4);
  }
  // The stop's closure belongs to the stop: right after the a-t boundary it is quiet.
  const double vowel = Rms(db, at, at.left_mid, at.left_mid + 480);
  EXPECT_LT(Rms(db, at, at.boundary, at.boundary + 160), vowel / 5);
  // After a pause the stop's first half is its closure, not its burst (the
  // burst comes with p-a), and a pause's half is silent.
  const Diphone& sp = find("_", "p");
  EXPECT_LT(Rms(db, sp, sp.boundary, sp.right_mid), 200);
  EXPECT_LT(Rms(db, sp, sp.left_mid, sp.boundary), 50);
  const Diphone& ae = find("a", "_");
  EXPECT_GT(Rms(db, ae, ae.left_mid, ae.left_mid + 480), 1000);
  EXPECT_LT(Rms(db, ae, ae.right_mid - 160, ae.right_mid), 50);
}

TEST(OwnSynthBuilder, RefusesABrokenPhonemeTable) {
  if (!HaveBuilder()) GTEST_SKIP() << "make-voice without espeak-ng";
  const fs::path dir = Dir();
  const std::string pairs = (dir / "p.dfn").string();
  std::ofstream(pairs) << "a b\n";
  struct Case {
    const char* what;
    std::string table;
  } cases[] = {
      {"two columns", "_ _ pause\na a\n"},
      {"no p, t, a", "_ _ pause\nb b vstop\n"},
  };
  for (const auto& c : cases) {
    const std::string map = (dir / "map.tsv").string();
    std::ofstream(map) << c.table;
    auto r = Shell(kMakeVoice + " mbrola-db --map " + map + " --pairs " + pairs + " --out " +
                   (dir / "x.db").string());
    EXPECT_NE(r.status, 0) << c.what;
    EXPECT_NE(r.out.find("mbrola-db"), std::string::npos) << c.what << ": " << r.out;
  }
  EXPECT_NE(Shell(kMakeVoice + " mbrola-db --map " + (dir / "none.tsv").string()).status, 0);
  EXPECT_NE(Shell(kMakeVoice + " mbrola-db --bogus").status, 0);
}

// sabia -w: the WAV lasts what its MBROLA lines say.
TEST(OwnSynthBuilder, SabiaWritesSpeechAsLongAsItsLines) {
  const std::string sabia = std::string(SERPA_BUILD_DIR) + "/sabia";
  if (!fs::exists(std::string(SERPA_BUILD_DIR) + "/data/mbrola/br4.db") || !fs::exists(sabia))
    GTEST_SKIP() << "no database or no sabia";
  const std::string text = "\"o interpretador está pronto\"";
  auto pho = Shell(sabia + " --pho " + text);
  ASSERT_EQ(pho.status, 0) << pho.out;
  double ms = 0;
  int phonemes = 0;
  std::istringstream lines(pho.out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == ';') continue;
    std::istringstream f(line);
    std::string name;
    double d = 0;
    if (f >> name >> d) ms += d, ++phonemes;
  }
  const std::string wav = (Dir() / "out.wav").string();
  auto w = Shell(sabia + " -w " + wav + " " + text);
  if (w.status != 0 && w.out.find("-w") != std::string::npos) GTEST_SKIP() << w.out;
  ASSERT_EQ(w.status, 0) << w.out;
  std::ifstream in(wav, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 44u);
  const double samples = (bytes.size() - 44) / 2.0;
  EXPECT_LE(std::fabs(samples - ms * 16), 5.0 * 16 * phonemes);
}

}  // namespace
