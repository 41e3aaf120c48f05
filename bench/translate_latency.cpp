// Ctrl-T: time from the key's command to the first sample of the spoken
// translation, for a line from our table, the offline translator (apertium)
// and an Apertium APy server on a loopback port (when it is installed).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/screen.h"
#include "frontend/command_keys.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "speech/speech_front.h"
#include "translate/network.h"

namespace {

std::string dir;

void Service(const std::string& url) {
  std::FILE* f = std::fopen((dir + "/AUDIRE.INI").c_str(), "w");
  if (!f) return;
  std::fprintf(f, "[TRADUTOR]\nSERVICO=%s\n", url.c_str());
  std::fclose(f);
  platform::ResetSettingsCache();
}

// The line on row 10 with the cursor below it, then Ctrl-T's command.
void Measure(const char* what, const char* line, int runs) {
  std::vector<double> first;
  for (int i = 0; i < runs; ++i) {
    console::ClrScr();
    console::GotoXY(1, 10);
    console::ConsoleWrite(line);
    console::GotoXY(1, 11);
    platform::AudioSetSpeed(1);
    platform::AudioResetStatistics();
    int64_t t0 = platform::NowUs();
    frontend::TranslatePreviousLine(console::WhereY() - 1);
    auto st = platform::AudioStatistics();
    if (st.first_sample_us > 0) first.push_back((st.first_sample_us - t0) / 1000.0);
    speech::StopSpeech();
  }
  std::sort(first.begin(), first.end());
  if (first.empty()) {
    std::printf("%s: nothing spoken\n", what);
    return;
  }
  std::printf("%s: Ctrl-T to first sample median %.0f ms, worst %.0f ms (%zu runs)\n", what,
              first[first.size() / 2], first.back(), first.size());
}

int FreePort() {
  char name[] = "/tmp/serpa-bench-port-XXXXXX";
  int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  std::string cmd = std::string("/usr/bin/python3 -c 'import socket; s=socket.socket(); "
                                "s.bind((\"127.0.0.1\", 0)); print(s.getsockname()[1])' > ") +
                    name;
  int port = 0;
  if (std::system(cmd.c_str()) == 0) {
    if (std::FILE* f = std::fopen(name, "r")) {
      if (std::fscanf(f, "%d", &port) != 1) port = 0;
      std::fclose(f);
    }
  }
  unlink(name);
  return port;
}

}  // namespace

int main() {
  char d[] = "/tmp/serpa-bench-translate-XXXXXX";
  if (!mkdtemp(d)) return 1;
  dir = d;
  setenv("AUDIRE_DIR", d, 1);
  console::SetBackendKind(console::BackendKind::Headless);
  console::InitConsole();
  platform::AudioSelect("null");
  speech::SpeechInit(0, "");

  Service("");
  Measure("table (ZeroDivisionError)", "ZeroDivisionError: division by zero", 20);
  Measure("offline apertium (Hello world)", "Hello world", 5);

  if (access("/usr/bin/apertium-apy", X_OK) != 0) {
    std::printf("APy: apertium-apy is not installed\n");
  } else {
    int port = FreePort();
    std::string p = std::to_string(port);
    std::string script = std::string(SERPA_SOURCE_DIR) + "/tests/translate/apy_loopback.py";
    pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      if (!std::freopen("/dev/null", "w", stderr)) _exit(126);
      execl("/usr/bin/python3", "python3", script.c_str(), p.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    bool up = false;
    for (int i = 0; i < 600 && !up; ++i) {
      int s = translate::NetConnect("127.0.0.1", port);
      if (s >= 0) {
        up = true;
        translate::NetCloseSocket(s);
      } else {
        platform::SleepMs(100);
      }
    }
    if (up) {
      Service("http://127.0.0.1:" + p +
              "/translateChain?langpairs=eng%7Cspa%7Cpor_BR&markUnknown=no&q=%s");
      Measure("APy (first request, pipes start)", "Hello world", 1);
      Measure("APy (warm)", "Hello world", 10);
    } else {
      std::printf("APy: did not start\n");
    }
    kill(-pid, SIGTERM);
    int st;
    waitpid(pid, &st, 0);
  }
  speech::SpeechDone();
  return 0;
}
