// System voices (espeak-ng in the process) and the engine as voice type 3,
// through the wave playback; and the speech front's voice path.
#include "speech/sapi.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/audio.h"
#include "platform/events.h"
#include "platform/settings.h"
#include "platform/speech_log.h"
#include "speech/speech_front.h"
#include "speech/voices.h"
#include "speech/wave_playback.h"
#include "tts/engine.h"
#include "tts/mbrola_binding.h"
#include "tts/mbrola_pipe.h"
#include "wave_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace wavetest;

// Voices 0, 99 and -3 all fall back to the language of entry 0 at 175 words a minute, even with
// rate 5 asked. Otherwise the rate r gives 175·3^(r/10): rate -5 gives 175/1.732 ≈ 101. At the
// ends the result is held in range: rate 10 gives 525, held to 450, and rate -10 gives 58, raised
// to 80. Pitch p gives 50 + 5p held to 0..100, so 3 gives 65 and 20 gives 150, held to 100.
TEST(SapiMapping, VoiceNumberRateAndPitch) {
  const struct {
    int voice, rate, pitch;
    const char* language;
    int wpm, espeak_pitch;
  } cases[] = {
      {0, 5, 0, "pt-br", 175, 50},    // 0: the first voice at rate 0
      {99, 5, 0, "pt-br", 175, 50},   // past the list: the same
      {-3, 5, 0, "pt-br", 175, 50},
      {1, 0, 0, "pt-br", 175, 50},
      {2, 0, 0, "pt", 175, 50},
      {speech::kSapiVoiceCount, 0, 0, "de", 175, 50},
      {1, 5, 0, "pt-br", 303, 50},    // 175 * 3^0.5
      {1, -5, 0, "pt-br", 101, 50},
      {1, 10, 0, "pt-br", 450, 50},   // 525 kept within espeak-ng's range
      {1, -10, 0, "pt-br", 80, 50},   // 58 likewise
      {1, 0, 3, "pt-br", 175, 65},
      {1, 0, -10, "pt-br", 175, 0},
      {1, 0, 20, "pt-br", 175, 100},
  };
  for (const auto& c : cases) {
    speech::SapiChoice got = speech::SapiChoose(c.voice, c.rate, c.pitch);
    EXPECT_EQ(got.language, c.language) << c.voice << " " << c.rate;
    EXPECT_EQ(got.words_per_minute, c.wpm) << c.voice << " " << c.rate;
    EXPECT_EQ(got.pitch, c.espeak_pitch) << c.pitch;
  }
  EXPECT_STREQ(speech::kSapiVoices[0], "pt-br");
}

// Only type 4 passes any rate unchanged. Every other type listed turns a rate above 10 into 0, but
// keeps 10 and negative rates such as -15.
TEST(SapiMapping, ARateAbove10BecomesZeroExceptForSapi4) {
  const struct {
    int type, rate, passed;
  } cases[] = {{4, 20, 20}, {4, -20, -20}, {5, 11, 0}, {54, 11, 0}, {3, 11, 0},
               {7, 11, 0}, {0, 11, 0}, {5, 10, 10}, {5, -15, -15}};
  for (const auto& c : cases) EXPECT_EQ(speech::SapiRateFor(c.type, c.rate), c.passed) << c.type << " " << c.rate;
}

// Blanks and control characters are stripped from both ends, so " 0\r\n" becomes "0." and "\t\x01"
// becomes empty. Only a text that is one digit gains the full stop; "12" and "a" are left as they
// are.
TEST(SapiMapping, TextIsTrimmedAndALoneDigitGetsAFullStop) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"7", "7."}, {" 0\r\n", "0."}, {"  ", ""}, {"\t\x01", ""}, {"12", "12"},
               {" ola mundo ", "ola mundo"}, {"a", "a"}};
  for (const auto& c : cases) EXPECT_EQ(speech::SapiPrepareText(c.in), c.out) << '"' << c.in << '"';
}

#ifdef SERPA_HAVE_ESPEAK

// Audio goes to a capture file that CaptureData reads back, at speed 0, with the keyboard, events,
// wave playback and voice reset in SetUp. TearDown resets them again and returns to the null
// device at speed 1, so no voice stays open between tests.
class SystemVoice : public ::testing::Test {
 protected:
  void SetUp() override {
    capture_ = TempPath("voice.wav");
    platform::AudioHold(false);
    platform::AudioSetSpeed(0);
    platform::AudioSelect("capture:" + capture_);
    platform::ResetEvents();
    console::ResetKeyboard();
    speech::ResetWavePlayback();
    speech::ResetSapi();
  }
  void TearDown() override {
    speech::ResetSapi();
    speech::ResetWavePlayback();
    platform::AudioSelect("null");
    platform::AudioSetSpeed(1);
    console::ResetKeyboard();
  }
  // Waits in 20 ms steps for the voice to stop being busy; each test that waits relies on the
  // voice finishing.
  static void WaitIdle() {
    while (speech::SapiBusy(0)) platform::WaitEvent(20);
  }
  std::string capture_;
};

