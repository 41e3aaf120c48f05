/*
 * Opens TCP connections and reads server replies line by line over POSIX sockets, while keeping
 * the console's events moving during every wait. NetConnect resolves the host, tries each address
 * in turn with a non-blocking, time-limited connect, and on success reads the select wait from the
 * AUDIRE TIMEOUT_REDE setting. A LineReader buffers what recv returns; NetReadLine takes one byte
 * at a time through NetReadByte whenever NetDataWaiting reports data, and otherwise sleeps in
 * polls that end on a waiting key or on the poll limit. The shared Network holds the select wait,
 * the poll delay and the last call's poll count.
 */
#include "translate/network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "console/keyboard.h"
#include "platform/clock.h"
#include "speech/speech_front.h"

namespace translate {
namespace {

// A connect that hangs (a host that drops our packets) gives up after this.
constexpr int kConnectLimitMs = 10000;

// select_wait is in microseconds (see SelectTimeout); last_polls counts the empty polls of the
// most recent NetReadLine.
struct Network {
  int select_wait = kDefaultSelectWait;
  int poll_delay_ms = kPollDelayMs;
  int last_polls = 0;
};
Network net;

// A copy of one getaddrinfo result, so the list can be freed before any connect.
struct Address {
  sockaddr_storage addr{};
  socklen_t length = 0;
  int family = AF_INET;
};

// Empty when host is empty or the lookup fails; otherwise the addresses in getaddrinfo's order.
std::vector<Address> Resolve(const std::string& host, int port) {
  std::vector<Address> out;
  if (host.empty()) return out;
  std::string name = host;
  // URLs write IPv6 literals in brackets.
  if (name.size() > 2 && name.front() == '[' && name.back() == ']')
    name = name.substr(1, name.size() - 2);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  // A text that starts with a digit is an address, never a name to look up.
  if (name[0] >= '0' && name[0] <= '9') hints.ai_flags |= AI_NUMERICHOST;
  addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  if (getaddrinfo(name.c_str(), service.c_str(), &hints, &list) != 0) return out;
  for (addrinfo* a = list; a; a = a->ai_next) {
    // A result longer than sockaddr_storage is skipped, so the memcpy stays inside addr.
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    Address one;
    std::memcpy(&one.addr, a->ai_addr, a->ai_addrlen);
    one.length = a->ai_addrlen;
    one.family = a->ai_family;
    out.push_back(one);
  }
  freeaddrinfo(list);
  return out;
}

// Any local address and port, in the socket's own family.
bool BindAny(int s, int family) {
  if (family == AF_INET6) {
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    any.sin6_addr = in6addr_any;
    return bind(s, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0;
  }
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  return bind(s, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0;
}

timeval SelectTimeout() {
  timeval tv{};
  // Example: 1500000 becomes 1 s and 500000 us.
  tv.tv_sec = net.select_wait / 1000000;
  tv.tv_usec = net.select_wait % 1000000;
  return tv;
}

// The connect runs without blocking so that events keep flowing meanwhile.
bool ConnectPumping(int s, const Address& a) {
  int flags = fcntl(s, F_GETFL, 0);
  if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) return false;
  int r = connect(s, reinterpret_cast<const sockaddr*>(&a.addr), a.length);
  if (r != 0 && errno != EINPROGRESS) return false;
  // EINPROGRESS: poll for writability every 20 ms, pumping events through KeyPressed, until
  // writable, a select error other than EINTR, or 10 s have passed.
  if (r != 0) {
    int64_t until = platform::NowMs() + kConnectLimitMs;
    for (;;) {
      fd_set w;
      FD_ZERO(&w);
      FD_SET(s, &w);
      timeval tv{0, 20000};
      int n = select(s + 1, nullptr, &w, nullptr, &tv);
      console::KeyPressed();
      if (n > 0) break;
      if (n < 0 && errno != EINTR) return false;
      if (platform::NowMs() > until) return false;
    }
    // Writability only says the attempt ended; SO_ERROR tells whether it succeeded.
    int error = 0;
    socklen_t len = sizeof error;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) return false;
  }
  // The original flags come back so later send and recv block.
  return fcntl(s, F_SETFL, flags) == 0;
}

// A whole number for the select wait; anything else is not one.
bool ParseWait(const std::string& text, int& out) {
  // At most nine digits keeps v below 10^9, inside int. "0" is accepted and makes select return at
  // once.
  if (text.empty() || text.size() > 9) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

void ReadSelectWait() {
  // Reset first, so a missing or bad setting never keeps a value from an earlier connection.
  net.select_wait = kDefaultSelectWait;
  std::string value = speech::ReadSetting("AUDIRE", "TIMEOUT_REDE");
  int wait = 0;
  if (!value.empty() && ParseWait(value, wait)) net.select_wait = wait;
}

bool SocketReadable(int s) {
  fd_set r;
  FD_ZERO(&r);
  FD_SET(s, &r);
  timeval tv = SelectTimeout();
  int n = select(s + 1, &r, nullptr, nullptr, &tv);
  // The key test pumps the console's events; its answer is not ours.
  console::KeyPressed();
  return n > 0;
}

}  // namespace

bool NetStartup() { return true; }
void NetCleanup() {}

// Port 80 only fills the lookup; true when at least one address comes back.
bool ResolveHost(const std::string& host) { return !Resolve(host, 80).empty(); }

int NetConnect(const std::string& host, int port) {
  // Out-of-range ports fail before any lookup.
  if (port <= 0 || port > 65535) return -1;
  for (const Address& a : Resolve(host, port)) {
    // Each address gets its own socket; a failed one is closed and the next tried; -1 when none
    // connects.
    int s = socket(a.family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0) continue;
    if (BindAny(s, a.family) && ConnectPumping(s, a)) {
      ReadSelectWait();
      return s;
    }
    close(s);
  }
  return -1;
}

bool NetSendLine(int socket, const std::string& text) {
  std::string data = text + "\r\n";
  // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE. A first send that
  // puts nothing out gives false.
  ssize_t sent = send(socket, data.data(), data.size(), MSG_NOSIGNAL);
  if (sent <= 0) return false;
  // A short send would cut the request: the rest follows.
  size_t done = static_cast<size_t>(sent);
  while (done < data.size()) {
    ssize_t more = send(socket, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (more <= 0) {
      if (more < 0 && errno == EINTR) continue;
      break;
    }
    done += static_cast<size_t>(more);
  }
  return true;
}

void NetCloseSocket(int socket) {
  if (socket >= 0) close(socket);
}

// The caller owns the reader and releases it with FreeLineReader; closing the socket is separate.
LineReader* NewLineReader(int socket) {
  auto* r = new LineReader;
  r->socket = socket;
  return r;
}

void FreeLineReader(LineReader* reader) { delete reader; }

bool NetDataWaiting(LineReader* reader) {
  if (!reader) return false;
  // Bytes still buffered count as waiting without asking the socket.
  if (reader->position < reader->valid) return true;
  return SocketReadable(reader->socket);
}

bool NetReadByte(LineReader* reader, uint8_t& byte) {
  byte = 0;
  if (!reader) return false;
  // The buffer is refilled only once exhausted; EINTR is retried, and a closed peer or error
  // leaves valid at 0 and byte at 0.
  if (reader->position >= reader->valid) {
    reader->position = 0;
    ssize_t n;
    do {
      n = recv(reader->socket, reader->buffer, kLineBufferSize, 0);
    } while (n < 0 && errno == EINTR);
    reader->valid = n > 0 ? static_cast<int32_t>(n) : 0;
    if (n <= 0) return false;
  }
  byte = reader->buffer[reader->position++];
  return true;
}

// A line ends at LF, with one CR before it dropped. False on a read failure, a null reader, a
// waiting key or too many empty polls; line then holds the bytes read so far. Example: limit 3
// gives up on the 31st empty poll (31 > 30); limit 0 waits until data or a key.
bool NetReadLine(LineReader* reader, std::string& line, int limit) {
  line.clear();
  net.last_polls = 0;
  for (;;) {
    if (NetDataWaiting(reader)) {
      uint8_t b = 0;
      if (!NetReadByte(reader, b)) return false;
      line.push_back(static_cast<char>(b));
      if (b == '\n') {
        line.pop_back();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
      }
    } else {
      if (!reader) return false;
      // A key gives up on a peer that connected but never answers, as a key
      // cuts speech short; the key stays queued for its reader.
      if (console::KeysWaiting() > 0) return false;
      console::Delay(net.poll_delay_ms);
      ++net.last_polls;
      if (limit != 0 && net.last_polls > limit * 10) return false;
    }
  }
}

int NetSelectWait() { return net.select_wait; }
int NetLastPolls() { return net.last_polls; }
void SetNetPollDelay(int ms) { net.poll_delay_ms = ms; }
// Restores the default select wait and poll delay too.
void ResetNetwork() { net = Network{}; }

}  // namespace translate
