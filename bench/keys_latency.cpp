// Time from a key entering the event queue to ReadKey returning it, with
// ReadKey already waiting (the usual case: the program sits in a key wait).
// Three paths: the plain event queue (terminal and headless consoles), the
// same queue while the SDL window's wait is in use, and a native SDL key
// event pushed into SDL's own queue (the whole window path). The SDL cases
// run under $DISPLAY, or a private Xvfb when there is none.
#include <SDL.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/screen.h"

#include "../tests/support/xvfb.h"

namespace {

void Report(const char* what, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::printf("%-44s n=%zu median %.1f us  p99 %.1f us  worst %.1f us\n", what, v.size(), v[v.size() / 2],
              v[v.size() * 99 / 100], v.back());
}

enum class Path { Queue, SdlNative };

// A producer thread posts one key at a time once ReadKey is waiting.
std::vector<double> Measure(int keys, Path path) {
  std::vector<double> out;
  std::atomic<int64_t> posted_at{0};
  std::atomic<int> taken{0};
  std::thread producer([&] {
    std::mt19937 rng(1);
    for (int i = 0; i < keys; ++i) {
      while (taken.load() < i) std::this_thread::yield();
      // Let the reader settle into its wait.
      platform::SleepMs(1 + static_cast<int>(rng() % 3));
      posted_at.store(platform::NowUs());
      if (path == Path::Queue) {
        platform::PostKeyPress('A', 0, "a");
      } else {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, "a", sizeof e.text.text);
        SDL_PushEvent(&e);
      }
    }
  });
  for (int i = 0; i < keys; ++i) {
    console::ReadKey();
    out.push_back(static_cast<double>(platform::NowUs() - posted_at.load()));
    taken.store(i + 1);
  }
  producer.join();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int keys = argc > 1 ? std::atoi(argv[1]) : 500;
  setvbuf(stdout, nullptr, _IOLBF, 0);
  console::SetBackendKind(console::BackendKind::Headless);
  console::InitConsole();
  Report("event queue -> ReadKey (headless)", Measure(keys, Path::Queue));
  console::ResetConsole();

  pid_t xvfb = -1;
  if (!std::getenv("DISPLAY")) xvfb = StartXvfb();
  auto backend = platform::MakeWindowBackend();
  if (backend) {
    console::SetBackend(std::move(backend));
    console::InitConsole();
    Report("event queue -> ReadKey (SDL window wait)", Measure(keys, Path::Queue));
    Report("SDL event -> ReadKey (SDL window wait)", Measure(keys, Path::SdlNative));
    console::ResetConsole();
  } else {
    std::printf("no SDL window: window paths not measured\n");
  }
  if (xvfb > 0) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
  }
  return 0;
}
