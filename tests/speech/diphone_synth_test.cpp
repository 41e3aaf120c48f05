#include "speech/diphone_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tts/diphone_transcriber.h"

namespace {

namespace fs = std::filesystem;
namespace dp = speech::diphone;
using speech::DiphoneEvent;

std::string Le(uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

struct Unit {
  std::string name;
  size_t length;
  uint8_t value;  // every sample of the unit, so the output shows which unit it was
};

// One voice in a temporary folder: letters/ and difones/ with an index, its
// samples, a rule file and an exception file.
class DiphoneSynth : public ::testing::Test {
 public:
  void SetUp() override {
    speech::ResetDiphoneSynth();
    root_ = fs::temp_directory_path() /
            ("serpa_diphone_synth_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "letras");
    fs::create_directories(root_ / "difones");
    letters_ = (root_ / "letras").string();
    diphones_ = (root_ / "difones").string();
    speech::SetDiphoneSettingReader(
        [this](const std::string&, const std::string& key, const std::string&) {
          return key == "DIRLETRAS" ? letters_ : diphones_;
        });
    speech::SetDiphonePlayer([this](const uint8_t* image, size_t size) {
      images_.emplace_back(reinterpret_cast<const char*>(image), size);
    });
    speech::SetDiphoneTrace([this](const DiphoneEvent& e) { events_.push_back(e); });
    Write("difones/regras.rgr", "(B)= b|\n(A)=a|\n");
    Write("difones/portug.exc", "ela=e'la\n");
  }
  void TearDown() override {
    speech::ResetDiphoneSynth();
    fs::remove_all(root_);
  }

  void Write(const std::string& rel, const std::string& bytes) {
    std::ofstream(root_ / rel, std::ios::binary) << bytes;
  }
  // Index and data files of the voice, records sorted as given.
  void WriteVoice(const std::vector<Unit>& units) {
    std::string index, data;
    for (const auto& u : units) {
      index += static_cast<char>(u.name.size());
      index += u.name;
      index.append(8 - u.name.size(), '\0');
      index += Le(static_cast<uint32_t>(u.length), 2) + Le(static_cast<uint32_t>(data.size()), 4);
      data.append(u.length, static_cast<char>(u.value));
    }
    Write("difones/DIFONES2.IND", index);
    Write("difones/DIFONES2.DIF", data);
  }
  void WriteRecording(const std::string& name, const std::string& samples, bool extra_chunk = true) {
    std::string body = "WAVEfmt " + Le(16, 4) + Le(1, 2) + Le(1, 2) + Le(11025, 4) + Le(11025, 4) +
                       Le(1, 2) + Le(8, 2);
    if (extra_chunk) body += "LIST" + Le(3, 4) + "abc" + std::string(1, '\0');  // odd size: padded
    body += "data" + Le(static_cast<uint32_t>(samples.size()), 4) + samples;
    Write("letras/" + name + ".wav", "RIFF" + Le(static_cast<uint32_t>(body.size()), 4) + body);
  }
  void Start() { ASSERT_EQ(speech::DiphoneStart(), 0); }
  // All samples played, headers dropped.
  std::string Played() const {
    std::string all;
    for (const auto& img : images_) all += img.substr(44);
    return all;
  }
  // The units that made sound, with their factors: "NAME@factor".
  std::vector<std::string> Appended() const {
    std::vector<std::string> out;
    for (const auto& e : events_) {
      if (e.kind != DiphoneEvent::kIndexed && e.kind != DiphoneEvent::kRecording) continue;
      char f[16];
      std::snprintf(f, sizeof f, "@%.2f", e.factor);
      out.push_back(Upper(e.unit) + f);
    }
    return out;
  }

  fs::path root_;
  std::string letters_, diphones_;
  std::vector<std::string> images_;
  std::vector<DiphoneEvent> events_;
};

TEST_F(DiphoneSynth, StartReportsWhatIsMissingOrBroken) {
  const std::vector<Unit> good = {{"$A", 10, 1}, {"$B", 10, 2}, {"$BA", 10, 3}};
  struct Case {
    const char* what;
    std::function<void(DiphoneSynth&)> spoil;
    int code;
  } cases[] = {
      {"good voice", [](DiphoneSynth&) {}, 0},
      {"no letters folder", [](DiphoneSynth& t) { t.letters_ += "/none"; }, 1},
      {"no diphone folder", [](DiphoneSynth& t) { t.diphones_ += "/none"; }, 1},
      {"no index", [](DiphoneSynth& t) { fs::remove(t.root_ / "difones/DIFONES2.IND"); }, 1},
      {"no data file", [](DiphoneSynth& t) { fs::remove(t.root_ / "difones/DIFONES2.DIF"); }, 1},
      {"empty index", [](DiphoneSynth& t) { t.Write("difones/DIFONES2.IND", ""); }, 1},
      {"index cut short",
       [](DiphoneSynth& t) {
         std::ifstream in(t.root_ / "difones/DIFONES2.IND", std::ios::binary);
         std::string ind((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         t.Write("difones/DIFONES2.IND", ind.substr(0, 40));
       },
       1},
      {"name longer than 8",
       [](DiphoneSynth& t) { t.Write("difones/DIFONES2.IND", std::string(1, '\x09') + "$ABCDEFG" + Le(1, 2) + Le(0, 4)); },
       1},
      {"unit past the data",
       [](DiphoneSynth& t) { t.Write("difones/DIFONES2.IND", std::string(1, '\x02') + "$A" + std::string(6, '\0') + Le(10, 2) + Le(25, 4)); },
       1},
      {"unsorted index", [](DiphoneSynth& t) { t.WriteVoice({{"$B", 10, 2}, {"$A", 10, 1}}); }, 1},
      {"no rules", [](DiphoneSynth& t) { fs::remove(t.root_ / "difones/regras.rgr"); }, 2},
      {"rules are a folder",
       [](DiphoneSynth& t) {
         fs::remove(t.root_ / "difones/regras.rgr");
         fs::create_directories(t.root_ / "difones/regras.rgr");
       },
       2},
      {"no exceptions", [](DiphoneSynth& t) { fs::remove(t.root_ / "difones/portug.exc"); }, 2},
      {"junk rules and exceptions",
       [](DiphoneSynth& t) {
         std::string junk;
         for (int i = 0; i < 3000; ++i) junk += static_cast<char>(i * 131 % 256);
         t.Write("difones/regras.rgr", junk);
         t.Write("difones/portug.exc", junk);
       },
       0},
  };
  for (const auto& c : cases) {
    speech::DiphoneDone();
    fs::remove_all(root_ / "difones");
    fs::create_directories(root_ / "difones");
    letters_ = (root_ / "letras").string();
    diphones_ = (root_ / "difones").string();
    Write("difones/regras.rgr", "(A)=a|\n");
    Write("difones/portug.exc", "ela=e'la\n");
    WriteVoice(good);
    c.spoil(*this);
    EXPECT_EQ(speech::DiphoneStart(), c.code) << c.what;
    EXPECT_EQ(speech::DiphoneStarted(), c.code == 0) << c.what;
    // Whatever the result, speaking is safe.
    speech::SynthesizePhonetic("[ b/A]", false);
  }
}

TEST_F(DiphoneSynth, PunctuationTokenIsAPauseOrARecording) {
  WriteVoice({{"$A", 10, 1}});
  WriteRecording("_46", std::string(300, '\x33'));
  Start();
  speech::SynthesizePhonetic("[ /_.]", false);
  EXPECT_EQ(Played(), std::string(8000, '\x80'));
  images_.clear();
  speech::SynthesizePhonetic("[ /_.]", true);
  EXPECT_EQ(Played(), std::string(300, '\x33'));
  // Each punctuation mark has its pause.
  for (auto [mark, bytes] : std::vector<std::pair<char, size_t>>{{',', 4000}, {';', 6000}, {':', 8000}}) {
    images_.clear();
    speech::SynthesizePhonetic(std::string("_") + mark, false);
    EXPECT_EQ(Played().size(), bytes) << mark;
  }
}

TEST_F(DiphoneSynth, FindsUnitsByBisection) {
  WriteVoice({{"$A", 5, 1}, {"$BA", 6, 2}, {"$BAB", 7, 3}});
  Start();
  struct Case {
    const char* unit;
    bool found;
  } cases[] = {{"$A", true}, {"$ba", true}, {"$BAB", true}, {"$", false},
               {"$AB", false}, {"$BAC", false}, {"$Z", false}, {"$BABA", false}};
  for (const auto& c : cases) EXPECT_EQ(dp::AppendIndexedUnit(c.unit, true, 1.0), c.found) << c.unit;
  EXPECT_EQ(dp::PendingBytes(), 5u + 6 + 7);
}

TEST_F(DiphoneSynth, CutsUnstressedUnits) {
  WriteVoice({{"$A", 1200, 1}, {"$BA", 1200, 2}, {"$BE", 800, 3}, {"$BI", 300, 4}});
  Start();
  struct Case {
    int32_t cut, minimum;
    const char* unit;
    bool stressed;
    double factor;
    size_t bytes;
  } cases[] = {
      {400, 1000, "$BA", false, 1.0, 1000},  // cut below the minimum: the minimum
      {400, 1000, "$BE", false, 1.0, 800},   // shorter than the minimum: whole
      {400, 1000, "$BA", true, 1.0, 1200},   // stressed: whole
      {400, 0, "$BA", false, 1.0, 800},
      {400, 0, "$BI", false, 1.0, 0},        // cut to nothing
      {400, 0, "$A", false, 1.0, 1200},      // two characters: never cut
      {400, 0, "$BA", false, 0.5, 400},
      {400, 0, "$BA", true, 0.9, 1080},
      {-5000, 0, "$BA", false, 1.0, 1200},   // a negative cut never reads past the unit
  };
  for (const auto& c : cases) {
    speech::DiphoneSetTiming(c.cut, c.minimum, 100);
    size_t before = dp::PendingBytes();
    EXPECT_TRUE(dp::AppendIndexedUnit(c.unit, c.stressed, c.factor));
    EXPECT_EQ(dp::PendingBytes() - before, c.bytes) << c.unit << " cut " << c.cut;
  }
}

TEST_F(DiphoneSynth, RebuildsMissingUnits) {
  WriteVoice({{"$A", 100, 1}, {"$ACIRC", 100, 6}, {"$AWTIL", 100, 7}, {"$B", 100, 2},
              {"$BACIRC", 100, 5}, {"$I", 100, 8}, {"$M", 100, 3}, {"$MACIRC", 100, 9},
              {"$NN", 100, 4}});
  Start();
  struct Case {
    const char* group;
    std::vector<std::string> units;
  } cases[] = {
      {"bA", {"$B@0.90", "$A@1.00"}},
      {"ba", {"$B@0.90", "$A@1.00"}},
      {"ma^", {"$MACIRC@1.00"}},
      {"ba^", {"$BACIRC@1.00"}},
      // $BMACIRC: $BM is lost (nothing rebuilds it), $ACIRC stays.
      {"bma^", {"$ACIRC@1.00"}},
      // $BITIL: $BI (rebuilt from $B and $I) at 0.9, then $NN.
      {"bi~", {"$B@0.81", "$I@0.90", "$NN@0.90"}},
      // $BATIL: $BACIRC at 0.9, then $NN.
      {"ba~", {"$BACIRC@0.90", "$NN@0.90"}},
  };
  for (const auto& c : cases) {
    events_.clear();
    dp::SpeakUnitGroup(c.group, 1.0);
    EXPECT_EQ(Appended(), c.units) << c.group;
  }
  // A short unit that is missing becomes 300 bytes of noise.
  dp::FlushSpeech();
  images_.clear();
  events_.clear();
  dp::SpeakUnitGroup("z", 1.0);
  dp::FlushSpeech();
  std::string noise = Played();
  ASSERT_EQ(noise.size(), 300u);
  EXPECT_TRUE(std::all_of(noise.begin(), noise.end(), [](char ch) {
    auto v = static_cast<uint8_t>(ch);
    return v >= 88 && v <= 167;
  }));
  EXPECT_EQ(events_.back().kind, DiphoneEvent::kNoise);
}

TEST_F(DiphoneSynth, SplitsWordsIntoGroups) {
  std::vector<Unit> units;
  for (const char* n : {"$A", "$ACIRC", "$AWTIL", "$AY", "$AYTIL", "$B", "$DJA", "$MA", "$MACIRC",
                        "$PA", "$RA", "$RR", "$S", "$WTIL"})
    units.push_back({n, 10, 1});
  WriteVoice(units);
  WriteRecording("_115", "s");
  WriteRecording("_84", "t");
  Start();
  struct Case {
    const char* word;
    std::vector<std::string> units;
  } cases[] = {
      {"bra", {"$B@1.00", "$RA@1.00"}},                // rule 2: a consonant pair
      {"dja", {"$DJA@1.00"}},                          // ... but not dj
      {"parr", {"$PA@1.00", "$RR@1.00"}},              // rule 3
      {"pas", {"$PA@1.00", "$S@1.00"}},                // rule 4
      {"pay", {"$PA@0.60", "$AY@1.00"}},               // rule 5
      {"ma~w", {"$MACIRC@0.60", "$AWTIL@1.00"}},       // rule 6
      {"ma^y", {"$MACIRC@0.60", "$AYCIRC@1.00"}},      // rule 6 with ^ (missing AYCIRC: rebuilt)
      {"a~w", {"$AWTIL@1.00"}},                        // rule 6, three characters
      {"~w", {"$WTIL@1.00"}},                          // a mark and its semivowel
      {"as", {"$A@0.70", "$S@1.00"}},                  // rule 7
      {"_s", {"_115@1.00"}},                           // a recording, not rule 7
      {"_TRACO", {"_84@1.00"}},
  };
  // $AYCIRC is missing: $A at 0.9, and $YCIRC, missing too, is lost.
  cases[6].units = {"$MACIRC@0.60", "$A@0.90"};
  for (const auto& c : cases) {
    events_.clear();
    dp::SpeakPhoneticWord(c.word, 1.0);
    EXPECT_EQ(Appended(), c.units) << c.word;
  }
}

TEST_F(DiphoneSynth, ReadsTokens) {
  WriteVoice({{"$A", 10, 1}});
  Start();
  struct Case {
    std::string text;
    std::vector<std::string> tokens;
  } cases[] = {
      {"[ b/A/ l/a]", {"", "bA", "la"}},
      {"abc/def/ghi/jkl", {"abcdefghi", "jkl"}},       // split after the eighth character
      {"abcd/efgh/ijkl", {"abcdefghijkl"}},            // eight characters: no split
      {"a_ b", {"a_ b"}},                               // "_" takes the next character, even a blank
      {"ab|cd", {"_TRACOcd"}},
      {std::string(45, 'a'), {std::string(40, 'a'), "aaaaa"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    size_t pos = 0;
    while (pos < c.text.size()) got.push_back(dp::ReadPhoneticToken(c.text, pos, false));
    EXPECT_EQ(got, c.tokens) << c.text;
  }
  // "[" starts a word unstressed.
  dp::SetStressed(true);
  size_t pos = 0;
  dp::ReadPhoneticToken("[a", pos, false);
  EXPECT_FALSE(dp::Stressed());
}

TEST_F(DiphoneSynth, PausesBetweenPiecesAndWords) {
  WriteVoice({{"$A", 10, 1}, {"$BA", 10, 2}});
  Start();
  speech::DiphoneSetTiming(0, 0, 250);  // 250 samples: two blocks of 100
  struct Case {
    const char* text;
    std::vector<std::string> seq;
  } cases[] = {
      {"ba ba", {"$BA", "$BA"}},                       // a blank: no pause
      {"[ba][ba]", {"$BA", "pause:200", "$BA"}},       // word after word
      {"[ba]", {"$BA"}},                               // nothing after the last
  };
  for (const auto& c : cases) {
    events_.clear();
    speech::SynthesizePhonetic(c.text, false);
    std::vector<std::string> seq;
    for (const auto& e : events_)
      seq.push_back(e.kind == DiphoneEvent::kSilence ? "pause:" + std::to_string(e.bytes) : Upper(e.unit));
    EXPECT_EQ(seq, c.seq) << c.text;
  }
  // A token split after its eighth character pauses between its pieces.
  events_.clear();
  speech::SynthesizePhonetic("aaaa/aaaaa/a", false);
  ASSERT_GE(events_.size(), 2u);
  EXPECT_EQ(events_[events_.size() - 2].kind, DiphoneEvent::kSilence);
  EXPECT_EQ(events_[events_.size() - 2].bytes, 200u);
  EXPECT_EQ(std::count_if(events_.begin(), events_.end(),
                          [](const DiphoneEvent& e) { return e.kind == DiphoneEvent::kSilence; }),
            1);
}

TEST_F(DiphoneSynth, StressFollowsUpperCaseVowels) {
  WriteVoice({{"$BA", 1000, 1}, {"$LA", 1000, 2}});
  Start();
  speech::DiphoneSetTiming(400, 0, 100);
  speech::SynthesizePhonetic("[ bA/ la][ la]", false);
  std::vector<std::pair<std::string, bool>> seq;
  for (const auto& e : events_)
    if (e.kind == DiphoneEvent::kIndexed) seq.emplace_back(Upper(e.unit), e.stressed);
  EXPECT_EQ(seq, (std::vector<std::pair<std::string, bool>>{{"$BA", true}, {"$LA", false}, {"$LA", false}}));
  EXPECT_EQ(Played().size(), 1000u + 600 + 100 + 600);
}

TEST_F(DiphoneSynth, PlaysFullBuffersAsWaveImages) {
  WriteVoice({{"$BA", 30000, 7}});
  WriteRecording("_33", std::string(70000, '\x44'));  // longer than the buffer
  Start();
  speech::SynthesizePhonetic("bA bA bA _!", true);
  ASSERT_GE(images_.size(), 3u);
  for (const auto& img : images_) {
    ASSERT_LE(img.size(), speech::kDiphoneBufferSize);
    ASSERT_GT(img.size(), 44u);
    EXPECT_EQ(img.substr(0, 4), "RIFF");
    EXPECT_EQ(img.substr(8, 8), "WAVEfmt ");
    uint32_t data = 0, riff = 0, rate = 0;
    std::memcpy(&data, img.data() + 40, 4);
    std::memcpy(&riff, img.data() + 4, 4);
    std::memcpy(&rate, img.data() + 24, 4);
    EXPECT_EQ(data, img.size() - 44);
    EXPECT_EQ(riff, data + 36);
    EXPECT_EQ(rate, 11025u);
    EXPECT_EQ(static_cast<uint8_t>(img[34]), 8);
  }
  EXPECT_EQ(Played(), std::string(90000, '\x07') + std::string(70000, '\x44'));
}

TEST_F(DiphoneSynth, BrokenRecordingsCountAsMissing) {
  WriteVoice({{"$A", 10, 1}});
  Write("letras/_40.wav", "RIFF\xff\xff\xff\xffWAVEfmt \xff\xff\xff\x7f");
  Write("letras/_41.wav", "not a wave file");
  Write("letras/_42.wav", "RIFF" + Le(100, 4) + "WAVE" + "data" + Le(1000000, 4) + "xyz");
  Start();
  speech::SynthesizePhonetic("_( _)", true);
  for (const auto& e : events_) EXPECT_NE(e.kind, DiphoneEvent::kRecording) << e.unit;
  EXPECT_EQ(Played(), "");
  // A data chunk that claims more than the file holds gives what is there.
  events_.clear();
  speech::SynthesizePhonetic("_*", true);
  EXPECT_EQ(Played(), "xyz");
}

TEST_F(DiphoneSynth, SpeaksTranscribedText) {
  WriteVoice({{"$A", 100, 1}, {"$B", 100, 2}});
  Write("difones/regras.rgr", "(B)= b|\n(A)=a|\n");
  Start();
  speech::SynthesizePhonetic(tts::TranscribeForDiphones("ba"), false);
  EXPECT_EQ(Appended(), (std::vector<std::string>{"$B@0.90", "$A@1.00"}));
  speech::DiphoneDone();
  EXPECT_EQ(tts::TranscribeForDiphones("ba"), "[ /_B/ /_A]");  // the rules went with the voice
}

}  // namespace
