// The `mbrola` program driven through pipes, with the test double program:
// the same speech as the library, and a stalled or dead program is an error
// that returns, never a hang.
#include "tts/mbrola_pipe.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/paths.h"
#include "platform/settings.h"
#include "tts/engine.h"
#include "tts/mbrola_binding.h"

namespace {

namespace fs = std::filesystem;
const std::string kData = SERPA_SOURCE_DIR "/data/sabia/";

class MbrolaPipe : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("serpa-pipe-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    setenv("AUDIRE_DIR", dir_.c_str(), 1);
    std::ofstream(dir_ / "br4") << "database";
    std::ofstream(dir_ / "REGISTRY.INI") << "[SOFTWARE\\TCTS\\Mbrola\\databases\\br4]\n@=" + (dir_ / "br4").string()
                                          << "\n";
    platform::ResetSettingsCache();
    tts::SetEngineSettingReader([](const std::string&, const std::string&) { return std::string(); });
    tts::ResetMbrolaBinding();
    tts::ResetMbrolaPipe();
    tts::ResetEngine();
    tts::SetMbrolaLibraryOverride(MBROLA_DOUBLE_LIB);
    tts::SetMbrolaProgram(MBROLA_DOUBLE_PROGRAM);
    tts::SetMbrolaPipeTimeouts(1000, 20);
    unsetenv("MBROLA_DOUBLE_STALL");
    unsetenv("MBROLA_DOUBLE_DIE_AT");
    unsetenv("MBROLA_DOUBLE_DIE_FLAG");
  }
  void TearDown() override {
    tts::ResetEngine();
    tts::ResetMbrolaBinding();
    tts::ResetMbrolaPipe();
    tts::SetEngineSettingReader(nullptr);
    unsetenv("MBROLA_DOUBLE_STALL");
    unsetenv("MBROLA_DOUBLE_DIE_AT");
    unsetenv("AUDIRE_DIR");
    platform::ResetSettingsCache();
    fs::remove_all(dir_);
  }
  // Speaks the texts into a file through the given provider; the file's bytes.
  std::string SpeakToFile(bool library, const std::vector<std::string>& texts, bool* all_ok = nullptr) {
    tts::SetMbrolaProvidersAllowed(library, !library, false);
    const std::string out = (dir_ / (library ? "lib.wav" : "pipe.wav")).string();
    tts::EngineSetOutputFile(out);
    bool opened = tts::EngineOpen("br4", kData + "portug.nrl", kData + "portug.exc", kData + "portug.abr",
                                  kData + "portug.pro", kData + "portug.dfn");
    EXPECT_TRUE(opened);
    bool ok = true;
    for (const std::string& t : texts) ok &= tts::EngineSpeak(t);
    if (all_ok) *all_ok = ok;
    tts::EngineClose();
    std::string bytes;
    platform::ReadFile(out, bytes);
    return bytes;
  }
  fs::path dir_;
};

TEST_F(MbrolaPipe, SpeaksWhatTheLibrarySpeaks) {
  const std::vector<std::string> texts = {"Bom dia.", "Quantos anos tem a casa?", "x"};
  bool ok = false;
  const std::string by_library = SpeakToFile(true, texts);
  const std::string by_program = SpeakToFile(false, texts, &ok);
  EXPECT_TRUE(ok);
  ASSERT_GT(by_library.size(), 44u + 16000u);
  EXPECT_EQ(by_program.size(), by_library.size());
  EXPECT_TRUE(by_program == by_library);
}

TEST_F(MbrolaPipe, BindsAsTheProgramProvider) {
  tts::SetMbrolaProvidersAllowed(false, true, false);
  ASSERT_TRUE(tts::MbrolaLoad());
  EXPECT_EQ(tts::MbrolaProviderInUse(), tts::MbrolaProvider::Program);
  const tts::MbrolaApi& m = tts::Mbrola();
  char db[256];
  snprintf(db, sizeof db, "%s", (dir_ / "br4").c_str());
  ASSERT_EQ(m.init_MBR(db), 0);
  EXPECT_EQ(m.getFreq_MBR(), 16000);  // from the header the program wrote
  char a[] = "a 100\r\n", pause[] = "_ 50\r\n";
  EXPECT_GT(m.write_MBR(a), 0);
  EXPECT_GT(m.write_MBR(pause), 0);
  m.flush_MBR();
  short buf[16000];
  int total = 0, n;
  while ((n = m.read_MBR(buf, 1000)) > 0) total += n;
  EXPECT_EQ(n, 0);
  EXPECT_EQ(total, 150 * 16);
  EXPECT_EQ(m.lastError_MBR(), 0);
  m.close_MBR();
}

