// Soak: serpa on a pseudo-terminal runs a child that prints 200 MB as fast as
// it can while a one-letter line is typed every 200 ms. Reports serpa's peak RSS and CPU,
// how much of the output it took, and the time from a key written to the
// terminal to its echo in the speech log (the line editor has handled it).
//
// Usage: bench_soak [SECONDS] [MEGABYTES]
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
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace {

long StatusKb(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
  return -1;
}

double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t close = all.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(all.substr(close + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) rest >> skip;  // state .. cmajflt
  long utime = 0, stime = 0;
  rest >> utime >> stime;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

size_t Count(const std::string& path, const std::string& needle) {
  std::ifstream in(path);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t n = 0;
  for (size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1)) ++n;
  return n;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
  const long megabytes = argc > 2 ? std::max(1L, std::atol(argv[2])) : 200;
  std::string dir = "/tmp/serpa-bench-soak-" + std::to_string(getpid());
  mkdir(dir.c_str(), 0755);
  mkdir((dir + "/config").c_str(), 0755);
  const std::string log = dir + "/speech.log";
  const std::string progress = dir + "/progress";
  std::ofstream(dir + "/jorra.py") << "import sys\n"
                                      "line = 'x' * 99 + '\\n'\n"
                                      "total = " << megabytes << " * 1000000\n"
                                      "done = 0\n"
                                      "while done < total:\n"
                                      "    sys.stdout.write(line * 100)\n"
                                      "    done += len(line) * 100\n"
                                      "    if done % 1000000 < 10000:\n"
                                      "        open('" << progress << "', 'w').write(str(done))\n"
                                      "open('" << progress << "', 'w').write(str(done))\n";
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("AUDIRE_DIR", (dir + "/config").c_str(), 1);
    setenv("SERPA_AUDIO", "null", 1);
    setenv("SERPA_SPEECH_LOG", log.c_str(), 1);
    setenv("TERM", "xterm-256color", 1);
    execl(SERPA_BUILD_DIR "/serpa", "serpa", "--terminal", "jorra.py", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) return 1;
  fcntl(master, F_SETFL, O_NONBLOCK);
  const int64_t t0 = platform::NowUs();
  auto elapsed = [t0] { return (platform::NowUs() - t0) / 1e6; };
  std::vector<double> latencies;
  long peak_kb = 0;
  size_t echoes = 0;
  int64_t key_sent = 0;
  int64_t next_key = t0 + 2000000;  // after start-up
  int missed = 0;
  char buf[65536];
  while (elapsed() < seconds) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 2) > 0)
      while (read(master, buf, sizeof buf) > 0) {
      }
    peak_kb = std::max(peak_kb, StatusKb(pid, "VmHWM:"));
    const int64_t now = platform::NowUs();
    if (key_sent) {
      size_t n = Count(log, "letter: q");
      if (n > echoes) {
        echoes = n;
        latencies.push_back((now - key_sent) / 1000.0);
        key_sent = 0;
        // Enter ends the one-letter line, so the loop goes back to reading output.
        if (write(master, "\r", 1) != 1) break;
      } else if (now - key_sent > 5000000) {
        ++missed;
        key_sent = 0;
      }
    } else if (now >= next_key) {
      if (write(master, "q", 1) == 1) key_sent = now;
      next_key = now + 200000;
    }
  }
  const double cpu = CpuSeconds(pid);
  std::string taken = "0";
  std::ifstream(progress) >> taken;
  kill(pid, SIGTERM);
  const int64_t term = platform::NowUs();
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0 && platform::NowUs() - term < 10000000) {
    if (read(master, buf, sizeof buf) <= 0) usleep(10000);
  }
  const double end_ms = (platform::NowUs() - term) / 1000.0;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, WNOHANG);
  close(master);
  std::printf("soak %d s, child asked to print %ld MB, wrote %.1f MB before serpa stopped reading\n", seconds,
              megabytes, std::atof(taken.c_str()) / 1e6);
  std::printf("serpa peak RSS %.1f MB, CPU %.1f s (%.0f %% of one core)\n", peak_kb / 1024.0, cpu,
              100.0 * cpu / seconds);
  std::printf("key to its echo: %zu keys, median %.1f ms, p95 %.1f ms, worst %.1f ms, %d not echoed within 5 s\n",
              latencies.size(), Percentile(latencies, 0.5), Percentile(latencies, 0.95),
              Percentile(latencies, 1.0), missed);
  std::printf("SIGTERM to the end of serpa: %.0f ms\n", end_ms);
  std::string cmd = "rm -rf '" + dir + "'";
  return std::system(cmd.c_str()) == 0 ? 0 : 1;
}
