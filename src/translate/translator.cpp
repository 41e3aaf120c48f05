/*
 * Turns one line of CP1252 English into Portuguese. The message table is tried first; otherwise
 * the text goes to the offline children or as one HTTP GET to the service named by the
 * TRADUTOR/SERVICO setting. TranslatorOpen parses that setting into the single global tr and
 * connects when it is a usable URL; until an open succeeds, TranslateText gives only table
 * answers. On the web path, AskService sends what RequestHead builds and returns the first body
 * line, and CutTranslation cuts the translatedText value from it and decodes it with
 * PercentDecode, Utf8ToLatin1 and UnescapeEntities, in that order. Quoted parts are swapped for
 * placeholders around either translator.
 */
#include "translate/translator.h"

#include <cctype>
#include <vector>

#include "platform/cp1252.h"
#include "speech/speech_front.h"
#include "translate/message_table.h"
#include "translate/network.h"
#include "translate/offline.h"
#include "translate/quoted.h"

namespace translate {
namespace {

// The service the client was first written for, long shut down; its URL
// still gives its own request byte for byte.
const char kGoogleHost[] = "ajax.googleapis.com";
const char kGooglePath[] = "/ajax/services/language/translate?";
// Spoken by TranslatorOpen when the connection fails; the first one is used when the URL matches
// the service above.
const char kGoogleUnreachable[] = "Tradutor do Google na internet est\xE1 inacess\xEDvel.";
const char kUnreachable[] = "Tradutor na internet est\xE1 inacess\xEDvel.";
const char kKey[] = "\"translatedText\":";
// Equals the length of kKey, so key + kKeyLength points just past its colon.
constexpr size_t kKeyLength = 17;
// The JSON escape of an ampersand; UnescapeEntities reads it, followed by a name and ';', as an
// HTML entity written inside JSON.
const char kEntity[] = "\\u0026";
// Limits passed to NetReadLine: the first for the status line, the second for each header line and
// the body line.
constexpr int kStatusLimit = 10000;
constexpr int kHeaderLimit = 3000;

// offline stays true only for an empty setting; a non-empty one that fails any check comes back
// with offline and valid both false, which TranslatorOpen treats as unreachable.
struct Service {
  bool offline = true;
  bool valid = false;
  std::string host;       // as written in the URL
  // The authority as written, except that an explicit port 80 is dropped from it.
  std::string host_header;
  int port = 80;
  std::string target;     // path and query, %s where the text goes
};

// reader is set only after a connect succeeded, and TranslatorClose closes the socket only in that
// case.
struct Translator {
  Service service;
  int socket = -1;
  LineReader* reader = nullptr;
  std::string version;
  bool open = false;
};
Translator tr;

// http://HOST[:PORT]/PATH?QUERY with %s where the text goes.
Service ParseService(const std::string& setting) {
  Service s;
  if (setting.empty()) return s;
  s.offline = false;
  const std::string scheme = "http://";
  // The scheme is compared without regard to case and must be followed by at least one character.
  if (setting.size() <= scheme.size()) return s;
  for (size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(setting[i])) != scheme[i]) return s;
  std::string rest = setting.substr(scheme.size());
  size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  s.target = slash == std::string::npos ? "/" : rest.substr(slash);
  if (authority.empty()) return s;
  size_t colon = std::string::npos;
  // A bracketed literal keeps its brackets in host; after ']' only the end or ':' and a port may
  // follow.
  if (authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string::npos) return s;
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return s;
      colon = close + 1;
    }
  } else {
    colon = authority.find(':');
  }
  s.host = authority.substr(0, colon);
  s.host_header = authority;
  if (colon != std::string::npos) {
    std::string port = authority.substr(colon + 1);
    // The port must be one to five digits with a value from 1 to 65535; anything else leaves the
    // service invalid.
    if (port.empty() || port.size() > 5) return s;
    int p = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return s;
      p = p * 10 + (c - '0');
    }
    if (p < 1 || p > 65535) return s;
    s.port = p;
    if (p == 80) s.host_header = s.host;
  }
  if (s.host.empty()) return s;
  s.valid = true;
  return s;
}

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
// Valid only for a hex digit, which callers check first: '7' gives 55-48 = 7; 'c' becomes 'C', and
// 67-48 = 19, minus 7, gives 12.
int HexValue(char c) {
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  int v = c - 48;
  return v > 9 ? v - 7 : v;
}

void AppendCodePoint(std::string& out, long cp) {
  // A code point out of Unicode's range, or one the CP1252 mapping rejects with a negative result,
  // becomes '?'.
  int b = cp >= 0 && cp <= 0x10FFFF ? platform::CodePointToCp1252(static_cast<char32_t>(cp)) : -1;
  out.push_back(b < 0 ? '?' : static_cast<char>(b));
}

