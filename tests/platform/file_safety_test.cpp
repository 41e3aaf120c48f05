// Files the program writes (the transcript) and reads (settings, data,
// recordings) when they are links, FIFOs, devices, huge, or the disk is full;
// and the user messages with their log file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/file_write.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/settings.h"

namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("serpa-files-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (mounted_) umount2(mounted_dir_.c_str(), MNT_DETACH);
    fs::remove_all(dir_);
  }
  // Names in the folder other than those given (temporary files left behind).
  std::vector<std::string> Others(const fs::path& folder, std::initializer_list<std::string> known) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
      std::string n = e.path().filename().string();
      if (std::find(known.begin(), known.end(), n) == known.end()) out.push_back(n);
    }
    return out;
  }
  // A small tmpfs of our own, as root only; empty when it cannot be had.
  std::string MountTmpfs(const std::string& options) {
    if (geteuid() != 0) return "not running as root";
    mounted_dir_ = dir_ / "cheio";
    fs::create_directories(mounted_dir_);
    if (mount("tmpfs", mounted_dir_.c_str(), "tmpfs", 0, options.c_str()) != 0)
      return std::string("mount tmpfs: ") + std::strerror(errno);
    mounted_ = true;
    return "";
  }
  // Takes what space is left, so that the next write fails.
  void FillUp(const fs::path& folder) {
    std::ofstream f(folder / "enche", std::ios::binary);
    std::string block(4096, 'x');
    for (int i = 0; i < 100000 && f.write(block.data(), block.size()); ++i) {
    }
  }
  fs::path dir_, mounted_dir_;
  bool mounted_ = false;
};

TEST_F(Files, ASymlinkStaysALinkAndItsTargetIsReplaced) {
  fs::create_directories(dir_ / "alvo");
  Put(dir_ / "alvo" / "real.txt", "velho");
  // A relative link, reached through a second link.
  fs::create_symlink("alvo/real.txt", dir_ / "elo1");
  fs::create_symlink(dir_ / "elo1", dir_ / "elo2");
  ASSERT_TRUE(platform::WriteFileReplacing((dir_ / "elo2").string(), "novo"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "elo2"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "elo1"));
  EXPECT_EQ(Bytes(dir_ / "alvo" / "real.txt"), "novo");
  EXPECT_EQ(Others(dir_ / "alvo", {"real.txt"}), std::vector<std::string>{});

  // A dangling link makes its target.
  fs::create_symlink("alvo/nova.txt", dir_ / "solto");
  ASSERT_TRUE(platform::WriteFileReplacing((dir_ / "solto").string(), "abc"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "solto"));
  EXPECT_EQ(Bytes(dir_ / "alvo" / "nova.txt"), "abc");

  // A loop of links is refused, and nothing is made.
  fs::create_symlink("laco2", dir_ / "laco1");
  fs::create_symlink("laco1", dir_ / "laco2");
  std::string why;
  EXPECT_FALSE(platform::WriteFileReplacing((dir_ / "laco1").string(), "x", &why));
  EXPECT_NE(why.find("symbolic links"), std::string::npos) << why;
}

