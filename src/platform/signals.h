#pragma once

namespace platform {

// SIGTERM and SIGHUP ask for an orderly end: the flag is set and every wait
// wakes; waits for a key then give up (see console::ReadKey).
void InstallTerminationHandlers();
bool TerminationRequested();
// The same end asked from inside (the window closed, the terminal gone).
void RequestTermination();
void ResetTermination();

}  // namespace platform
