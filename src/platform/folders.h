#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"

// Folder listing for the file chooser. Names and paths are the system's own
// bytes, passed through unchanged.
namespace platform {

struct FolderEntry {
  std::string name;         // as on disk
  uint64_t size = 0;        // bytes
  int64_t modified = 0;     // seconds since the epoch
  bool folder = false;      // a folder, or a link to one
  bool regular = false;     // an ordinary file, or a link to one
  bool read_only = false;   // nobody may write it
};

// Every entry of `folder` but "." and "..", in the order the system gives
// them. Entries that cannot be examined (a dangling link) are left out. An
// unreadable folder gives an empty list.
std::vector<FolderEntry> ListFolder(const std::string& folder);

// The user's home folder ($HOME, else the password entry); "" when unknown.
std::string HomeDir();

// The local calendar date of a time stamp.
LocalDate LocalDateOf(int64_t seconds);

}  // namespace platform
