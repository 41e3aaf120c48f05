#include "frontend/command_keys.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../speech/line_editor_keys.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "frontend/front_end.h"
#include "frontend/interpreter.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/speech_log.h"
#include "speech/speech_front.h"

namespace {

namespace fs = std::filesystem;
using namespace keyscript;

// The front end on the headless console, with the speech log in a file.
class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("serpa-commands-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    setenv("AUDIRE_DIR", dir_.c_str(), 1);
    platform::ResetSettingsCache();
    console::ResetConsole();
    console::SetBackendKind(console::BackendKind::Headless);
    console::InitConsole();
    speech::ResetSpeechFront();
    // No recordings: what is said goes to the log without taking its time.
    speech::SetLettersFolder((dir_ / "sem-gravacoes").string());
    frontend::ResetFrontEnd();
    cwd_ = fs::current_path();
    log_ = dir_ / "speech.log";
    platform::SetSpeechLogFile(log_.string());
  }
  void TearDown() override {
    frontend::ResetFrontEnd();
    platform::SetSpeechLogFile("");
    console::ResetConsole();
    fs::current_path(cwd_);
    fs::remove_all(dir_);
    unsetenv("AUDIRE_DIR");
    platform::ResetSettingsCache();
  }
  std::vector<std::string> Said(std::initializer_list<const char*> kinds = {"speak: ", "beep: "}) {
    std::ifstream in(log_);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line))
      for (const char* k : kinds)
        if (line.rfind(k, 0) == 0) out.push_back(line);
    in.close();
    platform::SetSpeechLogFile("");
    fs::remove(log_);
    platform::SetSpeechLogFile(log_.string());
    return out;
  }
  int Beeps() {
    return static_cast<int>(Said({"beep: "}).size());
  }
  static std::string Row(int y) {
    std::string r;
    for (int x = 1; x <= console::kColumns; ++x) r += static_cast<char>(console::GetScreenChar(x, y));
    r.erase(r.find_last_not_of(' ') + 1);
    return r;
  }
  static std::string FileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static bool HavePython() { return platform::IsExecutable("/usr/bin/python3"); }

  fs::path dir_, log_, cwd_;
};

TEST_F(Commands, HelpInYellowThenWhite) {
  console::ConsoleWrite(">>> ");
  frontend::CommandKey(59);
  std::vector<std::string> said = Said({"speak: "});
  ASSERT_EQ(said.size(), 13u);
  EXPECT_EQ(said[0], "speak: Fun\xC3\xA7\xC3\xB5" "es do programa");
  EXPECT_EQ(said[11], "speak: control-break - interrompe o programa");
  EXPECT_EQ(said[12], "speak: ESC - termina a execu\xC3\xA7\xC3\xA3o");
  // A line of its own, below the prompt.
  EXPECT_EQ(Row(1), ">>>");
  EXPECT_EQ(Row(2), "Fun\xE7\xF5" "es do programa");
  EXPECT_EQ(Row(10), "F9 - ativa leitor de tela");
  EXPECT_EQ(console::GetScreenAttr(1, 2) & 0x0F, 14);
  EXPECT_EQ(console::TextAttr() & 0x0F, 15);
  EXPECT_EQ(console::WhereY(), 15);
}

TEST_F(Commands, SaveWritesTheTranscriptByteForByte) {
  fs::current_path(dir_);
  std::string transcript = "linha 1\nCalcula\xE7\xE3o\r\nprint(2+2)\r\n4\n";
  transcript += std::string(1, '\0') + "\xFF fim";
  frontend::SetTranscript(transcript);
  {
    Script script(Keys({Text("reg.txt"), {Ch(kEnter)}}));
    frontend::CommandKey(60);
  }
  EXPECT_EQ(FileBytes(dir_ / "reg.txt"), transcript);
  EXPECT_EQ(Said(), (std::vector<std::string>{"speak: Arquivo de registro: ", "speak: Gravado"}));
  EXPECT_EQ(console::TextAttr() & 0x0F, 15);

  // F3 empties the transcript silently; F2 then writes an empty file over the old one.
  frontend::CommandKey(61);
  EXPECT_EQ(frontend::State().transcript, "");
  {
    Script script(Keys({Text("reg.txt"), {Ch(kEnter)}}));
    frontend::CommandKey(60);
  }
  EXPECT_TRUE(fs::exists(dir_ / "reg.txt"));
  EXPECT_EQ(FileBytes(dir_ / "reg.txt"), "");
  Said();

  // A name given up: nothing written, and the colour is white again.
  frontend::SetTranscript("abc");
  {
    Script script(Keys({Text("outro.txt"), {Ch(kEsc)}}));
    frontend::CommandKey(60);
  }
  EXPECT_FALSE(fs::exists(dir_ / "outro.txt"));
  EXPECT_EQ(console::TextAttr() & 0x0F, 15);
  EXPECT_EQ(Said(), (std::vector<std::string>{"speak: Arquivo de registro: "}));
}

