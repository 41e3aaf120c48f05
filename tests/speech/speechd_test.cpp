// speech-dispatcher as voice type 6, against a real server started for the
// test on a socket of its own, playing through libao's null driver so that
// no sound card is needed. Its log (level 5) shows what it received.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/audio.h"
#include "platform/events.h"
#include "platform/paths.h"
#include "speech/sapi.h"
#include "speech/voices.h"
#include "speech/wave_playback.h"
#include "../support/speechd.h"

namespace {

namespace fs = std::filesystem;
using speech::voice_internal::PickSpeechdVoice;
using speech::voice_internal::SpeechdScale;

TEST(SpeechdMapping, VoiceNumberAmongBrazilianThenPortugueseVoices) {
  using L = std::vector<std::string>;
  const struct {
    L languages;
    int number, picked;
  } cases[] = {
      {L{"en", "pt-BR", "pt", "pt_br"}, 1, 1},
      {L{"en", "pt-BR", "pt", "pt_br"}, 2, 3},  // the second Brazilian voice
      {L{"en", "pt-BR", "pt", "pt_br"}, 0, 1},  // out of range: the first
      {L{"en", "pt-BR", "pt", "pt_br"}, 9, 1},
      {L{"en", "pt", "PT-pt", "ptx"}, 2, 2},    // no Brazilian voice: any Portuguese
      {L{"en", "es", "ptx"}, 1, -1},            // none: the server's default
      {L{}, 1, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(PickSpeechdVoice(c.languages, c.number), c.picked) << c.number;
  const int scale[][2] = {{0, 0}, {3, 30}, {-5, -50}, {10, 100}, {12, 100}, {-99, -100}};
  for (const auto& s : scale) EXPECT_EQ(SpeechdScale(s[0]), s[1]) << s[0];
}

#ifdef SERPA_HAVE_SPEECHD

bool HaveServer() { return platform::FileExists("/usr/bin/speech-dispatcher"); }

class SpeechDispatcher : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("serpa-speechd-" + std::to_string(getpid()));
    server_ = StartSpeechd(dir_);
  }
  static void TearDownTestSuite() {
    StopSpeechd(server_);
    fs::remove_all(dir_);
  }
  void SetUp() override {
    if (!HaveServer()) GTEST_SKIP() << "speech-dispatcher is not installed";
    ASSERT_GT(server_.pid, 0) << "the server did not start";
    setenv("SPEECHD_ADDRESS", ("unix_socket:" + server_.socket).c_str(), 1);
    platform::AudioSelect("null");
    platform::ResetEvents();
    console::ResetKeyboard();
    speech::ResetWavePlayback();
    speech::ResetSapi();
    from_ = LogSize();
  }
  void TearDown() override {
    speech::ResetSapi();
    unsetenv("SPEECHD_ADDRESS");
    console::ResetKeyboard();
  }
  static size_t LogSize() {
    std::error_code ec;
    const auto n = fs::file_size(server_.log, ec);
    return ec ? 0 : static_cast<size_t>(n);
  }
  // The server's log since the test began; it is written as commands arrive.
  std::string Log() const {
    std::ifstream in(server_.log);
    in.seekg(static_cast<std::streamoff>(from_));
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool LogShows(const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      if (Log().find(text) != std::string::npos) return true;
      usleep(50000);
    }
    return false;
  }
  static bool WaitIdle() {
    for (int i = 0; i < 1500; ++i)
      if (!speech::SapiBusy(0)) return true;
    return false;
  }
  size_t from_ = 0;
  static inline fs::path dir_;
  static inline PrivateSpeechd server_;
};

TEST_F(SpeechDispatcher, SpeaksAWholeTextWithTheRateAndPitchAndEnds) {
  ASSERT_TRUE(speech::SapiOpen(1, 3, -2, speech::kSpeechdType));
  EXPECT_EQ(speech::SapiVoiceType(), speech::kSpeechdType);
  speech::SapiSpeak(" Bom dia, tudo bem? \r\n");
  EXPECT_TRUE(LogShows("DATA:|Bom dia, tudo bem?"));
  // The end comes from the server's notice.
  EXPECT_TRUE(WaitIdle());
  const std::string log = Log();
  EXPECT_NE(log.find("SET SELF RATE 30"), std::string::npos);
  EXPECT_NE(log.find("SET SELF PITCH -20"), std::string::npos);
  EXPECT_NE(log.find("SET SELF SYNTHESIS_VOICE Portuguese (Brazil)"), std::string::npos);
  speech::SapiClose();
  EXPECT_EQ(speech::SapiVoiceType(), speech::kSapi4Type);
}

TEST_F(SpeechDispatcher, RateAndPitchZeroLeaveTheServersOwn) {
  ASSERT_TRUE(speech::SapiOpen(1, 0, 0, speech::kSpeechdType));
  speech::SapiSpeak("sete");
  ASSERT_TRUE(LogShows("DATA:|sete"));
  const std::string mine = Log();
  EXPECT_EQ(mine.find("SET SELF RATE"), std::string::npos);
  EXPECT_EQ(mine.find("SET SELF PITCH"), std::string::npos);
}

TEST_F(SpeechDispatcher, AKeyCancelsAndStaysQueued) {
  console::InitConsole();
  ASSERT_TRUE(speech::SapiOpen(1, 0, 0, speech::kSpeechdType));
  std::string longer;
  for (int i = 0; i < 40; ++i) longer += "uma frase comprida para a voz dizer sem pressa. ";
  speech::SapiSpeak(longer);
  console::PushKey('x');
  EXPECT_FALSE(speech::SapiBusy(0));
  EXPECT_EQ(console::KeysWaiting(), 1);
  EXPECT_TRUE(LogShows("DATA:|CANCEL SELF"));
  // With the key still waiting, nothing more is said.
  const size_t before = Log().size();
  speech::SapiSpeak("depois");
  console::ReadKey();
  EXPECT_EQ(Log().substr(before).find("DATA:|depois"), std::string::npos);
}

TEST_F(SpeechDispatcher, NoServerFailsWithOneLineOnStderr) {
  setenv("SPEECHD_ADDRESS", ("unix_socket:" + (dir_ / "nobody").string()).c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(speech::SapiOpen(1, 0, 0, speech::kSpeechdType));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(speech::SapiVoiceType(), speech::kSapi4Type);
  EXPECT_EQ(err.rfind("serpa: speech-dispatcher: sem servidor", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// stderr sent to a file for a while. gtest's capture flushes every stream,
// which waits on the library's socket stream while its reader is blocked.
class StderrFile {
 public:
  explicit StderrFile(const fs::path& path) : path_(path) {
    std::fflush(stderr);
    saved_ = dup(2);
    int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    dup2(fd, 2);
    close(fd);
  }
  std::string Take() {
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    std::ifstream in(path_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  fs::path path_;
  int saved_ = -1;
};

// The library waits for the server's answers with no bound of its own; a
// server that takes the connection and then says nothing must not hold the
// program, at the opening or in the middle of speech.
TEST_F(SpeechDispatcher, AServerThatStopsAnsweringNeverHoldsTheProgram) {
  speech::voice_internal::SetSpeechdWaits(1500, 1000);
  // Opening: a socket that is listened on and never answered.
  const std::string silent = (dir_ / "silent").string();
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  silent.copy(a.sun_path, sizeof a.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  setenv("SPEECHD_ADDRESS", ("unix_socket:" + silent).c_str(), 1);
  StderrFile opening(dir_ / "err1");
  EXPECT_FALSE(speech::SapiOpen(1, 0, 0, speech::kSpeechdType));
  std::string err = opening.Take();
  EXPECT_NE(err.find("servidor n\xC3\xA3o responde"), std::string::npos) << err;
  EXPECT_EQ(speech::SapiVoiceType(), speech::kSapi4Type);
  close(listener);

  // Mid-speech: the server stopped after the opening.
  setenv("SPEECHD_ADDRESS", ("unix_socket:" + server_.socket).c_str(), 1);
  ASSERT_TRUE(speech::SapiOpen(1, 0, 0, speech::kSpeechdType));
  kill(server_.pid, SIGSTOP);
  StderrFile speaking(dir_ / "err2");
  speech::SapiSpeak("ningu\xE9m responde");
  bool busy = true;
  for (int i = 0; i < 3000 && busy; ++i) {
    busy = speech::SapiBusy(0);
    if (busy) console::Delay(10);
  }
  kill(server_.pid, SIGCONT);
  err = speaking.Take();
  EXPECT_FALSE(busy);
  EXPECT_NE(err.find("conex\xC3\xA3o perdida"), std::string::npos) << err;
  speech::voice_internal::SetSpeechdWaits(25000, 3000);
}

#endif  // SERPA_HAVE_SPEECHD

}  // namespace
