#include "platform/message_box.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/cp1252.h"

namespace platform {
namespace {

// Past this the log starts again, the old one kept as serpa.log.1.
constexpr off_t kLogMaxBytes = 1 << 20;
// A library that floods standard error must not fill memory: the newest
// messages beyond this are dropped until the front end has taken some.
constexpr size_t kPendingMax = 64;
constexpr size_t kLineMax = 1000;

struct Capture {
  int saved_stderr = -1;  // the terminal's own standard error
  int read_end = -1;
  int stop_pipe[2] = {-1, -1};
  std::thread reader;
  std::string partial;  // a line not ended yet (reader thread only)
};

struct State {
  std::mutex mutex;
  std::deque<std::string> pending;
  std::string log_path;  // resolved on first use
  MessageBoxHandler handler = nullptr;
  Capture capture;
} g;

void MakeDirs(const std::string& dir) {
  for (size_t at = 1; at <= dir.size(); ++at) {
    if (at == dir.size() || dir[at] == '/') mkdir(dir.substr(0, at).c_str(), 0700);
  }
}

std::string ResolveLogPath() {
  std::string dir;
  if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x == '/') {
    dir = std::string(x) + "/serpa";
  } else {
    const char* home = std::getenv("HOME");
    dir = std::string(home && *home ? home : ".") + "/.local/state/serpa";
  }
  return dir + "/serpa.log";
}

void AppendToLogLocked(const std::string& cp1252) {
  if (g.log_path.empty()) g.log_path = ResolveLogPath();
  const std::string& path = g.log_path;
  size_t slash = path.rfind('/');
  if (slash != std::string::npos) MakeDirs(path.substr(0, slash));
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && st.st_size > kLogMaxBytes) rename(path.c_str(), (path + ".1").c_str());
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  char when[32] = "";
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  if (localtime_r(&now, &tm)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
  std::string one_line;
  for (char c : cp1252) one_line += (c == '\n' || c == '\r') ? ' ' : c;
  std::string line = std::string(when) + " serpa[" + std::to_string(getpid()) + "]: " + ToUtf8(one_line) + "\n";
  // One write with O_APPEND: lines of two programs never mix.
  ssize_t w = write(fd, line.data(), line.size());
  (void)w;
  close(fd);
}

void KeepLocked(const std::string& text) {
  if (g.pending.size() < kPendingMax) g.pending.push_back(text);
}

// One line read from standard error: UTF-8 from the libraries, CP1252 inside.
void TakeCapturedLine(std::string line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  if (line.empty()) return;
  if (line.size() > kLineMax) line.resize(kLineMax);
  std::string text = FromUtf8(line);
  std::lock_guard<std::mutex> lock(g.mutex);
  AppendToLogLocked(text);
  KeepLocked(text);
}

void TakeCapturedBytes(const char* p, size_t n) {
  std::string& partial = g.capture.partial;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == '\n') {
      TakeCapturedLine(std::move(partial));
      partial.clear();
    } else if (partial.size() < kLineMax) {
      partial += p[i];
    }
  }
}

void ReadCaptured(int read_end, int stop) {
  char buf[4096];
  for (;;) {
    pollfd fds[2] = {{read_end, POLLIN, 0}, {stop, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      ssize_t n = read(read_end, buf, sizeof buf);
      if (n > 0) TakeCapturedBytes(buf, static_cast<size_t>(n));
      else if (n == 0) break;
      else if (errno != EINTR && errno != EAGAIN) break;
      continue;
    }
    if (fds[1].revents) break;
  }
}

}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) { g.handler = handler; }

void LogMessage(const std::string& text) {
  std::lock_guard<std::mutex> lock(g.mutex);
  AppendToLogLocked(text);
}

void TellUser(const std::string& text, const std::string& logged) {
  std::lock_guard<std::mutex> lock(g.mutex);
  AppendToLogLocked(logged.empty() ? text : logged);
  KeepLocked(text);
}

void MessageBox(const std::string& title, const std::string& text) {
  bool captured;
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    AppendToLogLocked(title + ": " + text);
    KeepLocked(text);
    captured = g.capture.saved_stderr >= 0;
  }
  if (g.handler) {
    g.handler(title, text);
  } else if (!captured) {
    std::string line = ToUtf8(title) + ": " + ToUtf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
}

std::vector<std::string> TakeUserMessages() {
  std::lock_guard<std::mutex> lock(g.mutex);
  std::vector<std::string> out(g.pending.begin(), g.pending.end());
  g.pending.clear();
  return out;
}

std::string MessageLogPath() {
  std::lock_guard<std::mutex> lock(g.mutex);
  if (g.log_path.empty()) g.log_path = ResolveLogPath();
  return g.log_path;
}

void CaptureStandardError() {
  Capture& c = g.capture;
  if (c.saved_stderr >= 0 || !isatty(2)) return;
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return;
  if (pipe2(c.stop_pipe, O_CLOEXEC) != 0) {
    close(p[0]);
    close(p[1]);
    return;
  }
  std::fflush(stderr);
  c.saved_stderr = fcntl(2, F_DUPFD_CLOEXEC, 3);
  if (c.saved_stderr < 0 || dup2(p[1], 2) < 0) {
    if (c.saved_stderr >= 0) close(c.saved_stderr);
    c.saved_stderr = -1;
    for (int fd : {p[0], p[1], c.stop_pipe[0], c.stop_pipe[1]}) close(fd);
    c.stop_pipe[0] = c.stop_pipe[1] = -1;
    return;
  }
  close(p[1]);
  c.read_end = p[0];
  c.reader = std::thread(ReadCaptured, c.read_end, c.stop_pipe[0]);
}

void ReleaseStandardError() {
  Capture& c = g.capture;
  if (c.saved_stderr < 0) return;
  std::fflush(stderr);
  dup2(c.saved_stderr, 2);
  close(c.saved_stderr);
  // A program started from here may still hold the pipe's writing end, so
  // the reader is told to stop rather than waiting for the end of the pipe.
  ssize_t w = write(c.stop_pipe[1], "x", 1);
  (void)w;
  if (c.reader.joinable()) c.reader.join();
  // What was written just before the release is logged.
  fcntl(c.read_end, F_SETFL, O_NONBLOCK);
  char buf[4096];
  ssize_t n;
  while ((n = read(c.read_end, buf, sizeof buf)) > 0) TakeCapturedBytes(buf, static_cast<size_t>(n));
  if (!c.partial.empty()) TakeCapturedLine(std::move(c.partial));
  c.partial.clear();
  for (int fd : {c.read_end, c.stop_pipe[0], c.stop_pipe[1]}) close(fd);
  c.read_end = c.saved_stderr = -1;
  c.stop_pipe[0] = c.stop_pipe[1] = -1;
}

void ResetUserMessages() {
  std::lock_guard<std::mutex> lock(g.mutex);
  g.pending.clear();
  g.log_path.clear();
}

}  // namespace platform
