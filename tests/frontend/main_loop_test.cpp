#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../speech/line_editor_keys.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "frontend/front_end.h"
#include "frontend/interpreter.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/speech_log.h"
#include "speech/speech_front.h"

namespace {

namespace fs = std::filesystem;

class MainLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("serpa-loop-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    console::ResetConsole();
    console::SetBackendKind(console::BackendKind::Headless);
    console::InitConsole();
    speech::ResetSpeechFront();
    // No recordings: what is said goes to the log without taking its time.
    speech::SetLettersFolder((dir_ / "sem-gravacoes").string());
    frontend::ResetFrontEnd();
    platform::SetSpeechLogFile((dir_ / "speech.log").string());
  }
  void TearDown() override {
    frontend::ResetFrontEnd();
    platform::SetSpeechLogFile("");
    console::ResetConsole();
    fs::remove_all(dir_);
  }
  // Keys are typed ahead; should the editor want more than were typed, the
  // guard gives it Esc and fails the test instead of waiting for ever.
  keyscript::Script guard_{{}};
  static void Type(const std::string& keys) {
    for (unsigned char c : keys) console::PushKey(c);
  }
  // Runs the loop's cycles until the transcript holds `text` (or the child
  // has long been silent).
  static bool CycleUntil(const std::string& text) {
    for (int i = 0; i < 400; ++i) {
      if (frontend::State().transcript.find(text) != std::string::npos) return true;
      platform::SleepMs(20);
      frontend::LoopCycle();
    }
    return false;
  }
  fs::path dir_;
};

TEST_F(MainLoop, TypedLineGoesToHistoryAndTranscript) {
  // The first key and the keys typed behind it make one line.
  Type("abc\r");
  frontend::LoopCycle();
  EXPECT_EQ(frontend::State().history, std::vector<std::string>{"abc"});
  EXPECT_EQ(frontend::State().transcript, "abc\n");
  // Esc in the editor still sends an empty line; Esc at the loop ends the run.
  frontend::SetRunning(true);
  Type("xy\x1b");
  frontend::LoopCycle();
  EXPECT_EQ(frontend::State().history, (std::vector<std::string>{"abc", ""}));
  EXPECT_EQ(frontend::State().transcript, "abc\n\n");
  EXPECT_TRUE(frontend::State().running);
  Type("\x1b");
  frontend::LoopCycle();
  EXPECT_FALSE(frontend::State().running);
}

TEST_F(MainLoop, LinesTypedAheadAllReachTheScript) {
  if (!platform::IsExecutable("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  std::ofstream(dir_ / "pede.py") << "import time\ntime.sleep(0.5)\n"
                                     "a = input()\nprint('1:' + a)\nb = input()\nprint('2:' + b)\n";
  ASSERT_TRUE(frontend::StartInterpreter("/usr/bin/python3", (dir_ / "pede.py").string()));
  // Three lines typed while the script sleeps: two for input(), one for the prompt.
  Type("um\r");
  frontend::LoopCycle();
  Type("dois\r");
  frontend::LoopCycle();
  Type("print('tres')\r");
  frontend::LoopCycle();
  EXPECT_EQ(frontend::State().unsent.size(), 2u) << "held until the child reads the one before";
  EXPECT_TRUE(CycleUntil("1:um"));
  EXPECT_TRUE(CycleUntil("2:dois"));
  EXPECT_TRUE(CycleUntil("tres\n")) << frontend::State().transcript;
  EXPECT_TRUE(frontend::State().unsent.empty());
}

TEST_F(MainLoop, EndlessOutputStillLetsTheKeysIn) {
  if (!platform::IsExecutable("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  // It says when its first line is in the pipe, without our reading the
  // pipe (a read could leave it empty for the cycle).
  std::ofstream(dir_ / "jorra.py")
      << "import sys\nprint('x' * 200, flush=True)\nsys.stderr.write('go\\n')\nwhile True:\n    print('x' * 200)\n";
  ASSERT_TRUE(frontend::StartInterpreter("/usr/bin/python3", (dir_ / "jorra.py").string()));
  for (int i = 0; i < 500 && frontend::ReadPipe(frontend::Pipe::Error).empty(); ++i) platform::SleepMs(10);
  platform::SleepMs(50);
  frontend::SetRunning(true);
  Type("\x1b");
  frontend::LoopCycle();
  EXPECT_FALSE(frontend::State().running);
  EXPECT_FALSE(frontend::State().transcript.empty());
}

TEST_F(MainLoop, EndingAFloodingChildIsBoundedAndKeepsTheDrain) {
  if (!platform::IsExecutable("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  std::ofstream(dir_ / "jorra.py") << "print('inicio', flush=True)\nwhile True:\n    print('x' * 70)\n";
  ASSERT_TRUE(frontend::StartInterpreter("/usr/bin/python3", (dir_ / "jorra.py").string()));
  for (int i = 0; i < 500 && !frontend::InterpreterRunning(); ++i) platform::SleepMs(10);
  // Without a bound this would drain for ever.
  frontend::EndInterpreter();
  EXPECT_FALSE(frontend::InterpreterRunning());
  const std::string& t = frontend::State().transcript;
  EXPECT_EQ(t.rfind("inicio\n", 0), 0u) << "what was drained is kept";
  EXPECT_NE(t.find(std::string(70, 'x') + "\n"), std::string::npos);
  // A flood cut short is shown, not said.
  std::ifstream log(dir_ / "speech.log");
  std::string said((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_EQ(said.find("xxxxxxxxxx"), std::string::npos);
}

TEST_F(MainLoop, CtrlBreakIsSaidInTheNextCycle) {
  frontend::BreakInterpreter();  // no child: nothing to interrupt, no harm
  frontend::LoopCycle();
  std::ifstream log(dir_ / "speech.log");
  std::string said((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(said.find("Interrompido"), std::string::npos) << said;
  EXPECT_FALSE(frontend::State().interrupted);
}

TEST_F(MainLoop, LinesForAChildThatEndedAreDropped) {
  if (!platform::IsExecutable("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  std::ofstream(dir_ / "dorme.py") << "import time\ntime.sleep(30)\n";
  ASSERT_TRUE(frontend::StartInterpreter("/usr/bin/python3", (dir_ / "dorme.py").string()));
  frontend::SendLine("a");
  frontend::SendLine("b");
  EXPECT_EQ(frontend::State().unsent.size(), 1u);
  frontend::EndInterpreter();
  EXPECT_TRUE(frontend::State().unsent.empty());
}

}  // namespace
