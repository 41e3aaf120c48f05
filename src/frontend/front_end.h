#pragma once
#include <deque>
#include <string>
#include <vector>

// Start-up and the main loop.
namespace frontend {

struct FrontEndState {
  std::string interpreter_path;
  std::string script_name;
  // The script's name as the system has it, when CP1252 cannot hold it
  // (script_name then shows '?' where it differs); empty otherwise.
  std::string script_bytes;
  std::string start_directory;
  std::string transcript;
  std::vector<std::string> history;
  bool running = false;
  bool started = false;  // the interpreter was started by StartUp
  // Typed lines (with their LF) the child has not been given yet: the next
  // goes only when it has read the one before.
  std::deque<std::string> unsent;
  bool interrupted = false;  // Ctrl+Break came: "Interrompido" is due
};
// What the front end holds, to read; it changes through the functions below.
const FrontEndState& State();
void SetInterpreterPath(const std::string& path);
void SetScriptName(const std::string& name);
void SetStartDirectory(const std::string& folder);
void SetTranscript(const std::string& text);
void SetHistory(const std::vector<std::string>& lines);
// The main loop runs while this is on; ending the program turns it off.
void SetRunning(bool on);

// The interpreter candidates, tried in order: $SERPA_PYTHON when set, then
// $SERPA_PYTHON_LIST (colon-separated) when set, else the fixed Linux list.
std::vector<std::string> InterpreterCandidates();
std::string FindInterpreter();
// Whether the interpreter greets with its banner: AUDIRE/SAUDACAO, on unless 0.
bool InterpreterBanner();

// Removes blanks and control characters at both ends, then wraps a name
// holding a blank in double quotes unless it starts with one.
std::string SettleScriptName(const std::string& arg);
// A chosen file's name as the one script argument of the interpreter's
// command line, whatever its bytes: a name that would read as an option gets
// "./" in front, and one holding quotes, blanks or control characters is
// quoted so that the command line splits back to exactly that name.
std::string ChosenScriptArgument(const std::string& name);

// Title, script settled, interpreter looked for and started, then the script
// name or "Modo interativo".
void StartUp(int argc, const char* const* argv_script);
void ShowOutput(const std::string& text, bool show, bool may_end_in_prompt = false);
void EndInterpreter();
// Queues a typed line for the child (an LF is added) and sends it at once
// when the child has read everything before it.
void SendLine(const std::string& line);
// Gives the child the next queued line once it has read the previous one.
void FlushTypedLines();
// One cycle of the loop: output, error, then at most one key.
void LoopCycle();
// The whole program after the console is chosen; returns the exit code.
// The arguments are the system's bytes, as the command line gave them.
int RunFrontEnd(const std::vector<std::string>& args);
// Ctrl+Break: the running program is interrupted; said in the next cycle.
void BreakInterpreter();

void ResetFrontEnd();

}  // namespace frontend
