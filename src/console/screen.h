#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/screen.h"

namespace console {

constexpr int kColumns = platform::kColumns;
constexpr int kRows = platform::kRows;

enum class BackendKind { Auto, Window, Terminal, Headless };
// Chooses the backend the console opens on first use (before InitConsole).
void SetBackendKind(BackendKind kind);
// Installs a ready backend (tests); the console opens it on first use.
void SetBackend(std::unique_ptr<platform::ScreenBackend> backend);
// Paints the whole grid again, over anything written around it.
void RepaintScreen();

void InitConsole();
bool ConsoleCreated();

// The output channel: raw bytes at the cursor.
void ConsoleWrite(const char* bytes, uint16_t count);
void ConsoleWrite(const std::string& text);  // in pieces of at most 65535
void ConsoleWriteln(const std::string& text);

void ClrScr();
void ClrEol();
void GotoXY(int x, int y);
int WhereX();
int WhereY();
void TextColor(uint8_t c);
void TextBackground(uint8_t c);
// The colour attribute text is written in. SetTextAttr puts back one read
// before, whatever the fixed colours say (TextColor/TextBackground heed them).
uint8_t TextAttr();
void SetTextAttr(uint8_t attr);
uint8_t GetScreenChar(int x, int y);
uint8_t GetScreenAttr(int x, int y);
void PutClipboard(const std::string& text);
// Copies at most size - 1 characters and a terminating zero into buffer.
void GetClipboardText(char* buffer, int32_t size);
void SetWindowTitle(const std::string& text);
std::string WindowTitle();
// Empties the key queue, closes the window and ends the program (exit 0).
[[noreturn]] void CloseConsole();
// The same without ending the program (tests, and the exit procedure).
void ShutdownConsole();

void GetDate(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& day_of_week);
void GetTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths);

// Colours allowed (false when CORESFIXAS fixes them).
bool ColoursAllowed();
const uint8_t* ColourMap();
// Settings read at creation.
const platform::ScreenConfig& Config();
int ConfiguredBrailleMode();

// Parses a TABCORES value into map (entries not given keep their value).
void ParseColourTable(const std::string& value, uint8_t map[16]);

// Caret shown while a key is awaited.
void ShowCaret(bool visible);

// Back to the state before the first use (tests).
void ResetConsole();

}  // namespace console
