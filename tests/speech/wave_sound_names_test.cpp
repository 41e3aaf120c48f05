// The names of the recorded sound set, the table their texts come from, and
// the recordings the build made from it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "speech/sound_names.h"
#include "wave_test_util.h"

namespace {

using namespace wavetest;

TEST(SoundNames, HowNamesAreFormed) {
  const struct {
    std::string got, expected;
  } cases[] = {
      {speech::LetterSound(65), "_65"},
      {speech::LetterSound(32), "_32"},
      {speech::LetterSound(231), "_231"},
      {speech::PhoneticSound('a'), "_FON97"},
      {speech::DtmfSound('0'), "dtmf_0"},
      {speech::DtmfSound('#'), "dtmf_#"},
      {speech::DtmfSound('*'), "dtmf_X"},
      {speech::DtmfSound('a'), ""},
      {speech::DtmfSound(','), ""},
      {speech::WordSound("dezesseis"), "_dezesse"},
      {speech::WordSound("dezeset"), "_dezeset"},
      {speech::WordSound("quatrocentos"), "_quatroc"},
      {speech::WordSound("trilhoes"), "_trilhoe"},
      {speech::WordSound("Fevereiro"), "_Feverei"},
      {speech::WordSound("e"), "_e"},
      {speech::SoundFileName("/x/letras", "_65"), "/x/letras/_65.wav"},
      {speech::SoundFileName("/x/letras/", "_65"), "/x/letras/_65.wav"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(SoundNames, EveryNameTheProgramAsksForIsListedOnce) {
  std::vector<std::string> all = speech::AllSoundNames();
  std::set<std::string> unique(all.begin(), all.end());
  EXPECT_EQ(unique.size(), all.size());
  for (const char* n : {"_32", "_255", "_zero", "_MENOS", "_DEL", "_APFCPO", "_APICPO", "_CPOAPA", "_FALACI",
                        "_FALDLG", "_VELOC", "_dezesse", "_dezeset", "_quatorz", "_primeir", "_milhao", "_milhoes",
                        "_trilhoe", "_Domingo", "_Sabado", "_Feverei", "_Setembr", "_uma", "_duas", "_hora",
                        "_minutos", "_de", "_e", "_cem", "_FON65", "_FON122", "dtmf_9", "dtmf_#", "dtmf_X"}) {
    EXPECT_TRUE(unique.count(n)) << n;
  }
  EXPECT_FALSE(unique.count("_31"));
  EXPECT_FALSE(unique.count("_FON48"));  // a digit has no phonetic word
}

std::map<std::string, std::string> Table() {
  std::ifstream in(std::string(SERPA_SOURCE_DIR) + "/data/recordings/recordings.tsv");
  std::map<std::string, std::string> m;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    if (tab != std::string::npos) m[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return m;
}

TEST(SoundNames, TheTableGivesEveryRecordingItsText) {
  auto table = Table();
  ASSERT_FALSE(table.empty());
  for (const std::string& n : speech::AllSoundNames()) EXPECT_TRUE(table.count(n)) << n << " has no text";
  EXPECT_EQ(table["_65"], "a");
  EXPECT_EQ(table["_44"], "v\xC3\xADrgula");
  EXPECT_EQ(table["dtmf_5"].rfind("=tone 770 1336", 0), 0u);
}

// The build makes the letters folder; after it, every recording must be a
// canonical 8-bit mono 11025 Hz file that the joining of number words can
// read past its 44-byte header.
TEST(SoundNames, TheBuildsRecordingsAreAllThereInTheirFormat) {
  const std::string folder = std::string(SERPA_BUILD_DIR) + "/data/letras";
  struct stat st;
  if (stat((folder + "/.complete").c_str(), &st) != 0) GTEST_SKIP() << "the recordings are not built in " << folder;
  for (const std::string& n : speech::AllSoundNames()) {
    SCOPED_TRACE(n);
    Bytes f = ReadAll(speech::SoundFileName(folder, n));
    ASSERT_GT(f.size(), 44u + 200u);
    const Bytes header = Wav(Bytes(f.size() - 44));
    EXPECT_TRUE(std::equal(header.begin(), header.begin() + 44, f.begin())) << "not the canonical header";
    // Trimmed: no long silence at either end.
    size_t lead = 0, tail = 0;
    while (lead < f.size() - 44 && std::abs(f[44 + lead] - 128) < 3) ++lead;
    while (tail < f.size() - 44 && std::abs(f[f.size() - 1 - tail] - 128) < 3) ++tail;
    EXPECT_LT(lead, 11025u * 30 / 1000);
    EXPECT_LT(tail, 11025u * 30 / 1000);
  }
}

// The prompts' sounds: short, the primary louder and rising (more zero
// crossings in its second half), the continuation one soft steady note.
TEST(SoundNames, ThePromptSoundsAreShortAndTellApart) {
  const std::string folder = std::string(SERPA_BUILD_DIR) + "/data/letras";
  struct stat st;
  if (stat((folder + "/.complete").c_str(), &st) != 0) GTEST_SKIP() << "the recordings are not built in " << folder;
  struct Shape {
    size_t samples = 0;
    int peak = 0, first_crossings = 0, second_crossings = 0;
  };
  auto shape = [&](const char* name) {
    Bytes f = ReadAll(speech::SoundFileName(folder, name));
    Shape sh;
    if (f.size() <= 44) return sh;
    sh.samples = f.size() - 44;
    for (size_t i = 45; i < f.size(); ++i) {
      sh.peak = std::max(sh.peak, std::abs(f[i] - 128));
      if ((f[i - 1] < 128) != (f[i] < 128)) ++(i - 44 < sh.samples / 2 ? sh.first_crossings : sh.second_crossings);
    }
    return sh;
  };
  const Shape primary = shape(speech::kSoundPrompt), continuation = shape(speech::kSoundContinuation);
  EXPECT_LE(primary.samples, 11025u * 80 / 1000);
  EXPECT_LE(continuation.samples, 11025u * 80 / 1000);
  EXPECT_GT(primary.second_crossings, primary.first_crossings * 13 / 10);
  EXPECT_LT(std::abs(continuation.second_crossings - continuation.first_crossings), 4);
  EXPECT_LT(continuation.peak * 3 / 2, primary.peak);
}

// make-voice refuses a notes text it cannot play, names its line, and writes
// no recording.
TEST(SoundNames, MakeVoiceRefusesBrokenNotes) {
  const std::string exe = SERPA_BUILD_DIR "/make-voice";
  if (!std::ifstream(exe).good()) GTEST_SKIP() << "make-voice not built";
  const std::string dir = ::testing::TempDir() + "serpa_make_voice_notes";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // The shipped table with _PROMPT1 first, so that nothing is rendered before it.
  std::ifstream in(std::string(SERPA_SOURCE_DIR) + "/data/recordings/recordings.tsv");
  std::string rest, line;
  while (std::getline(in, line))
    if (line.rfind("_PROMPT1\t", 0) != 0) rest += line + "\n";
  for (const char* text : {"=notes", "=notes 45 35", "=notes 0 35 659", "=notes 101 35 659", "=notes 45 5 659",
                           "=notes 45 35 6000", "=notes 45 35 -1", "=notes 45 35 659 x",
                           "=notes 45 99999999999999999999 659", "=notes 45 35 1 2 3 4 5 6 7 8 9"}) {
    std::ofstream(dir + "/table.tsv", std::ios::binary) << "_PROMPT1\t" << text << "\n" << rest;
    const std::string cmd = exe + " recordings --quiet --table " + dir + "/table.tsv --out " + dir +
                            "/out > " + dir + "/err 2>&1";
    const int status = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1) << text;
    std::stringstream err;
    err << std::ifstream(dir + "/err").rdbuf();
    EXPECT_NE(err.str().find("table.tsv:1: expected"), std::string::npos) << text << ": " << err.str();
    EXPECT_FALSE(std::filesystem::exists(dir + "/out/_PROMPT1.wav")) << text;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
