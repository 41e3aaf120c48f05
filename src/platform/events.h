#pragma once
#include <cstdint>
#include <string>

namespace platform {

// Stand-in for window messages: backends and the audio thread post, the
// console's pumps drain on the main thread.
enum class EventType : uint32_t {
  None = 0,
  KeyDown,     // a = virtual key (see console/keys.h), b = modifier bits
  SysKeyDown,  // same fields, Alt held without Ctrl, or F10
  KeyUp,       // same fields
  Char,        // a = CP1252 character, b = modifier bits
  FocusGained,
  FocusLost,
  Close,       // the user closed the window
  Quit,        // ends every pump with exit code 255
  MouseMove,   // a = x, b = y (pixels)
  RightDown,   // a = x, b = y
  RightUp,
  Expose,      // the window needs a repaint
  Message,     // a = message number (957 wave done, 1123, 2980 wake-ups), b/c = parameters
};

struct Event {
  EventType type = EventType::None;
  int64_t a = 0;
  int64_t b = 0;
  int64_t c = 0;
  std::string text;
};

// Thread-safe: may be called from any thread.
void PostEvent(const Event& e);
void PostMessage(int64_t message, int64_t wparam = 0, int64_t lparam = 0);

// Main thread: takes the oldest event, false when none waits.
bool PollEvent(Event& out);
// Blocks until an event waits or timeout_ms passes (negative: no limit).
// Returns true when an event waits. Does not take it.
bool WaitEvent(int timeout_ms = -1);
// Number of events waiting.
size_t PendingEvents();
// Wakes every waiter without posting (used by backends that poll a source).
void WakeWaiters();

// Event sources that are not threads (the terminal) register a poll function
// that the pumps call before draining; it posts what it finds.
using EventSource = void (*)();
void SetEventSource(EventSource source);
void PollEventSource();
// A descriptor the wait also watches (the terminal's input), -1 for none.
void SetWaitDescriptor(int fd);

void ResetEvents();

}  // namespace platform
