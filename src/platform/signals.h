#pragma once

namespace platform {

// SIGTERM and SIGHUP ask for an orderly end: the flag is set and every wait
// wakes; waits for a key then give up (see console::ReadKey).
void InstallTerminationHandlers();
bool TerminationRequested();
void ResetTermination();

}  // namespace platform
