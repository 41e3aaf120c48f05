#include "platform/process.h"

#include "platform/cp1252.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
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

// Everything below up to SpawnWithPipes runs in a forked child of a program
// with threads: only async-signal-safe calls, no allocation.

// Turns the program's process into the interpreter: pipes on 0, 1, 2, no
// other descriptor but the status pipe (closed by exec), default signals.
[[noreturn]] void ExecProgram(int in, int out, int err, int status, const char* program, char* const* argv,
                              char* const* envp) {
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != status) close(fd);
  syscall(SYS_close_range, 1024u, ~0u, 0u);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGCHLD, SIGHUP}) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(program, argv, envp);
  int e = errno;
  ssize_t w = write(status, &e, sizeof e);
  (void)w;
  _exit(127);
}

volatile sig_atomic_t g_keeper_ending = 0;
void KeeperTerm(int) { g_keeper_ending = 1; }
void KeeperChild(int) {}

long ParseLong(const char* s, const char** end) {
  long v = 0;
  while (*s >= '0' && *s <= '9') v = v * 10 + (*s++ - '0');
  *end = s;
  return v;
}

// The keeper's parent is gone or asked for the end: every process whose
// parent is the keeper is killed. Their children then come to the keeper
// (it is their subreaper) and are killed on the next round.
void KillKeeperChildren(pid_t self) {
  int dir = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  alignas(8) char entries[4096];
  for (;;) {
    long n = syscall(SYS_getdents64, dir, entries, sizeof entries);
    if (n <= 0) break;
    for (long off = 0; off < n;) {
      auto* d = reinterpret_cast<struct dirent64*>(entries + off);
      off += d->d_reclen;
      const char* end;
      long pid = ParseLong(d->d_name, &end);
      if (pid <= 0 || *end != '\0') continue;
      char path[64] = "/proc/";
      size_t len = 6;
      for (const char* c = d->d_name; *c && len < 50; ++c) path[len++] = *c;
      const char tail[] = "/stat";
      for (size_t i = 0; i < sizeof tail; ++i) path[len++] = tail[i];
      int fd = open(path, O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      char stat[512];
      ssize_t r = read(fd, stat, sizeof stat - 1);
      close(fd);
      if (r <= 0) continue;
      stat[r] = '\0';
      // "pid (name) state ppid ...": the name may hold anything, so the
      // last ')' ends it.
      char* close_paren = nullptr;
      for (char* c = stat; *c; ++c)
        if (*c == ')') close_paren = c;
      if (!close_paren || close_paren[1] != ' ' || !close_paren[2] || close_paren[3] != ' ') continue;
      long ppid = ParseLong(close_paren + 4, &end);
      if (ppid == self) kill(static_cast<pid_t>(pid), SIGKILL);
    }
  }
  close(dir);
}

[[noreturn]] void RunKeeper(pid_t parent, int in, int out, int err, int status, int alive_write, const char* program,
                            char* const* argv, char* const* envp) {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = KeeperTerm;
  sigaction(SIGTERM, &sa, nullptr);
  sa.sa_handler = KeeperChild;
  sigaction(SIGCHLD, &sa, nullptr);
  // Ctrl+Break's SIGINT goes to the whole group: it is the program's, not ours.
  sa.sa_handler = SIG_IGN;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  sigset_t wake, none;
  sigemptyset(&wake);
  sigaddset(&wake, SIGTERM);
  sigaddset(&wake, SIGCHLD);
  sigprocmask(SIG_BLOCK, &wake, nullptr);
  sigemptyset(&none);
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  // When we go, however we go, the keeper ends the tree.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) g_keeper_ending = 1;
  pid_t program_pid = fork();
  if (program_pid == 0) ExecProgram(in, out, err, status, program, argv, envp);
  if (program_pid < 0) {
    int e = errno;
    ssize_t w = write(status, &e, sizeof e);
    (void)w;
    _exit(127);
  }
  // The keeper holds nothing of ours but the line that tells the program is alive.
  for (int fd = 0; fd < 1024; ++fd)
    if (fd != alive_write) close(fd);
  syscall(SYS_close_range, 1024u, ~0u, 0u);
  for (;;) {
    int st;
    pid_t r;
    while ((r = waitpid(-1, &st, WNOHANG)) > 0) {
      if (r == program_pid && alive_write >= 0) {
        close(alive_write);
        alive_write = -1;
      }
    }
    if (r < 0 && errno == ECHILD) _exit(0);
    if (g_keeper_ending) KillKeeperChildren(getpid());
    sigsuspend(&none);
  }
}

}  // namespace

