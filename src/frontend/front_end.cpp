#include "frontend/front_end.h"


#include <algorithm>
#include <cstdlib>

#include "console/keyboard.h"
#include "console/keys.h"
#include "console/screen.h"
#include "frontend/command_keys.h"
#include "files/file_chooser.h"
#include "frontend/interpreter.h"
#include "platform/clock.h"
#include "platform/cp1252.h"
#include "platform/events.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/signals.h"
#include "review/indentation.h"
#include "review/screen_reader.h"
#include "speech/line_editor.h"
#include "speech/speech_front.h"

namespace frontend {
namespace {

FrontEndState g;

const char kTitle[] = "Serpa - v1.1";
const char kInteractive[] = "Modo interativo";
const char kAskScript[] = "Nome do Script: ";
const char kScriptPattern[] = "*.py";
constexpr int kChooserRows = 10;
const char kNoInterpreter[] = "N\xE3o achei o interpretador pythonw";
const char kLeaving[] = "Saindo";
const char kInterrupted[] = "Interrompido";
constexpr int kOutputPiecesPerCycle = 16;
// The final drain of an ending child: at most this long and this much.
constexpr int64_t kFinalDrainMs = 500;
constexpr size_t kFinalDrainBytes = 1 << 20;
constexpr size_t kSpokenDrainBytes = 2048;

bool IsBlankOrControl(unsigned char c) { return c <= 32; }

// A script name as the system has it (UTF-8 or any bytes) in the CP1252 form
// shown and spoken; when that form loses characters, the interpreter is
// given the real bytes instead.
std::string TakeScriptName(const std::string& system_name) {
  std::string shown = platform::FromUtf8(system_name);
  g.script_bytes = platform::ToUtf8(shown) != system_name ? SettleScriptName(system_name) : std::string();
  return shown;
}

// Messages from below (data errors, refused settings, what libraries wrote
// on standard error) are already in the log; here they are said.
void SpeakUserMessages() {
  std::vector<std::string> messages = platform::TakeUserMessages();
  if (messages.empty()) return;
  // Anything written to the terminal before it could be caught is painted over.
  console::RepaintScreen();
  // A library may complain in a dozen lines at once: the first is said,
  // the others are only counted.
  speech::Speak(messages[0]);
  if (messages.size() > 1)
    speech::Speak("Mais " + std::to_string(messages.size() - 1) + " avisos em serpa.log");
}

}  // namespace

const FrontEndState& State() { return g; }
void SetInterpreterPath(const std::string& path) { g.interpreter_path = path; }
void SetScriptName(const std::string& name) { g.script_name = name; }
void SetStartDirectory(const std::string& folder) { g.start_directory = folder; }
void SetTranscript(const std::string& text) { g.transcript = text; }
void SetHistory(const std::vector<std::string>& lines) { g.history = lines; }
void SetRunning(bool on) { g.running = on; }

std::vector<std::string> InterpreterCandidates() {
  std::vector<std::string> list;
  if (const char* p = std::getenv("SERPA_PYTHON"); p && *p) list.emplace_back(p);
  if (const char* l = std::getenv("SERPA_PYTHON_LIST")) {
    std::string s = l;
    size_t start = 0;
    while (start <= s.size()) {
      size_t colon = s.find(':', start);
      std::string item = s.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      if (!item.empty()) list.push_back(item);
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
    return list;
  }
  for (const char* c : {"/usr/bin/python3", "/usr/local/bin/python3", "/usr/bin/python", "/usr/local/bin/python"})
    list.emplace_back(c);
  return list;
}

std::string FindInterpreter() {
  for (const auto& c : InterpreterCandidates())
    if (platform::FileExists(c)) return c;
  return std::string();
}

bool InterpreterBanner() {
  // The banner's version numbers, dates and compiler names take half a
  // minute to say before the first prompt; users may turn it off.
  std::string v = speech::ReadSetting("AUDIRE", "SAUDACAO");
  return v.empty() || std::atoi(v.c_str()) != 0;
}

std::string SettleScriptName(const std::string& arg) {
  size_t a = 0, b = arg.size();
  while (a < b && IsBlankOrControl(static_cast<unsigned char>(arg[a]))) ++a;
  while (b > a && IsBlankOrControl(static_cast<unsigned char>(arg[b - 1]))) --b;
  std::string name = arg.substr(a, b - a);
  if (name.find(' ') != std::string::npos && name[0] != '"') name = "\"" + name + "\"";
  return name;
}

std::string ChosenScriptArgument(const std::string& chosen) {
  std::string name = !chosen.empty() && chosen[0] == '-' ? "./" + chosen : chosen;
  bool plain = std::none_of(name.begin(), name.end(), [](char c) { return IsBlankOrControl(c) || c == '"'; });
  if (plain) return name;
  // Backslashes count only before a quote: double those, and escape quotes.
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : name) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

void StartUp(int argc, const char* const* argv_script) {
  console::ClrScr();
  console::TextColor(15);
  console::SetWindowTitle(kTitle);
  speech::SpeechInit(0, "");
  speech::SpeakWriteln(kTitle);
  console::ConsoleWrite("\r\n");
  g.history.clear();
  g.start_directory = platform::CurrentDir();
  std::string script;
  if (argc > 0) {
    script = argv_script[0];
  } else {
    speech::SpeakWrite(kAskScript);
    // In the form main gives a name from the command line.
    script = TakeScriptName(ChosenScriptArgument(files::ChooseFile(kChooserRows, kScriptPattern)));
    console::ClrEol();
  }
  g.script_name = SettleScriptName(script);
  // The interpreter starts before the script name or "Modo interativo" is
  // said: the speech hides its start-up, and its first prompt is waiting in
  // the pipe when the speech ends. Its output is only read by the loop.
  g.interpreter_path = FindInterpreter();
  g.started = !g.interpreter_path.empty() &&
              StartInterpreter(g.interpreter_path, g.script_name, InterpreterBanner(), g.script_bytes);
  if (!g.script_name.empty()) {
    console::SetWindowTitle("serpa " + g.script_name);
    console::ConsoleWrite(g.script_name + "\r\n");
  } else {
    speech::SpeakWriteln(kInteractive);
    while (speech::SpeechBusy()) console::Delay(10);
  }
  console::ConsoleWrite("\r\n");
}

void ShowOutput(const std::string& text, bool show, bool may_end_in_prompt) {
  if (show) review::SpeakOutput(text, may_end_in_prompt);
  // The transcript keeps one line end throughout: LF, as the child writes it.
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) g.transcript += text[i];
}

void SendLine(const std::string& line) {
  review::NoteTypedLine(line);
  g.unsent.push_back(line + "\n");
  FlushTypedLines();
}

void FlushTypedLines() {
  // The interpreter reads its input through two buffers (its prompt reader
  // and input()); two lines in the pipe at once can leave one in the wrong
  // buffer, where it is lost. So one line at a time.
  if (g.unsent.empty() || InputNotTaken() > 0) return;
  WritePipe(g.unsent.front());
  g.unsent.pop_front();
}

void EndInterpreter() {
  // Lines the ending child never took are not for its successor.
  g.unsent.clear();
  WritePipe("exit()\n");
  platform::SleepMs(200);
  // What the child wrote last is shown and kept, but a child that writes on
  // without end must not hold the ending: the drain stops after a while and
  // a size, and a flood is shown without being said (saying it would hold
  // the ending as long as the flood lasts).
  int64_t deadline = platform::NowMs() + kFinalDrainMs;
  size_t drained = 0;
  bool cut = false;
  std::string out, err;
  for (Pipe pipe : {Pipe::Output, Pipe::Error}) {
    std::string& text = pipe == Pipe::Output ? out : err;
    for (;;) {
      if (drained >= kFinalDrainBytes || platform::NowMs() >= deadline) {
        cut = true;
        break;
      }
      std::string t = ReadPipe(pipe);
      if (t.empty()) break;
      drained += t.size();
      text += t;
    }
  }
  for (const std::string* text : {&out, &err}) {
    if (text->empty()) continue;
    ShowOutput(*text, false);
    if (cut || drained > kSpokenDrainBytes) console::ConsoleWrite(*text);
    else review::SpeakOutput(*text);
  }
  StopInterpreter();
}

void BreakInterpreter() {
  InterruptInterpreter();
  g.interrupted = true;
}

void LoopCycle() {
  SpeakUserMessages();
  if (g.interrupted) {
    g.interrupted = false;
    speech::Speak(kInterrupted);
  }
  FlushTypedLines();
  // While an output is being said the child goes on writing: its next
  // prompt may wait on the error pipe behind more output. So the output pipe
  // is read again after each piece said, until it is empty (or a key waits,
  // or a flood has had its share), and the error pipe only then.
  std::string out = ReadPipe(Pipe::Output);
  for (int pieces = 1; !out.empty(); ++pieces) {
    ShowOutput(out, true);
    if (pieces >= kOutputPiecesPerCycle || console::KeyPressed()) break;
    out = ReadPipe(Pipe::Output);
  }
  std::string err = ReadPipe(Pipe::Error);
  // Python writes its prompts on the error pipe.
  if (!err.empty()) ShowOutput(err, true, true);
  if (!console::KeyPressed()) return;
  uint8_t key = console::ReadKey();
  switch (key) {
    case console::key::kEsc:
      g.running = false;
      break;
    case console::key::kCtrlT:
      TranslatePreviousLine(console::WhereY() - 1);
      break;
    case console::key::kExtended:
      CommandKey(console::ReadKey());
      break;
    default: {
      // The first key goes back in front of any typed ahead, so that it is
      // the line's first character however fast the user types.
      console::UnreadKey(key);
      std::string line = speech::SpeakReadln();
      g.history.push_back(line);
      SendLine(line);
      ShowOutput(line + "\r\n", false);
    }
  }
}

int RunFrontEnd(const std::vector<std::string>& args) {
  // Inside, names are CP1252; a name it cannot hold is still run by its
  // real bytes. Only the first argument is used.
  std::string first = args.empty() ? std::string() : TakeScriptName(args[0]);
  const char* argv[] = {first.c_str()};
  // The line editor's Ctrl+Alt+F9.
  speech::SetScreenReaderEntry(review::ScreenReaderPlain);
  StartUp(args.empty() ? 0 : 1, argv);
  console::SetCtrlBreakChecking(false);
  console::SetBreakHandler(BreakInterpreter);
  if (g.interpreter_path.empty()) {
    speech::SpeakWriteln(kNoInterpreter);
    speech::SpeechDone();
    console::CloseConsole();
  }
  g.running = true;
  if (g.started) {
    while (g.running) {
      platform::SleepMs(40);
      LoopCycle();
      if (platform::TerminationRequested()) g.running = false;
    }
  }
  // The key that asked to leave cuts what is still being said, as any key
  // does; a voice that speaks in the background would otherwise finish first.
  speech::StopSpeech();
  speech::SpeakWriteln(kLeaving);
  EndInterpreter();
  speech::SpeechDone();
  return 0;
}


void ResetFrontEnd() {
  g = FrontEndState{};
  platform::ResetTermination();
  StopInterpreter();
}

}  // namespace frontend
