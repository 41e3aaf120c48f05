// Our own MBROLA-compatible synthesizer: the phoneme-line reader, the
// database file, the 23 entry points, and what the engine relies on: exact
// durations and a pitch that follows the points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "tts/letter_rules.h"
#include "tts/mbrola_api.h"
#include "tts/mbrola_lines.h"
#include "tts/normalize.h"
#include "tts/own_synth.h"
#include "tts/own_synth_db.h"
#include "tts/prosody.h"
#include "own_synth_fixture.h"
#include "tts_test_util.h"

namespace {

namespace fs = std::filesystem;
using tts::LineKind;
using tts::ownsynth::Database;
using own_synth_fixture::SmallDatabase;

const std::string kRealDb = std::string(SERPA_BUILD_DIR) + "/data/mbrola/br4.db";

// ---- the line reader ------------------------------------------------------

TEST(MbrolaLines, ReadsTheEngineSubsetAndRefusesHostileLines) {
  struct Case {
    std::string line;
    LineKind kind;
  } cases[] = {
      {"", LineKind::Empty},
      {"   \r", LineKind::Empty},
      {";interpretador", LineKind::Comment},
      {"  ; comment", LineKind::Comment},
      {"#", LineKind::Flush},
      {"a 105", LineKind::Phoneme},
      {"_ 200 50 230", LineKind::Phoneme},
      {"o 137 80 257\r", LineKind::Phoneme},
      {"a\t105\t0 100 100 120", LineKind::Phoneme},
      {"a 10.5", LineKind::Phoneme},
      {"a 0", LineKind::Phoneme},
      {"e 95 50 230 ; trailing comment", LineKind::Phoneme},
      // hostile or broken
      {"a", LineKind::Error},
      {"a -5", LineKind::Error},
      {"a 99999999", LineKind::Error},
      {"a 1e300", LineKind::Error},
      {"a nan", LineKind::Error},
      {"a 0x10", LineKind::Error},
      {"a 100 50", LineKind::Error},
      {"a 100 -1 200", LineKind::Error},
      {"a 100 101 200", LineKind::Error},
      {"a 100 50 -200", LineKind::Error},
      {"a 100 50 0", LineKind::Error},
      {"a 100 50 90000", LineKind::Error},
      {"a 100 x y", LineKind::Error},
      {"# 12", LineKind::Error},
      {"averyveryverylongphonemename 100", LineKind::Error},
      {std::string("a\0 100", 6), LineKind::Error},
      {std::string(5000, 'a'), LineKind::Error},
  };
  for (const auto& c : cases) {
    auto r = tts::ParseMbrolaLine(c.line);
    EXPECT_EQ(r.kind, c.kind) << "line: " << c.line.substr(0, 60);
    if (c.kind == LineKind::Error) {
      EXPECT_FALSE(r.error.empty());
    }
  }
  auto r = tts::ParseMbrolaLine("o 137 80 257 20 200");
  ASSERT_EQ(r.kind, LineKind::Phoneme);
  EXPECT_EQ(r.name, "o");
  EXPECT_DOUBLE_EQ(r.duration, 137);
  ASSERT_EQ(r.points.size(), 2u);  // sorted by position
  EXPECT_DOUBLE_EQ(r.points[0].position, 20);
  EXPECT_DOUBLE_EQ(r.points[1].frequency, 257);

  std::string many = "a 100";
  for (int i = 0; i < 2000; ++i) many += " 50 200";
  EXPECT_EQ(tts::ParseMbrolaLine(many).kind, LineKind::Error);  // too long and too many points
  std::string hundred_one = "a 100";
  for (int i = 0; i < 101; ++i) hundred_one += " 5 200";
  EXPECT_EQ(tts::ParseMbrolaLine(hundred_one).kind, LineKind::Error);
}

// ---- a small synthetic database --------------------------------------------

fs::path TempDir() {
  fs::path dir = fs::temp_directory_path() / ("own_synth_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

std::string WriteSmallDatabase() {
  static std::string path;
  if (path.empty()) {
    path = (TempDir() / "small.db").string();
    std::ofstream(path, std::ios::binary) << tts::ownsynth::EncodeDatabase(SmallDatabase());
  }
  return path;
}

const tts::MbrolaApi& Api() { return tts::OwnSynthesizerApi(); }

int InitWith(const std::string& path) {
  std::string p = path;
  return Api().init_MBR(p.data());
}

void Send(const std::string& line) {
  std::string l = line + "\r\n";
  Api().write_MBR(l.data());
}

// Reads until the synthesizer has nothing more for now.
std::vector<int16_t> Drain() {
  std::vector<int16_t> out;
  short buf[16000];
  for (int n; (n = Api().read_MBR(buf, 16000)) > 0;) out.insert(out.end(), buf, buf + n);
  return out;
}

// The engine's way: every line written, then read; flush after the last.
std::vector<int16_t> Speak(const std::vector<std::string>& lines, int* errors = nullptr) {
  Api().reset_MBR();
  std::vector<int16_t> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    Send(lines[i]);
    if (Api().lastError_MBR() != 0) {
      if (errors) ++*errors;
      Api().reset_MBR();
    }
    if (i + 1 == lines.size()) Api().flush_MBR();
    auto got = Drain();
    out.insert(out.end(), got.begin(), got.end());
  }
  return out;
}

double TotalMs(const std::vector<std::string>& lines) {
  double ms = 0;
  for (const auto& l : lines) {
    auto p = tts::ParseMbrolaLine(l);
    if (p.kind == LineKind::Phoneme) ms += p.duration;
  }
  return ms;
}

// ---- pitch measurement ------------------------------------------------------

// F0 of a frame by normalized autocorrelation; 0 when the frame is not voiced.
double MeasureF0(const std::vector<int16_t>& x, size_t at, size_t width) {
  if (at + width + 400 > x.size()) return 0;
  double energy = 0;
  for (size_t i = at; i < at + width; ++i) energy += double(x[i]) * x[i];
  if (energy / width < 300.0 * 300.0) return 0;
  double best = 0;
  int best_lag = 0;
  std::vector<double> r(401, 0);
  for (int lag = 16000 / 450; lag <= 16000 / 55; ++lag) {
    double xy = 0, yy = 0;
    for (size_t i = at; i < at + width; ++i) {
      xy += double(x[i]) * x[i + size_t(lag)];
      yy += double(x[i + size_t(lag)]) * x[i + size_t(lag)];
    }
    r[size_t(lag)] = yy > 0 ? xy / std::sqrt(energy * yy) : 0;
  }
  // The first strong peak, not a multiple of the period.
  double top = *std::max_element(r.begin(), r.end());
  for (int lag = 16000 / 450 + 1; lag < 16000 / 55; ++lag)
    if (r[size_t(lag)] >= 0.85 * top && r[size_t(lag)] >= r[size_t(lag - 1)] && r[size_t(lag)] >= r[size_t(lag + 1)]) {
      best = r[size_t(lag)];
      best_lag = lag;
      break;
    }
  if (best < 0.6 || best_lag == 0) return 0;
  // Parabolic refinement.
  const double a = r[size_t(best_lag - 1)], b = r[size_t(best_lag)], c = r[size_t(best_lag + 1)];
  const double shift = (a - 2 * b + c) != 0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0;
  return 16000.0 / (best_lag + shift);
}

// The pitch the lines ask for at time t (ms): linear between points, held at the ends.
struct Contour {
  std::vector<std::pair<double, double>> pts;
  double At(double t) const {
    if (pts.empty()) return 0;
    if (t <= pts.front().first) return pts.front().second;
    if (t >= pts.back().first) return pts.back().second;
    for (size_t i = 1; i < pts.size(); ++i)
      if (t <= pts[i].first) {
        auto [t0, f0] = pts[i - 1];
        auto [t1, f1] = pts[i];
        return t1 - t0 < 1e-9 ? f1 : f0 + (f1 - f0) * (t - t0) / (t1 - t0);
      }
    return pts.back().second;
  }
};

Contour ContourOf(const std::vector<std::string>& lines) {
  Contour c;
  double ms = 0;
  for (const auto& l : lines) {
    auto p = tts::ParseMbrolaLine(l);
    if (p.kind != LineKind::Phoneme) continue;
    for (const auto& pp : p.points) c.pts.emplace_back(ms + p.duration * pp.position / 100, pp.frequency);
    ms += p.duration;
  }
  return c;
}

// Median error in semitones over the voiced frames, and how many there were.
std::pair<double, size_t> PitchError(const std::vector<int16_t>& x, const Contour& c) {
  std::vector<double> errs;
  for (size_t at = 0; at + 1000 < x.size(); at += 160) {
    const double f = MeasureF0(x, at, 400);
    if (f <= 0) continue;
    const double want = c.At((at + 200) / 16.0);
    errs.push_back(std::fabs(12 * std::log2(f / want)));
  }
  if (errs.empty()) return {99, 0};
  std::nth_element(errs.begin(), errs.begin() + long(errs.size() / 2), errs.end());
  return {errs[errs.size() / 2], errs.size()};
}

// ---- the database file ------------------------------------------------------

TEST(OwnSynthDatabase, RoundTripsAndRefusesDamagedFiles) {
  const Database db = SmallDatabase();
  const std::string bytes = tts::ownsynth::EncodeDatabase(db);
  Database back;
  std::string error;
  ASSERT_TRUE(tts::ownsynth::DecodeDatabase(bytes, back, error)) << error;
  EXPECT_EQ(back.phonemes, db.phonemes);
  EXPECT_EQ(back.samples, db.samples);
  EXPECT_EQ(back.marks, db.marks);
  EXPECT_EQ(tts::ownsynth::FindDiphone(back, 1, 2), 5);
  EXPECT_EQ(tts::ownsynth::FindDiphone(back, 2, 2), -1);
  EXPECT_EQ(tts::ownsynth::FindDiphone(back, 7, 0), -1);

  auto patched = [&](size_t at, uint32_t v) {
    std::string b = bytes;
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
    return b;
  };
  const size_t diphones = 36 + 3 * 16;  // first diphone record
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"magic", "XXXXXXXX" + bytes.substr(8)},
      {"version", patched(8, 99)},
      {"rate", patched(12, 0)},
      {"phoneme count", patched(20, 0xFFFFFFFF)},
      {"diphone count", patched(24, 0x7FFFFFFF)},
      {"sample count", patched(32, 0xFFFFFFFF)},
      {"truncated", bytes.substr(0, bytes.size() - 1)},
      {"longer", bytes + "x"},
      {"sample range", patched(diphones + 4, 0xFFFFFF00)},
      {"middle past the end", patched(diphones + 24, 0xFFFFFF)},
      {"mark range", patched(diphones + 28, 0xFFFFFFF0)},
  };
  for (const auto& c : cases) {
    Database d;
    std::string e;
    EXPECT_FALSE(tts::ownsynth::DecodeDatabase(c.bytes, d, e)) << c.what;
    EXPECT_FALSE(e.empty()) << c.what;
  }
  // Marks that go backwards.
  Database bad = db;
  std::swap(bad.marks[0], bad.marks[1]);
  Database d;
  EXPECT_FALSE(tts::ownsynth::DecodeDatabase(tts::ownsynth::EncodeDatabase(bad), d, error));
}

