// Terminal keys. For now each byte read becomes a character event; the key
// sequence parser replaces this.
#include "platform/terminal_input.h"

#include <unistd.h>

#include "platform/events.h"

namespace platform {
namespace {
int g_in = -1;

void PollTerminal() {
  if (g_in < 0) return;
  char buf[256];
  for (;;) {
    ssize_t n = read(g_in, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      Event e;
      e.type = EventType::Char;
      e.a = static_cast<unsigned char>(buf[i]);
      PostEvent(e);
    }
  }
}
}  // namespace

void TerminalInputOpen(int in, int) {
  g_in = in;
  SetEventSource(PollTerminal);
  SetWaitDescriptor(in);
}

void TerminalInputClose(int) {
  SetEventSource(nullptr);
  SetWaitDescriptor(-1);
  g_in = -1;
}

}  // namespace platform
