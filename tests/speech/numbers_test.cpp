/*
 * Checks how numbers become Portuguese words and recordings. NumberToWords is compared as plain
 * text. SpeakNumberWords and the date and time speakers are checked through the recording names
 * they write to the speech log. The NumberSpeech fixture gives every sound name a silent
 * recording, uses the null device at speed 0 and logs into its own folder, so each case reads back
 * only the names it produced.
 */
#include "speech/numbers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/speech_log.h"
#include "speech/sound_names.h"
#include "speech/speech_front.h"
#include "speech/wave_playback.h"

namespace {

namespace fs = std::filesystem;

// Round thousands and millions end with a space after the last scale word, as 1000 and 1234000
// show. The cases also fix where "e" joins groups: 2300 puts it before the hundreds, while 2345
// puts it inside the last group.
TEST(Numbers, NumberToWords) {
  const struct { uint32_t n; const char* words; } cases[] = {
      {0, "zero"},
      {7, "sete"},
      {16, "dezesseis"},
      {21, "vinte e um"},
      {100, "cem"},
      {101, "cento e um"},
      {115, "cento e quinze"},
      {120, "cento e vinte"},
      {1000, "mil "},
      {1001, "mil e um"},
      {1500, "mil e quinhentos"},
      {2345, "dois mil trezentos e quarenta e cinco"},
      {2300, "dois mil e trezentos"},
      {2005, "dois mil e cinco"},
      {2099, "dois mil e noventa e nove"},
      {1234000, "um milh\xE3o duzentos e trinta e quatro mil "},
      {1200300, "um milh\xE3o duzentos mil e trezentos"},
      {1002000, "um milh\xE3o e dois mil "},
      {2000000, "dois milh\xF5" "es "},
      {1000000, "um milh\xE3o "},
      {1000500, "um milh\xE3o e quinhentos"},
      {4000000000u, "quatro bilh\xF5" "es "},
      {123456, "cento e vinte e tres mil quatrocentos e cinquenta e seis"},
  };
  for (const auto& c : cases) EXPECT_EQ(speech::NumberToWords(c.n), c.words) << c.n;
}

class NumberSpeech : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("serpa-numbers-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    // Every recording exists, as a short silent sound, so each one is played.
    for (const auto& name : speech::AllSoundNames()) {
      // 44 header bytes and 8 sample bytes, every byte 128, the midpoint of unsigned 8-bit
      // samples; MakeWaveHeader then writes over the first 44 bytes.
      std::string image(44 + 8, static_cast<char>(128));
      speech::MakeWaveHeader(reinterpret_cast<uint8_t*>(image.data()), 8, 11025, 1, 8);
      std::ofstream(dir_ / (name + ".wav"), std::ios::binary) << image;
    }
    platform::AudioSelect("null");
    platform::AudioSetSpeed(0);
    speech::ResetWavePlayback();
    speech::ResetSpeechFront();
    speech::SetLettersFolder(dir_.string());
    log_ = dir_ / "speech.log";
    platform::SetSpeechLogFile(log_.string());
  }
  void TearDown() override {
    platform::SetSpeechLogFile("");
    fs::remove_all(dir_);
  }
  // The recording names said, in order.
  std::vector<std::string> Said() {
    std::ifstream in(log_);
    std::vector<std::string> out;
    std::string line;
    // Only "recording: " lines count, and substr(11) drops that 11-character prefix, so
    // "recording: _um" gives "_um".
    while (std::getline(in, line))
      if (line.rfind("recording: ", 0) == 0) out.push_back(line.substr(11));
    // Deleting the log and setting the file again means each call returns only what was said since
    // the previous call.
    fs::remove(log_);
    platform::SetSpeechLogFile(log_.string());
    return out;
  }
  fs::path dir_, log_;
};

// No expected name is longer than eight characters, so longer words appear cut short, as _dezesse
// for 16 and _quatroc for 400. With the feminine flag, 1 and 2 become _uma and _duas, also inside
// 22, while 12 keeps _doze.
TEST_F(NumberSpeech, RecordingNames) {
  using V = std::vector<std::string>;
  const struct { uint32_t n; bool feminine; V names; } cases[] = {
      {16, false, V{"_dezesse"}},
      {17, false, V{"_dezeset"}},
      {1, true, V{"_uma"}},
      {2, true, V{"_duas"}},
      {22, true, V{"_vinte", "_e", "_duas"}},
      {12, true, V{"_doze"}},
      {1, false, V{"_um"}},
      {400, false, V{"_quatroc"}},
      {2000000, false, V{"_dois", "_milhoes"}},
  };
  for (const auto& c : cases) {
    speech::SpeakNumberWords(speech::NumberToWords(c.n), c.feminine);
    EXPECT_EQ(Said(), c.names) << c.n;
  }
}

// The last argument picks the weekday name, 3 giving _Quarta and 2 _Terca. Day 1 is said as
// _primeir, while day 29 is said as a number. Hours take the feminine _uma, one minute takes
// _minuto, and zero hours takes _hora; zero minutes are not said at all.
TEST_F(NumberSpeech, DateAndTime) {
  speech::SpeakDateOf(2025, 1, 1, 3);
  EXPECT_EQ(Said(), (std::vector<std::string>{"_Quarta", "_primeir", "_de", "_Janeiro", "_de", "_dois", "_mil", "_e",
                                              "_vinte", "_e", "_cinco"}));
  speech::SpeakDateOf(2000, 2, 29, 2);
  EXPECT_EQ(Said(), (std::vector<std::string>{"_Terca", "_vinte", "_e", "_nove", "_de", "_Feverei", "_de", "_dois",
                                              "_mil"}));
  speech::SpeakTimeOf(21, 1);
  EXPECT_EQ(Said(), (std::vector<std::string>{"_vinte", "_e", "_uma", "_horas", "_um", "_minuto"}));
  speech::SpeakTimeOf(0, 0);
  EXPECT_EQ(Said(), (std::vector<std::string>{"_zero", "_hora"}));
}

}  // namespace
