#include "platform/launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/cp1252.h"
#include "platform/process.h"

extern char** environ;

namespace platform {
namespace {

std::string g_opener;  // empty: xdg-open

bool IsUrl(const std::string& s) {
  if (s.rfind("www.", 0) == 0 || s.rfind("mailto:", 0) == 0) return true;
  size_t colon = s.find("://");
  if (colon == std::string::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i) {
    char c = s[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
              c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool RunnableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string SearchPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= p.size()) {
    size_t colon = p.find(':', start);
    std::string dir = p.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    std::string cand = (dir.empty() ? "." : dir) + "/" + name;
    if (RunnableFile(cand)) return cand;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return std::string();
}

std::string Absolute(const std::string& path, const std::string& directory) {
  if (!path.empty() && path[0] == '/') return path;
  std::string base = directory;
  if (base.empty()) {
    char buf[4096];
    if (getcwd(buf, sizeof buf)) base = buf;
  }
  if (base.empty()) return path;
  return base.back() == '/' ? base + path : base + "/" + path;
}

int ErrnoToResult(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR: return kLaunchNotFound;
    case EACCES:
    case EPERM:
    case ENOEXEC: return kLaunchDenied;
    default: return kLaunchNoResources;
  }
}

// Starts argv detached: a grandchild in its own session, reaped by init. The
// status pipe tells whether exec succeeded (it closes on exec, or carries the
// error), so a program that cannot run is a failure and nothing hangs.
int SpawnDetached(const std::vector<std::string>& args, const std::string& directory) {
  std::vector<std::string> store = args;
  std::vector<char*> argv;
  for (auto& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string dir = directory;
  int status[2];
  if (pipe2(status, O_CLOEXEC) != 0) return kLaunchNoResources;
  pid_t pid = fork();
  if (pid < 0) {
    close(status[0]);
    close(status[1]);
    return kLaunchNoResources;
  }
  if (pid == 0) {
    setsid();
    pid_t grand = fork();
    if (grand != 0) _exit(grand < 0 ? 1 : 0);
    int result = 0;
    if (!dir.empty() && chdir(dir.c_str()) != 0) {
      result = -1;  // the folder, not the program
      ssize_t w = write(status[1], &result, sizeof result);
      (void)w;
      _exit(127);
    }
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
    }
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != status[1]) close(fd);
    syscall(SYS_close_range, 1024u, ~0u, 0u);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    execve(argv[0], argv.data(), environ);
    result = errno;
    ssize_t w = write(status[1], &result, sizeof result);
    (void)w;
    _exit(127);
  }
  close(status[1]);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  int e = 0;
  if (!ExecFailed(status[0], e)) return kLaunchStarted;
  if (e == -1) return kLaunchBadDirectory;
  return ErrnoToResult(e);
}

}  // namespace

void SetDocumentOpener(const std::string& program) { g_opener = program; }

int ShellOpen(const std::string& file_in, const std::string& parameters, const std::string& directory, int) {
  if (file_in.size() > kLaunchTextLimit || parameters.size() > kLaunchTextLimit ||
      directory.size() > kLaunchTextLimit)
    return kLaunchTooLong;
  std::string file = file_in;
  if (file.size() >= 2 && file.front() == '"' && file.back() == '"') file = file.substr(1, file.size() - 2);
  if (file.empty()) return kLaunchNotFound;
  file = ToUtf8(file);
  if (!directory.empty() && !Exists(directory)) return kLaunchBadDirectory;

  std::string target;   // what to open with the opener
  std::string program;  // or the program to run
  if (IsUrl(file)) {
    target = file;
  } else if (file.find('/') == std::string::npos) {
    program = SearchPath(file);
    if (program.empty()) {
      std::string local = Absolute(file, directory);
      if (RunnableFile(local)) program = local;
      else if (Exists(local)) target = local;
      else return kLaunchNotFound;
    }
  } else {
    std::string path = Absolute(file, directory);
    if (RunnableFile(path)) program = path;
    else if (Exists(path)) target = path;
    else return kLaunchNotFound;
  }

  std::vector<std::string> args;
  if (!program.empty()) {
    args.push_back(program);
    for (const auto& a : SplitCommandLine(parameters)) args.push_back(ToUtf8(a));
  } else {
    std::string opener = g_opener.empty() ? "xdg-open" : g_opener;
    std::string found = opener.find('/') == std::string::npos ? SearchPath(opener) : opener;
    if (found.empty() || !RunnableFile(found)) return kLaunchNoOpener;
    args = {found, target};
  }
  return SpawnDetached(args, directory);
}

}  // namespace platform
