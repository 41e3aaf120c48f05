#include "frontend/command_keys.h"

#include <string>

#include "console/keyboard.h"
#include "console/keys.h"
#include "console/modifiers.h"
#include "console/screen.h"
#include "files/launcher.h"
#include "frontend/front_end.h"
#include "frontend/interpreter.h"
#include "platform/cp1252.h"
#include "platform/file_write.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "review/screen_reader.h"
#include "speech/line_editor.h"
#include "speech/numbers.h"
#include "speech/speech_front.h"
#include "translate/message_table.h"
#include "translate/translator.h"

namespace frontend {
namespace {

namespace ext = console::ext;
namespace key = console::key;

const char* const kHelp[] = {
    "Fun\xE7\xF5" "es do programa",
    "F1 - ajuda",
    "F2 - salva hist\xF3rico",
    "F3 - zera hist\xF3rico",
    "F5 - chama editor",
    "F6 - reinicia programa",
    "F7 - limpa tela",
    "F8 - fala dia e hora",
    "F9 - ativa leitor de tela",
    "seta cima - permite redigitar",
    "control-t - traduz linha anterior",
    "control-break - interrompe o programa",
    "ESC - termina a execu\xE7\xE3o",
};
const char kSavePrompt[] = "Arquivo de registro: ";
const char kSaveFailed[] = "N\xE3o pude gravar";
const char kSaved[] = "Gravado";
const char kOpeningEditor[] = "Abrindo editor";
const char kRestarting[] = "Reiniciando o programa";
const char kSeparator[] = "-------------------------";
const char kCleared[] = "Tela limpa";
const char kRetyping[] = "Reteclando";
const char kTranslatorVersion[] = "1.0";

void StartOwnLine() {
  if (console::WhereX() != 1) console::ConsoleWrite("\r\n");
}

}  // namespace

void ShowHelp() {
  StartOwnLine();
  console::TextColor(14);
  for (const char* line : kHelp) speech::SpeakWriteln(line);
  console::TextColor(15);
}

void SaveTranscript() {
  StartOwnLine();
  console::TextColor(14);
  speech::SpeakWriteln(kSavePrompt);
  std::string name = speech::SpeakReadln();
  if (!name.empty()) {
    std::string why;
    if (platform::WriteFileReplacing(name, State().transcript, &why)) {
      speech::Speak(kSaved);
    } else {
      platform::LogMessage(std::string(kSaveFailed) + " " + platform::FromUtf8(why));
      speech::SpeakWriteln(kSaveFailed);
    }
  }
  // Also after a name given up: the interpreter's output must not stay yellow.
  console::TextColor(15);
}

void OpenEditor() {
  speech::SpeakWriteln(kOpeningEditor);
  // The user's editor when the settings name one; else the desktop's
  // choice for the script.
  std::string editor = speech::ReadSetting("AUDIRE", "EDITOR");
  if (editor.empty()) editor = "xdg-open";
  files::LaunchProgram(editor, State().start_directory, State().script_name);
}

void RestartInterpreter() {
  speech::SpeakWriteln(kRestarting);
  EndInterpreter();
  platform::ChangeDir(State().start_directory);
  ShowOutput(kSeparator, false);
  StartInterpreter(State().interpreter_path, State().script_name, InterpreterBanner(), State().script_bytes);
}

void RetypeHistory() {
  speech::Speak(kRetyping);
  const auto& history = State().history;
  int n = static_cast<int>(history.size());
  int i = n;
  int x0 = console::WhereX();
  int shown = 79 - x0;
  if (shown < 0) shown = 0;
  uint8_t key = 0;
  while (key != key::kEnter && key != key::kEsc) {
    key = console::ReadKey();
    if (key != key::kExtended) continue;
    uint8_t code = console::ReadKey();
    switch (code) {
      case ext::kHome: i = 0; break;
      case ext::kUp: i = i - 1 < -1 ? -1 : i - 1; break;
      case ext::kEnd: i = n - 1; break;
      case ext::kDown: i = i + 1 > n ? n : i + 1; break;
      default: break;
    }
    console::GotoXY(x0, console::WhereY());
    console::ClrEol();
    if (i >= 0 && i < n) {
      console::ConsoleWrite(history[static_cast<size_t>(i)].substr(0, static_cast<size_t>(shown)));
      speech::Speak(history[static_cast<size_t>(i)]);
    } else {
      speech::Beep();
    }
  }
  if (key == key::kEsc || i < 0 || i >= n) {
    console::ClrEol();
    speech::Beep();
    return;
  }
  std::string entry = history[static_cast<size_t>(i)];
  SendLine(entry);
  console::GotoXY(x0, console::WhereY());
  console::ClrEol();
  ShowOutput(entry + "\r\n", true);
}

void TranslatePreviousLine(int row) {
  std::string text, table;
  if (row > 1)
    for (int x = 1; x <= console::kColumns; ++x)
      text.push_back(static_cast<char>(review::ScreenChar(row, x)));
  // The interpreter's own lines need no translator at all.
  if (row > 1 && translate::TableTranslate(text, table)) {
    speech::Speak(table);
    return;
  }
  if (row <= 1 || !translate::TranslatorOpen(kTranslatorVersion)) {
    for (int i = 0; i < 3; ++i) speech::Beep();
    return;
  }
  text = translate::TranslateText(text);
  translate::TranslatorClose();
  speech::Speak(text);
}

namespace {

void ClearTranscript() { SetTranscript(""); }

void QuitOnAltF4() {
  if (console::AltHeld()) SetRunning(false);
}

void ClearScreen() {
  console::ClrScr();
  speech::Speak(kCleared);
}

void SpeakDateAndTime() {
  speech::SpeakDate();
  speech::SpeakTime();
}

struct CommandAction {
  uint8_t code;
  void (*run)();
};

constexpr CommandAction kCommandKeys[] = {
    {ext::kF1, ShowHelp},
    {ext::kF2, SaveTranscript},
    {ext::kF3, ClearTranscript},
    {ext::kF4, QuitOnAltF4},
    {ext::kF5, OpenEditor},
    {ext::kF6, RestartInterpreter},
    {ext::kF7, ClearScreen},
    {ext::kF8, SpeakDateAndTime},
    {ext::kF9, review::ScreenReader},
    {ext::kUp, RetypeHistory},
};

}  // namespace

void CommandKey(uint8_t code) {
  for (const CommandAction& action : kCommandKeys) {
    if (action.code == code) {
      action.run();
      return;
    }
  }
}

}  // namespace frontend