TEST_F(MbrolaPipe, MissingProgramOrDatabaseFails) {
  tts::SetMbrolaProvidersAllowed(false, true, false);
  tts::SetMbrolaProgram((dir_ / "no-mbrola").string());
  EXPECT_FALSE(tts::MbrolaLoad());
  tts::SetMbrolaProgram(MBROLA_DOUBLE_PROGRAM);
  ASSERT_TRUE(tts::MbrolaLoad());
  char db[256];
  snprintf(db, sizeof db, "%s", (dir_ / "absent").c_str());
  EXPECT_LT(tts::Mbrola().init_MBR(db), 0);
}

TEST_F(MbrolaPipe, StalledProgramIsAnErrorNotAHang) {
  // The handshake answers; the first text's flush never does.
  setenv("MBROLA_DOUBLE_STALL", "2", 1);
  bool ok = true;
  SpeakToFile(false, {"Bom dia."}, &ok);
  EXPECT_FALSE(ok);
}

TEST_F(MbrolaPipe, StalledAtStartFailsTheOpening) {
  setenv("MBROLA_DOUBLE_STALL", "1", 1);
  tts::SetMbrolaProvidersAllowed(false, true, false);
  EXPECT_FALSE(tts::EngineOpen("br4", kData + "portug.nrl", kData + "portug.exc", kData + "portug.abr",
                               kData + "portug.pro", kData + "portug.dfn"));
}

TEST_F(MbrolaPipe, DeadProgramFailsTheTextAndTheNextOneStartsItAgain) {
  setenv("MBROLA_DOUBLE_DIE_AT", "4", 1);
  const std::string flag = (dir_ / "die").string();
  setenv("MBROLA_DOUBLE_DIE_FLAG", flag.c_str(), 1);
  std::ofstream(flag) << "";
  tts::SetMbrolaProvidersAllowed(false, true, false);
  const std::string out = (dir_ / "pipe.wav").string();
  tts::EngineSetOutputFile(out);
  ASSERT_TRUE(tts::EngineOpen("br4", kData + "portug.nrl", kData + "portug.exc", kData + "portug.abr",
                              kData + "portug.pro", kData + "portug.dfn"));
  EXPECT_FALSE(tts::EngineSpeak("Quantos anos tem a casa?"));
  EXPECT_FALSE(fs::exists(flag));  // the program did die
  EXPECT_TRUE(tts::EngineSpeak("Bom dia."));
  tts::EngineClose();
}

TEST_F(MbrolaPipe, HostileProgramsAreRefusedWithoutHanging) {
  tts::SetMbrolaPipeTimeouts(300, 20);
  const struct {
    const char* name;
    const char* script;
    const char* why;  // part of the error text
  } cases[] = {
      {"ends at once", "echo 'sem base' >&2; exit 0", "terminou"},
      {"writes no WAV", "while true; do printf 'not a wave header at all.....................'; sleep 0.01; done",
       "WAV"},
      {"half a header, then nothing", "printf 'RIFF'; exec sleep 30", "parou"},
      {"reads nothing, says nothing", "exec sleep 30", "parou"},
      {"zero bytes forever", "exec cat /dev/zero", "WAV"},
      {"a header, then samples without end",
       "printf 'RIFF\\377\\377\\377\\177WAVEfmt \\020\\000\\000\\000\\001\\000\\001\\000"
       "\\200\\076\\000\\000\\000\\175\\000\\000\\002\\000\\020\\000data\\377\\377\\377\\177'; "
       "exec cat /dev/zero", "mais do que"},
  };
  tts::SetMbrolaProvidersAllowed(false, true, false);
  char db[256];
  snprintf(db, sizeof db, "%s", (dir_ / "br4").c_str());
  for (const auto& c : cases) {
    const fs::path program = dir_ / "mbrola-hostil";
    {
      std::ofstream out(program);
      out << "#!/bin/sh\n" << c.script << "\n";
    }
    fs::permissions(program, fs::perms::owner_all);
    tts::SetMbrolaProgram(program.string());
    ASSERT_TRUE(tts::MbrolaLoad()) << c.name;
    EXPECT_LT(tts::Mbrola().init_MBR(db), 0) << c.name;
    char why[200];
    tts::Mbrola().lastErrorStr_MBR(why, sizeof why);
    EXPECT_NE(std::string(why).find(c.why), std::string::npos) << c.name << ": " << why;
    tts::Mbrola().close_MBR();
    tts::MbrolaUnload();
  }
}

}  // namespace
