// Terminal keys: xterm sequences, and the kitty keyboard protocol where the
// terminal answers its query. Without kitty no key releases come, so a
// release is posted right after each press.
#include "platform/terminal_input.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/cp1252.h"
#include "platform/events.h"

namespace platform {
namespace {

// Flags pushed when the terminal speaks kitty: disambiguate (1), event
// types (2), alternate keys (4), every key as a sequence (8), text (16).
constexpr int kKittyFlags = 31;

struct State {
  int in = -1;
  int out = -1;
  std::string pending;
  int64_t pending_since = 0;
  bool kitty = false;
  bool kitty_pushed = false;
  bool focus_reports = false;
  bool skipping = false;  // inside an overlong sequence, until its final byte
  bool pasting = false;   // between the bracketed paste marks
  bool paste_cr = false;  // the paste's last byte was CR (a LF after it is the same line end)
  bool paste_marks = false;
  int64_t last_feed_ms = 0;
} g;

// A paste comes in one burst: an end mark that never comes (a broken
// terminal, or stray bytes) must not leave every later key taken as text.
constexpr int kPasteSilenceMs = 500;

const char kPasteEnd[] = "\x1b[201~";

void WriteOut(const std::string& s) {
  if (g.out < 0) return;
  size_t off = 0;
  while (off < s.size()) {
    ssize_t w = write(g.out, s.data() + off, s.size() - off);
    if (w > 0) off += static_cast<size_t>(w);
    else if (w < 0 && errno == EINTR) continue;
    else break;
  }
}

void Press(int key, int mods, const std::string& text = "") {
  PostKeyPress(key, mods, text);
  if (!g.kitty) PostKeyRelease(key, mods);
}

// One key of the event kind the kitty protocol names (1 press, 2 repeat, 3 release).
void KeyEvent(int key, int mods, int kind, const std::string& text) {
  if (kind == 3) PostKeyRelease(key, mods);
  else if (kind == 2) PostKeyPress(key, mods, text, true);  // held down: kitty sends the release
  else Press(key, mods, text);
}

std::string CharText(char32_t cp) {
  int b = CodePointToCp1252(cp);
  return std::string(1, static_cast<char>(b < 0 ? '?' : b));
}

// A single byte that is not part of a sequence.
void ByteKey(unsigned char b, int extra_mods) {
  switch (b) {
    case 0x0D: Press(vk::kReturn, extra_mods); return;
    case 0x0A: Press(vk::kReturn, extra_mods | kModCtrl); return;
    case 0x7F: Press(vk::kBack, extra_mods); return;
    case 0x08: Press(vk::kBack, extra_mods | kModCtrl); return;
    case 0x09: Press(vk::kTab, extra_mods); return;
    case 0x1B: Press(vk::kEscape, extra_mods); return;
    case 0x00: Press(vk::kSpace, extra_mods | kModCtrl, (extra_mods & kModAlt) ? "" : " "); return;
    default: break;
  }
  if (b < 0x1B) {
    Press('A' + b - 1, extra_mods | kModCtrl);
  } else if (b < 0x20) {
    Press(vk::kOem, extra_mods | kModCtrl, (extra_mods & kModAlt) ? "" : std::string(1, static_cast<char>(b)));
  } else {
    int mods = extra_mods;
    if (b >= 'A' && b <= 'Z') mods |= kModShift;
    Press(VirtualKeyForChar(b), mods, (mods & kModAlt) ? "" : std::string(1, static_cast<char>(b)));
  }
}

// Modifier parameter of xterm and kitty: 1 + bits (shift 1, alt 2, ctrl 4, meta 32).
int Mods(long param) {
  if (param < 1) return 0;
  long bits = param - 1;
  int mods = 0;
  if (bits & 1) mods |= kModShift;
  if (bits & (2 | 32)) mods |= kModAlt;
  if (bits & 4) mods |= kModCtrl;
  return mods;
}

// "a:b:c" into numbers; missing ones are -1.
std::vector<long> SubFields(const std::string& s) {
  std::vector<long> out;
  size_t pos = 0;
  for (;;) {
    size_t colon = s.find(':', pos);
    std::string part = s.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
    long v = -1;
    if (!part.empty() && part.size() < 10 && part.find_first_not_of("0123456789") == std::string::npos) v = std::stol(part);
    out.push_back(v);
    if (colon == std::string::npos) break;
    pos = colon + 1;
  }
  return out;
}

std::vector<std::string> Fields(const std::string& params) {
  std::vector<std::string> out;
  size_t pos = 0;
  for (;;) {
    size_t semi = params.find(';', pos);
    out.push_back(params.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos));
    if (semi == std::string::npos) break;
    pos = semi + 1;
  }
  return out;
}

// The kitty protocol's (and modifyOtherKeys') key numbers to virtual keys.
int KittyKey(long code, int& mods) {
  switch (code) {
    case 27: return vk::kEscape;
    case 13: return vk::kReturn;
    case 9: return vk::kTab;
    case 127: case 8: return vk::kBack;
    case 57414: return vk::kReturn;  // keypad Enter
    case 57417: return vk::kLeft;
    case 57418: return vk::kRight;
    case 57419: return vk::kUp;
    case 57420: return vk::kDown;
    case 57421: return vk::kPrior;
    case 57422: return vk::kNext;
    case 57423: return vk::kHome;
    case 57424: return vk::kEnd;
    case 57425: return vk::kInsert;
    case 57426: return vk::kDelete;
    case 57441: case 57447: return vk::kShift;
    case 57442: case 57448: return vk::kControl;
    case 57443: case 57449: return vk::kMenu;
    case 57362: return (mods & kModCtrl) ? vk::kCancel : vk::kPause;
    default: break;
  }
  if (code >= 57399 && code <= 57408) return vk::kNumpad0 + static_cast<int>(code - 57399);
  if (code >= 57344) return 0;  // other private keys: locks, media, F13 and up
  if (code >= 0x20 && code < 0x7F) return VirtualKeyForChar(static_cast<unsigned char>(code));
  if (code > 0x7F) return vk::kOem;
  return 0;
}

void KittyReport(const std::vector<std::string>& f) {
  std::vector<long> key = SubFields(f[0]);
  std::vector<long> mod = f.size() > 1 ? SubFields(f[1]) : std::vector<long>{1};
  int mods = Mods(mod[0]);
  int kind = mod.size() > 1 && mod[1] > 0 ? static_cast<int>(mod[1]) : 1;
  if (key.empty() || key[0] < 0) return;
  int k = KittyKey(key[0], mods);
  if (k == 0) return;
  std::string text;
  if (f.size() > 2) {
    for (long cp : SubFields(f[2]))
      if (cp >= 0x20) text += CharText(static_cast<char32_t>(cp));
  } else if (kind != 3 && !(mods & (kModCtrl | kModAlt)) && key[0] >= 0x20 && key[0] < 57344 && key[0] != 127) {
    // No text reported: the shifted key, else the key itself.
    long cp = key[0];
    if ((mods & kModShift) && key.size() > 1 && key[1] > 0) cp = key[1];
    else if ((mods & kModShift) && cp >= 'a' && cp <= 'z') cp -= 32;
    text = CharText(static_cast<char32_t>(cp));
  }
  if (mods & kModAlt && !(mods & kModCtrl)) text.clear();
  KeyEvent(k, mods, kind, text);
}

void Focus(EventType type) {
  Event e;
  e.type = type;
  PostEvent(e);
}

// A complete CSI sequence: prefix ('?', '>', '<', '=' or 0), parameters, final byte.
void Csi(char prefix, const std::string& params, char final) {
  std::vector<std::string> f = Fields(params);
  if (prefix == '?') {
    if (final == 'u' && !g.kitty) {
      // The terminal speaks kitty: ask for every key, with releases and text.
      g.kitty = true;
      g.kitty_pushed = true;
      WriteOut("\x1b[>" + std::to_string(kKittyFlags) + "u");
    }
    return;  // device attributes and other answers
  }
  if (prefix != 0) return;
  std::vector<long> mod = f.size() > 1 ? SubFields(f[1]) : std::vector<long>{1};
  int mods = Mods(mod[0]);
  int kind = mod.size() > 1 && mod[1] > 0 ? static_cast<int>(mod[1]) : 1;
  switch (final) {
    case 'u': KittyReport(f); return;
    case 'I': Focus(EventType::FocusGained); return;
    case 'O': Focus(EventType::FocusLost); return;
    case 'Z': KeyEvent(vk::kTab, mods | kModShift, kind, ""); return;
    case 'A': KeyEvent(vk::kUp, mods, kind, ""); return;
    case 'B': KeyEvent(vk::kDown, mods, kind, ""); return;
    case 'C': KeyEvent(vk::kRight, mods, kind, ""); return;
    case 'D': KeyEvent(vk::kLeft, mods, kind, ""); return;
    case 'H': KeyEvent(vk::kHome, mods, kind, ""); return;
    case 'F': KeyEvent(vk::kEnd, mods, kind, ""); return;
    case 'P': KeyEvent(vk::kF1, mods, kind, ""); return;
    case 'Q': KeyEvent(vk::kF1 + 1, mods, kind, ""); return;
    case 'R': KeyEvent(vk::kF1 + 2, mods, kind, ""); return;
    case 'S': KeyEvent(vk::kF1 + 3, mods, kind, ""); return;
    case '~': break;
    default: return;
  }
  std::vector<long> first = SubFields(f[0]);
  long n = first.empty() ? -1 : first[0];
  if (n == 27 && f.size() > 2) {
    // xterm's modifyOtherKeys form: CSI 27 ; mods ; code ~
    KittyReport({f[2], f[1]});
    return;
  }
  int key = 0;
  switch (n) {
    case 1: case 7: key = vk::kHome; break;
    case 2: key = vk::kInsert; break;
    case 3: key = vk::kDelete; break;
    case 4: case 8: key = vk::kEnd; break;
    case 5: key = vk::kPrior; break;
    case 6: key = vk::kNext; break;
    case 11: case 12: case 13: case 14: case 15: key = vk::kF1 + static_cast<int>(n - 11); break;
    case 17: case 18: case 19: case 20: case 21: key = vk::kF1 + 5 + static_cast<int>(n - 17); break;
    case 23: key = vk::kF1 + 10; break;
    case 24: key = vk::kF12; break;
    case 200:
      g.pasting = true;
      g.paste_cr = false;
      return;
    default: return;  // keys we have no code for
  }
  KeyEvent(key, mods, kind, "");
}

void Ss3(const std::string& params, char final) {
  int mods = params.empty() ? 0 : Mods(SubFields(params)[0]);
  switch (final) {
    case 'A': Press(vk::kUp, mods); break;
    case 'B': Press(vk::kDown, mods); break;
    case 'C': Press(vk::kRight, mods); break;
    case 'D': Press(vk::kLeft, mods); break;
    case 'H': Press(vk::kHome, mods); break;
    case 'F': Press(vk::kEnd, mods); break;
    case 'P': case 'Q': case 'R': case 'S': Press(vk::kF1 + (final - 'P'), mods); break;
    case 'M': Press(vk::kReturn, mods); break;  // keypad Enter
    default: break;
  }
}

size_t Utf8Length(unsigned char b) {
  if (b < 0xC0) return 1;  // stray continuation: taken alone as '?'
  if (b < 0xE0) return 2;
  if (b < 0xF0) return 3;
  return 4;
}

// Parses one key from s at pos with Alt added when prefixed by Esc.
// Returns the bytes used, 0 when the sequence is not complete yet.
size_t ParseOne(const std::string& s, size_t pos, int extra_mods);

size_t ParseEscape(const std::string& s, size_t pos) {
  // s[pos] is Esc.
  if (pos + 1 >= s.size()) return 0;
  unsigned char next = static_cast<unsigned char>(s[pos + 1]);
  if (next == '[') {
    size_t i = pos + 2;
    if (i >= s.size()) return 0;
    char prefix = 0;
    if (s[i] == '?' || s[i] == '>' || s[i] == '<' || s[i] == '=') prefix = s[i++];
    size_t params_start = i;
    while (i < s.size()) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      if (c >= 0x40 && c <= 0x7E) {
        std::string params = s.substr(params_start, i - params_start);
        // The Linux console's F1..F5: Esc [ [ A..E.
        if (c == '[' && params.empty() && prefix == 0) {
          if (i + 1 >= s.size()) return 0;
          char f = s[i + 1];
          if (f >= 'A' && f <= 'E') Press(vk::kF1 + (f - 'A'), 0);
          return i + 2 - pos;
        }
        Csi(prefix, params, static_cast<char>(c));
        return i + 1 - pos;
      }
      if (c < 0x20 || c > 0x7E) return i - pos;  // not a sequence after all: dropped
      if (i - pos > 64) {
        // Longer than any key: drop it up to its final byte, wherever that comes.
        g.skipping = true;
        return i - pos;
      }
      ++i;
    }
    return 0;
  }
  if (next == 'O') {
    size_t i = pos + 2;
    while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) ++i;
    if (i >= s.size()) return 0;
    Ss3(s.substr(pos + 2, i - pos - 2), s[i]);
    return i + 1 - pos;
  }
  // Esc before a key is how terminals send Alt.
  size_t used = ParseOne(s, pos + 1, kModAlt);
  return used == 0 ? 0 : used + 1;
}

