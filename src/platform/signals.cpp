#include "platform/signals.h"

#include <signal.h>

#include <csignal>

#include "platform/events.h"

namespace platform {
namespace {
volatile std::sig_atomic_t g_terminate = 0;

void OnTerminate(int) {
  g_terminate = 1;
  WakeFromSignal();
}
}  // namespace

void InstallTerminationHandlers() {
  WakeWaiters();  // creates the wake pipe before any signal can come
  struct sigaction sa {};
  sa.sa_handler = OnTerminate;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
}

bool TerminationRequested() { return g_terminate != 0; }
void RequestTermination() {
  g_terminate = 1;
  WakeWaiters();
}
void ResetTermination() { g_terminate = 0; }

}  // namespace platform
