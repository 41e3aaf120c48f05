#include "translate/offline.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/keyboard.h"
#include "platform/clock.h"
#include "platform/cp1252.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace translate {
namespace {

const char kProgram[] = "apertium";
// -u: no marks on unknown words, which would be spoken.
const char* const kFirstLeg[] = {kProgram, "-u", "eng-spa"};
const char* const kSecondLeg[] = {kProgram, "-u", "es-pt_BR"};
// A translator that hangs is ended after this.
constexpr int kLimitMs = 30000;
constexpr int kPumpMs = 5;

void CloseInput(platform::ChildProcess& c) {
  if (c.stdin_write >= 0) close(c.stdin_write);
  c.stdin_write = -1;
}

// Moves what waits on fd into out; stderr is read only to keep it flowing.
void Drain(int fd, std::string* out) {
  char buf[4096];
  for (;;) {
    int n = platform::ReadNow(fd, buf, sizeof buf);
    if (n <= 0) return;
    if (out) out->append(buf, static_cast<size_t>(n));
  }
}

std::string TrimEnd(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

bool OfflineAvailable() {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  const char* dir = path;
  for (;;) {
    const char* end = std::strchr(dir, ':');
    int length = static_cast<int>(end ? end - dir : std::strlen(dir));
    char candidate[4096];
    // An empty entry is the current folder.
    std::snprintf(candidate, sizeof candidate, "%.*s/%s", length ? length : 1, length ? dir : ".",
                  kProgram);
    if (length < 4000 && platform::IsExecutable(candidate)) return true;
    if (!end) return false;
    dir = end + 1;
  }
}

std::string OfflineTranslate(const std::string& text) {
  std::string input = TrimEnd(text);
  if (input.find_first_not_of(' ') == std::string::npos) return "";
  // One line in: a line break inside would make two.
  for (char& c : input)
    if (c == '\n' || c == '\r') c = ' ';
  platform::ChildProcess first, second;
  // Both legs start at once: loading their dictionaries takes most of the time.
  if (!platform::SpawnWithPipes({kFirstLeg[0], kFirstLeg[1], kFirstLeg[2]}, {}, first)) return "";
  if (!platform::SpawnWithPipes({kSecondLeg[0], kSecondLeg[1], kSecondLeg[2]}, {}, second)) {
    platform::KillChild(first);
    return "";
  }
  platform::WriteToChild(first, platform::ToUtf8(input) + "\n");
  std::string output;
  bool first_done = false;
  int64_t until = platform::NowMs() + kLimitMs;
  for (;;) {
    if (first.stdin_write >= 0) {
      platform::FlushChildInput(first);
      if (first.pending_input.empty()) CloseInput(first);
    }
    std::string middle;
    bool first_alive = !first_done && platform::ChildAlive(first);
    Drain(first.stdout_read, &middle);
    Drain(first.stderr_read, nullptr);
    if (!middle.empty()) platform::WriteToChild(second, middle);
    if (!first_done && !first_alive) {
      // Gone, and what it wrote before going was read above.
      first_done = true;
    }
    if (second.stdin_write >= 0) {
      platform::FlushChildInput(second);
      if (first_done && second.pending_input.empty()) CloseInput(second);
    }
    bool second_alive = platform::ChildAlive(second);
    Drain(second.stdout_read, &output);
    Drain(second.stderr_read, nullptr);
    if (!second_alive) break;
    if (platform::NowMs() > until) break;
    console::Delay(kPumpMs);
  }
  platform::KillChild(first);
  platform::KillChild(second);
  return TrimEnd(platform::FromUtf8(output));
}

}  // namespace translate
