// The sabia program as a user runs it: each stage's output, its options, and
// its messages for bad data folders. Also the accuracy figures on a small sample.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

const std::string kSabia = std::string(SERPA_BUILD_DIR) + "/sabia";
const std::string kData = std::string(SERPA_SOURCE_DIR) + "/data/sabia";

struct Result {
  int status;
  std::string out;
};

// Runs a shell command line and keeps its standard output (and error with 2>&1).
Result Shell(const std::string& cmd) {
  Result r{-1, {}};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

Result Sabia(const std::string& args, const std::string& input = "") {
  std::string cmd = kSabia + " " + args + " 2>&1";
  if (!input.empty()) cmd = "printf '%s' '" + input + "' | " + cmd;
  else cmd += " </dev/null";
  return Shell(cmd);
}

class SabiaCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Shell("test -x " + kSabia + " && echo yes").out != "yes\n") GTEST_SKIP() << "sabia not built";
  }
};

TEST_F(SabiaCommand, EachStage) {
  const std::string d = "--data " + kData + " ";
  EXPECT_EQ(Sabia(d + "--normalize 'O Sr. Silva tem 2 gatos'").out, "O senhor Silva tem dois  gatos\n");
  EXPECT_EQ(Sabia(d + "--tokens", "Sim.").out, "[--]\n[XX]Sim\n[..].\n[--]\n");
  EXPECT_EQ(Sabia(d + "--punctuation 1 --normalize 'f(a - b)'").out, "éfe abre parênteses a  menos  bê fecha parênteses \n");
  EXPECT_EQ(Sabia(d + "--punctuation 0 --normalize 'f(a - b)'").out, "éfe(a , bê)\n");
  EXPECT_EQ(Sabia(d + "--punctuation 3 x").status, 2);
  EXPECT_EQ(Sabia(d + "--punctuation").status, 2);
  EXPECT_EQ(Sabia(d + "--patterns casa").out.substr(0, 5), "555|\n");
  const Result ph = Sabia(d + "--phonemes 'as casas'");
  EXPECT_EQ(ph.status, 0);
  EXPECT_NE(ph.out.find("|casas\n"), std::string::npos) << ph.out;
  EXPECT_NE(ph.out.find(">a\n"), std::string::npos) << ph.out;
  const Result pho = Sabia(d + "'Olá, mundo.'");
  EXPECT_EQ(pho.status, 0);
  EXPECT_NE(pho.out.find(";Olá\n"), std::string::npos) << pho.out;
  EXPECT_NE(pho.out.find("\nun "), std::string::npos) << pho.out;
  EXPECT_EQ(Sabia(d + "--pho", "   ").out, "");
}

TEST_F(SabiaCommand, StressPositions) {
  EXPECT_EQ(Sabia("--stress casa café água pai jardim").out, "2\n4\n1\n2\n5\n");
  EXPECT_EQ(Sabia("--stress", "quero\nbcd\n").out, "3\n0\n");
}

TEST_F(SabiaCommand, OptionsAndErrors) {
  EXPECT_EQ(Sabia("--help").status, 0);
  EXPECT_NE(Sabia("--help").out.find("--phonemes"), std::string::npos);
  EXPECT_EQ(Sabia("--version").out.rfind("sabia ", 0), 0u);
  EXPECT_EQ(Sabia("--bogus").status, 2);
  EXPECT_EQ(Sabia("--data").status, 2);

  const Result missing = Sabia("--data /nonexistent casa");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("/nonexistent/portug.nrl"), std::string::npos) << missing.out;
  EXPECT_NE(missing.out.find("Erro na base de dados de português"), std::string::npos);

  const Result bad = Sabia("--data " + std::string(SERPA_FIXTURES) + "/tts/bad casa");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("fonema errado: a 100"), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("Erro no arquivo de prosódia"), std::string::npos) << bad.out;
}

// Agreement with espeak-ng pt-br on a few hundred words of the word list
// (the full figures come from tools/accuracy/accuracy.py by hand).
TEST_F(SabiaCommand, AccuracyAgainstEspeakSample) {
  if (Shell("test -r /usr/share/dict/brazilian && python3 -c 'import ctypes.util as u; "
            "print(u.find_library(\"espeak-ng\") is not None)'")
          .out != "True\n")
    GTEST_SKIP() << "wbrazilian or espeak-ng missing";
  const Result r = Shell("python3 " + std::string(SERPA_SOURCE_DIR) +
                      "/tools/accuracy/accuracy.py --sabia " + kSabia + " --data " + kData +
                      " --sample 400 --min-stress 98 --max-per 3 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  // Words read in their sentences.
  const Result sentences = Shell("python3 " + std::string(SERPA_SOURCE_DIR) + "/tools/accuracy/accuracy.py --sabia " +
                                 kSabia + " --data " + kData + " --sentences " + std::string(SERPA_SOURCE_DIR) +
                                 "/tools/accuracy/sentences.txt --min-stress 97 --max-per 6 2>&1");
  EXPECT_EQ(sentences.status, 0) << sentences.out;
}

}  // namespace
