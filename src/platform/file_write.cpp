#include "platform/file_write.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/cp1252.h"

namespace platform {
namespace {

constexpr int kMaxLinkHops = 40;  // as the kernel's own limit

bool WriteAll(int fd, const std::string& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    ssize_t w = write(fd, bytes.data() + off, bytes.size() - off);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = ENOSPC;
      return false;
    }
    off += static_cast<size_t>(w);
  }
  return true;
}

std::string DirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Fail(std::string* error, const std::string& what, int err) {
  if (error) *error = what + ": " + std::strerror(err);
  return false;
}

// The name a chain of symbolic links ends at (the name itself when it is no
// link). The end need not exist: a dangling link is saved through too.
bool FollowLinks(std::string path, std::string& out, std::string* error) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      out = path;
      return true;
    }
    char buf[PATH_MAX];
    ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return Fail(error, path, errno);
    std::string target(buf, static_cast<size_t>(n));
    path = target[0] == '/' ? target : DirOf(path) + "/" + target;
  }
  return Fail(error, path, ELOOP);
}

}  // namespace

bool WriteFileReplacing(const std::string& cp1252_name, const std::string& bytes, std::string* error) {
  if (cp1252_name.empty()) return Fail(error, "(no name)", ENOENT);
  std::string path;
  if (!FollowLinks(ToUtf8(cp1252_name), path, error)) return false;
  struct stat st;
  bool existed = stat(path.c_str(), &st) == 0;
  if (!existed && errno != ENOENT) return Fail(error, path, errno);
  // Replacing a FIFO, a device or a folder by a plain file would be wrong,
  // and writing to one may block or never end.
  if (existed && !S_ISREG(st.st_mode)) return Fail(error, path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);

  std::string temp = DirOf(path) + "/." + BaseOf(path) + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return Fail(error, path, errno);
  // The new file keeps the old one's permissions and owner, or gets the usual ones.
  mode_t mode = 0666;
  if (existed) {
    mode = st.st_mode & 07777;
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Only root may give a file away; a user's own file stays theirs anyway.
    }
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }
  fchmod(fd, mode);
  int err = 0;
  if (!WriteAll(fd, bytes)) err = errno;
  if (!err && fsync(fd) != 0 && errno != EINVAL) err = errno;
  if (close(fd) != 0 && !err) err = errno;
  if (!err && rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err) {
    unlink(temp.c_str());
    return Fail(error, path, err);
  }
  // The rename itself is on disk once the folder is synced.
  int dir = open(DirOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

}  // namespace platform
