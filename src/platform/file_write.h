#pragma once
#include <string>

namespace platform {

// Writes bytes as the whole content of the file `cp1252_name` (relative names
// against the current directory), replacing any file of that name. The bytes
// go to a temporary file beside it that is renamed over the old one only when
// everything was written and closed, so a failed save never destroys what was
// there; where no file can be made beside it, the file is rewritten in place.
// False when the file could not be created, written or closed.
bool WriteFileReplacing(const std::string& cp1252_name, const std::string& bytes);

}  // namespace platform
