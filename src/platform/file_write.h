#pragma once
#include <string>

namespace platform {

// Writes bytes as the whole content of the file `cp1252_name` (relative names
// against the current directory), replacing any file of that name. The file
// is never truncated in place: the bytes go to a temporary file beside it that
// is renamed over the old one only when everything was written, synced and
// closed. A symbolic link keeps being a link: its final target is replaced.
// A name with other hard links gets the new content, the other names keep the
// old. Anything but a plain file (a FIFO, a device, a folder) is refused.
// False when the file could not be replaced; the old file is then untouched
// and `error` (when given) says why, in English, for the log.
bool WriteFileReplacing(const std::string& cp1252_name, const std::string& bytes,
                        std::string* error = nullptr);

}  // namespace platform
