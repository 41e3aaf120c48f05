// Time from a line written by the child to that line in the grid, through
// the real 40 ms loop, and the loop's CPU use while the child is silent.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "console/screen.h"
#include "frontend/front_end.h"
#include "frontend/interpreter.h"
#include "platform/clock.h"

namespace {

double CpuSeconds() {
  rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  int silent_seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  console::SetBackendKind(console::BackendKind::Headless);
  console::InitConsole();
  const char* script = "/tmp/serpa-bench-latency.py";
  std::ofstream(script) << "import time, random, sys\n"
                           "for i in range(200):\n"
                           "    time.sleep(random.uniform(0.005, 0.06))\n"
                           "    sys.stdout.write('T%d\\n' % time.monotonic_ns())\n"
                           "print('END', flush=True)\n"
                           "time.sleep(" << silent_seconds + 5 << ")\n";
  if (!frontend::StartInterpreter("/usr/bin/python3", script)) {
    std::fprintf(stderr, "cannot start python3\n");
    return 1;
  }
  auto& st = frontend::State();
  std::vector<double> ms;
  size_t seen = 0;
  while (st.transcript.find("END") == std::string::npos) {
    platform::SleepMs(40);
    frontend::LoopCycle();
    int64_t now_ns = platform::NowUs() * 1000;
    size_t pos;
    while ((pos = st.transcript.find('\n', seen)) != std::string::npos) {
      std::string line = st.transcript.substr(seen, pos - seen);
      seen = pos + 1;
      if (line.size() > 1 && line[0] == 'T') ms.push_back((now_ns - std::stoll(line.substr(1))) / 1e6);
    }
  }
  std::sort(ms.begin(), ms.end());
  std::printf("output latency over %zu lines: median %.1f ms, worst %.1f ms\n", ms.size(),
              ms[ms.size() / 2], ms.back());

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
  return 0;
}