// ---- the entry points over the small database -------------------------------

class OwnSynth : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitWith(WriteSmallDatabase()), 0);
    Api().setNoError_MBR(1);
  }
  void TearDown() override { Api().close_MBR(); }
};

TEST_F(OwnSynth, EveryEntryPointIsThereWithMbrolasResults) {
  const auto& a = Api();
  const void* fns[] = {(void*)a.init_MBR,        (void*)a.init_rename_MBR,   (void*)a.write_MBR,
                       (void*)a.flush_MBR,       (void*)a.read_MBR,          (void*)a.readtype_MBR,
                       (void*)a.close_MBR,       (void*)a.reset_MBR,         (void*)a.lastError_MBR,
                       (void*)a.lastErrorStr_MBR, (void*)a.setNoError_MBR,   (void*)a.getNoError_MBR,
                       (void*)a.setFreq_MBR,     (void*)a.getFreq_MBR,       (void*)a.setVolumeRatio_MBR,
                       (void*)a.getVolumeRatio_MBR, (void*)a.getVersion_MBR, (void*)a.getDatabaseInfo_MBR,
                       (void*)a.setParser_MBR,   (void*)a.init_Phone,        (void*)a.reset_Phone,
                       (void*)a.close_Phone,     (void*)a.appendf0_Phone};
  for (size_t i = 0; i < 23; ++i) EXPECT_NE(fns[i], nullptr) << tts::kMbrolaEntryNames[i];
  EXPECT_EQ(a.getFreq_MBR(), 16000);
  EXPECT_EQ(a.getNoError_MBR(), 1);
  char buf[64];
  EXPECT_GT(a.getVersion_MBR(buf, sizeof buf), 0);
  EXPECT_GT(a.getDatabaseInfo_MBR(buf, 8, 0), 0);
  EXPECT_EQ(std::strlen(buf), 7u);  // cut to the buffer, terminated
  a.setVolumeRatio_MBR(0.5f);
  EXPECT_FLOAT_EQ(a.getVolumeRatio_MBR(), 0.5f);
  a.setVolumeRatio_MBR(-3);  // refused
  EXPECT_FLOAT_EQ(a.getVolumeRatio_MBR(), 0.5f);
  tts::MbrolaPhone* p = a.init_Phone(const_cast<char*>("a"), 100);
  for (int i = 0; i < 1000; ++i) a.appendf0_Phone(p, 50, 120);
  a.reset_Phone(p);
  a.close_Phone(p);
  // Nothing written: nothing to read.
  short s[10];
  EXPECT_EQ(a.read_MBR(s, 10), 0);
  EXPECT_EQ(a.lastError_MBR(), 0);
}

