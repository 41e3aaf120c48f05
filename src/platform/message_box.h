#pragma once
#include <string>

namespace platform {

// Shows a message to the user and waits for it to be acknowledged where a
// window exists; a program without a window writes it to standard error.
// Both texts are CP1252.
void MessageBox(const std::string& title, const std::string& text);

// Lets the window backend take over message boxes (nullptr restores stderr).
using MessageBoxHandler = void (*)(const std::string& title, const std::string& text);
void SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace platform