// Without the empty line that ends it: NetSendLine adds that.
std::string RequestHead(const Service& service, const std::string& text,
                        const std::string& version) {
  std::string target = service.target;
  size_t at = target.find("%s");
  // Only the first %s is replaced, by the text converted to UTF-8 and then percent-encoded. Every
  // header ends in CR LF, so the CR LF that NetSendLine appends forms the empty line that ends the
  // head.
  if (at != std::string::npos) target.replace(at, 2, UrlEncode(Latin1ToUtf8(text)));
  return "GET " + target + " HTTP/" + version + "\r\n" + "Host: " + service.host_header +
         "\r\n" + "Accept-Language: pt-br\r\n" + "UA-CPU: x86\r\n" +
         "User-Agent: Versador 1.0\r\n";
}

// The service the client was written for, wherever it is reached.
bool IsGoogleService(const Service& s) {
  // rfind at 0 is a starts-with test on the target.
  return s.host == kGoogleHost || s.target.rfind(kGooglePath, 0) == 0;
}

// One request and the body line of its answer.
std::string AskService(const std::string& text) {
  // The results of the send and of the reads are not checked. The loop below ends on the first
  // empty line, whether that is the blank line after the headers or a read that got nothing.
  NetSendLine(tr.socket, RequestHead(tr.service, text, tr.version));
  std::string line;
  NetReadLine(tr.reader, line, kStatusLimit);
  // Headers up to the empty line; a failed read gives what had arrived.
  do {
    NetReadLine(tr.reader, line, kHeaderLimit);
  } while (!line.empty());
  // Only the body's first line is returned, so translatedText must stand on that line.
  NetReadLine(tr.reader, line, kHeaderLimit);
  return line;
}

}  // namespace

bool TranslatorOpen(const std::string& version) {
  // Closing first lets a second open free the previous reader and socket.
  TranslatorClose();
  tr.service = ParseService(speech::ReadSetting("TRADUTOR", "SERVICO"));
  tr.version = version;
  if (tr.service.offline) {
    if (OfflineAvailable()) {
      tr.open = true;
      return true;
    }
    speech::Speak(kUnreachable);
    return false;
  }
  NetStartup();
  // An invalid URL skips the connect, so socket stays -1 and the failure path below is taken.
  if (tr.service.valid) tr.socket = NetConnect(tr.service.host, tr.service.port);
  if (tr.socket >= 0) {
    tr.reader = NewLineReader(tr.socket);
    tr.open = true;
    return true;
  }
  NetCleanup();
  speech::Speak(IsGoogleService(tr.service) ? kGoogleUnreachable : kUnreachable);
  return false;
}

std::string TranslateText(const std::string& text) {
  std::string out;
  // The table answers even when the translator is closed or unreachable.
  if (TableTranslate(text, out)) return out;
  if (!tr.open) return "";
  std::vector<std::string> parts;
  std::string guarded = ProtectQuoted(text, parts);
  std::string translated;
  if (tr.service.offline) translated = OfflineTranslate(guarded);
  else translated = CutTranslation(AskService(guarded));
  return RestoreQuoted(translated, parts);
}

void TranslatorClose() {
  if (tr.reader) {
    FreeLineReader(tr.reader);
    NetCloseSocket(tr.socket);
    tr.reader = nullptr;
  }
  tr.socket = -1;
  tr.open = false;
  NetCleanup();
}

std::string Latin1ToUtf8(const std::string& text) { return platform::ToUtf8(text); }

