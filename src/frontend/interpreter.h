#pragma once
#include <string>

// The Python interpreter as a child on three pipes.
namespace frontend {

enum class Pipe { Output, Error };

// Starts `interpreter -i script`, or `interpreter -i -q script` without the
// banner. Returns false when the child could not be created. A previous child
// is stopped first. `script_bytes`, when given, is the script as the system
// names it (a name CP1252 cannot hold), used in place of `script`, which is
// then only what is shown.
bool StartInterpreter(const std::string& interpreter, const std::string& script, bool banner = true,
                      const std::string& script_bytes = std::string());
// Ctrl+Break: SIGINT to the interpreter (Python raises KeyboardInterrupt).
void InterruptInterpreter();
// What the child wrote, at most 32767 bytes, a zero byte given as a blank;
// empty at once when nothing waits. Never blocks.
std::string ReadPipe(Pipe pipe);
// Sends text to the child's input. Never blocks: what the pipe cannot take
// now goes out on later calls; a child that has gone drops it.
void WritePipe(const std::string& text);
// Bytes still waiting to go into the child's input (ours and the pipe's).
size_t InputNotTaken();
// Ends the child (busy or gone) and closes the pipes.
void StopInterpreter();
bool InterpreterRunning();
// The command line of the last start (tests).
std::string LastCommandLine();

constexpr int kReadLimit = 32767;

}  // namespace frontend
