#include "platform/shared_library.h"

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/paths.h"

namespace platform {
namespace {
std::string& LastError() {
  static std::string e;
  return e;
}
}  // namespace

void* LoadSharedLibrary(const std::string& path) {
  // RTLD_LOCAL keeps one provider's names from answering for another's.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* e = dlerror();
    LastError() = e ? e : "cannot load " + path;
  }
  return h;
}

void* SharedLibrarySymbol(void* handle, const std::string& name) {
  if (!handle) return nullptr;
  return dlsym(handle, name.c_str());
}

void FreeSharedLibrary(void* handle) {
  if (handle) dlclose(handle);
}

std::string SharedLibraryError() { return LastError(); }

bool WaitReadable(int fd, int timeout_ms) {
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    int r = poll(&p, 1, timeout_ms);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

bool FindOnPath(const std::string& name, std::string* found) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = end > start ? dirs.substr(start, end - start) : std::string(1, '.');
    std::string candidate = dir;
    candidate += '/';
    candidate.append(name);
    if (IsExecutable(candidate)) {
      if (found) *found = candidate;
      return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace platform
