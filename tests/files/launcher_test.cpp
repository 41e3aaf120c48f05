#include "files/launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "console/screen.h"
#include "platform/launch.h"

namespace {

namespace fs = std::filesystem;

class Launcher : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("serpa-launch-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "pasta com espaco");
    console::ResetConsole();
    console::SetBackendKind(console::BackendKind::Headless);
    // A program that writes its folder and then each argument on a line.
    recorder_ = MakeRecorder(dir_ / "pasta com espaco" / "grava prog");
    platform::SetDocumentOpener(MakeRecorder(dir_ / "abridor").string());
  }
  void TearDown() override {
    platform::SetDocumentOpener("");
    console::ResetConsole();
    fs::remove_all(dir_);
  }
  fs::path MakeRecorder(const fs::path& path) {
    {
      std::ofstream p(path);
      p << "#!/bin/sh\nout='" << (dir_ / "out").string() << "'\n"
        << "{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n";
    }
    chmod(path.c_str(), 0755);
    return path;
  }
  // What the started program wrote: its folder, then its arguments.
  std::vector<std::string> Recorded() {
    fs::path out = dir_ / "out";
    for (int i = 0; i < 800 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::vector<std::string> lines;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    in.close();
    fs::remove(out);
    return lines;
  }
  fs::path dir_, recorder_;
};

TEST(QuotedProgram, WordsAfterAQuotedPathGoInFrontOfTheParameters) {
  const struct {
    const char* program;
    const char* parameters;
    const char* out_program;
    const char* out_parameters;
  } cases[] = {
      {"\"c:\\meus programas\\ed.exe\" -n 3", "x.py", "\"c:\\meus programas\\ed.exe\"", "-n 3 x.py"},
      {"  \"a b\"   ", "p", "\"a b\"", "p"},
      {"\"sem fim -x", "p", "\"sem fim -x", "p"},  // no second quote: unchanged
      {"\t/usr/bin/ed \r\n", "p", "/usr/bin/ed", "p"},
      {"\"a\"w", "", "\"a\"", "w "},
  };
  for (const auto& c : cases) {
    std::string program = c.program, parameters = c.parameters;
    files::SplitQuotedProgram(program, parameters);
    EXPECT_EQ(program, c.out_program) << c.program;
    EXPECT_EQ(parameters, c.out_parameters) << c.program;
  }
}

TEST_F(Launcher, ProgramStartsInItsFolderWithItsParameters) {
  int r = files::LaunchProgram("\"" + recorder_.string() + "\" -a", dir_.string(), "\"um dois\" tres");
  EXPECT_GT(r, 32);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{dir_.string(), "-a", "um dois", "tres"}));
  // No parameters, no folder: no arguments, and our own folder.
  r = files::LaunchProgram(recorder_.string(), "", "");
  EXPECT_GT(r, 32);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{fs::current_path().string()}));
}

TEST_F(Launcher, DocumentsAndLinksGoToTheOpener) {
  std::ofstream(dir_ / "notas.txt") << "x";
  EXPECT_GT(platform::ShellOpen("notas.txt", "ignorado", dir_.string()), 32);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{dir_.string(), (dir_ / "notas.txt").string()}));
  EXPECT_GT(platform::ShellOpen("https://example.org/a?b=c", "", ""), 32);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{fs::current_path().string(), "https://example.org/a?b=c"}));
  // A name in CP1252 reaches the system in UTF-8.
  std::ofstream(dir_ / "a\xC3\xA7\xC3\xA3o.txt") << "x";
  EXPECT_GT(platform::ShellOpen("a\xE7\xE3o.txt", "", dir_.string()), 32);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{dir_.string(), (dir_ / "a\xC3\xA7\xC3\xA3o.txt").string()}));
}

TEST_F(Launcher, FailuresAreResultsNotCrashes) {
  std::ofstream(dir_ / "doc.txt") << "x";
  const struct {
    std::string program;
    std::string directory;
    std::string parameters;
    int result;
  } cases[] = {
      {"/nao/existe/textor", "", "x.py", platform::kLaunchNotFound},
      {"programa-que-nao-existe-em-lugar-nenhum", "", "", platform::kLaunchNotFound},
      {"", "", "", platform::kLaunchNotFound},
      {"\"\"", "", "", platform::kLaunchNotFound},
      {recorder_.string(), (dir_ / "sumiu").string(), "", platform::kLaunchBadDirectory},
      {recorder_.string(), "", std::string(600, 'x'), platform::kLaunchTooLong},
  };
  for (const auto& c : cases) EXPECT_EQ(files::LaunchProgram(c.program, c.directory, c.parameters), c.result) << c.program;
  // A document with no opener installed.
  platform::SetDocumentOpener((dir_ / "sem-abridor").string());
  EXPECT_EQ(platform::ShellOpen((dir_ / "doc.txt").string(), "", ""), platform::kLaunchNoOpener);
  EXPECT_FALSE(fs::exists(dir_ / "out"));
}

TEST_F(Launcher, BareNamesAreFoundOnThePath) {
  // "true" lives on every system's PATH.
  EXPECT_GT(files::LaunchProgram("true", "", ""), 32);
}

}  // namespace
