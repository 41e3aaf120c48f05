#include "platform/events.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>

namespace platform {
namespace {

// A self-pipe lets one wait cover both posted events and a descriptor.
struct State {
  std::mutex mutex;
  std::deque<Event> queue;
  int wake[2] = {-1, -1};
  EventSource source = nullptr;
  int fd = -1;
} g;

std::once_flag g_pipe_once;

void EnsurePipe() {
  std::call_once(g_pipe_once, [] {
    if (pipe2(g.wake, O_CLOEXEC | O_NONBLOCK) != 0) g.wake[0] = g.wake[1] = -1;
  });
}

void Signal() {
  EnsurePipe();
  if (g.wake[1] >= 0) {
    char b = 1;
    ssize_t r = write(g.wake[1], &b, 1);
    (void)r;  // a full pipe already wakes the waiter
  }
}

void DrainWake() {
  if (g.wake[0] < 0) return;
  char buf[256];
  while (read(g.wake[0], buf, sizeof buf) > 0) {
  }
}

}  // namespace

void PostEvent(const Event& e) {
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    g.queue.push_back(e);
  }
  Signal();
}

void PostMessage(int64_t message, int64_t wparam, int64_t lparam) {
  Event e;
  e.type = EventType::Message;
  e.a = message;
  e.b = wparam;
  e.c = lparam;
  PostEvent(e);
}

bool PollEvent(Event& out) {
  std::lock_guard<std::mutex> lock(g.mutex);
  if (g.queue.empty()) return false;
  out = std::move(g.queue.front());
  g.queue.pop_front();
  return true;
}

size_t PendingEvents() {
  std::lock_guard<std::mutex> lock(g.mutex);
  return g.queue.size();
}

bool WaitEvent(int timeout_ms) {
  EnsurePipe();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    PollEventSource();
    if (PendingEvents() > 0) return true;
    int wait = -1;
    if (timeout_ms >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      wait = static_cast<int>(left);
    }
    pollfd fds[2];
    int n = 0;
    if (g.wake[0] >= 0) fds[n++] = {g.wake[0], POLLIN, 0};
    if (g.fd >= 0) fds[n++] = {g.fd, POLLIN, 0};
    int r = poll(fds, n, wait);
    DrainWake();
    if (r == 0 && timeout_ms >= 0) {
      PollEventSource();
      return PendingEvents() > 0;
    }
  }
}

void WakeWaiters() { Signal(); }

void SetEventSource(EventSource source) { g.source = source; }
void PollEventSource() {
  if (g.source) g.source();
}
void SetWaitDescriptor(int fd) { g.fd = fd; }

void ResetEvents() {
  std::lock_guard<std::mutex> lock(g.mutex);
  g.queue.clear();
  g.source = nullptr;
  g.fd = -1;
}

}  // namespace platform