TEST_F(Commands, SaveFailureIsToldAndKeepsTheOldFile) {
  frontend::SetTranscript("novo");
  fs::create_directories(dir_ / "pasta");
  {
    Script script(Keys({Text((dir_ / "nao" / "existe.txt").string()), {Ch(kEnter)}}));
    frontend::CommandKey(60);
  }
  EXPECT_EQ(Said(), (std::vector<std::string>{"speak: Arquivo de registro: ", "speak: N\xC3\xA3o pude gravar"}));
  {
    Script script(Keys({Text((dir_ / "pasta").string()), {Ch(kEnter)}}));
    frontend::CommandKey(60);
  }
  EXPECT_EQ(Said().back(), "speak: N\xC3\xA3o pude gravar");
  // A device that takes no bytes: the write fails and says so.
  if (fs::exists("/dev/full")) {
    Script script(Keys({Text("/dev/full"), {Ch(kEnter)}}));
    frontend::CommandKey(60);
    EXPECT_EQ(Said().back(), "speak: N\xC3\xA3o pude gravar");
  }
  EXPECT_EQ(frontend::State().transcript, "novo");
  EXPECT_TRUE(fs::is_directory(dir_ / "pasta"));
}

TEST_F(Commands, RetypeSelection) {
  const std::string long_entry(100, 'x');
  const struct {
    std::vector<std::string> history;
    std::vector<Key> keys;
    const char* sent;  // nullptr: nothing sent
    int beeps;
  } cases[] = {
      {{"um", "dois", "tres"}, {Ext(kUp), Ch(kEnter)}, "tres", 0},
      {{"um", "dois", "tres"}, {Ext(kUp), Ext(kUp), Ch('z'), Ch(kEnter)}, "dois", 0},
      // Past the oldest: a beep and -1; down from there is the oldest again.
      {{"um", "dois"}, {Ext(kUp), Ext(kUp), Ext(kUp), Ext(kDown), Ch(kEnter)}, "um", 1},
      // Down past the newest beeps; Enter there sends nothing.
      {{"um", "dois"}, {Ext(kDown), Ch(kEnter)}, nullptr, 2},
      {{"um", "dois", "tres"}, {Ext(kHome), Ch(kEnter)}, "um", 0},
      {{"um", "dois", "tres"}, {Ext(kEnd), Ch(kEnter)}, "tres", 0},
      {{"um", "dois"}, {Ext(kUp), Ch(kEsc)}, nullptr, 1},
      {{}, {Ext(kUp), Ch(kEnter)}, nullptr, 2},
      {{"", "a"}, {Ext(kUp), Ext(kUp), Ch(kEnter)}, "", 0},
  };
  for (const auto& c : cases) {
    console::ClrScr();
    console::ConsoleWrite(">>> ");
    frontend::SetHistory(c.history);
    frontend::SetTranscript("T");
    Said();
    {
      Script script(c.keys);
      frontend::CommandKey(72);
      EXPECT_EQ(script.Unread(), 0u);
    }
    std::vector<std::string> said = Said();
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said[0], "speak: Reteclando");
    int beeps = 0;
    for (const auto& l : said) beeps += l == "beep: ";
    EXPECT_EQ(beeps, c.beeps) << c.keys.size();
    if (c.sent) {
      EXPECT_EQ(frontend::State().transcript, std::string("T") + c.sent + "\n");
      std::string row = std::string(">>> ") + c.sent;
      row.erase(row.find_last_not_of(' ') + 1);
      EXPECT_EQ(Row(1), row);
      EXPECT_EQ(console::WhereY(), 2);
    } else {
      EXPECT_EQ(frontend::State().transcript, "T");
    }
    EXPECT_EQ(frontend::State().history, c.history) << "never added again";
  }
  // Esc leaves the last entry shown on the line.
  console::ClrScr();
  console::ConsoleWrite(">>> ");
  frontend::SetHistory({"um", "dois"});
  {
    Script script({Ext(kUp), Ch(kEsc)});
    frontend::CommandKey(72);
  }
  EXPECT_EQ(Row(1), ">>> dois");
  // A long entry is shown cut to the line but spoken and sent whole.
  console::ClrScr();
  console::ConsoleWrite(">>> ");
  frontend::SetHistory({long_entry});
  frontend::SetTranscript("");
  Said();
  {
    Script script({Ext(kUp), Probe([&] { EXPECT_EQ(Row(1), ">>> " + long_entry.substr(0, 74)); }, Ch(kEnter))});
    frontend::CommandKey(72);
  }
  EXPECT_EQ(frontend::State().transcript, long_entry + "\n");
  std::vector<std::string> said = Said({"speak: "});
  EXPECT_EQ(said[1], "speak: " + long_entry);
}

