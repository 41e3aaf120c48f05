#include "platform/message_box.h"

#include <cstdio>

#include "platform/cp1252.h"

namespace platform {
namespace {
MessageBoxHandler g_handler = nullptr;
}

void SetMessageBoxHandler(MessageBoxHandler handler) { g_handler = handler; }

void MessageBox(const std::string& title, const std::string& text) {
  if (g_handler) {
    g_handler(title, text);
    return;
  }
  std::string line = ToUtf8(title) + ": " + ToUtf8(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace platform