TEST_F(OwnSynth, InitRefusesWhatIsNoDatabaseAndFallsBackToOurs) {
  Api().close_MBR();
  const fs::path dir = TempDir() / "data";
  fs::create_directories(dir / "mbrola");
  const std::string junk = (dir / "junk.db").string();
  std::ofstream(junk, std::ios::binary) << "SRPMBROL but then nothing";
  EXPECT_LT(InitWith(junk), 0);
  char msg[200];
  EXPECT_GT(Api().lastErrorStr_MBR(msg, sizeof msg), 0);
  // An MBROLA voice path that is not ours: our database in the data folder stands for it.
  setenv("SERPA_DATA_DIR", dir.c_str(), 1);
  EXPECT_LT(InitWith("/usr/share/mbrola/br4/br4"), 0);  // no database there yet
  fs::copy_file(WriteSmallDatabase(), dir / "mbrola" / "br4.db", fs::copy_options::overwrite_existing);
  EXPECT_EQ(tts::ownsynth::DatabaseFor("/usr/share/mbrola/br4/br4"), (dir / "mbrola" / "br4.db").string());
  EXPECT_EQ(InitWith("/usr/share/mbrola/br4/br4"), 0);
  EXPECT_EQ(InitWith("br4"), 0);
  unsetenv("SERPA_DATA_DIR");
  // Nothing to read before a database is loaded.
  Api().close_MBR();
  short s[4];
  EXPECT_EQ(Api().read_MBR(s, 4), 0);
  EXPECT_NE(Api().lastError_MBR(), 0);
}

