// The voice that make-voice renders into the build tree: it must hold every
// unit of the inventory, none of them silent, and speak a sentence with its
// own units only. Skipped when the voice has not been built (no espeak-ng).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "speech/diphone_synth.h"
#include "tts/diphone_transcriber.h"

namespace {

const std::string kVoiceDir = SERPA_BUILD_DIR "/data/difones";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(DiphoneVoice, HoldsEveryUnitOfTheInventory) {
  const std::string ind = ReadAll(kVoiceDir + "/DIFONES2.IND");
  const std::string dif = ReadAll(kVoiceDir + "/DIFONES2.DIF");
  if (ind.empty()) GTEST_SKIP() << "no voice in " << kVoiceDir;
  ASSERT_EQ(ind.size() % 15, 0u);
  std::set<std::string> in_index;
  for (size_t at = 0; at < ind.size(); at += 15) {
    const std::string name = ind.substr(at + 1, static_cast<unsigned char>(ind[at]));
    const size_t length = static_cast<unsigned char>(ind[at + 9]) | static_cast<unsigned char>(ind[at + 10]) << 8;
    size_t offset = 0;
    for (int i = 3; i >= 0; --i) offset = offset << 8 | static_cast<unsigned char>(ind[at + 11 + i]);
    ASSERT_LE(offset + length, dif.size()) << name;
    // Every unit carries sound: its loudest sample stands well above silence.
    int peak = 0;
    for (size_t i = offset; i < offset + length; ++i)
      peak = std::max(peak, std::abs(static_cast<unsigned char>(dif[i]) - 128));
    EXPECT_GE(peak, 8) << name;
    EXPECT_GE(length, 200u) << name;  // 18 ms
    in_index.insert(name);
  }
  std::ifstream list(SERPA_SOURCE_DIR "/data/diphone/unidades.txt");
  std::string line;
  size_t listed = 0;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    ++listed;
    EXPECT_TRUE(in_index.count(line)) << line;
  }
  EXPECT_EQ(in_index.size(), listed);
}

TEST(DiphoneVoice, SpeaksASentenceWithItsOwnUnits) {
  if (ReadAll(kVoiceDir + "/DIFONES2.IND").empty()) GTEST_SKIP() << "no voice in " << kVoiceDir;
  speech::ResetDiphoneSynth();
  speech::SetDiphoneSettingReader(
      [](const std::string&, const std::string&, const std::string&) { return kVoiceDir; });
  std::string samples;
  speech::SetDiphonePlayer([&](const uint8_t* image, size_t size) {
    samples.append(reinterpret_cast<const char*>(image) + 44, size - 44);
  });
  std::vector<std::string> lost;
  speech::SetDiphoneTrace([&](const speech::DiphoneEvent& e) {
    if (e.kind == speech::DiphoneEvent::kNoise || e.kind == speech::DiphoneEvent::kMissing)
      lost.push_back(e.unit);
  });
  ASSERT_EQ(speech::DiphoneStart(), 0);
  speech::SynthesizePhonetic(
      tts::TranscribeForDiphones("O gato comeu o peixe e depois dormiu na cadeira da sala"), false);
  speech::ResetDiphoneSynth();
  EXPECT_TRUE(lost.empty()) << lost.front();
  // Twenty syllables: between two and eight seconds of sound, not silence.
  EXPECT_GT(samples.size(), 2u * 11025);
  EXPECT_LT(samples.size(), 8u * 11025);
  double energy = 0;
  for (char c : samples) energy += std::pow(static_cast<unsigned char>(c) - 128.0, 2);
  EXPECT_GT(std::sqrt(energy / samples.size()), 5.0);
}

