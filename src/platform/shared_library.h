#pragma once
#include <string>

// Loading a shared library at run time (the stand-in for LoadLibrary and
// GetProcAddress).
namespace platform {

// A handle, or nullptr when the library cannot be loaded. A name without '/'
// is looked up the system's usual way.
void* LoadSharedLibrary(const std::string& path);
// The address of an exported name, or nullptr.
void* SharedLibrarySymbol(void* handle, const std::string& name);
void FreeSharedLibrary(void* handle);
// Why the last load failed, for messages.
std::string SharedLibraryError();

// Waits until `fd` can be read (data or end of file) or timeout_ms passes.
// True when it can be read.
bool WaitReadable(int fd, int timeout_ms);
// True when `name` (no '/') is an executable file in a folder of PATH.
bool FindOnPath(const std::string& name, std::string* found = nullptr);

}  // namespace platform
