#include "platform/events.h"

#include "platform/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <vector>

namespace platform {
namespace {

// A self-pipe lets one wait cover both posted events and a descriptor.
struct State {
  std::mutex mutex;
  std::deque<Event> queue;
  size_t keys = 0;          // key events in the queue
  bool keys_held = false;   // main thread only
  int wake[2] = {-1, -1};
  EventSource source = nullptr;
  int fd = -1;
  WaitHook wait_hook = nullptr;              // main thread only
  std::atomic<WakeHook> wake_hook{nullptr};  // read by posting threads
  std::atomic<bool> waiting{false};
  int recall_ms = -1;  // set by the source during a poll
  struct Receiver {
    int64_t message;
    MessageReceiver receive;
  };
  std::vector<Receiver> receivers;  // main thread only
} g;

std::once_flag g_pipe_once;

void EnsurePipe() {
  std::call_once(g_pipe_once, [] {
    if (pipe2(g.wake, O_CLOEXEC | O_NONBLOCK) != 0) g.wake[0] = g.wake[1] = -1;
  });
}

void Signal() {
  // Only a blocked native wait needs waking; the pipe is cheap and always written.
  WakeHook wake = g.wake_hook.load();
  if (wake && g.waiting.load()) wake();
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

bool IsKeyEvent(const Event& e) {
  switch (e.type) {
    case EventType::KeyDown:
    case EventType::SysKeyDown: return e.a != vk::kCancel;
    case EventType::KeyUp:
    case EventType::Char: return true;
    default: return false;
  }
}

void PostEvent(const Event& e) {
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    g.queue.push_back(e);
    if (IsKeyEvent(e)) ++g.keys;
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
  if (IsKeyEvent(out)) --g.keys;
  return true;
}

bool PollEventHoldingKeys(Event& out) {
  std::lock_guard<std::mutex> lock(g.mutex);
  for (auto it = g.queue.begin(); it != g.queue.end();) {
    if (!IsKeyEvent(*it)) {
      out = std::move(*it);
      g.queue.erase(it);
      return true;
    }
    if (it->repeat) {
      it = g.queue.erase(it);
      --g.keys;
    } else {
      ++it;
    }
  }
  return false;
}

void SetKeysHeld(bool held) { g.keys_held = held; }

size_t PendingKeyEvents() {
  std::lock_guard<std::mutex> lock(g.mutex);
  return g.keys;
}

bool KeyBacklogFull() { return PendingKeyEvents() >= kKeyBacklogLimit; }

size_t PendingEvents() {
  std::lock_guard<std::mutex> lock(g.mutex);
  return g.queue.size();
}

namespace {
bool TakeableWaiting() {
  std::lock_guard<std::mutex> lock(g.mutex);
  if (!g.keys_held) return !g.queue.empty();
  return g.queue.size() > g.keys;
}
}  // namespace

bool WaitEvent(int timeout_ms) {
  EnsurePipe();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    PollEventSource();
    if (TakeableWaiting()) return true;
    // An orderly end was asked for: no endless wait may hold it up (a
    // bounded one still sleeps, so that loops around it do not spin).
    if (TerminationRequested() && timeout_ms < 0) return false;
    int wait = -1;
    if (timeout_ms >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      wait = static_cast<int>(left);
    }
    // A source holding half a sequence must be polled again soon.
    if (g.recall_ms >= 0 && (wait < 0 || g.recall_ms < wait)) wait = g.recall_ms;
    if (g.wait_hook) {
      // A signal can only write the pipe, which the native wait does not
      // watch: look again now and then.
      if (wait < 0 || wait > 250) wait = 250;
      g.waiting.store(true);
      // An event posted between the check above and the flag would not wake us.
      if (!TakeableWaiting()) g.wait_hook(wait);
      g.waiting.store(false);
      DrainWake();
      continue;
    }
    pollfd fds[2];
    int n = 0;
    if (g.wake[0] >= 0) fds[n++] = {g.wake[0], POLLIN, 0};
    // With a full backlog the source leaves its input unread: watching it
    // would wake us at once, for ever.
    if (g.fd >= 0 && !KeyBacklogFull()) fds[n++] = {g.fd, POLLIN, 0};
    poll(fds, n, wait);
    DrainWake();
  }
}

void WakeWaiters() { Signal(); }

void WakeFromSignal() {
  if (g.wake[1] >= 0) {
    char b = 1;
    ssize_t r = write(g.wake[1], &b, 1);
    (void)r;
  }
}

void SetEventSource(EventSource source) { g.source = source; }
void PollEventSource() {
  g.recall_ms = -1;
  if (g.source) g.source();
}
void RecallSourceIn(int ms) {
  if (ms < 0) ms = 0;
  if (g.recall_ms < 0 || ms < g.recall_ms) g.recall_ms = ms;
}
void SetWaitHooks(WaitHook wait, WakeHook wake) {
  g.wait_hook = wait;
  g.wake_hook.store(wake);
}
void SetWaitDescriptor(int fd) { g.fd = fd; }

void SetMessageReceiver(int64_t message, MessageReceiver receiver) {
  auto& r = g.receivers;
  r.erase(std::remove_if(r.begin(), r.end(), [&](const State::Receiver& x) { return x.message == message; }),
          r.end());
  if (receiver) r.push_back({message, receiver});
}

void DeliverMessage(int64_t message, int64_t wparam, int64_t lparam) {
  for (const State::Receiver& x : g.receivers) {
    if (x.message == message) {
      x.receive(wparam, lparam);
      return;
    }
  }
}

void ResetEvents() {
  std::lock_guard<std::mutex> lock(g.mutex);
  g.queue.clear();
  g.keys = 0;
  g.keys_held = false;
  g.source = nullptr;
  g.fd = -1;
  g.wait_hook = nullptr;
  g.wake_hook.store(nullptr);
  g.recall_ms = -1;
}

int ControlCharFor(int key, int mods) {
  bool ctrl = mods & kModCtrl, alt = mods & kModAlt;
  if (alt) return -1;  // Alt and Ctrl+Alt keys of a plain layout make no character
  switch (key) {
    case vk::kReturn: return 13;
    case vk::kBack: return 8;
    case vk::kEscape: return ctrl ? -1 : 27;
    case vk::kTab: return ctrl ? -1 : 9;
    default: break;
  }
  if (ctrl && key >= 'A' && key <= 'Z') return key - 'A' + 1;
  return -1;
}

int VirtualKeyForChar(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
  if (c == ' ') return vk::kSpace;
  return vk::kOem;
}

void PostKeyPress(int key, int mods, const std::string& text, bool repeat) {
  Event e;
  e.repeat = repeat;
  bool alt = mods & kModAlt, ctrl = mods & kModCtrl;
  e.type = (alt && !ctrl) || (key == vk::kF1 + 9 && !ctrl) ? EventType::SysKeyDown : EventType::KeyDown;
  e.a = key;
  e.b = mods;
  PostEvent(e);
  Event c;
  c.type = EventType::Char;
  c.b = mods;
  c.repeat = repeat;
  if (text.empty()) {
    int ch = ControlCharFor(key, mods);
    if (ch < 0) return;
    c.a = ch;
    PostEvent(c);
    return;
  }
  for (unsigned char b : text) {
    c.a = b;
    PostEvent(c);
  }
}

void PostKeyRelease(int key, int mods) {
  Event e;
  e.type = EventType::KeyUp;
  e.a = key;
  e.b = mods;
  PostEvent(e);
}

}  // namespace platform