// Wherever a unit is cut short (CORTEFON on unstressed units, the shorter
// durations of word ends), the sound must still reach the next piece without a
// jump, at the timing of every speed the shipped settings give.
TEST(DiphoneVoice, NoJoinJumpsAtAnySpeed) {
  if (ReadAll(kVoiceDir + "/DIFONES2.IND").empty()) GTEST_SKIP() << "no voice in " << kVoiceDir;
  const std::string settings = SERPA_SOURCE_DIR "/data/AUDIRE.INI";
  for (int speed = 1; speed <= 5; ++speed) {
    SCOPED_TRACE("speed " + std::to_string(speed));
    auto setting = [&](const char* key) {
      return std::atoi(
          platform::GetProfileString(settings, "SINTETIZADOR", key + std::to_string(speed), "0").c_str());
    };
    speech::ResetDiphoneSynth();
    speech::SetDiphoneSettingReader(
        [](const std::string&, const std::string&, const std::string&) { return kVoiceDir; });
    speech::DiphoneSetTiming(setting("CORTEFON"), setting("SOBRAFON"), setting("INTERPAL"));
    std::string samples;
    speech::SetDiphonePlayer([&](const uint8_t* image, size_t size) {
      samples.append(reinterpret_cast<const char*>(image) + 44, size - 44);
    });
    // Where each piece appended ends, and whether it was a unit of the index.
    std::vector<std::pair<size_t, bool>> ends;
    size_t at = 0;
    speech::SetDiphoneTrace([&](const speech::DiphoneEvent& e) {
      at += e.bytes;
      if (e.bytes > 0) ends.push_back({at, e.kind == speech::DiphoneEvent::kIndexed});
    });
    ASSERT_EQ(speech::DiphoneStart(), 0);
    for (const char* text : {"a linguagem foi criada para ser clara e facil de ler",
                             "os blocos sao marcados pelo recuo das linhas do programa",
                             "erros aparecem com uma explicacao curta"})
      speech::SynthesizePhonetic(tts::TranscribeForDiphones(text), false);
    speech::ResetDiphoneSynth();
    ASSERT_GT(ends.size(), 60u);
    size_t joins = 0;
    for (auto [end, indexed] : ends) {
      if (!indexed || end >= samples.size()) continue;
      ++joins;
      const int before = static_cast<unsigned char>(samples[end - 1]);
      const int after = static_cast<unsigned char>(samples[end]);
      EXPECT_LE(std::abs(before - after), 8) << "join at sample " << end;
    }
    EXPECT_GT(joins, 40u);
  }
}

}  // namespace

namespace {

// make-voice diphones refuses broken inventories and notations with a message
// and writes nothing.
TEST(DiphoneVoiceBuilder, RefusesBrokenInputs) {
  const std::string exe = SERPA_BUILD_DIR "/make-voice";
  if (!std::ifstream(exe).good()) GTEST_SKIP() << "make-voice not built";
  const std::string dir = ::testing::TempDir() + "serpa_make_voice_diphones";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string notation = SERPA_SOURCE_DIR "/data/diphone/notacao.txt";
  struct Case {
    const char* what;
    std::string units;      // inventory text
    std::string notation;   // empty: the shipped one
    int code;
  } cases[] = {
      {"name too long", "$ABCDEFGH\n", "", 1},
      {"name without $", "BA\n", "", 1},
      {"unknown symbol", "$QQ\n", "", 1},
      {"empty inventory", "# nothing\n\n", "", 1},
      {"notation without the symbol", "$BA\n", "A\ta\n", 1},
      {"binary junk", std::string("\x01\x02$\xff\x00\x7f", 6), "", 1},
  };
  for (const auto& c : cases) {
    const std::string units = dir + "/units.txt", notes = dir + "/notes.txt";
    std::ofstream(units, std::ios::binary) << c.units;
    std::ofstream(notes, std::ios::binary) << c.notation;
    const std::string cmd = exe + " diphones --units " + units + " --notation " +
                            (c.notation.empty() ? notation : notes) + " --out " + dir +
                            "/out > /dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(status), c.code) << c.what;
    EXPECT_FALSE(std::filesystem::exists(dir + "/out/DIFONES2.IND")) << c.what;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
