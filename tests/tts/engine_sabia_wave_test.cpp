// `sabia -w FILE`: speech into a WAV file through the engine, and a clear
// message when no synthesizer can be found.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/paths.h"
#include "tts/mbrola_api.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out;
};

Result Shell(const std::string& cmd) {
  Result r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

class SabiaWave : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("serpa-sabia-w-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    std::ofstream(dir_ / "br4") << "database";
    std::ofstream(dir_ / "REGISTRY.INI") << "[SOFTWARE\\TCTS\\Mbrola\\databases\\br4]\n@=" << (dir_ / "br4").string()
                                          << "\n";
  }
  void TearDown() override { fs::remove_all(dir_); }
  Result Sabia(const std::string& library, const std::string& args) {
    std::ofstream(dir_ / "AUDIRE.INI") << "[SABIATTS]\nMBROLA_LIB=" << library << "\n";
    // A PATH without any mbrola program.
    return Shell("AUDIRE_DIR='" + dir_.string() + "' PATH='" + dir_.string() + "' " SERPA_BUILD_DIR "/sabia " +
                 args + " 2>&1 </dev/null");
  }
  fs::path dir_;
};

TEST_F(SabiaWave, WritesAWaveFileThroughMbrola) {
  const std::string out = (dir_ / "fala.wav").string();
  Result r = Sabia(MBROLA_DOUBLE_LIB, "-w '" + out + "' 'Bom dia, tudo bem?'");
  ASSERT_EQ(r.status, 0) << r.out;
  std::string bytes;
  ASSERT_TRUE(platform::ReadFile(out, bytes));
  ASSERT_GT(bytes.size(), 44u + 16000u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  auto le32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return v;
  };
  EXPECT_EQ(le32(40), bytes.size() - 44);
  EXPECT_EQ(le32(24), 16000u);
}

TEST_F(SabiaWave, WithoutASynthesizerSaysWhatIsMissing) {
  if (tts::OwnSynthesizerApi().init_MBR) GTEST_SKIP() << "our own synthesizer is always there";
  const std::string out = (dir_ / "fala.wav").string();
  Result r = Sabia((dir_ / "libnada.so").string(), "-w '" + out + "' 'Bom dia'");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("MBROLA"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("libnada.so"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("mbrola"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(SabiaWave, ALibraryLackingAnEntryPointIsNamed) {
  if (tts::OwnSynthesizerApi().init_MBR) GTEST_SKIP() << "our own synthesizer is always there";
  Result r = Sabia(MBROLA_DOUBLE_NOAPPEND_LIB, "-w '" + (dir_ / "x.wav").string() + "' oi");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("appendf0_Phone"), std::string::npos) << r.out;
}

}  // namespace