TEST_F(Commands, SmallKeys) {
  frontend::SetRunning(true);
  frontend::CommandKey(62);  // F4 alone
  EXPECT_TRUE(frontend::State().running);
  console::SetModifierState(console::kAlt);
  frontend::CommandKey(62);
  console::SetModifierState(0);
  EXPECT_FALSE(frontend::State().running);

  console::ConsoleWrite("texto");
  frontend::CommandKey(65);  // F7
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(console::WhereX(), 1);
  EXPECT_EQ(Said(), (std::vector<std::string>{"speak: Tela limpa"}));

  frontend::TranslatePreviousLine(1);  // row 1 is never translated
  EXPECT_EQ(Beeps(), 3);
  frontend::CommandKey(99);  // not a command
  frontend::CommandKey(80);
  EXPECT_EQ(Said(), std::vector<std::string>{});
}

TEST_F(Commands, CtrlTSpeaksTheRowAboveInPortugueseOrBeepsThrice) {
  // A service that cannot be reached: its words, then three beeps.
  std::ofstream(dir_ / "AUDIRE.INI") << "[TRADUTOR]\nSERVICO=http://127.0.0.1:1/t?q=%s\n";
  platform::ResetSettingsCache();
  console::GotoXY(1, 3);
  console::ConsoleWrite("The cat sleeps\r\n");
  frontend::TranslatePreviousLine(console::WhereY() - 1);
  EXPECT_EQ(Said(), (std::vector<std::string>{"speak: Tradutor na internet est\xC3\xA1 inacess\xC3\xADvel.",
                                              "beep: ", "beep: ", "beep: "}));
  frontend::TranslatePreviousLine(0);
  EXPECT_EQ(Beeps(), 3);
  // The interpreter's own lines come from our table even then.
  console::ConsoleWrite("ZeroDivisionError: division by zero\r\n");
  frontend::TranslatePreviousLine(console::WhereY() - 1);
  EXPECT_EQ(Said(), (std::vector<std::string>{"speak: ZeroDivisionError: divis\xC3\xA3o por zero"}));

  // The offline default: the interpreter's line comes from our table, said
  // and neither shown nor kept.
  if (system("command -v apertium >/dev/null 2>&1") != 0) GTEST_SKIP() << "no apertium";
  std::ofstream(dir_ / "AUDIRE.INI") << "";
  platform::ResetSettingsCache();
  frontend::TranslatePreviousLine(console::WhereY() - 1);
  EXPECT_EQ(Said(), (std::vector<std::string>{"speak: ZeroDivisionError: divis\xC3\xA3o por zero"}));
  EXPECT_EQ(Row(5), "");
  EXPECT_EQ(frontend::State().transcript, "");
}

TEST_F(Commands, EditorLaunchFailureIsSilent) {
  std::ofstream(dir_ / "AUDIRE.INI") << "[AUDIRE]\nEDITOR=/nao/existe/textor\n";
  platform::ResetSettingsCache();
  frontend::SetStartDirectory(dir_.string());
  frontend::SetScriptName("x.py");
  frontend::CommandKey(63);
  EXPECT_EQ(Said(), (std::vector<std::string>{"speak: Abrindo editor"}));
}

TEST_F(Commands, EditorGetsTheScript) {
  fs::path out = dir_ / "out";
  fs::path editor = dir_ / "meu editor";
  {
    std::ofstream e(editor);
    e << "#!/bin/sh\necho \"$(pwd)|$1\" > '" << out.string() << ".tmp' && mv '" << out.string() << ".tmp' '"
      << out.string() << "'\n";
  }
  chmod(editor.c_str(), 0755);
  std::ofstream(dir_ / "AUDIRE.INI") << "[AUDIRE]\nEDITOR=\"" << editor.string() << "\"\n";
  platform::ResetSettingsCache();
  frontend::SetStartDirectory(dir_.string());
  frontend::SetScriptName("\"meu script.py\"");
  frontend::CommandKey(63);
  for (int i = 0; i < 800 && !fs::exists(out); ++i) platform::SleepMs(25);
  std::ifstream in(out);
  std::string got;
  std::getline(in, got);
  EXPECT_EQ(got, dir_.string() + "|meu script.py");
}

TEST_F(Commands, RestartPutsTheSeparatorInTheTranscript) {
  if (!HavePython()) GTEST_SKIP() << "no python3";
  frontend::SetInterpreterPath("/usr/bin/python3");
  frontend::SetStartDirectory(dir_.string());
  ASSERT_TRUE(frontend::StartInterpreter("/usr/bin/python3", ""));
  frontend::SetTranscript(">>> ");
  fs::current_path(fs::temp_directory_path());
  frontend::CommandKey(64);
  // What the ending child wrote last (its banner here) comes before it.
  const std::string& t = frontend::State().transcript;
  EXPECT_EQ(t.rfind(">>> ", 0), 0u);
  EXPECT_EQ(t.substr(t.size() - 25), "-------------------------");
  EXPECT_EQ(fs::current_path(), dir_);
  EXPECT_EQ(Said({"speak: "}).front(), "speak: Reiniciando o programa");
  // The new child answers.
  frontend::SendLine("print(6*7)");
  std::string got;
  for (int i = 0; i < 500 && got.find("42") == std::string::npos; ++i) {
    got += frontend::ReadPipe(frontend::Pipe::Output);
    platform::SleepMs(10);
  }
  EXPECT_NE(got.find("42"), std::string::npos);
}

}  // namespace