bool SpawnWithPipes(const std::vector<std::string>& argv_in,
                    const std::vector<std::string>& env_overrides, ChildProcess& child,
                    const SpawnOptions& options) {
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
  for (const auto& a : argv_in) args.push_back(options.system_bytes ? a : ToUtf8(a));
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

  int alive[2] = {-1, -1};
  if (options.keep_tree && pipe2(alive, O_CLOEXEC) != 0) {
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1], status[0], status[1]}) close(fd);
    return false;
  }
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1], status[0], status[1], alive[0], alive[1]})
      if (fd >= 0) close(fd);
    return false;
  }
  if (pid == 0) {
    setsid();
    // Nothing of ours beyond the three standard descriptors (and the status
    // pipe, closed by exec) reaches the program.
    if (options.keep_tree)
      RunKeeper(parent, in[0], out[1], err[1], status[1], alive[1], program.c_str(), argv.data(), envp.data());
    ExecProgram(in[0], out[1], err[1], status[1], program.c_str(), argv.data(), envp.data());
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  close(status[1]);
  if (alive[1] >= 0) close(alive[1]);
  int e = 0;
  if (ExecFailed(status[0], e)) {
    // exec failed: the program could not be run.
    waitpid(pid, nullptr, 0);
    close(in[1]);
    close(out[0]);
    close(err[0]);
    if (alive[0] >= 0) close(alive[0]);
    return false;
  }
  child.alive_read = alive[0];
  child.keeper = options.keep_tree;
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
  if (child.keeper) {
    // The keeper lets its end of the line go when the program ends.
    if (child.alive_read < 0) return false;
    pollfd p{child.alive_read, POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && p.revents != 0) {
      CloseFd(child.alive_read);
      return false;
    }
    return true;
  }
  if (child.pid <= 0) return false;
  int st;
  pid_t r = waitpid(child.pid, &st, WNOHANG);
  if (r == child.pid) {
    child.pid = -child.pid;  // reaped; keep the number for the session kill
    return false;
  }
  return r == 0;
}

namespace {

// Asks the keeper to end the tree and waits for it; a keeper that does not
// answer in time is killed with its session.
void EndKeeper(pid_t keeper) {
  kill(keeper, SIGTERM);
  int st;
  for (int i = 0; i < 400; ++i) {
    pid_t r = waitpid(keeper, &st, WNOHANG);
    if (r == keeper || (r < 0 && errno != EINTR)) return;
    usleep(5000);
  }
  kill(-keeper, SIGKILL);
  kill(keeper, SIGKILL);
  while (waitpid(keeper, &st, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

void InterruptChild(const ChildProcess& child) {
  int pid = child.pid < 0 ? -child.pid : child.pid;
  if (pid > 0) kill(-pid, SIGINT);
}

void KillChild(ChildProcess& child) {
  CloseFd(child.stdin_write);
  CloseFd(child.stdout_read);
  CloseFd(child.stderr_read);
  child.pending_input.clear();
  if (child.alive_read >= 0 || child.keeper) {
    CloseFd(child.alive_read);
    if (child.pid > 0) EndKeeper(child.pid);
    child.pid = 0;
    child.keeper = false;
    return;
  }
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
