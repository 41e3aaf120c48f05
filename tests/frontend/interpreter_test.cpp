#include "frontend/interpreter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/clock.h"
#include "platform/paths.h"

namespace {

namespace fs = std::filesystem;

const char* Python() { return "/usr/bin/python3"; }

class InterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("serpa-pipes-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    frontend::StopInterpreter();
    fs::remove_all(dir_);
  }
  std::string Script(const std::string& name, const std::string& code) {
    std::ofstream(dir_ / name) << code;
    return (dir_ / name).string();
  }
  // Reads a pipe until `want` bytes came or the child has been silent long
  // enough that nothing more is coming.
  static std::string ReadAll(frontend::Pipe pipe, size_t want, int* reads = nullptr,
                             size_t* largest = nullptr) {
    std::string all;
    int idle = 0;
    while (all.size() < want && idle < 500) {
      std::string part = frontend::ReadPipe(pipe);
      if (part.empty()) {
        ++idle;
        platform::SleepMs(10);
        continue;
      }
      idle = 0;
      if (reads) ++*reads;
      if (largest && part.size() > *largest) *largest = part.size();
      all += part;
    }
    return all;
  }
  static int ReadPid() {
    std::string line = ReadAll(frontend::Pipe::Output, 0);
    std::string got;
    for (int i = 0; i < 500 && got.find('\n') == std::string::npos; ++i) {
      got += frontend::ReadPipe(frontend::Pipe::Output);
      if (got.find('\n') == std::string::npos) platform::SleepMs(10);
    }
    return std::atoi(got.c_str());
  }
  static bool ProcessGone(int pid) {
    // Gone and reaped: no zombie is left behind either.
    return kill(pid, 0) != 0 && errno == ESRCH;
  }
  fs::path dir_;
};

TEST_F(InterpreterTest, CommandLine) {
  ASSERT_TRUE(frontend::StartInterpreter(Python(), ""));
  EXPECT_EQ(frontend::LastCommandLine(), std::string(Python()) + " -i ");
  ASSERT_TRUE(frontend::StartInterpreter(Python(), "\"a b.py\""));
  EXPECT_EQ(frontend::LastCommandLine(), std::string(Python()) + " -i \"a b.py\"");
  ASSERT_TRUE(frontend::StartInterpreter(Python(), "x.py", false));
  EXPECT_EQ(frontend::LastCommandLine(), std::string(Python()) + " -i -q x.py");
  EXPECT_FALSE(frontend::StartInterpreter("/nonexistent/python", ""));
}

TEST_F(InterpreterTest, LargeOutputArrivesInOrderInBoundedReads) {
  // 100 000 numbered bytes in one write, then the child idles.
  std::string s = Script("big.py",
                         "import sys\n"
                         "data = ''.join('%07d\\n' % i for i in range(12500))\n"
                         "sys.stdout.write(data)\nsys.stdout.flush()\n"
                         "import time\ntime.sleep(30)\n");
  ASSERT_TRUE(frontend::StartInterpreter(Python(), s));
  std::string expected;
  for (int i = 0; i < 12500; ++i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%07d\n", i);
    expected += buf;
  }
  int reads = 0;
  size_t largest = 0;
  std::string got = ReadAll(frontend::Pipe::Output, expected.size(), &reads, &largest);
  EXPECT_EQ(got, expected);
  EXPECT_LE(largest, 32767u);
  EXPECT_GE(reads, 4);
}

TEST_F(InterpreterTest, ZeroByteShowsAsBlank) {
  std::string s = Script("zero.py",
                         "import sys, time\n"
                         "sys.stdout.buffer.write(b'ab\\0cd'); sys.stdout.flush()\n"
                         "time.sleep(0.5)\n"
                         "sys.stdout.buffer.write(b'ef'); sys.stdout.flush()\n"
                         "time.sleep(30)\n");
  ASSERT_TRUE(frontend::StartInterpreter(Python(), s));
  // Nothing after the zero is lost.
  EXPECT_EQ(ReadAll(frontend::Pipe::Output, 5), "ab cd");
  EXPECT_EQ(ReadAll(frontend::Pipe::Output, 1), "ef");
}

TEST_F(InterpreterTest, SilentChildReadsEmpty) {
  std::string s = Script("silent.py", "import time\ntime.sleep(30)\n");
  ASSERT_TRUE(frontend::StartInterpreter(Python(), s));
  EXPECT_EQ(frontend::ReadPipe(frontend::Pipe::Output), "");
  EXPECT_EQ(frontend::ReadPipe(frontend::Pipe::Error), "");
}

