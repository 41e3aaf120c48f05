#include <gtest/gtest.h>

#include "translate/translator.h"

namespace {

TEST(Codec, UrlEncodeWritesBlanksControlsHighBytesAndSixSymbolsInHex) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Hello world", "Hello%20world"},
      {"a\tb\x01", "a%09b%01"},
      {"#%&<>\\", "%23%25%26%3c%3e%5c"},
      {"+=?/\"'!*()", "+=?/\"'!*()"},
      {"\xC3\xA9", "%c3%a9"},
  };
  for (const Case& c : cases) EXPECT_EQ(translate::UrlEncode(c.in), c.out) << c.in;
  EXPECT_EQ(translate::UrlEncode(translate::Latin1ToUtf8("caf\xE9")), "caf%c3%a9");
  // Code page 1252's own characters go out as what they are.
  EXPECT_EQ(translate::UrlEncode(translate::Latin1ToUtf8("\x80")), "%e2%82%ac");
}

TEST(Codec, DecodersUndoWhatServicesWrite) {
  struct Case {
    const char* in;
    const char* out;
  } percent[] = {
      {"a%41b", "aAb"}, {"%c3%A9", "\xC3\xA9"}, {"100%", "100%"}, {"5% off", "5% off"},
      {"%4", "%4"},     {"%zz", "%zz"},
  };
  for (const Case& c : percent) EXPECT_EQ(translate::PercentDecode(c.in), c.out) << c.in;
  Case utf8[] = {
      {"Ol\xC3\xA1", "Ol\xE1"},
      {"\xE2\x82\xAC 5", "\x80 5"},        // the euro sign is in code page 1252
      {"\xE4\xB8\xAD", "?"},               // a character it lacks
      {"\xFF\xC3", "\xFF\xC3"},            // broken bytes pass as they are
      {"\xC3" "A", "\xC3" "A"},
  };
  for (const Case& c : utf8) EXPECT_EQ(translate::Utf8ToLatin1(c.in), c.out) << c.in;
  Case entities[] = {
      {"\\u0026quot;x\\u0026quot;", "\"x\""},
      {"it\\u0026#39;s", "it's"},
      {"a \\u0026amp; b \\u0026lt;\\u0026gt;", "a & b <>"},
      {"Ol\\u00e1 \\u00C9", "Ol\xE1 \xC9"},
      {"\\u0026nbspx;y", "&nbspx;y"},      // unknown names stay readable
      {"\\u0026#x4;", "&#x4;"},
      {"\\u0026;", "&;"},
      {"\\u0026#9999999999;", "&#9999999999;"},
      {"\\u00zz", "\\u00zz"},
      {"tail\\u00e", "tail\\u00e"},
      {"\\u201cx\\u201d \\\"q\\\" a\\\\b c\\/d", "\x93x\x94 \"q\" a\\b c/d"},
      {"\\u4e2d", "?"},
  };
  for (const Case& c : entities) EXPECT_EQ(translate::UnescapeEntities(c.in), c.out) << c.in;
}

TEST(Codec, TheTranslationIsCutFromTheBodyLine) {
  struct Case {
    const char* body;
    const char* out;
  } cases[] = {
      // the first service's shape
      {"{\"responseData\": {\"translatedText\":\"Ol\\u00e1 mundo\"}, \"responseDetails\": null, "
       "\"responseStatus\": 200}",
       "Ol\xE1 mundo"},
      {"{\"responseData\": {\"translatedText\":\"\\u0026quot;sim\\u0026quot; \\u0026amp; "
       "n\\u0026#227;o\"}}",
       "\"sim\" & n\xE3o"},
      {"{\"translatedText\":\"'m here\"}", "I'm here"},
      {"{\"translatedText\":\"I'm here\"}", "I'm here"},
      // an HTTP error with no key: from the 19th character to the next quote
      {"<html><head><title>404 Not Found\"</title>", ">404 Not Found"},
      {"short", ""},
      {"{\"translatedText\":\"no end", ""},
      {"{\"translatedText\":", ""},
      // APy's shape: a blank after the colon, UTF-8, JSON's escapes
      {"{\"responseData\": {\"translatedText\": \"Ol\xC3\xA1 mundo\"}, \"responseDetails\": null}",
       "Ol\xE1 mundo"},
      {"{\"translatedText\":  \"diz \\\"oi\\\" e \\\\ fim\"}", "diz \"oi\" e \\ fim"},
      {"{\"translatedText\": \"100% certo\"}", "100% certo"},
  };
  for (const Case& c : cases) EXPECT_EQ(translate::CutTranslation(c.body), c.out) << c.body;
}

TEST(Codec, ThePartsServiceUrlGivesItsRequestByteForByte) {
  EXPECT_EQ(translate::BuildRequest("http://ajax.googleapis.com/ajax/services/language/"
                                    "translate?v=1.0&q=%s&langpair=en%7cpt",
                                    "Hello world", "1.0"),
            "GET /ajax/services/language/translate?v=1.0&q=Hello%20world&langpair=en%7cpt "
            "HTTP/1.0\r\n"
            "Host: ajax.googleapis.com\r\n"
            "Accept-Language: pt-br\r\n"
            "UA-CPU: x86\r\n"
            "User-Agent: Versador 1.0\r\n"
            "\r\n");
  EXPECT_EQ(translate::BuildRequest("http://127.0.0.1:2737/translateChain?langpairs=eng%7Cspa%7C"
                                    "por&q=%s",
                                    "caf\xE9 & 1", "1.0"),
            "GET /translateChain?langpairs=eng%7Cspa%7Cpor&q=caf%c3%a9%20%26%201 HTTP/1.0\r\n"
            "Host: 127.0.0.1:2737\r\n"
            "Accept-Language: pt-br\r\n"
            "UA-CPU: x86\r\n"
            "User-Agent: Versador 1.0\r\n"
            "\r\n");
  EXPECT_NE(translate::BuildRequest("http://[::1]:80/t?q=%s", "x", "1.0").find("Host: [::1]\r\n"),
            std::string::npos);
  for (const char* bad : {"https://x/y?q=%s", "http://", "http://:80/x", "http://h:0/x",
                          "http://h:99999/x", "http://h:8a/x", "http://[::1/x", "ftp://h/x",
                          "http://[::1]x/y"})
    EXPECT_EQ(translate::BuildRequest(bad, "x", "1.0"), "") << bad;
}

}  // namespace