TEST_F(OwnSynth, OutputLastsExactlyTheSumOfTheDurations) {
  const std::vector<std::vector<std::string>> texts = {
      {"_ 200 50 100", "a 105 50 120", "s 90", "a 130 80 140", "_ 100"},
      {"a 33.3", "s 0", "a 1", "s 7.7 50 200", "a 499.9 0 90 100 180", "_ 10"},
      {"_ 50", "a 2000 10 80 90 300", "_ 20"},
      {"s 75"},
  };
  for (const auto& lines : texts) {
    auto out = Speak(lines);
    EXPECT_EQ(double(out.size()), std::round(TotalMs(lines) * 16)) << lines.front();
  }
  // Two texts in a row, a flush between them: each ends at its own flush.
  Api().reset_MBR();
  Send("a 100 50 120");
  Send("#");
  Send("s 50");
  Api().flush_MBR();
  EXPECT_EQ(Drain().size(), 1600u);
  EXPECT_EQ(Drain().size(), 800u);
  EXPECT_EQ(Drain().size(), 0u);
}

TEST_F(OwnSynth, PitchFollowsThePoints) {
  const std::vector<std::string> lines = {"_ 100", "a 300 0 100 100 180", "a 400 50 250",
                                          "a 300 100 90", "_ 100"};
  auto out = Speak(lines);
  auto [median, frames] = PitchError(out, ContourOf(lines));
  std::printf("  pitch error median %.3f st over %zu frames\n", median, frames);
  EXPECT_GT(frames, 40u);
  EXPECT_LT(median, 0.5);
}

