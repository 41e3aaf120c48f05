#include "translate/translator.h"

#include <signal.h>
#include <sys/wait.h>

#include "fixture.h"
#include "platform/clock.h"
#include "platform/cp1252.h"
#include "test_server.h"
#include "translate/network.h"

namespace {

using testing_server::ClosedPort;
using testing_server::Server;

const char kGooglePath[] = "/ajax/services/language/translate?v=1.0&q=%s&langpair=en%7cpt";
const char kGoogleDown[] = "Tradutor do Google na internet est\xE1 inacess\xEDvel.";
const char kDown[] = "Tradutor na internet est\xE1 inacess\xEDvel.";

std::string Url(int port, const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

std::string Http(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\nServer: t\r\n\r\n" + body;
}

// One translation, as the callers make it; "<refused>" when the open failed.
std::string Translate(const std::string& text) {
  if (!translate::TranslatorOpen("1.0")) return "<refused>";
  std::string out = translate::TranslateText(text);
  translate::TranslatorClose();
  return out;
}

using Translator = TranslateTest;

TEST_F(Translator, AnswersInBothShapesAreRead) {
  struct Case {
    std::string reply;
    std::string out;
  } cases[] = {
      {Http("{\"responseData\": {\"translatedText\":\"Ol\\u00e1 mundo\"}, \"responseDetails\": "
            "null, \"responseStatus\": 200}\r\n"),
       "Ol\xE1 mundo"},
      // APy's: a blank after the colon, UTF-8, no line end before the close
      {Http("{\"responseData\": {\"translatedText\": \"Ol\xC3\xA1 mundo\", \"translationChain\": "
            "[\"eng\", \"spa\", \"por\"]}, \"responseDetails\": null, \"responseStatus\": 200}"),
       "Ol\xE1 mundo"},
      // a body line far over the reader's buffer
      {Http("{\"translatedText\": \"" + std::string(6000, 'a') + "\"}"), std::string(6000, 'a')},
      // LF alone ends the lines of some servers
      {"HTTP/1.0 200 OK\nX: y\n\n{\"translatedText\":\"sim\"}\n", "sim"},
      {"", ""},  // closed without a word
      {"HTTP/1.0 500 Internal Server Error\r\n\r\n<html>falhou</html>", ""},
  };
  for (const Case& c : cases) {
    Server server(c.reply);
    Service(Url(server.port(), "/translateChain?langpairs=eng%7Cspa%7Cpor&q=%s"));
    EXPECT_EQ(Translate("Hello world"), c.out) << c.reply.substr(0, 120);
  }
}

TEST_F(Translator, TheRequestGoesOutAsBuilt) {
  Server server(Http("{\"translatedText\":\"x\"}"));
  std::string url = Url(server.port(), kGooglePath);
  Service(url);
  Translate("Hello world");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0], translate::BuildRequest(url, "Hello world", "1.0"));
  EXPECT_NE(server.requests()[0].find("q=Hello%20world&"), std::string::npos);
}

TEST_F(Translator, QuotedPartsAndClassNamesNeverReachTheService) {
  // The server's answer keeps the placeholders as translators do.
  Server server(Http("{\"translatedText\": \"zzq0zz: a palavra zzq1zz e zzq2zz n\\u00e3o\"}"));
  Service(Url(server.port(), "/t?q=%s"));
  std::string out = Translate("LookupError: the word 'push' and \"data.txt\" can't");
  EXPECT_EQ(out, "LookupError: a palavra 'push' e \"data.txt\" n\xE3o");
  ASSERT_EQ(server.requests().size(), 1u);
  std::string sent = server.requests()[0];
  EXPECT_EQ(sent.find("push"), std::string::npos);
  EXPECT_EQ(sent.find("data.txt"), std::string::npos);
  EXPECT_EQ(sent.find("LookupError"), std::string::npos);
  EXPECT_NE(sent.find("can't"), std::string::npos);  // an apostrophe is no quote
}