// The rate 7 given with voices 0 and 99 is dropped, leaving 175 words a minute. SapiVoiceType
// reports 5 while the voice opened with type 5 is open and 4 after SapiClose. Type 54 with voice 2
// at rate 5 keeps the rate, giving pt at 303.
TEST_F(SystemVoice, OpensTheChosenVoiceAndOutOfRangeTakesTheFirstAtRateZero) {
  for (int n : {0, 99}) {
    ASSERT_TRUE(speech::SapiOpen(n, 7, 0, 5)) << n;
    EXPECT_EQ(speech::SapiChosen().language, "pt-br");
    EXPECT_EQ(speech::SapiChosen().words_per_minute, 175);
    EXPECT_EQ(speech::SapiVoiceType(), 5);
    speech::SapiClose();
    EXPECT_EQ(speech::SapiVoiceType(), 4);
  }
  ASSERT_TRUE(speech::SapiOpen(2, 5, 0, 54));
  EXPECT_EQ(speech::SapiChosen().language, "pt");
  EXPECT_EQ(speech::SapiChosen().words_per_minute, 303);
  speech::SapiClose();
}

TEST_F(SystemVoice, SpeechGoesThroughThePlayback) {
  ASSERT_TRUE(speech::SapiOpen(1, 0, 0, 5));
  speech::SapiSpeak("Bom dia, tudo bem?");
  EXPECT_TRUE(speech::SapiBusy(1) || speech::SapiBusy(0));
  WaitIdle();
  const Bytes played = CaptureData(capture_);
  const platform::AudioFormat f = platform::AudioCaptureFormat();
  EXPECT_EQ(f.bits, 16);
  EXPECT_EQ(f.channels, 1);
  ASSERT_GT(f.rate, 0);
  // 16-bit mono samples take 2 bytes each, so 44100 bytes at 22050 Hz make 1 second.
  const double seconds = static_cast<double>(played.size()) / (2.0 * f.rate);
  // Five words at 175 a minute, with espeak-ng's pauses around them.
  EXPECT_GT(seconds, 0.8);
  EXPECT_LT(seconds, 4.0);
  // Not silence.
  int peak = 0;
  // Each pair of bytes is joined low byte first into a signed 16-bit sample. A peak above 1000
  // shows that real sound was captured.
  for (size_t i = 0; i + 1 < played.size(); i += 2)
    peak = std::max(peak, std::abs(static_cast<int16_t>(played[i] | played[i + 1] << 8)));
  EXPECT_GT(peak, 1000);
}

// The quick-rate and cut-speech options of the built-in voice leave the captured format at 22050
// Hz and 16 bits, and the options stay set afterwards.
TEST_F(SystemVoice, KeepsItsRateWhateverTheBuiltInVoiceOptions) {
  speech::SetQuickRate(true);
  speech::SetCutSpeech(true);
  ASSERT_TRUE(speech::SapiOpen(1, 0, 0, 5));
  speech::SapiSpeak("Bom dia");
  WaitIdle();
  EXPECT_EQ(platform::AudioCaptureFormat().rate, 22050);
  EXPECT_EQ(platform::AudioCaptureFormat().bits, 16);
  EXPECT_TRUE(speech::QuickRate());
  EXPECT_TRUE(speech::CutSpeech());
}

// Blank text trims to nothing, so nothing is queued and the capture stays empty.
TEST_F(SystemVoice, BlankTextSpeaksNothing) {
  ASSERT_TRUE(speech::SapiOpen(1, 0, 0, 5));
  speech::SapiSpeak("   ");
  EXPECT_FALSE(speech::SapiBusy(0));
  EXPECT_TRUE(CaptureData(capture_).empty());
}

TEST_F(SystemVoice, AKeyStopsTheVoiceAndStaysQueued) {
  platform::AudioSetSpeed(1);  // real time, so that there is speech to cut
  console::InitConsole();
  ASSERT_TRUE(speech::SapiOpen(1, 0, 0, 5));
  speech::SapiSpeak("Era uma vez um gato que morava numa casa muito grande perto do rio, e todos os dias ele saia.");
  // Until the first block plays.
  while (speech::WaveStatus().queued == 0) ASSERT_TRUE(speech::SapiBusy(0));
  console::PushKey('x');
  // Right after the key the voice is idle and the audio queue is empty, but the key is not
  // consumed: one key is still waiting.
  EXPECT_FALSE(speech::SapiBusy(0));
  EXPECT_EQ(platform::AudioQueued(), 0u);
  EXPECT_EQ(console::KeysWaiting(), 1);
  // Nothing more of that text comes later.
  console::ReadKey();
  const size_t played = CaptureData(capture_).size();
  console::Delay(200);
  EXPECT_FALSE(speech::SapiBusy(0));
  EXPECT_EQ(CaptureData(capture_).size(), played);
}