TEST_F(InterpreterTest, StopEndsBusyAndFinishedChildren) {
  const struct { const char* name; const char* code; } cases[] = {
      {"busy.py", "import os\nprint(os.getpid(), flush=True)\nwhile True: pass\n"},
      {"gone.py", "import os, sys\nprint(os.getpid(), flush=True)\nsys.exit(3)\n"},
      {"child.py", "import os, subprocess\nprint(os.getpid(), flush=True)\nsubprocess.Popen(['sleep','60'])\n"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(frontend::StartInterpreter(Python(), Script(c.name, c.code)));
    int pid = ReadPid();
    ASSERT_GT(pid, 0) << c.name;
    platform::SleepMs(100);
    frontend::StopInterpreter();
    EXPECT_TRUE(ProcessGone(pid)) << c.name;
    frontend::StopInterpreter();  // a second stop is harmless
  }
}

TEST_F(InterpreterTest, StopEndsEveryDescendant) {
  // Children that left the session or the process group, and an orphan
  // whose parent is gone: each writes its pid, and each must be gone after
  // the stop (killed and reaped).
  const struct { const char* name; const char* code; } cases[] = {
      {"setsid.py",
       "import subprocess\n"
       "p = subprocess.Popen(['sleep', '60'], start_new_session=True)\n"
       "print(p.pid, flush=True)\n"},
      {"setpgid.py",
       "import subprocess\n"
       "p = subprocess.Popen(['sleep', '60'], process_group=0)\n"
       "print(p.pid, flush=True)\n"},
      {"orphan.py",
       "import os, time\n"
       "r, w = os.pipe()\n"
       "if os.fork() == 0:\n"
       "    os.setsid()\n"
       "    if os.fork() == 0:\n"
       "        os.write(w, b'%d\\n' % os.getpid()); time.sleep(60)\n"
       "    os._exit(0)\n"
       "print(os.read(r, 20).decode().strip(), flush=True)\n"
       "import sys; sys.exit(0)\n"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(frontend::StartInterpreter(Python(), Script(c.name, c.code)));
    int pid = ReadPid();
    ASSERT_GT(pid, 0) << c.name;
    EXPECT_EQ(kill(pid, 0), 0) << c.name << ": runs before the stop";
    frontend::StopInterpreter();
    EXPECT_TRUE(ProcessGone(pid)) << c.name;
  }
}

TEST_F(InterpreterTest, InterruptRaisesKeyboardInterruptAndTheSessionGoesOn) {
  std::string s = Script("loop.py", "print('go', flush=True)\nwhile True: pass\n");
  ASSERT_TRUE(frontend::StartInterpreter(Python(), s));
  ASSERT_EQ(ReadAll(frontend::Pipe::Output, 3), "go\n");
  frontend::InterruptInterpreter();
  std::string err;
  for (int i = 0; i < 500 && err.find(">>> ") == std::string::npos; ++i) {
    err += frontend::ReadPipe(frontend::Pipe::Error);
    platform::SleepMs(10);
  }
  EXPECT_NE(err.find("KeyboardInterrupt"), std::string::npos) << err;
  EXPECT_TRUE(frontend::InterpreterRunning());
  frontend::WritePipe("print(2+3)\n");
  EXPECT_EQ(ReadAll(frontend::Pipe::Output, 2), "5\n");
}

TEST_F(InterpreterTest, ScriptNamedOutsideCp1252RunsByItsRealBytes) {
  // "脚本 x.py" in UTF-8: shown as "?? x.py", run as it is on disk.
  std::string name = "\xE8\x84\x9A\xE6\x9C\xAC x.py";
  std::ofstream(dir_ / name) << "print('rodou')\n";
  std::string bytes = "\"" + (dir_ / name).string() + "\"";
  std::string shown = "\"" + dir_.string() + "/?? x.py\"";
  ASSERT_TRUE(frontend::StartInterpreter(Python(), shown, true, bytes));
  EXPECT_EQ(ReadAll(frontend::Pipe::Output, 6), "rodou\n");
  EXPECT_EQ(frontend::LastCommandLine(), std::string(Python()) + " -i " + shown);
}

TEST_F(InterpreterTest, InputEnvironmentAndFolder) {
  ASSERT_TRUE(frontend::StartInterpreter(Python(), ""));
  frontend::WritePipe("import os\nprint(6*7, '\xE7\xE3o', os.getcwd() == " "'" + platform::CurrentDir() + "')\n");
  std::string out = ReadAll(frontend::Pipe::Output, 12);
  // CP1252 bytes arrive as written: no UTF-8 in between.
  EXPECT_EQ(out, "42 \xE7\xE3o True\n");
  // Prompts come on standard error.
  EXPECT_NE(ReadAll(frontend::Pipe::Error, 4).find(">>> "), std::string::npos);
}

TEST_F(InterpreterTest, OnlyStandardDescriptorsAreInherited) {
  int fd = open("/dev/null", O_RDONLY);  // not close-on-exec
  ASSERT_GE(fd, 3);
  std::string s = Script("fds.py",
                         "import os\n"
                         "try:\n    os.fstat(" + std::to_string(fd) + ")\n    print('open')\n"
                         "except OSError:\n    print('closed')\n");
  ASSERT_TRUE(frontend::StartInterpreter(Python(), s));
  EXPECT_EQ(ReadAll(frontend::Pipe::Output, 7), "closed\n");
  close(fd);
}

TEST_F(InterpreterTest, WritesToAGoneChildNeverBlock) {
  std::string s = Script("quit.py", "import os\nos._exit(0)\n");
  ASSERT_TRUE(frontend::StartInterpreter(Python(), s));
  for (int i = 0; i < 50 && frontend::InterpreterRunning(); ++i) platform::SleepMs(20);
  // Far more than a pipe holds: must return, and must not kill us.
  std::string big(1 << 20, 'x');
  frontend::WritePipe(big);
  frontend::WritePipe(big);
  EXPECT_EQ(frontend::ReadPipe(frontend::Pipe::Output), "");
}

TEST_F(InterpreterTest, InputABusyChildCannotTakeWaitsWithoutBlocking) {
  std::string s = Script("slow.py",
                         "import time, sys\ntime.sleep(1)\n"
                         "n = len(sys.stdin.read(300000))\nprint(n, flush=True)\ntime.sleep(30)\n");
  ASSERT_TRUE(frontend::StartInterpreter(Python(), s));
  frontend::WritePipe(std::string(300000, 'y'));  // more than the pipe holds
  EXPECT_GT(frontend::InputNotTaken(), 0u);
  EXPECT_EQ(ReadAll(frontend::Pipe::Output, 7), "300000\n");
}

}  // namespace
