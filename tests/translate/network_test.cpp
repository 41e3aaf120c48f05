#include "translate/network.h"

#include <dirent.h>

#include "console/keyboard.h"
#include "fixture.h"
#include "test_server.h"

namespace {

using testing_server::ClosedPort;
using testing_server::Server;

int OpenDescriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (readdir(d)) ++n;
  closedir(d);
  return n;
}

using Network = TranslateTest;

TEST_F(Network, HostTextsStartingWithADigitAreNeverLookedUpByName) {
  struct Case {
    const char* host;
    bool resolves;
  } cases[] = {
      {"127.0.0.1", true}, {"localhost", true}, {"::1", true}, {"[::1]", true},
      {"1abc", false},      // a name would be looked up; a digit start never is
      {"127.0.0.1x", false}, {"", false}, {"999.1.1.1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(translate::ResolveHost(c.host), c.resolves) << c.host;
}

TEST_F(Network, ConnectsByAddressAndByNameAndNeverLeaksAFailedSocket) {
  Server server("");
  int s = translate::NetConnect("127.0.0.1", server.port());
  ASSERT_GE(s, 0);
  translate::NetCloseSocket(s);
  s = translate::NetConnect("localhost", server.port());
  ASSERT_GE(s, 0);
  translate::NetCloseSocket(s);

  int before = OpenDescriptors();
  int closed = ClosedPort();
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(translate::NetConnect("127.0.0.1", closed), -1);
    EXPECT_EQ(translate::NetConnect("::1", closed), -1);
    EXPECT_EQ(translate::NetConnect("1abc", 80), -1);
    EXPECT_EQ(translate::NetConnect("127.0.0.1", 0), -1);
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(Network, SelectWaitComesFromTimeoutRede) {
  Server server("");
  struct Case {
    const char* ini;
    int wait;
  } cases[] = {
      {"", 20000},
      {"[AUDIRE]\nTIMEOUT_REDE=5000\n", 5000},
      {"[AUDIRE]\nTIMEOUT_REDE=\n", 20000},
      {"[AUDIRE]\nTIMEOUT_REDE=abc\n", 20000},
      {"[AUDIRE]\nTIMEOUT_REDE=-5\n", 20000},
      {"[AUDIRE]\nTIMEOUT_REDE=12x\n", 20000},
      {"[AUDIRE]\nTIMEOUT_REDE=99999999999999\n", 20000},
      {"[AUDIRE]\nTIMEOUT_REDE=1500000\n", 1500000},
  };
  for (const Case& c : cases) {
    Settings(c.ini);
    int s = translate::NetConnect("127.0.0.1", server.port());
    ASSERT_GE(s, 0);
    EXPECT_EQ(translate::NetSelectWait(), c.wait) << c.ini;
    translate::NetCloseSocket(s);
  }
}

// Reads every line the server sends, as NetReadLine gives them.
std::vector<std::string> ReadLines(int port, bool& last_ok) {
  int s = translate::NetConnect("127.0.0.1", port);
  EXPECT_GE(s, 0);
  translate::NetSendLine(s, "GET / HTTP/1.0\r\n");
  translate::LineReader* r = translate::NewLineReader(s);
  std::vector<std::string> lines;
  std::string line;
  while ((last_ok = translate::NetReadLine(r, line, 5))) lines.push_back(line);
  lines.push_back(line);  // what had arrived of the unfinished line
  translate::FreeLineReader(r);
  translate::NetCloseSocket(s);
  return lines;
}

TEST_F(Network, LinesLoseTheirLfOrCrLfAndKeepACrInside) {
  std::string big(5000, 'x');
  Server server("one\ntwo\r\nth\rree\r\n" + big + "\npartial");
  bool ok = true;
  auto lines = ReadLines(server.port(), ok);
  EXPECT_FALSE(ok);  // the peer closed
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "one");
  EXPECT_EQ(lines[1], "two");
  EXPECT_EQ(lines[2], "th\rree");
  EXPECT_EQ(lines[3], big);  // over the 4096-byte buffer
  EXPECT_EQ(lines[4], "partial");
}

TEST_F(Network, ASilentPeerEndsTheReadAfterTenPollsPerUnitOfLimit) {
  Settings("[AUDIRE]\nTIMEOUT_REDE=0\n");
  translate::SetNetPollDelay(0);
  Server server("", true);
  int s = translate::NetConnect("127.0.0.1", server.port());
  ASSERT_GE(s, 0);
  translate::LineReader* r = translate::NewLineReader(s);
  std::string line = "stale";
  EXPECT_FALSE(translate::NetReadLine(r, line, 80));
  EXPECT_EQ(translate::NetLastPolls(), 801);
  EXPECT_EQ(line, "");
  // A key gives up at once, and stays for its reader.
  console::PushKey('x');
  EXPECT_FALSE(translate::NetReadLine(r, line, 0));
  EXPECT_EQ(translate::NetLastPolls(), 0);
  ASSERT_EQ(console::KeysWaiting(), 1);
  EXPECT_EQ(console::ReadKey(), 'x');
  translate::FreeLineReader(r);
  translate::NetCloseSocket(s);
}

TEST_F(Network, NoReaderReadsNothing) {
  uint8_t b = 7;
  std::string line;
  EXPECT_FALSE(translate::NetDataWaiting(nullptr));
  EXPECT_FALSE(translate::NetReadByte(nullptr, b));
  EXPECT_EQ(b, 0);
  EXPECT_FALSE(translate::NetReadLine(nullptr, line, 0));
}

TEST_F(Network, SendToAClosedPeerFailsWithoutKillingUs) {
  Server server("");
  int s = translate::NetConnect("127.0.0.1", server.port());
  ASSERT_GE(s, 0);
  // The server answers nothing and closes; our writes then meet a reset.
  translate::NetSendLine(s, "\r\n");
  translate::LineReader* r = translate::NewLineReader(s);
  std::string line;
  translate::NetReadLine(r, line, 5);
  bool any_failed = false;
  for (int i = 0; i < 50 && !any_failed; ++i)
    any_failed = !translate::NetSendLine(s, std::string(1000, 'a'));
  EXPECT_TRUE(any_failed);
  translate::FreeLineReader(r);
  translate::NetCloseSocket(s);
}

}  // namespace
