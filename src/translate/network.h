#pragma once
#include <cstdint>
#include <string>

// A small blocking TCP client for line-oriented text protocols. Every wait
// is short and keeps the console's events flowing, so the window redraws and
// keys are queued while an answer is awaited.
namespace translate {

constexpr int kLineBufferSize = 4096;
constexpr int kDefaultSelectWait = 20000;  // microseconds
constexpr int kPollDelayMs = 100;

// One per connection, owned by whoever made it.
struct LineReader {
  int32_t socket = -1;
  uint8_t buffer[kLineBufferSize];
  int32_t position = kLineBufferSize;
  int32_t valid = 0;
};

// Kept for the callers' start/stop pairing; POSIX sockets need no start-up.
bool NetStartup();
void NetCleanup();

// True when the host text can be turned into at least one address. A text
// whose first character is a digit is taken as a numeric address and is
// never looked up by name; others go through getaddrinfo (names, and IPv6
// literals such as ::1).
bool ResolveHost(const std::string& host);
// A connected stream socket, or -1. A failed attempt never leaves a socket
// open. Reads AUDIRE/TIMEOUT_REDE into the select wait.
int NetConnect(const std::string& host, int port);
// Sends text + CR LF; true when the send reported bytes sent.
bool NetSendLine(int socket, const std::string& text);
void NetCloseSocket(int socket);

LineReader* NewLineReader(int socket);
void FreeLineReader(LineReader* reader);

bool NetDataWaiting(LineReader* reader);
bool NetReadByte(LineReader* reader, uint8_t& byte);
// Reads one line (LF or CR LF end removed). limit is about the seconds to
// wait for it (0: without end); false when the peer closed or the limit ran
// out, with what had arrived of the line in `line`.
bool NetReadLine(LineReader* reader, std::string& line, int limit);

// The select wait in microseconds, as the last connect set it.
int NetSelectWait();
// Polls that found nothing in the last NetReadLine.
int NetLastPolls();
// Tests shorten the pause of a poll; the count of polls is what they check.
void SetNetPollDelay(int ms);
void ResetNetwork();

}  // namespace translate
