#include "frontend/interpreter.h"

#include <cstring>

#include "platform/process.h"

namespace frontend {
namespace {

struct State {
  platform::ChildProcess child;
  std::string command_line;
  char buffer[kReadLimit + 1];
} g;

}  // namespace

bool StartInterpreter(const std::string& interpreter, const std::string& script, bool banner) {
  StopInterpreter();
  platform::IgnoreSigpipe();
  // A path with blanks would be split into several arguments; quote it.
  std::string program = interpreter;
  if (program.find(' ') != std::string::npos && program.front() != '"') program = "\"" + program + "\"";
  g.command_line = program + (banner ? " -i " : " -i -q ") + script;
  auto argv = platform::SplitCommandLine(g.command_line);
  // Prompts come on standard error; the bytes must be CP1252 as ours are,
  // and arrive as the script writes them.
  return platform::SpawnWithPipes(argv, {"PYTHONIOENCODING=cp1252:replace", "PYTHONUNBUFFERED=1"}, g.child);
}

std::string ReadPipe(Pipe pipe) {
  // Input that did not fit earlier goes out as the child reads.
  platform::FlushChildInput(g.child);
  int fd = pipe == Pipe::Output ? g.child.stdout_read : g.child.stderr_read;
  int waiting = platform::BytesWaiting(fd);
  if (waiting <= 0) return std::string();
  int n = platform::ReadNow(fd, g.buffer, waiting < kReadLimit ? waiting : kReadLimit);
  if (n <= 0) return std::string();
  g.buffer[n] = '\0';
  return std::string(g.buffer, strnlen(g.buffer, static_cast<size_t>(n)));
}

void WritePipe(const std::string& text) { platform::WriteToChild(g.child, text); }

size_t InputNotTaken() {
  return g.child.pending_input.size() + static_cast<size_t>(platform::BytesWaiting(g.child.stdin_write));
}

void StopInterpreter() { platform::KillChild(g.child); }

bool InterpreterRunning() { return platform::ChildAlive(g.child); }

std::string LastCommandLine() { return g.command_line; }

}  // namespace frontend
