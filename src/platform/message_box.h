#pragma once
#include <string>
#include <vector>

// Messages for the user from below the speech front: the engine's data
// errors, refused settings, complaints that libraries write on standard
// error. Each one goes to the log file at once and waits until the front end
// speaks it; none is drawn over the console's grid. All texts are CP1252.
namespace platform {

// Logs "title: text", keeps it for TakeUserMessages, then hands it to the
// window's handler when one is installed; else, when standard error is not
// being captured, writes it there too.
void MessageBox(const std::string& title, const std::string& text);
// Logs a message (or `logged`, a longer form, when given) and keeps it for
// the front end to speak.
void TellUser(const std::string& text, const std::string& logged = "");
// Logs only: details the user does not need to hear (why a save failed).
void LogMessage(const std::string& text);
// The messages kept since the last call, oldest first (captured standard
// error is read here too).
std::vector<std::string> TakeUserMessages();

// $XDG_STATE_HOME/serpa/serpa.log, else ~/.local/state/serpa/serpa.log.
std::string MessageLogPath();

// While the terminal shows the grid, whatever is written on standard error
// (by us or by a library) is taken, line by line, as a user message instead
// of landing on the screen. Release gives standard error back and logs what
// was still waiting. Capture does nothing when standard error is no terminal.
void CaptureStandardError();
void ReleaseStandardError();

// Lets the window backend take over message boxes (nullptr: none).
using MessageBoxHandler = void (*)(const std::string& title, const std::string& text);
void SetMessageBoxHandler(MessageBoxHandler handler);

// Forgets kept messages and the log file chosen (tests).
void ResetUserMessages();

}  // namespace platform
