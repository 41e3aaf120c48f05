#pragma once
#include <string>
#include <vector>

namespace platform {

// A child process whose standard input, output and error are pipes.
struct ChildProcess {
  int pid = 0;            // the program, or its keeper when it has one
  int alive_read = -1;    // with a keeper: hangs up when the program ends
  bool keeper = false;
  int stdin_write = -1;   // we write the child's input here
  int stdout_read = -1;   // we read the child's output here
  int stderr_read = -1;
  std::string pending_input;  // bytes the child's input could not take yet
};

// Splits a command line as Windows does: blanks separate arguments, double
// quotes group blanks and are removed, backslashes are literal except before
// a quote. Never handed to a shell.
std::vector<std::string> SplitCommandLine(const std::string& line);

struct SpawnOptions {
  // The arguments are already the system's bytes (names from the command
  // line or the disk), not CP1252 to convert.
  bool system_bytes = false;
  // A keeper process stands between us and the program: everything the
  // program starts, even what leaves its session, stays the keeper's to end
  // (it is the subreaper of the tree), and ends when KillChild comes or when
  // we go.
  bool keep_tree = false;
};

// Arguments are CP1252 and reach the program as UTF-8 (unless the options
// say they are the system's bytes already).
// Starts argv[0] (searched on PATH when it has no '/') in a new session, in
// the current directory, with the current environment plus `env_overrides`
// ("NAME=value"). Only the three standard descriptors are inherited. Returns
// false (and leaves `child` without a process) when the program cannot be run.
bool SpawnWithPipes(const std::vector<std::string>& argv,
                    const std::vector<std::string>& env_overrides, ChildProcess& child,
                    const SpawnOptions& options = {});

// Bytes waiting on a read descriptor right now (FIONREAD); 0 on failure.
int BytesWaiting(int fd);
// Reads up to max bytes without waiting; returns bytes read (0 when none).
int ReadNow(int fd, char* buf, int max);
// Writes as much as fits now; the rest stays in child.pending_input and goes
// out on later calls. Never blocks; a child that has gone drops the bytes.
void WriteToChild(ChildProcess& child, const std::string& bytes);
void FlushChildInput(ChildProcess& child);
// True while the child has not ended (reaps it when it has).
bool ChildAlive(ChildProcess& child);
// Ends the child's whole session (with a keeper: every descendant) and
// reaps it; closes our pipe ends.
void KillChild(ChildProcess& child);
// Sends SIGINT to the child's process group, as a terminal's Ctrl+C would.
void InterruptChild(const ChildProcess& child);

// Reads, and closes, the close-on-exec status pipe of a child just forked:
// true with the errno the child wrote when its exec failed, false when the
// pipe closed empty because the exec went through.
bool ExecFailed(int status_read, int& error);

// Called once at start: a write to a pipe whose reader has gone must not
// kill us.
void IgnoreSigpipe();

}  // namespace platform
