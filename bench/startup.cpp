// Launch to the first prompt: serpa in interactive mode on a pseudo-terminal,
// with the shipped settings and the capture device, beside `python3 -i -q`
// alone. Reports when ">>>" reaches the terminal, when the speech before it
// ended, and when the last sound (the prompt's own included) ended.
//
// Usage: bench_startup [RUNS] [SETTINGS_DIR]
//   SETTINGS_DIR holds an AUDIRE.INI to use instead of the shipped one.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace {

struct Run {
  double first_sound_ms = -1;  // the first sound began
  double prompt_ms = -1;      // ">>>" written to the terminal
  double speech_end_ms = -1;  // last sound that ended before the prompt showed
  double heard_ms = -1;       // last sound of all, the prompt's included
};

off_t FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// Starts argv on a new pseudo-terminal of 80 x 25 and returns the master side.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int& master) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> a;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    execv(a[0], a.data());
    _exit(127);
  }
  return pid;
}

// Reads the terminal until ">>>" shows, answering the script question with
// Esc; then watches the capture file until it has been still for `quiet_ms`.
Run Measure(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& capture, int quiet_ms) {
  Run r;
  int master = -1;
  const int64_t t0 = platform::NowUs();
  pid_t pid = Spawn(argv, env, master);
  if (pid < 0) return r;
  auto ms = [t0] { return (platform::NowUs() - t0) / 1000.0; };
  std::string seen;
  off_t size = 0;
  double last_growth = -1;
  bool asked = false;
  const double give_up = 60000;
  while (ms() < give_up) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 1) > 0) {
      char buf[4096];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      seen.append(buf, static_cast<size_t>(n));
    }
    if (!asked && seen.find("Nome do Script") != std::string::npos) {
      asked = true;
      if (write(master, "\x1b", 1) < 0) break;
    }
    if (r.prompt_ms < 0 && seen.find(">>>") != std::string::npos) {
      r.prompt_ms = ms();
      r.speech_end_ms = last_growth;
    }
    // Sampled after the prompt check, so that the prompt's own sound starting
    // in this same turn does not count as speech before it.
    if (!capture.empty()) {
      off_t s = FileSize(capture);
      if (s != size) {
        if (size <= 44 && s > 44) r.first_sound_ms = ms();
        size = s;
        last_growth = ms();
      }
    }
    if (r.prompt_ms >= 0) {
      if (capture.empty()) break;
      if (ms() - std::max(last_growth, r.prompt_ms) > quiet_ms) break;
    }
  }
  r.heard_ms = last_growth;
  kill(pid, SIGTERM);
  for (int i = 0; i < 300 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) usleep(10000);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(master);
  return r;
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::string settings = argc > 2 ? argv[2] : "";
  std::string dir = "/tmp/serpa-bench-startup-" + std::to_string(getpid());
  mkdir(dir.c_str(), 0755);
  if (settings.empty()) {
    settings = dir + "/config";  // empty: the shipped settings apply
    mkdir(settings.c_str(), 0755);
  }
  std::string capture = dir + "/capture.wav";
  std::vector<std::string> env = {"AUDIRE_DIR=" + settings, "SERPA_AUDIO=capture:" + capture,
                                  "TERM=xterm-256color", "SERPA_SPEECH_LOG=" + dir + "/speech.log"};
  std::vector<double> first, prompt, speech_end, heard, python;
  for (int i = 0; i < runs; ++i) {
    unlink(capture.c_str());
    Run r = Measure({SERPA_BUILD_DIR "/serpa", "--terminal"}, env, capture, 1500);
    first.push_back(r.first_sound_ms);
    prompt.push_back(r.prompt_ms);
    speech_end.push_back(r.speech_end_ms);
    heard.push_back(r.heard_ms);
    Run p = Measure({"/usr/bin/python3", "-i", "-q"}, {"TERM=xterm-256color"}, "", 0);
    python.push_back(p.prompt_ms);
    std::printf("run %d: first sound %.0f ms, prompt %.0f ms, speech before it ended %.0f ms,"
                " last sound ended %.0f ms; python3 -i -q alone %.0f ms\n",
                i + 1, r.first_sound_ms, r.prompt_ms, r.speech_end_ms, r.heard_ms, p.prompt_ms);
    std::fflush(stdout);
  }
  std::printf("median over %d runs: launch to first sound %.0f ms; to prompt shown %.0f ms; to end of speech before it %.0f ms;"
              " to end of all heard %.0f ms; python3 -i -q alone %.0f ms\n",
              runs, Median(first), Median(prompt), Median(speech_end), Median(heard), Median(python));
  std::string cmd = "rm -rf '" + dir + "'";
  return std::system(cmd.c_str()) == 0 ? 0 : 1;
}