size_t ParseOne(const std::string& s, size_t pos, int extra_mods) {
  unsigned char b = static_cast<unsigned char>(s[pos]);
  if (g.skipping) {
    if (b >= 0x20 && b <= 0x7E) {
      if (b >= 0x40) g.skipping = false;
      return 1;
    }
    g.skipping = false;
  }
  if (b == 0x1B) {
    if (extra_mods & kModAlt) {
      // Esc Esc [ A and friends: Alt with a sequence.
      if (pos + 1 < s.size() && (s[pos + 1] == '[' || s[pos + 1] == 'O')) return ParseEscape(s, pos);
      ByteKey(b, extra_mods);
      return 1;
    }
    return ParseEscape(s, pos);
  }
  if (b < 0x80) {
    ByteKey(b, extra_mods);
    return 1;
  }
  size_t len = Utf8Length(b);
  if (pos + len > s.size()) return 0;
  std::string text = FromUtf8(s.substr(pos, len));
  if (text.size() != 1) text = "?";
  Press(vk::kOem, extra_mods, (extra_mods & kModAlt) ? "" : text);
  return len;
}

// Pasted text is text: every character arrives as typed, line ends as
// Enter, Tab as Tab, and no byte of it is taken for a key sequence (an Esc
// in a paste must not end the run). Other control characters are dropped.
// Returns the bytes used; an end mark or a UTF-8 character cut at the end of
// what has arrived waits for the rest.
size_t ParsePaste(const std::string& s, size_t pos) {
  size_t start = pos;
  while (pos < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[pos]);
    if (b == 0x1B) {
      size_t have = s.size() - pos, mark = sizeof kPasteEnd - 1;
      if (s.compare(pos, std::min(have, mark), kPasteEnd, std::min(have, mark)) == 0) {
        if (have < mark) break;  // the end mark may be coming
        g.pasting = false;
        return pos + mark - start;
      }
      ++pos;  // a lone Esc in pasted text
      continue;
    }
    bool cr = b == 0x0D;
    if (b == 0x0D || (b == 0x0A && !g.paste_cr)) {
      Press(vk::kReturn, 0);
    } else if (b == 0x09) {
      Press(vk::kTab, 0);
    } else if (b >= 0x20 && b < 0x7F) {
      Press(VirtualKeyForChar(b), (b >= 'A' && b <= 'Z') ? kModShift : 0, std::string(1, static_cast<char>(b)));
    } else if (b >= 0x80) {
      size_t len = Utf8Length(b);
      if (pos + len > s.size()) break;
      std::string text = FromUtf8(s.substr(pos, len));
      if (text.size() != 1) text = "?";
      Press(vk::kOem, 0, text);
      g.paste_cr = false;
      pos += len;
      continue;
    }
    g.paste_cr = cr;
    ++pos;
  }
  return pos - start;
}