TEST_F(Translator, TheInterpretersOwnLinesComeFromTheTableWithoutAsking) {
  Server server(Http("{\"translatedText\":\"do servidor\"}"));
  Service(Url(server.port(), "/t?q=%s"));
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"ZeroDivisionError: division by zero                     ",
       "ZeroDivisionError: divis\xE3o por zero"},
      {"NameError: name 'push' is not defined", "NameError: o nome 'push' n\xE3o est\xE1 definido"},
      {"  File \"<stdin>\", line 1, in <module>", "Arquivo \"<stdin>\", linha 1, em <module>"},
      {"Traceback (most recent call last):",
       "Rastreamento (a chamada mais recente por \xFAltimo):"},
      {"TypeError: can only concatenate str (not \"int\") to str",
       "TypeError: s\xF3 \xE9 poss\xEDvel concatenar str (n\xE3o \"int\") a str"},
  };
  for (const Case& c : cases) EXPECT_EQ(Translate(c.in), c.out) << c.in;
  EXPECT_TRUE(server.requests().empty() || server.requests()[0].empty());
  EXPECT_EQ(Translate("something else"), "do servidor");
}

TEST_F(Translator, AnUnreachableServiceSpeaksWhyAndRefuses) {
  int closed = ClosedPort();
  struct Case {
    std::string url;
    const char* said;
  } cases[] = {
      {Url(closed, kGooglePath), kGoogleDown},
      {Url(closed, "/translateChain?q=%s"), kDown},
      {"http://1abc/t?q=%s", kDown},
      {"https://127.0.0.1/t?q=%s", kDown},
      {"nonsense", kDown},
  };
  for (const Case& c : cases) {
    Service(c.url);
    ClearSpoken();
    EXPECT_EQ(Translate("Hello"), "<refused>") << c.url;
    EXPECT_EQ(Spoken(), std::vector<std::string>{platform::ToUtf8(c.said)}) << c.url;
  }
}

TEST_F(Translator, OfflineTranslatorIsApertiumAndRefusesWhenItIsMissing) {
  Settings("");
  std::string path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (dir_ / "nada").c_str(), 1);
  EXPECT_EQ(Translate("Hello world"), "<refused>");
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(Spoken(), std::vector<std::string>{platform::ToUtf8(kDown)});
  if (system("command -v apertium >/dev/null 2>&1") != 0) GTEST_SKIP() << "apertium is not installed";
  std::string out = Translate("Hello world");
  EXPECT_EQ(out, "Ol\xE1 Mundo");
  out = Translate("The word 'push' is long");
  EXPECT_NE(out.find("'push'"), std::string::npos) << out;
  EXPECT_EQ(out.find("empurr"), std::string::npos) << out;
}

// Debian's APy server on a free loopback port, started and stopped here.
TEST_F(Translator, ARealApyServerTranslatesThroughTheWebClient) {
  if (access("/usr/bin/apertium-apy", X_OK) != 0) GTEST_SKIP() << "apertium-apy is not installed";
  int port = ClosedPort();
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    std::string p = std::to_string(port);
    std::string script = std::string(SERPA_SOURCE_DIR) + "/tests/translate/apy_loopback.py";
    freopen("/dev/null", "w", stderr);
    execl("/usr/bin/python3", "python3", script.c_str(), p.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // It takes some seconds to start; ask until it answers.
  bool up = false;
  for (int i = 0; i < 600 && !up; ++i) {
    int s = translate::NetConnect("127.0.0.1", port);
    if (s >= 0) {
      up = true;
      translate::NetCloseSocket(s);
    } else {
      platform::SleepMs(100);
    }
  }
  std::string out;
  if (up) {
    Service(Url(port, "/translateChain?langpairs=eng%7Cspa%7Cpor_BR&markUnknown=no&q=%s"));
    out = Translate("Hello world, the word 'push' stays");
  }
  kill(-pid, SIGTERM);
  int st;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(up);
  EXPECT_EQ(out.rfind("Ol\xE1 Mundo", 0), 0u) << out;
  EXPECT_NE(out.find("'push'"), std::string::npos) << out;
}

}  // namespace
