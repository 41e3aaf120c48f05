#pragma once
#include <string>

namespace platform {

// Folder of the running executable (no trailing slash).
std::string ExecutableDir();
// The data folder of the installation or the build tree: $SERPA_DATA_DIR,
// else <exe dir>/data, else <exe dir>/../share/serpa. No trailing slash.
std::string DataDir();
// Current working directory ("" on failure).
std::string CurrentDir();
bool ChangeDir(const std::string& dir);
bool FileExists(const std::string& path);  // a regular file (or a link to one)
bool IsExecutable(const std::string& path);
bool DirExists(const std::string& path);
// Whole file into a string; false when it cannot be read.
bool ReadFile(const std::string& path, std::string& out);

}  // namespace platform