std::string UrlEncode(const std::string& text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    if (c <= 0x20 || c >= 0x80 || c == '#' || c == '%' || c == '&' || c == '<' || c == '>' ||
        c == '\\') {
      out.push_back('%');
      out.push_back(kDigits[c >> 4]);
      out.push_back(kDigits[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string PercentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a real escape is decoded: "100%" stays as it is.
    if (text[i] == '%' && i + 2 < text.size() && IsHex(text[i + 1]) && IsHex(text[i + 2])) {
      // Example: "%41" gives 16*4+1 = 65, an 'A'.
      out.push_back(static_cast<char>(16 * HexValue(text[i + 1]) + HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string Utf8ToLatin1(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    // A lead byte 110xxxxx, 1110xxxx or 11110xxx announces 1, 2 or 3 continuation bytes; any other
    // byte gets 0 and passes as it is, and so do the continuation bytes left behind by a broken
    // sequence.
    int more = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 0;
    bool whole = more > 0 && i + static_cast<size_t>(more) < text.size();
    // The lead keeps its low 5, 4 or 3 bits, and each continuation byte adds 6. Example: C3 A9
    // gives (0x03 << 6) | 0x29 = 0xE9.
    long cp = b & (0x3F >> more);
    for (int k = 1; whole && k <= more; ++k) {
      unsigned char c = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      if ((c & 0xC0) != 0x80) whole = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!whole) {
      // Not a character: the byte passes as it is.
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    AppendCodePoint(out, cp);
    i += static_cast<size_t>(more) + 1;
  }
  return out;
}

std::string UnescapeEntities(const std::string& text) {
  std::string out;
  const size_t n = text.size();
  size_t a = 0;  // 0-based; the tests below are the 1-based a < n - 6 and a < n - 4
  while (a < n) {
    if (a + 7 < n && text.compare(a, 6, kEntity) == 0) {
      size_t semi = text.find(';', a + 6);
      size_t end = semi == std::string::npos ? n : semi;
      std::string name = text.substr(a + 6, end - a - 6);
      // A ';' right after the escape gives an empty name; a blank stands in so that name[0] can be
      // read, and the entity is written back as "&;".
      if (name.empty()) name = " ";
      if (name[0] == '#' && name.size() > 1 && name.size() <= 8 &&
          name.find_first_not_of("0123456789", 1) == std::string::npos) {
        AppendCodePoint(out, std::stol(name.substr(1)));
      } else if (name == "quot") {
        out.push_back('"');
      } else if (name == "amp") {
        out.push_back('&');
      } else if (name == "lt") {
        out.push_back('<');
      } else if (name == "gt") {
        out.push_back('>');
      } else if (name == "apos") {
        out.push_back('\'');
      } else {
        // Unknown: the entity as HTML would write it.
        out += "&" + (name == " " ? std::string() : name) + (semi == std::string::npos ? "" : ";");
      }
      a = semi == std::string::npos ? n : semi + 1;
    } else if (a + 5 < n && text.compare(a, 4, "\\u00") == 0 && IsHex(text[a + 4]) &&
               IsHex(text[a + 5])) {
      out.push_back(static_cast<char>(16 * HexValue(text[a + 4]) + HexValue(text[a + 5])));
      a += 6;
    } else if (text[a] == '\\' && a + 1 < n) {
      // JSON's own escapes.
      char e = text[a + 1];
      if (e == 'u' && a + 5 < n && IsHex(text[a + 2]) && IsHex(text[a + 3]) &&
          IsHex(text[a + 4]) && IsHex(text[a + 5])) {
        AppendCodePoint(out, std::stol(text.substr(a + 2, 4), nullptr, 16));
        a += 6;
        continue;
      }
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        // Line breaks, tabs and the other control escapes become a blank.
        case 'n': case 'r': case 't': case 'b': case 'f': out.push_back(' '); break;
        // An unknown escape keeps its backslash and moves on one byte, so the next byte is read
        // normally: \x stays \x.
        default: out.push_back('\\'); ++a; continue;
      }
      a += 2;
    } else {
      out.push_back(text[a]);
      ++a;
    }
  }
  return out;
}

std::string BuildRequest(const std::string& url, const std::string& text,
                         const std::string& version) {
  Service s = ParseService(url);
  if (!s.valid) return "";
  // The same bytes AskService sends, ending with the CR LF that NetSendLine would add.
  return RequestHead(s, text, version) + "\r\n";
}

std::string CutTranslation(const std::string& body) {
  std::string rest;
  size_t key = body.find(kKey);
  if (key != std::string::npos) {
    size_t at = key + kKeyLength;
    // Servers that write "key": "value" put blanks before the quote.
    while (at < body.size() && (body[at] == ' ' || body[at] == '\t')) ++at;
    // at + 1 steps over the value's opening quote without checking that it is one.
    rest = at + 1 <= body.size() ? body.substr(at + 1) : "";
  } else {
    // Without the key, the value is taken to start 18 bytes into the line, where it would be if
    // the line began with the key and its opening quote.
    rest = body.size() > kKeyLength + 1 ? body.substr(kKeyLength + 1) : "";
  }
  // The value ends at the first quote that no backslash escapes.
  size_t end = std::string::npos;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '\\') {
      ++i;
      continue;
    }
    if (rest[i] == '"') {
      end = i;
      break;
    }
  }
  if (end == std::string::npos) return "";
  std::string value = UnescapeEntities(Utf8ToLatin1(PercentDecode(rest.substr(0, end))));
  if (value.compare(0, 3, "'m ") == 0) value.insert(0, "I");
  return value;
}

void ResetTranslator() {
  TranslatorClose();
  // Clears the service, the version and anything a failed open left behind, then resets the
  // message table and the network module as well.
  tr = Translator{};
  ResetMessageTable();
  ResetNetwork();
}

}  // namespace translate