// With playback held, all three texts are still waiting when SapiStop runs. Releasing the hold
// afterwards must not play any of them.
TEST_F(SystemVoice, StopDropsWhatIsQueued) {
  ASSERT_TRUE(speech::SapiOpen(1, 0, 0, 5));
  platform::AudioHold(true);
  speech::SapiSpeak("primeiro texto bastante longo para falar");
  speech::SapiSpeak("segundo");
  speech::SapiSpeak("terceiro");
  speech::SapiStop();
  EXPECT_FALSE(speech::SapiBusy(0));
  platform::AudioHold(false);
  console::Delay(100);
  EXPECT_FALSE(speech::SapiBusy(0));
  EXPECT_TRUE(CaptureData(capture_).empty());
}

TEST_F(SystemVoice, ALongTextIsMadeOnlyAsFastAsItPlays) {
  ASSERT_TRUE(speech::SapiOpen(1, 0, 0, 5));
  platform::AudioHold(true);  // nothing plays: the playback fills and stays full
  std::string longer;
  for (int i = 0; i < 80; ++i) longer += "uma frase comprida para a voz dizer sem pressa. ";
  speech::SapiSpeak(longer);  // some four minutes of speech
  speech::voice_internal::EspeakBacklog held;
  // Generous bounds: on a loaded machine the synthesis is slow to fill up.
  for (int i = 0; i < 6000 && !(held = speech::voice_internal::EspeakHeld()).waiting_for_room; ++i) {
    ASSERT_TRUE(speech::SapiBusy(0));
    console::Delay(10);
  }
  ASSERT_TRUE(held.waiting_for_room) << "synthesis never waited for the playback";
  // Synthesis may run past its limit by at most 4096 samples while every wave buffer is full.
  EXPECT_LE(held.samples, held.limit + 4096);
  EXPECT_EQ(speech::WaveStatus().queued, speech::kWaveBuffers);
  // It stays held back, and still counts as busy.
  console::Delay(200);
  EXPECT_TRUE(speech::SapiBusy(1));
  EXPECT_LE(speech::voice_internal::EspeakHeld().samples, held.limit + 4096);
  // A stop frees the synthesis at once.
  speech::SapiStop();
  EXPECT_FALSE(speech::SapiBusy(0));
  platform::AudioHold(false);
  // Up to 1500 × 20 ms for the synthesis to notice the stop and drop all the samples it held.
  for (int i = 0; i < 1500 && speech::voice_internal::EspeakHeld().waiting_for_room; ++i) console::Delay(20);
  EXPECT_FALSE(speech::voice_internal::EspeakHeld().waiting_for_room);
  EXPECT_EQ(speech::voice_internal::EspeakHeld().samples, 0u);
}

TEST_F(SystemVoice, BusyWhileSynthesizingPostsTheWakeUp) {
  ASSERT_TRUE(speech::SapiOpen(1, 0, 0, 5));
  platform::AudioHold(true);  // the playback holds whatever comes
  std::string longer;
  for (int i = 0; i < 60; ++i) longer += "uma frase comprida para a voz dizer sem pressa. ";
  speech::SapiSpeak(longer);
  // Events from before the SapiBusy(1) call are cleared, so the message found below can only come
  // from that call.
  platform::ResetEvents();
  ASSERT_TRUE(speech::SapiBusy(1));
  bool woke = false;
  platform::Event e;
  while (platform::PollEvent(e)) woke |= e.type == platform::EventType::Message && e.a == 2980;
  EXPECT_TRUE(woke);
  speech::SapiStop();
  platform::AudioHold(false);
}

#endif  // SERPA_HAVE_ESPEAK

