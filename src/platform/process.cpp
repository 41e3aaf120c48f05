#include "platform/process.h"

#include "platform/cp1252.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform {

std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0, n = line.size();
  for (;;) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n) {
      char c = line[i];
      if (c == '\\') {
        // Backslashes count only before a quote: 2k+1 of them give k and a quote.
        size_t k = 0;
        while (i < n && line[i] == '\\') { ++k; ++i; }
        if (i < n && line[i] == '"') {
          arg.append(k / 2, '\\');
          if (k % 2) { arg += '"'; ++i; }
        } else {
          arg.append(k, '\\');
        }
        continue;
      }
      if (c == '"') { quoted = !quoted; ++i; continue; }
      if (!quoted && (c == ' ' || c == '\t')) break;
      arg += c;
      ++i;
    }
    out.push_back(arg);
  }
  return out;
}

namespace {

bool IsOverridden(const char* entry, const std::vector<std::string>& overrides) {
  for (const auto& o : overrides) {
    size_t eq = o.find('=');
    if (eq != std::string::npos && std::strncmp(entry, o.c_str(), eq + 1) == 0) return true;
  }
  return false;
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

bool SpawnWithPipes(const std::vector<std::string>& argv_in,
                    const std::vector<std::string>& env_overrides, ChildProcess& child) {
  child = ChildProcess{};
  if (argv_in.empty() || argv_in[0].empty()) return false;
  int in[2], out[2], err[2], status[2];
  if (pipe2(in, O_CLOEXEC) != 0) return false;
  if (pipe2(out, O_CLOEXEC) != 0) { close(in[0]); close(in[1]); return false; }
  if (pipe2(err, O_CLOEXEC) != 0) { close(in[0]); close(in[1]); close(out[0]); close(out[1]); return false; }
  if (pipe2(status, O_CLOEXEC) != 0) {
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    return false;
  }

  // Everything the child needs is built before fork: after it only
  // async-signal-safe calls are allowed.
  // Inside, text is CP1252; the system's names are UTF-8.
  std::vector<std::string> args;
  for (const auto& a : argv_in) args.push_back(ToUtf8(a));
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_store;
  for (char** e = environ; e && *e; ++e)
    if (!IsOverridden(*e, env_overrides)) env_store.emplace_back(*e);
  for (const auto& o : env_overrides) env_store.push_back(o);
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);
  // PATH search done here, not in the child.
  std::string program = args[0];
  if (program.find('/') == std::string::npos) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    std::string found;
    while (start <= p.size()) {
      size_t colon = p.find(':', start);
      std::string dir = p.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      std::string cand = (dir.empty() ? "." : dir) + "/" + program;
      if (access(cand.c_str(), X_OK) == 0) { found = cand; break; }
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
    if (!found.empty()) program = found;
  }

  pid_t pid = fork();
  if (pid < 0) {
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1], status[0], status[1]}) close(fd);
    return false;
  }
  if (pid == 0) {
    setsid();
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // Nothing of ours beyond the three standard descriptors (and the status
    // pipe, closed by exec) reaches the interpreter.
    int keep = status[1];
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != keep) close(fd);
    syscall(SYS_close_range, 1024u, ~0u, 0u);
    signal(SIGPIPE, SIG_DFL);
    execve(program.c_str(), argv.data(), envp.data());
    int e = errno;
    ssize_t w = write(status[1], &e, sizeof e);
    (void)w;
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  close(status[1]);
  int e = 0;
  if (ExecFailed(status[0], e)) {
    // exec failed: the program could not be run.
    waitpid(pid, nullptr, 0);
    close(in[1]);
    close(out[0]);
    close(err[0]);
    return false;
  }
  fcntl(in[1], F_SETFL, fcntl(in[1], F_GETFL) | O_NONBLOCK);
  fcntl(out[0], F_SETFL, fcntl(out[0], F_GETFL) | O_NONBLOCK);
  fcntl(err[0], F_SETFL, fcntl(err[0], F_GETFL) | O_NONBLOCK);
  child.pid = pid;
  child.stdin_write = in[1];
  child.stdout_read = out[0];
  child.stderr_read = err[0];
  return true;
}

bool ExecFailed(int status_read, int& error) {
  ssize_t r;
  do {
    r = read(status_read, &error, sizeof error);
  } while (r < 0 && errno == EINTR);
  close(status_read);
  return r > 0;
}

int BytesWaiting(int fd) {
  if (fd < 0) return 0;
  int n = 0;
  if (ioctl(fd, FIONREAD, &n) != 0) return 0;
  return n > 0 ? n : 0;
}

int ReadNow(int fd, char* buf, int max) {
  if (fd < 0 || max <= 0) return 0;
  ssize_t r;
  do {
    r = read(fd, buf, static_cast<size_t>(max));
  } while (r < 0 && errno == EINTR);
  return r > 0 ? static_cast<int>(r) : 0;
}

void FlushChildInput(ChildProcess& child) {
  while (!child.pending_input.empty()) {
    if (child.stdin_write < 0) {
      child.pending_input.clear();
      return;
    }
    ssize_t w = write(child.stdin_write, child.pending_input.data(), child.pending_input.size());
    if (w > 0) {
      child.pending_input.erase(0, static_cast<size_t>(w));
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // full: try next time
    // The reader has gone (EPIPE) or the pipe broke: nobody will take these.
    child.pending_input.clear();
    return;
  }
}

void WriteToChild(ChildProcess& child, const std::string& bytes) {
  if (child.stdin_write < 0) return;
  child.pending_input += bytes;
  FlushChildInput(child);
}

bool ChildAlive(ChildProcess& child) {
  if (child.pid <= 0) return false;
  int st;
  pid_t r = waitpid(child.pid, &st, WNOHANG);
  if (r == child.pid) {
    child.pid = -child.pid;  // reaped; keep the number for the session kill
    return false;
  }
  return r == 0;
}

void KillChild(ChildProcess& child) {
  CloseFd(child.stdin_write);
  CloseFd(child.stdout_read);
  CloseFd(child.stderr_read);
  child.pending_input.clear();
  if (child.pid > 0) {
    // The child leads its own session: end it and whatever it started.
    kill(-child.pid, SIGKILL);
    kill(child.pid, SIGKILL);
    int st;
    while (waitpid(child.pid, &st, 0) < 0 && errno == EINTR) {
    }
  } else if (child.pid < 0) {
    kill(child.pid, SIGKILL);  // negative: its process group, if anything is left
  }
  child.pid = 0;
}

void IgnoreSigpipe() { signal(SIGPIPE, SIG_IGN); }

}  // namespace platform
