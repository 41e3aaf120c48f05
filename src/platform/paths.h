#pragma once
#include <cstddef>
#include <cstdio>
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
// A folder name ready for a file name to be appended: '/' is added unless the
// name is empty or already ends in a separator. Folders written in settings
// may end in Windows' '\', which counts as the end (kSlashOrBackslash); a
// folder already found on disk as written is a Linux path, where '\' is an
// ordinary character (kSlashOnly).
enum class FolderEnd { kSlashOrBackslash, kSlashOnly };
std::string WithSlash(std::string folder, FolderEnd end = FolderEnd::kSlashOrBackslash);
// Data files are opened without waiting (a FIFO or a device put in the place
// of a recording would block for ever) and must be plain files.
// A descriptor open for reading, or -1 (errno tells why; EINVAL: not a file).
int OpenRegularFile(const std::string& path);
// The same as a stdio stream, or nullptr.
std::FILE* OpenRegularFileStream(const std::string& path);

// Most bytes ReadFile takes unless told otherwise: far above any data file
// of ours, far below what would exhaust memory.
constexpr size_t kReadFileMax = 64u << 20;
// Whole plain file into a string; false when it cannot be read or holds more
// than max_bytes.
bool ReadFile(const std::string& path, std::string& out, size_t max_bytes = kReadFileMax);

}  // namespace platform