// The speech front on the voice path: SAPI in the settings opens the voice;
// a voice that cannot open leaves the built-in path.
class VoicePath : public ::testing::Test {
 protected:
  // Without the built-in diphone voice the test is skipped before dir_ is set, which is why
  // TearDown returns at once when dir_ is empty.
  void SetUp() override {
    if (!fs::exists(fs::path(kVoices) / "DIFONES2.IND")) GTEST_SKIP() << "no diphone voice in " << kVoices;
    dir_ = fs::temp_directory_path() / ("serpa-voicepath-" + std::to_string(getpid()));
    fs::create_directories(dir_ / "letras");
    // The br4 file and the REGISTRY.INI entry naming its path give the engine a database entry to
    // find; AUDIRE_DIR makes the settings come from dir_.
    std::ofstream(dir_ / "br4") << "database";
    std::ofstream(dir_ / "REGISTRY.INI") << "[SOFTWARE\\TCTS\\Mbrola\\databases\\br4]\n@=" << (dir_ / "br4").string()
                                          << "\n";
    setenv("AUDIRE_DIR", dir_.c_str(), 1);
    console::ResetConsole();
    console::SetBackendKind(console::BackendKind::Headless);
    platform::AudioSelect("null");
    platform::AudioSetSpeed(0);
    speech::ResetWavePlayback();
    speech::ResetSpeechFront();
    tts::ResetMbrolaBinding();
    tts::SetMbrolaProvidersAllowed(true, false, false);
    log_ = dir_ / "speech.log";
    platform::SetSpeechLogFile(log_.string());
  }
  void TearDown() override {
    if (dir_.empty()) return;
    speech::SpeechDone();
    speech::ResetSpeechFront();
    tts::ResetMbrolaBinding();
    platform::SetSpeechLogFile("");
    platform::AudioSetSpeed(1);
    console::ResetConsole();
    unsetenv("AUDIRE_DIR");
    platform::ResetSettingsCache();
    fs::remove_all(dir_);
  }
  // Writes AUDIRE.INI with SAPI=S, the letters and diphone folders, and the caller's SERVFALA and
  // SABIATTS lines. The settings cache is then reset so the next read sees the new file.
  void Settings(const std::string& servfala, const std::string& sabia = "") {
    std::ofstream(dir_ / "AUDIRE.INI") << "[TRADUTOR]\nSAPI=S\nDIRLETRAS=" << (dir_ / "letras").string()
                                       << "\nDIRDIFONES=" << kVoices << "\n[SINTETIZADOR]\nDIFONES3=DIFONES2\n"
                                       << "[SERVFALA]\n" << servfala << "\n[SABIATTS]\n" << sabia << "\n";
    platform::ResetSettingsCache();
  }
  // Keeps whole lines beginning with the kind and a colon. The log is not cleared, so calls within
  // one test see everything logged so far.
  std::vector<std::string> Log(const std::string& kind) {
    std::ifstream in(log_);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(kind + ":", 0) == 0) out.push_back(line);
    return out;
  }
  static constexpr const char* kVoices = SERPA_BUILD_DIR "/data/difones";
  fs::path dir_, log_;
};

#ifdef SERPA_HAVE_ESPEAK
// The whole text reaches the voice as one "voice:" line. No "synth:" line appears, so the built-in
// path is unused, while "buffer:" lines show that audio went through the playback.
TEST_F(VoicePath, SystemVoiceSpeaksWholeTexts) {
  Settings("VOZ=0\nVELOCIDADE=99\nTOM=0\nTIPOSAPI=5");
  speech::SpeechInit(0, "");
  ASSERT_TRUE(speech::VoiceActive());
  // A speed above 10 reaches the voice as 0.
  EXPECT_EQ(speech::SapiChosen().words_per_minute, 175);
  speech::Speak("Bom dia 123");
  speech::WaitSpeech();
  EXPECT_EQ(Log("voice"), std::vector<std::string>{"voice: Bom dia 123"});
  EXPECT_TRUE(Log("synth").empty());
  EXPECT_FALSE(Log("buffer").empty());
}
#endif

// Type 3 runs the engine through the library named by MBROLA_DOUBLE_LIB, with the sabia data, and
// logs "image:" lines.
TEST_F(VoicePath, EngineSpeaksThroughTheDouble) {
  Settings("VOZ=0\nVELOCIDADE=0\nTOM=0\nTIPOSAPI=3",
           std::string("MBROLA_LIB=") + MBROLA_DOUBLE_LIB + "\nDIR=" + SERPA_SOURCE_DIR + "/data/sabia");
  speech::SpeechInit(0, "");
  ASSERT_TRUE(speech::VoiceActive());
  speech::Speak("Bom dia");
  speech::WaitSpeech();
  EXPECT_EQ(Log("voice"), std::vector<std::string>{"voice: Bom dia"});
  EXPECT_FALSE(Log("image").empty());
}

// DIR points at a folder that is never created. The engine then reports an error in its Portuguese
// database, and Speak falls back to "synth:" lines with no "voice:" line.
TEST_F(VoicePath, EngineWithAMissingDataFileFallsBackToTheBuiltInPath) {
  Settings("VOZ=0\nVELOCIDADE=0\nTOM=0\nTIPOSAPI=3",
           std::string("MBROLA_LIB=") + MBROLA_DOUBLE_LIB + "\nDIR=" + (dir_ / "vazio").string());
  speech::SpeechInit(0, "");
  EXPECT_FALSE(speech::VoiceActive());
  EXPECT_EQ(tts::EngineError(), "Erro na base de dados de portugu\xEAs");
  speech::Speak("Bom dia");
  EXPECT_TRUE(Log("voice").empty());
  EXPECT_FALSE(Log("synth").empty());
}

}  // namespace