void Parse(int64_t now_ms) {
  size_t pos = 0;
  while (pos < g.pending.size()) {
    size_t used = g.pasting ? ParsePaste(g.pending, pos) : ParseOne(g.pending, pos, 0);
    if (used == 0) break;
    pos += used;
  }
  g.pending.erase(0, pos);
  // What is left started after what was used.
  if (!g.pending.empty() && pos > 0) g.pending_since = now_ms;
}

}  // namespace

void TerminalInputPoll() {
  if (g.in < 0) return;
  // A terminal that hung up would wake every wait at once, for ever: it is
  // the window going away. Input that is not a terminal ends the same way
  // when it runs out. Each read follows a poll, so that a blocking pipe never
  // holds the pump.
  bool gone = false;
  char buf[512];
  int64_t now = NowMs();
  // Keys not yet taken are plenty: the rest waits in the terminal.
  for (int rounds = 0; rounds < 64 && !KeyBacklogFull(); ++rounds) {
    pollfd p{g.in, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
    if (!(p.revents & POLLIN)) {
      gone = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
      break;
    }
    ssize_t n = read(g.in, buf, sizeof buf);
    if (n > 0) {
      TerminalKeysFeed(buf, static_cast<size_t>(n), now);
      continue;
    }
    gone = n == 0 || (errno != EAGAIN && errno != EINTR);
    break;
  }
  if (gone) {
    SetWaitDescriptor(-1);
    g.in = -1;
    Event e;
    e.type = EventType::Close;
    PostEvent(e);
    return;
  }
  int again = TerminalKeysTick(NowMs());
  if (again >= 0) RecallSourceIn(again);
}

void TerminalKeysFeed(const char* bytes, size_t count, int64_t now_ms) {
  g.last_feed_ms = now_ms;
  if (g.pending.empty()) g.pending_since = now_ms;
  g.pending.append(bytes, count);
  Parse(now_ms);
}

int TerminalKeysTick(int64_t now_ms) {
  // Inside a paste, a cut end mark or character waits for its rest, but
  // not for ever.
  if (g.pasting) {
    int64_t quiet = now_ms - g.last_feed_ms;
    if (quiet < kPasteSilenceMs) return static_cast<int>(kPasteSilenceMs - quiet);
    g.pasting = false;
    g.pending.clear();
    return -1;
  }
  if (g.pending.empty()) return -1;
  int64_t waited = now_ms - g.pending_since;
  if (waited < kEscWaitMs) return static_cast<int>(kEscWaitMs - waited);
  // Nothing more came: what waits is a key of its own.
  std::string s;
  s.swap(g.pending);
  unsigned char b = static_cast<unsigned char>(s[0]);
  if (b == 0x1B && s.size() == 1) {
    Press(vk::kEscape, 0);
  } else if (b == 0x1B && s.size() == 2) {
    ByteKey(static_cast<unsigned char>(s[1]), kModAlt);
  } else if (b >= 0x80) {
    Press(vk::kOem, 0, "?");  // a cut UTF-8 character
  }
  // A longer cut sequence is dropped.
  return -1;
}

bool TerminalKittyActive() { return g.kitty; }

void ResetTerminalKeys(int out) {
  g = State{};
  g.out = out;
}

void TerminalInputOpen(int in, int out) {
  ResetTerminalKeys(isatty(out) ? out : -1);
  g.in = in;
  if (g.out >= 0) {
    // Focus reports, then the kitty query followed by device attributes so
    // that terminals without kitty still answer something.
    WriteOut("\x1b[?1004h\x1b[?2004h\x1b[?u\x1b[c");
    g.focus_reports = true;
    g.paste_marks = true;
  }
  SetEventSource(TerminalInputPoll);
  SetWaitDescriptor(in);
}

void TerminalInputClose(int) {
  if (g.kitty_pushed) WriteOut("\x1b[<u");
  if (g.focus_reports) WriteOut("\x1b[?1004l");
  if (g.paste_marks) WriteOut("\x1b[?2004l");
  SetEventSource(nullptr);
  SetWaitDescriptor(-1);
  g = State{};
}

}  // namespace platform
