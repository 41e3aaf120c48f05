#include "platform/speech_log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/cp1252.h"

namespace platform {
namespace {

struct State {
  std::mutex mutex;
  bool initialised = false;
  std::FILE* file = nullptr;
} g;

void OpenLocked(const std::string& path) {
  if (g.file) std::fclose(g.file);
  g.file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
  g.initialised = true;
}

void InitLocked() {
  if (g.initialised) return;
  const char* p = std::getenv("SERPA_SPEECH_LOG");
  OpenLocked(p ? p : "");
}

}  // namespace

void SetSpeechLogFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(g.mutex);
  OpenLocked(path);
}

bool SpeechLogEnabled() {
  std::lock_guard<std::mutex> lock(g.mutex);
  InitLocked();
  return g.file != nullptr;
}

void SpeechLog(const std::string& kind, const std::string& detail) {
  std::lock_guard<std::mutex> lock(g.mutex);
  InitLocked();
  if (!g.file) return;
  // One line per entry: line breaks inside the text are shown as \n.
  std::string d;
  for (char c : detail) {
    if (c == '\n') d += "\\n";
    else if (c == '\r') d += "\\r";
    else d += c;
  }
  std::string line = kind + ": " + ToUtf8(d) + "\n";
  std::fwrite(line.data(), 1, line.size(), g.file);
  std::fflush(g.file);
}

}  // namespace platform
