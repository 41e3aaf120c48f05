#include "frontend/interpreter.h"

#include <cstring>

#include "platform/cp1252.h"
#include "platform/process.h"

namespace frontend {
namespace {

struct State {
  platform::ChildProcess child;
  std::string command_line;
  char buffer[kReadLimit + 1];
} g;

}  // namespace

bool StartInterpreter(const std::string& interpreter, const std::string& script, bool banner,
                      const std::string& script_bytes) {
  StopInterpreter();
  platform::IgnoreSigpipe();
  // A path with blanks would be split into several arguments; quote it.
  std::string program = interpreter;
  if (program.find(' ') != std::string::npos && program.front() != '"') program = "\"" + program + "\"";
  const std::string options_part = banner ? " -i " : " -i -q ";
  g.command_line = program + options_part + script;
  platform::SpawnOptions options;
  // Whatever the script starts ends with it.
  options.keep_tree = true;
  std::vector<std::string> argv;
  if (script_bytes.empty()) {
    argv = platform::SplitCommandLine(g.command_line);
  } else {
    // The name as it is on disk: split the same way (quotes and blanks are
    // the same bytes in UTF-8), never through CP1252.
    argv = platform::SplitCommandLine(platform::ToUtf8(program) + options_part + script_bytes);
    options.system_bytes = true;
  }
  // Prompts come on standard error; the bytes must be CP1252 as ours are,
  // and arrive as the script writes them.
  return platform::SpawnWithPipes(argv, {"PYTHONIOENCODING=cp1252:replace", "PYTHONUNBUFFERED=1"}, g.child, options);
}

void InterruptInterpreter() { platform::InterruptChild(g.child); }

std::string ReadPipe(Pipe pipe) {
  // Input that did not fit earlier goes out as the child reads.
  platform::FlushChildInput(g.child);
  int fd = pipe == Pipe::Output ? g.child.stdout_read : g.child.stderr_read;
  int waiting = platform::BytesWaiting(fd);
  if (waiting <= 0) return std::string();
  int n = platform::ReadNow(fd, g.buffer, waiting < kReadLimit ? waiting : kReadLimit);
  if (n <= 0) return std::string();
  // A zero byte would cut the text short: it shows as a blank instead.
  std::string text(g.buffer, static_cast<size_t>(n));
  for (char& c : text)
    if (c == '\0') c = ' ';
  return text;
}

void WritePipe(const std::string& text) { platform::WriteToChild(g.child, text); }

size_t InputNotTaken() {
  return g.child.pending_input.size() + static_cast<size_t>(platform::BytesWaiting(g.child.stdin_write));
}

void StopInterpreter() { platform::KillChild(g.child); }

bool InterpreterRunning() { return platform::ChildAlive(g.child); }

std::string LastCommandLine() { return g.command_line; }

}  // namespace frontend
