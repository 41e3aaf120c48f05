#pragma once
#include <string>

// Opening a program or a document the way a desktop shell does.
namespace platform {

// Results: above 32 means started; 32 or less is a failure.
constexpr int kLaunchStarted = 33;
constexpr int kLaunchNotFound = 2;        // no such program or file
constexpr int kLaunchBadDirectory = 3;    // the working folder cannot be entered
constexpr int kLaunchDenied = 5;          // found but cannot be run
constexpr int kLaunchNoResources = 8;     // fork or pipe failed
constexpr int kLaunchTooLong = 27;        // a text above kLaunchTextLimit characters
constexpr int kLaunchNoOpener = 31;       // a document, but xdg-open is missing
constexpr size_t kLaunchTextLimit = 511;

// Opens `file` with `parameters` (split as a Windows command line, never by a
// shell) in `directory` (empty: ours). A program (an executable file, or a
// bare name found on PATH) is started with those parameters; anything else
// (a document, a folder, a URL) is handed to xdg-open. Either way the new
// process runs detached in its own session with its standard descriptors on
// /dev/null, and nothing waits for it. `file` and `parameters` are CP1252;
// one pair of double quotes around `file` is removed. `show` is accepted for
// the callers' sake; the desktop decides how windows appear.
int ShellOpen(const std::string& file, const std::string& parameters, const std::string& directory,
              int show = 1);

// The program xdg-open stands for (tests point it elsewhere); empty restores it.
void SetDocumentOpener(const std::string& program);

}  // namespace platform
