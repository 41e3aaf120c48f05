// Time from a line written by the child to that line in the grid, through
// the real 40 ms loop, and to its first audible sample (above -40 dBFS);
// then the loop's CPU use while the child is silent.
//
// The built-in voice speaks every line, on the null device at full speed so
// that the run does not wait on speech played in real time.
//
// Usage: bench_output_latency [SILENT_SECONDS]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "console/screen.h"
#include "frontend/front_end.h"
#include "frontend/interpreter.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "speech/speech_front.h"

namespace {

double CpuSeconds() {
  rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void Report(const char* what, std::vector<double> ms) {
  if (ms.empty()) {
    std::printf("%s: nothing measured\n", what);
    return;
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%s over %zu lines: median %.1f ms, worst %.1f ms\n", what, ms.size(), ms[ms.size() / 2],
              ms.back());
}

}  // namespace

int main(int argc, char** argv) {
  const int silent_seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const int lines = 200;
  console::SetBackendKind(console::BackendKind::Headless);
  console::InitConsole();
  platform::AudioSelect("null");
  platform::AudioSetSpeed(0);
  speech::SpeechInit(0, "");

  // The child notes when it wrote each line in a file of its own, so that
  // what it prints is ordinary text for the voice.
  const std::string tag = std::to_string(getpid());
  const std::string script = "/tmp/serpa-bench-latency-" + tag + ".py";
  const std::string times = "/tmp/serpa-bench-latency-" + tag + ".times";
  std::ofstream(script) << "import time, random, sys\n"
                           "t = []\n"
                           "for i in range(" << lines << "):\n"
                           "    time.sleep(random.uniform(0.005, 0.06))\n"
                           "    t.append(time.monotonic_ns())\n"
                           "    sys.stdout.write('linha pronta\\n')\n"
                           "open('" << times << "', 'w').write('\\n'.join(map(str, t)))\n"
                           "print('END', flush=True)\n"
                           "time.sleep(" << silent_seconds + 5 << ")\n";
  if (!frontend::StartInterpreter("/usr/bin/python3", script)) {
    std::fprintf(stderr, "cannot start python3\n");
    return 1;
  }
  const auto& st = frontend::State();
  // Per line: when it reached the grid, and the first audible sample of the
  // cycle it arrived in (only the first line of a cycle starts a sound).
  std::vector<int64_t> grid_us, audible_us;
  size_t seen = 0;
  while (st.transcript.find("END") == std::string::npos) {
    platform::SleepMs(40);
    platform::AudioResetStatistics();
    frontend::LoopCycle();
    const int64_t now = platform::NowUs();
    const int64_t audible = platform::AudioStatistics().first_audible_us;
    bool first_of_cycle = true;
    size_t pos;
    while ((pos = st.transcript.find('\n', seen)) != std::string::npos) {
      const bool counted = st.transcript.compare(seen, 12, "linha pronta") == 0;
      seen = pos + 1;
      if (!counted) continue;
      grid_us.push_back(now);
      audible_us.push_back(first_of_cycle ? audible : 0);
      first_of_cycle = false;
    }
  }
  std::vector<int64_t> written;
  {
    std::ifstream in(times);
    for (long long v; in >> v;) written.push_back(v / 1000);
  }
  std::vector<double> to_grid, to_audible;
  for (size_t i = 0; i < std::min(written.size(), grid_us.size()); ++i) {
    to_grid.push_back((grid_us[i] - written[i]) / 1000.0);
    if (audible_us[i] > 0) to_audible.push_back((audible_us[i] - written[i]) / 1000.0);
  }
  Report("child's line to the grid", to_grid);
  Report("child's line to its first audible sample (first line of a loop cycle)", to_audible);

  double cpu0 = CpuSeconds();
  int64_t t0 = platform::NowMs();
  while (platform::NowMs() - t0 < silent_seconds * 1000) {
    platform::SleepMs(40);
    frontend::LoopCycle();
  }
  double wall = (platform::NowMs() - t0) / 1000.0;
  std::printf("CPU while the child is silent for %.0f s: %.3f %% of a core\n", wall,
              100.0 * (CpuSeconds() - cpu0) / wall);
  frontend::StopInterpreter();
  speech::SpeechDone();
  std::remove(script.c_str());
  std::remove(times.c_str());
  return 0;
}
