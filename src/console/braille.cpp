#include "console/braille.h"

#include <array>

#include "console/keyboard.h"
#include "console/tone.h"
#include "platform/events.h"

namespace console {
namespace {

struct State {
  int mode = 0;
  uint8_t chord = 0;
  uint8_t held = 0;
  bool capital_pending = false;
  bool capital_lock = false;
  bool number_mode = false;
} g;

// Dots written as digits, as braille readers name them.
struct Cell {
  const char* dots;
  uint8_t ch;
};
constexpr Cell kCells[64] = {
    {"", ' '},        {"1", 'a'},        {"2", ','},        {"12", 'b'},
    {"3", '\''},      {"13", 'k'},       {"23", ';'},       {"123", 'l'},
    {"4", '^'},       {"14", 'c'},       {"24", 'i'},       {"124", 'f'},
    {"34", 0xED},     {"134", 'm'},      {"234", 's'},      {"1234", 'p'},
    {"5", '~'},       {"15", 'e'},       {"25", ':'},       {"125", 'h'},
    {"35", '*'},      {"135", 'o'},      {"235", '!'},      {"1235", 'r'},
    {"45", 0xAC},     {"145", 'd'},      {"245", 'j'},      {"1245", 'g'},
    {"345", 0xE3},    {"1345", 'n'},     {"2345", 't'},     {"12345", 'q'},
    {"6", 0xFD},      {"16", 0xE2},      {"26", '?'},       {"126", 0xEA},
    {"36", '-'},      {"136", 'u'},      {"236", '"'},      {"1236", 'v'},
    {"46", '{'},      {"146", 0xEE},     {"246", 0xF5},     {"1246", 0xE0},
    {"346", 0xF3},    {"1346", 'x'},     {"2346", 0xE8},    {"12346", 0xE7},
    {"56", '$'},      {"156", 0xFB},     {"256", 0xFF},     {"1256", 0xFC},
    {"356", '}'},     {"1356", 'z'},     {"2356", '='},     {"12356", 0xE1},
    {"456", '_'},     {"1456", 0xF4},    {"2456", 'w'},     {"12456", 0xEF},
    {"3456", '#'},    {"13456", 'y'},    {"23456", 0xFA},   {"123456", 0xE9},
};

const std::array<uint8_t, 64>& Table() {
  static const std::array<uint8_t, 64> table = [] {
    std::array<uint8_t, 64> t{};
    for (const Cell& c : kCells) {
      int bits = 0;
      for (const char* d = c.dots; *d; ++d) bits |= 1 << (*d - '1');
      t[bits] = c.ch;
    }
    return t;
  }();
  return table;
}

void ClearLiterary() {
  g.capital_pending = false;
  g.capital_lock = false;
  g.number_mode = false;
}

}  // namespace

int BrailleMode() { return g.mode; }

void SetBrailleMode(int mode) {
  if (mode > 2) mode = 1;
  if (mode < 0) mode = 0;
  int previous = g.mode;
  g.chord = g.held = 0;
  ClearLiterary();
  if (mode == 0) {
    if (previous != 0) {
      PlayBrailleTone(100);
      Delay(200);
      StopBrailleTone();
    }
  } else {
    PlayBrailleTone(800);
    Delay(200);
    PlayBrailleTone(mode == 1 ? 1600 : 400);
    Delay(200);
    StopBrailleTone();
  }
  g.mode = mode;
}

void NextBrailleMode() { SetBrailleMode(g.mode + 1); }

uint8_t BrailleChar(uint8_t dots) { return Table()[dots & 63]; }

uint8_t ChordBit(int key) {
  switch (key) {
    case 'F': return 0x01;
    case 'D': return 0x02;
    case 'S': return 0x04;
    case 'J': return 0x08;
    case 'K': return 0x10;
    case 'L': return 0x20;
    case platform::vk::kSpace: return kSpaceBit;
    default: return 0;
  }
}

void BrailleKeyDown(uint8_t bit) {
  g.chord |= bit;
  g.held |= bit;
}

uint8_t LiteraryRule(uint8_t ch) {
  if (g.number_mode) {
    if (ch == '\'') ch = '.';
    else if (ch >= 'a' && ch <= 'i') ch = static_cast<uint8_t>('1' + (ch - 'a'));
    else if (ch == 'j') ch = '0';
    else if (ch == '~') g.number_mode = false;
  }
  if ((g.capital_pending || g.capital_lock) && ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 32);
  if (ch == '#') {
    g.number_mode = true;
    return kNoChar;
  }
  if (ch == '{') {
    if (g.capital_pending) g.capital_lock = true;
    g.capital_pending = true;
    return kNoChar;
  }
  g.capital_pending = false;
  return ch;
}

int BrailleKeyUp(int key, bool ctrl) {
  bool letter = key >= 'A' && key <= 'Z';
  if (ctrl || !(letter || key == platform::vk::kSpace)) {
    ClearLiterary();
    return -1;
  }
  g.held &= static_cast<uint8_t>(~ChordBit(key));
  if (g.held != 0) return -1;
  uint8_t chord = g.chord;
  g.chord = 0;
  uint8_t result;
  if (!(chord & kSpaceBit)) {
    result = BrailleChar(chord);
    if (g.mode == 2) result = LiteraryRule(result);
  } else {
    ClearLiterary();
    uint8_t dots = chord & 63;
    result = dots == 0 ? ' ' : static_cast<uint8_t>(BrailleChar(dots) & 0x1F);
  }
  if (result == kNoChar) return -1;
  return result;
}

BrailleStateView BrailleState() {
  return {g.chord, g.held, g.capital_pending, g.capital_lock, g.number_mode};
}

void ResetBraille() { g = State{}; }

}  // namespace console
