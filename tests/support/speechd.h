#pragma once
// Starts a private speech-dispatcher for tests and benchmarks: its own
// socket, configuration and log in `dir`, playing through libao's null
// driver so that no sound card is needed, with the espeak-ng module.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

struct PrivateSpeechd {
  pid_t pid = -1;
  std::string socket, log;  // log: the server's own log file
};

// Log level 5 writes every command received to the log. Returns pid -1 when
// the server is not installed or did not come up.
inline PrivateSpeechd StartSpeechd(const std::filesystem::path& dir, int log_level = 5) {
  namespace fs = std::filesystem;
  PrivateSpeechd s;
  if (!fs::exists("/usr/bin/speech-dispatcher") || !fs::exists("/etc/speech-dispatcher")) return s;
  fs::remove_all(dir);
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "log");
  fs::copy("/etc/speech-dispatcher", dir / "conf", fs::copy_options::recursive);
  std::ofstream(dir / "conf" / "speechd.conf", std::ios::app)
      << "\nAudioOutputMethod \"libao\"\nDefaultModule espeak-ng\n";
  std::ofstream(dir / "home" / ".libao") << "default_driver=null\n";
  s.socket = (dir / "sock").string();
  s.log = (dir / "log" / "speech-dispatcher.log").string();
  const std::string level = std::to_string(log_level);
  s.pid = fork();
  if (s.pid == 0) {
    setenv("HOME", (dir / "home").c_str(), 1);
    setpgid(0, 0);  // its modules end with it
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
    execl("/usr/bin/speech-dispatcher", "speech-dispatcher", "-s", "-t", "0", "-c", "unix_socket", "-S",
          s.socket.c_str(), "-C", (dir / "conf").c_str(), "-L", (dir / "log").c_str(), "-l", level.c_str(),
          nullptr);
    _exit(127);
  }
  for (int i = 0; i < 600 && !fs::exists(s.socket); ++i) usleep(50000);
  if (!fs::exists(s.socket)) {
    kill(-s.pid, SIGKILL);
    waitpid(s.pid, nullptr, 0);
    s.pid = -1;
  }
  return s;
}

// The server can hang in its own ending (its speak thread never joins), so
// it is given a few seconds and then killed.
inline void StopSpeechd(PrivateSpeechd& s) {
  if (s.pid <= 0) return;
  kill(-s.pid, SIGTERM);
  bool ended = false;
  for (int i = 0; i < 100 && !ended; ++i) {
    ended = waitpid(s.pid, nullptr, WNOHANG) == s.pid;
    if (!ended) usleep(50000);
  }
  if (!ended) {
    kill(-s.pid, SIGKILL);
    waitpid(s.pid, nullptr, 0);
  }
  s.pid = -1;
}
