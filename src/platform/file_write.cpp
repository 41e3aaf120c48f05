#include "platform/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/cp1252.h"

namespace platform {
namespace {

bool WriteAll(int fd, const std::string& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    ssize_t w = write(fd, bytes.data() + off, bytes.size() - off);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    off += static_cast<size_t>(w);
  }
  return true;
}

bool WriteInPlace(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  if (close(fd) != 0) ok = false;
  return ok;
}

}  // namespace

bool WriteFileReplacing(const std::string& cp1252_name, const std::string& bytes) {
  if (cp1252_name.empty()) return false;
  std::string path = ToUtf8(cp1252_name);
  struct stat st;
  bool existed = stat(path.c_str(), &st) == 0;
  // Only a plain file can be replaced by renaming; devices, links to
  // elsewhere and the like are written where they are.
  if (existed && (!S_ISREG(st.st_mode) || lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)))
    return WriteInPlace(path, bytes);
  if (existed && st.st_nlink > 1) return WriteInPlace(path, bytes);
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return WriteInPlace(path, bytes);
  // The new file keeps the old one's permissions, or gets the usual ones.
  mode_t mode = 0666;
  if (existed) mode = st.st_mode & 07777;
  else {
    mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }
  fchmod(fd, mode);
  bool ok = WriteAll(fd, bytes);
  if (fsync(fd) != 0 && errno != EINVAL) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && rename(temp.c_str(), path.c_str()) == 0) return true;
  unlink(temp.c_str());
  return false;
}

}  // namespace platform
