#pragma once
#include <cstdint>
#include <string>

namespace console {

// The 64-byte key queue. Keys reach it only while messages are pumped.
constexpr int kKeyQueueSize = 64;

// Pumps messages; true when at least one byte waits.
bool KeyPressed();
// Waits (blocked, caret shown) until a byte waits and takes it. An extended
// key gives 0 on one call and its code on the next.
uint8_t ReadKey();
// Appends a byte unless 64 wait; it carries the modifiers of the key last read.
void PushKey(uint8_t key);
// Puts the key just read back in front of the queue, with its modifiers.
void UnreadKey(uint8_t key);
int KeysWaiting();

// Dispatches every waiting message, translating keys. A quit message ends
// the program with exit code 255; a close request through CloseConsole.
void PumpMessages();
// The same for the console window's own messages (there is only one window).
void PumpConsoleMessages();
// Sleeps ms (0..65535), then pumps.
void Delay(int ms);

// Reads a line from the keys with echo, as reading standard input does:
// Backspace removes the last character, bytes >= 32 are kept while fewer than
// size - 2 are stored, Enter stores and echoes CR LF. Returns the count
// stored (CR LF included); buffer is not zero-terminated.
int ReadStdinLine(char* buffer, int size);
// One line without its CR LF, read as above with the text channel's 128 bytes.
std::string ReadLine();

// Applies a braille keyboard mode (the configured one at window creation).
void ApplyBrailleMode(int mode);

// Ctrl-Break checking: on at start; while on, Ctrl+Break ends the program
// and Alt keys are left to the system.
void SetCtrlBreakChecking(bool on);
bool CtrlBreakChecking();

// Queues focus gained (222) and lost (223) as key codes; off by default.
void SetFocusCodes(bool on);
// Called when Ctrl+Break comes while checking is off (from inside a pump:
// the handler must not speak or wait).
using BreakHandler = void (*)();
void SetBreakHandler(BreakHandler handler);
// Ctrl+Break from the key translation: ends the program while checking is
// on, else calls the handler. It never waits behind typed-ahead keys.
void CtrlBreakPressed();
bool WindowFocused();

// The translation's way into the queue (no room check: the caller did it);
// the byte carries the modifiers given for the key being translated.
void QueueKeyByte(uint8_t b);
void SetTranslatingMods(int mods);
// Ends the program with code, taking the caret down first.
[[noreturn]] void EndProgram(int code);

void ResetKeyboard();

}  // namespace console