TEST_F(OwnSynth, UnknownPhonemesAndMissingDiphonesAreCountedOnlyWhenAsked) {
  const std::vector<std::string> lines = {"a 100 50 120", "xx 80", "s 60", "s 60", "a 100"};
  int errors = 0;
  auto out = Speak(lines, &errors);
  EXPECT_EQ(errors, 0);  // bridged silently: the engine's setting
  EXPECT_EQ(out.size(), size_t(400 * 16));
  Api().setNoError_MBR(0);
  errors = 0;
  Speak(lines, &errors);
  EXPECT_EQ(errors, 2);  // the unknown xx and the missing s-s
  char msg[100];
  Api().reset_MBR();
  Send("s 60");
  Send("s 60");
  EXPECT_NE(Api().lastError_MBR(), 0);
  Api().lastErrorStr_MBR(msg, sizeof msg);
  EXPECT_NE(std::string(msg).find("s-s"), std::string::npos) << msg;
  Api().reset_MBR();
  EXPECT_EQ(Api().lastError_MBR(), 0);
}

TEST_F(OwnSynth, HostileInputGivesErrorsAndBoundedWork) {
  struct Case {
    std::string line;
    bool error;
  } cases[] = {
      {"a 99999999999", true},
      {"a -100", true},
      {"a 100 50 -230", true},
      {"a 100 500 230", true},
      {"a 100 50", true},
      {std::string(20000, 'x'), true},
      {"a 30000 50 100", false},  // the longest phoneme allowed
  };
  for (const auto& c : cases) {
    Api().reset_MBR();
    Send(c.line);
    EXPECT_EQ(Api().lastError_MBR() != 0, c.error) << c.line.substr(0, 40);
  }
  // Thousands of pitch points on one line, and a line without its end that never stops.
  Api().reset_MBR();
  std::string many = "a 100";
  for (int i = 0; i < 3000; ++i) many += " " + std::to_string(i % 100) + " 150";
  Send(many);
  EXPECT_NE(Api().lastError_MBR(), 0);
  Api().reset_MBR();
  std::string chunk(1000, 'a');
  for (int i = 0; i < 100; ++i) Api().write_MBR(chunk.data());
  EXPECT_NE(Api().lastError_MBR(), 0);
  // A writer that never reads is told when the input is full.
  Api().reset_MBR();
  int taken = 1, lines = 0;
  std::string l = "a 10\n";
  while (taken > 0 && lines < 100000) {
    taken = Api().write_MBR(l.data());
    lines += taken > 0;
  }
  EXPECT_EQ(taken, 0);
  EXPECT_LT(lines, 100000);
  // A reader asking for everything at once gets it in bounded pieces.
  Api().reset_MBR();
  for (int i = 0; i < 50; ++i) Send("a 30000 50 100");
  Api().flush_MBR();
  std::vector<short> big(1 << 22);
  const int first = Api().read_MBR(big.data(), int(big.size()));
  EXPECT_GT(first, 0);
  EXPECT_LE(first, 30000 * 16);  // one phoneme's worth, not fifty
  // One write of many lines takes only what fits.
  Api().reset_MBR();
  std::string flood;
  for (int i = 0; i < 50000; ++i) flood += "a 10\n";
  const int took = Api().write_MBR(flood.data());
  EXPECT_GT(took, 0);
  EXPECT_LT(size_t(took), flood.size());
  EXPECT_EQ(took % 5, 0);  // whole lines
  EXPECT_EQ(Api().write_MBR(flood.data()), 0);
  // And what was taken still comes out, in bounded pieces.
  Api().flush_MBR();
  short buf[4096];
  size_t total = 0;
  for (int n; (n = Api().read_MBR(buf, 4096)) > 0;) total += size_t(n);
  EXPECT_EQ(total, size_t(took / 5) * 160);
}

