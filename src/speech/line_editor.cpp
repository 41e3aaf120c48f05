// A plain line reader until the talking line editor lands.
#include "speech/line_editor.h"

#include "console/keyboard.h"
#include "console/screen.h"
#include "speech/speech_front.h"

namespace speech {

std::string SpeakReadln() {
  std::string line;
  for (;;) {
    uint8_t k = console::ReadKey();
    if (k == 0) {
      console::ReadKey();  // extended keys are not edited here
      continue;
    }
    if (k == 13) {
      console::ConsoleWrite("\r\n");
      return line;
    }
    if (k == 27) {
      while (!line.empty()) {
        line.pop_back();
        console::ConsoleWrite("\b");
      }
      console::ConsoleWrite("\r\n");
      return std::string();
    }
    if (k == 8) {
      if (!line.empty()) {
        line.pop_back();
        console::ConsoleWrite("\b");
      }
      continue;
    }
    if (k >= 32 && line.size() < 2048) {
      line += static_cast<char>(k);
      console::ConsoleWrite(std::string(1, static_cast<char>(k)));
    }
  }
}

}  // namespace speech
