#include "files/launcher.h"

#include "console/keyboard.h"
#include "platform/events.h"
#include "platform/launch.h"
#include "speech/speech_front.h"

namespace files {
namespace {

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && IsBlankOrControl(s[a])) ++a;
  while (b > a && IsBlankOrControl(s[b - 1])) --b;
  return s.substr(a, b - a);
}

}  // namespace

void SplitQuotedProgram(std::string& program, std::string& parameters) {
  program = Trim(program);
  if (program.empty() || program[0] != '"') return;
  size_t close = program.find('"', 1);
  if (close == std::string::npos) return;
  std::string rest = Trim(program.substr(close + 1));
  program = program.substr(0, close + 1);
  if (!rest.empty()) parameters = rest + " " + parameters;
}

int LaunchProgramShow(const std::string& program_in, const std::string& directory, const std::string& parameters_in,
                      int show) {
  std::string program = program_in, parameters = parameters_in;
  SplitQuotedProgram(program, parameters);
  // The caller's announcement is heard whole before the new program starts.
  while (speech::SpeechBusy()) {
    if (console::KeyPressed()) {
      speech::StopSpeech();
      break;
    }
    platform::WaitEvent(50);
  }
  return platform::ShellOpen(program, parameters, directory, show);
}

int LaunchProgram(const std::string& program, const std::string& directory, const std::string& parameters) {
  return LaunchProgramShow(program, directory, parameters, 1);
}

}  // namespace files