TEST_F(Files, AHardLinkedNameGetsTheNewContentAndKeepsItsMode) {
  Put(dir_ / "a.txt", "velho");
  fs::permissions(dir_ / "a.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_hard_link(dir_ / "a.txt", dir_ / "b.txt");
  ASSERT_TRUE(platform::WriteFileReplacing((dir_ / "a.txt").string(), "novo"));
  EXPECT_EQ(Bytes(dir_ / "a.txt"), "novo");
  // The other name is another file now, and it was never touched.
  EXPECT_EQ(Bytes(dir_ / "b.txt"), "velho");
  EXPECT_EQ(fs::status(dir_ / "a.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(Files, WhatIsNoPlainFileIsRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo((dir_ / "fila").c_str(), 0600), 0);
  fs::create_directories(dir_ / "pasta");
  fs::create_symlink(dir_ / "fila", dir_ / "elo-fila");
  for (const fs::path& p : {dir_ / "fila", dir_ / "elo-fila", dir_ / "pasta", fs::path("/dev/null")}) {
    // No reader on the FIFO: opening it to write would wait for ever.
    EXPECT_FALSE(platform::WriteFileReplacing(p.string(), "x")) << p;
    std::string out = "antes";
    EXPECT_FALSE(platform::ReadFile(p.string(), out)) << p;
    EXPECT_EQ(out, "antes");
    EXPECT_EQ(platform::OpenRegularFileStream(p.string()), nullptr) << p;
  }
  EXPECT_TRUE(fs::is_fifo(dir_ / "fila"));
  EXPECT_EQ(Others(dir_, {"fila", "elo-fila", "pasta"}), std::vector<std::string>{});
}

TEST_F(Files, ReadFileHoldsToItsLimit) {
  Put(dir_ / "f", std::string(1000, 'a'));
  std::string out;
  EXPECT_TRUE(platform::ReadFile((dir_ / "f").string(), out, 1000));
  EXPECT_EQ(out.size(), 1000u);
  out = "antes";
  EXPECT_FALSE(platform::ReadFile((dir_ / "f").string(), out, 999));
  EXPECT_EQ(out, "antes");
  EXPECT_FALSE(platform::ReadFile((dir_ / "nada").string(), out));
}

// On a full disk nothing is lost: the old file, through a link or not, keeps
// its content, and no half-written file is left beside it.
TEST_F(Files, AFullDiskKeepsTheOldFile) {
  std::string why = MountTmpfs("size=512k,mode=0755");
  if (!why.empty()) GTEST_SKIP() << "needs a tmpfs of its own: " << why;
  const fs::path m = mounted_dir_;
  const std::string old_text(3000, 'v');
  Put(m / "plano.txt", old_text);
  Put(m / "alvo.txt", old_text);
  fs::create_symlink(m / "alvo.txt", dir_ / "elo.txt");  // the link outside, its target on the full disk
  Put(m / "duro.txt", old_text);
  fs::create_hard_link(m / "duro.txt", m / "duro2.txt");
  FillUp(m);
  const std::string big(200000, 'n');
  for (const fs::path& name : {m / "plano.txt", dir_ / "elo.txt", m / "duro.txt"}) {
    std::string error;
    EXPECT_FALSE(platform::WriteFileReplacing(name.string(), big, &error)) << name;
    EXPECT_NE(error.find("No space"), std::string::npos) << error;
  }
  EXPECT_EQ(Bytes(m / "plano.txt"), old_text);
  EXPECT_EQ(Bytes(m / "alvo.txt"), old_text);
  EXPECT_TRUE(fs::is_symlink(dir_ / "elo.txt"));
  EXPECT_EQ(Bytes(m / "duro.txt"), old_text);
  EXPECT_EQ(Bytes(m / "duro2.txt"), old_text);
  EXPECT_EQ(fs::hard_link_count(m / "duro.txt"), 2u);
  EXPECT_EQ(Others(m, {"plano.txt", "alvo.txt", "duro.txt", "duro2.txt", "enche"}), std::vector<std::string>{});
}

TEST_F(Files, NoInodeLeftKeepsTheOldFile) {
  std::string why = MountTmpfs("size=1m,nr_inodes=4,mode=0755");
  if (!why.empty()) GTEST_SKIP() << "needs a tmpfs of its own: " << why;
  const fs::path m = mounted_dir_;
  Put(m / "a.txt", "velho");
  // Use up the inodes (the root folder holds one).
  for (int i = 0; i < 10; ++i) Put(m / ("x" + std::to_string(i)), "");
  std::string error;
  EXPECT_FALSE(platform::WriteFileReplacing((m / "a.txt").string(), "novo", &error));
  EXPECT_EQ(Bytes(m / "a.txt"), "velho");
}

// Settings and messages.

class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("serpa-msg-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "config");
    setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
    setenv("AUDIRE_DIR", (dir_ / "config").c_str(), 1);
    platform::ResetUserMessages();
    platform::ResetSettingsCache();
  }
  void TearDown() override {
    platform::ResetUserMessages();
    platform::ResetSettingsCache();
    unsetenv("XDG_STATE_HOME");
    unsetenv("AUDIRE_DIR");
    fs::remove_all(dir_);
  }
  std::string Log() { return Bytes(dir_ / "state" / "serpa" / "serpa.log"); }
  fs::path dir_;
};

TEST_F(Messages, AreLoggedAndKeptToBeSaid) {
  EXPECT_EQ(platform::MessageLogPath(), (dir_ / "state" / "serpa" / "serpa.log").string());
  platform::MessageBox("Sabi\xE1", "Erro na linha 3\nda pros\xF3" "dia");
  platform::LogMessage("s\xF3 no registro");
  EXPECT_EQ(platform::TakeUserMessages(), std::vector<std::string>{"Erro na linha 3\nda pros\xF3" "dia"});
  EXPECT_TRUE(platform::TakeUserMessages().empty());
  std::string log = Log();
  // UTF-8, one line each.
  EXPECT_NE(log.find("]: Sabi\xC3\xA1: Erro na linha 3 da pros\xC3\xB3" "dia\n"), std::string::npos) << log;
  EXPECT_NE(log.find("]: s\xC3\xB3 no registro\n"), std::string::npos) << log;

  // Without XDG_STATE_HOME the log is under the home folder.
  unsetenv("XDG_STATE_HOME");
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", dir_.c_str(), 1);
  platform::ResetUserMessages();
  EXPECT_EQ(platform::MessageLogPath(), (dir_ / ".local" / "state" / "serpa" / "serpa.log").string());
  setenv("HOME", home.c_str(), 1);
}

TEST_F(Messages, AHugeSettingsFileIsRefusedWithAMessage) {
  std::string ini = "[VIDEO]\nFONTE=Grande\n";
  ini += std::string(platform::kSettingsFileMax, ';');
  Put(dir_ / "config" / "AUDIRE.INI", ini);
  EXPECT_EQ(platform::GetProfileString("AUDIRE.INI", "VIDEO", "FONTE", "def"), "def");
  EXPECT_EQ(platform::GetProfileString("AUDIRE.INI", "VIDEO", "LENTO", "N"), "N");
  std::vector<std::string> said = platform::TakeUserMessages();
  ASSERT_EQ(said.size(), 1u);  // once, not at every reading
  EXPECT_NE(said[0].find("AUDIRE.INI passa de 256 KB e foi ignorado"), std::string::npos) << said[0];
  EXPECT_NE(Log().find("passa de 256 KB"), std::string::npos);

  // Cut down to size it is read again.
  Put(dir_ / "config" / "AUDIRE.INI", "[VIDEO]\nFONTE=Pequena\n");
  platform::ResetSettingsCache();
  EXPECT_EQ(platform::GetProfileString("AUDIRE.INI", "VIDEO", "FONTE", "def"), "Pequena");
  EXPECT_TRUE(platform::TakeUserMessages().empty());

  // A FIFO in its place is no settings file, and reading does not wait.
  fs::remove(dir_ / "config" / "AUDIRE.INI");
  ASSERT_EQ(mkfifo((dir_ / "config" / "AUDIRE.INI").c_str(), 0600), 0);
  platform::ResetSettingsCache();
  EXPECT_EQ(platform::GetProfileString("AUDIRE.INI", "VIDEO", "FONTE", "def"), "def");
}

// What is written on standard error while the terminal shows the grid is
// taken as a message, and standard error is given back afterwards.
TEST_F(Messages, StandardErrorIsCapturedWhileItIsATerminal) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int tty = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(tty, 0);
  int saved = dup(2);
  dup2(tty, 2);

  platform::CaptureStandardError();
  std::fputs("libfoo: dados ruins\nsegunda linha", stderr);
  std::fflush(stderr);
  std::vector<std::string> got;
  for (int i = 0; i < 200 && got.empty(); ++i) {
    got = platform::TakeUserMessages();
    if (got.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  platform::ReleaseStandardError();
  // The unended line is logged on release.
  struct stat a, b;
  fstat(2, &a);
  fstat(tty, &b);
  const bool given_back = a.st_rdev == b.st_rdev;
  dup2(saved, 2);
  close(saved);
  close(tty);
  close(master);
  EXPECT_TRUE(given_back);
  EXPECT_EQ(got, std::vector<std::string>{"libfoo: dados ruins"});
  std::string log = Log();
  EXPECT_NE(log.find("libfoo: dados ruins"), std::string::npos) << log;
  EXPECT_NE(log.find("segunda linha"), std::string::npos) << log;
}

}  // namespace
