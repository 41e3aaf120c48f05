#pragma once
#include <cstdint>
#include <string>

namespace platform {

// Stand-in for window messages: backends and the audio thread post, the
// console's pumps drain on the main thread.
enum class EventType : uint32_t {
  None = 0,
  KeyDown,     // a = virtual key (vk:: below), b = modifier bits (kMod...)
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
  Message,     // a = message number (below), b/c = parameters
};

// The message numbers the program posts, named once.
constexpr int64_t kWaveDoneMessage = 957;     // a sound block has been played
constexpr int64_t kSpeechStopMessage = 1123;  // speech was stopped: waits look again
constexpr int64_t kVoiceWakeMessage = 2980;   // a voice has news: waits look again

struct Event {
  EventType type = EventType::None;
  int64_t a = 0;
  int64_t b = 0;
  int64_t c = 0;
  std::string text;
  bool repeat = false;  // a key press repeated because the key is held down
};

// Key events (KeyDown, SysKeyDown, KeyUp, Char) wait in the queue until the
// console's key queue has room for them; Ctrl+Break never waits.
bool IsKeyEvent(const Event& e);

// Thread-safe: may be called from any thread.
void PostEvent(const Event& e);
void PostMessage(int64_t message, int64_t wparam = 0, int64_t lparam = 0);

// Main thread: takes the oldest event, false when none waits.
bool PollEvent(Event& out);
// Takes the oldest event that is not a key, leaving the keys in order; the
// repeats of a held key met on the way are dropped, as a full key queue
// drops them.
bool PollEventHoldingKeys(Event& out);
// While keys are held (the console's key queue is full), waits wake only
// for the other events.
void SetKeysHeld(bool held);
size_t PendingKeyEvents();
// Above this many waiting key events, sources stop reading their input
// (the terminal leaves it in its own buffer): nothing is lost, memory stays
// bounded.
constexpr size_t kKeyBacklogLimit = 8192;
bool KeyBacklogFull();
// Blocks until an event waits or timeout_ms passes (negative: no limit).
// Returns true when an event waits. Does not take it.
bool WaitEvent(int timeout_ms = -1);
// Number of events waiting.
size_t PendingEvents();
// Wakes every waiter without posting (used by backends that poll a source).
void WakeWaiters();
// The same from a signal handler: only writes the wake pipe.
void WakeFromSignal();

// Event sources that are not threads (the terminal) register a poll function
// that the pumps call before draining; it posts what it finds.
using EventSource = void (*)();
void SetEventSource(EventSource source);
void PollEventSource();
// A descriptor the wait also watches (the terminal's input), -1 for none.
void SetWaitDescriptor(int fd);

// A backend with its own native event queue (SDL) installs a wait that
// blocks until either its native events or ours may be waiting, and a wake
// that interrupts that wait from any thread. Both nullptr: the self-pipe and
// the wait descriptor are used.
using WaitHook = void (*)(int timeout_ms);
using WakeHook = void (*)();
void SetWaitHooks(WaitHook wait, WakeHook wake);

// A source holding half a key sequence asks to be polled again after ms even
// when nothing arrives (the lone Esc). Valid until the next poll.
void RecallSourceIn(int ms);

// Message-type events go to the receiver registered for their number: the
// pumps hand each one to DeliverMessage, which calls it on the main thread.
// A message nobody receives needs no handling: its arrival ends a wait.
using MessageReceiver = void (*)(int64_t wparam, int64_t lparam);
// nullptr removes the receiver.
void SetMessageReceiver(int64_t message, MessageReceiver receiver);
void DeliverMessage(int64_t message, int64_t wparam, int64_t lparam);

// Empties the queue and forgets the sources and hooks; message receivers
// belong to their modules and stay.
void ResetEvents();

// Key events carry Windows-style virtual keys so that one translation serves
// every backend.
namespace vk {
constexpr int kCancel = 0x03;  // Ctrl+Break
constexpr int kBack = 0x08;
constexpr int kTab = 0x09;
constexpr int kReturn = 0x0D;
constexpr int kShift = 0x10;
constexpr int kControl = 0x11;
constexpr int kMenu = 0x12;  // Alt
constexpr int kPause = 0x13;
constexpr int kEscape = 0x1B;
constexpr int kSpace = 0x20;
constexpr int kPrior = 0x21;  // Page Up
constexpr int kNext = 0x22;   // Page Down
constexpr int kEnd = 0x23;
constexpr int kHome = 0x24;
constexpr int kLeft = 0x25;
constexpr int kUp = 0x26;
constexpr int kRight = 0x27;
constexpr int kDown = 0x28;
constexpr int kInsert = 0x2D;
constexpr int kDelete = 0x2E;
// '0'..'9' and 'A'..'Z' are their ASCII codes.
constexpr int kNumpad0 = 0x60;  // .. 0x69
constexpr int kF1 = 0x70;       // .. kF1 + 11 = F12
constexpr int kF12 = 0x7B;
constexpr int kOem = 0xDF;      // any other character key
}  // namespace vk

constexpr int kModShift = 1;
constexpr int kModCtrl = 2;
constexpr int kModAlt = 4;

// The character a key press makes besides its printable text (which comes
// from the backend's text input): Ctrl+letter 1..26, Enter 13, Backspace 8,
// Esc 27, Tab 9, Ctrl+[ \ ] 27..29; -1 when none. Alt suppresses it.
int ControlCharFor(int virtual_key, int mods);
// The virtual key of a printable ASCII character ('a' and 'A' give 'A').
int VirtualKeyForChar(unsigned char c);

// Posts one key press as the window would see it: KeyDown (SysKeyDown when
// Alt is held without Ctrl, or for F10), then one Char for each byte of
// text, or the control character of the key when text is empty.
void PostKeyPress(int virtual_key, int mods, const std::string& cp1252_text, bool repeat = false);
void PostKeyRelease(int virtual_key, int mods);

}  // namespace platform