TEST_F(OwnSynth, RenamedPhonemesAndOtherSampleTypes) {
  Api().close_MBR();
  std::string path = WriteSmallDatabase();
  char rename[] = "a A";
  char clone[] = "s ss";
  ASSERT_EQ(Api().init_rename_MBR(path.data(), rename, clone), 0);
  Api().setNoError_MBR(0);
  Send("A 100 50 120");
  Send("ss 100");
  EXPECT_EQ(Api().lastError_MBR(), 0);
  Api().flush_MBR();
  char bytes[8000];
  int n = Api().readtype_MBR(bytes, 8000, 2);  // mu-law
  EXPECT_EQ(n, 3200);
  EXPECT_EQ(Api().readtype_MBR(bytes, 10, 9), -1);
}

// ---- the engine's own lines through the real database ------------------------

std::vector<std::string> EngineLines(const std::string& utf8) {
  const std::string data = std::string(SERPA_SOURCE_DIR) + "/data/sabia/portug";
  tts::LoadRules(data + ".nrl");
  tts::LoadExceptions(data + ".exc");
  tts::LoadAbbreviations(data + ".abr");
  tts::LoadProsody(data + ".pro");
  tts::LoadDiphones(data + ".dfn");
  auto lines = tts::ApplyProsody(
      tts::Transcribe(tts::AssignPatterns(tts::Tokenize(tts::Normalize(Cp(utf8))), true)), 1.0, 1.0);
  tts::FreeRules();
  tts::FreeDiphones();
  return lines;
}

TEST(OwnSynthEngine, SentencesLastTheirDurationsAndFollowTheirPitch) {
  if (!fs::exists(kRealDb)) GTEST_SKIP() << "no " << kRealDb << " (build the mbrola_db target)";
  ASSERT_EQ(InitWith(kRealDb), 0);
  Api().setNoError_MBR(1);
  for (const char* text : {"o interpretador está pronto", "Bom dia, como vai você?",
                           "A linha três tem um erro de sintaxe.",
                           "Digite o nome do arquivo e tecle enter."}) {
    auto lines = EngineLines(text);
    ASSERT_FALSE(lines.empty());
    size_t phonemes = 0;
    for (const auto& l : lines) phonemes += tts::ParseMbrolaLine(l).kind == LineKind::Phoneme;
    int errors = 0;
    auto out = Speak(lines, &errors);
    EXPECT_EQ(errors, 0) << text;
    const double want = TotalMs(lines) * 16;
    EXPECT_LE(std::fabs(double(out.size()) - want), 5.0 * 16 * phonemes) << text;
    auto [median, frames] = PitchError(out, ContourOf(lines));
    std::printf("  %-42s %6zu samples for %8.0f, pitch error median %.3f st over %zu frames\n",
                text, out.size(), want, median, frames);
    EXPECT_GT(frames, 20u) << text;
    EXPECT_LT(median, 0.5) << text;
    int peak = 0;
    for (int16_t s : out) peak = std::max(peak, std::abs(int{s}));
    EXPECT_GT(peak, 3000) << text;  // it speaks, not a whisper
  }
  Api().close_MBR();
}

}  // namespace
