#include "console/keys.h"

#include "console/braille.h"
#include "console/keyboard.h"
#include "console/modifiers.h"
#include "console/screen.h"

namespace console {
namespace {

namespace vk = platform::vk;

struct Row {
  int key;
  ExtendedCode code;
};
constexpr Row kTable[] = {
    {vk::kF1 + 0, {ext::kF1, ext::kCtrlF1}},    {vk::kF1 + 1, {ext::kF2, ext::kCtrlF2}},
    {vk::kF1 + 2, {ext::kF3, ext::kCtrlF3}},    {vk::kF1 + 3, {ext::kF4, ext::kCtrlF4}},
    {vk::kF1 + 4, {ext::kF5, ext::kCtrlF5}},    {vk::kF1 + 5, {ext::kF6, ext::kCtrlF6}},
    {vk::kF1 + 6, {ext::kF7, ext::kCtrlF7}},    {vk::kF1 + 7, {ext::kF8, ext::kCtrlF8}},
    {vk::kF1 + 8, {ext::kF9, ext::kCtrlF9}},    {vk::kF1 + 9, {ext::kF10, ext::kCtrlF10}},
    {vk::kF1 + 10, {ext::kF11, ext::kCtrlF11}}, {vk::kF1 + 11, {ext::kF12, ext::kCtrlF12}},
    {vk::kInsert, {ext::kInsert, ext::kCtrlInsert}},
    {vk::kDelete, {ext::kDelete, ext::kDelete}},
    {vk::kHome, {ext::kHome, ext::kCtrlHome}},
    {vk::kEnd, {ext::kEnd, ext::kCtrlEnd}},
    {vk::kPrior, {ext::kPageUp, ext::kCtrlPageUp}},
    {vk::kNext, {ext::kPageDown, ext::kCtrlPageDown}},
    {vk::kUp, {ext::kUp, ext::kCtrlUp}},
    {vk::kDown, {ext::kDown, ext::kCtrlDown}},
    {vk::kLeft, {ext::kLeft, ext::kCtrlLeft}},
    {vk::kRight, {ext::kRight, ext::kCtrlRight}},
};

// Scan codes of the letter keys of a PC keyboard, A to Z.
constexpr uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

void KeyDown(int key, int mods) {
  bool ctrl = mods & platform::kModCtrl;
  bool alt = mods & platform::kModAlt;
  bool shift = mods & platform::kModShift;
  if (key == vk::kCancel) {
    CtrlBreakPressed();
    return;
  }
  if (alt) {
    if (ctrl && key == vk::kF12) {
      SetBrailleMode(0);
      return;
    }
    if (ctrl && key == vk::kF1 + 10) {
      NextBrailleMode();
      return;
    }
    if (uint8_t code = AltCode(key)) {
      // Both bytes or neither.
      if (KeysWaiting() <= 62) {
        QueueKeyByte(key::kExtended);
        QueueKeyByte(code);
      }
      return;
    }
  }
  if (!ctrl && BrailleMode() != 0) {
    if (uint8_t bit = ChordBit(key)) {
      BrailleKeyDown(bit);
      return;
    }
  }
  if (KeysWaiting() > 62) return;
  ExtendedCode code;
  if (!LookupExtendedCode(key, code)) return;
  QueueKeyByte(key::kExtended);
  if (ctrl) QueueKeyByte(code.ctrl);
  else if (shift && key == vk::kInsert) QueueKeyByte(ext::kShiftInsert);
  else QueueKeyByte(code.plain);
}

void SysKeyDown(int key, int mods) {
  if (CtrlBreakChecking()) {
    // The system keeps Alt keys while checking is on; Alt+F4 closes the
    // window, which ends the program.
    if (key == vk::kLeft || key == vk::kRight) KeyDown(key, mods);
    else if (key == vk::kF1 + 3 && (mods & platform::kModAlt)) CloseConsole();
    return;
  }
  KeyDown(key, mods);
}

void Char(int c, int mods) {
  if (BrailleMode() != 0 && (c == ' ' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return;
  if (KeysWaiting() >= 64) return;
  bool ctrl = mods & platform::kModCtrl;
  if (c == key::kBackspace) c = ctrl ? key::kCtrlBackspace : key::kBackspace;
  else if (c == key::kEnter) c = ctrl ? key::kCtrlEnter : key::kEnter;
  QueueKeyByte(static_cast<uint8_t>(c));
}

void KeyUp(int key, int mods) {
  if (BrailleMode() == 0) return;
  // A release with Alt held (without Ctrl) is the system's, as it is for the window.
  if ((mods & platform::kModAlt) && !(mods & platform::kModCtrl)) return;
  int b = BrailleKeyUp(key, mods & platform::kModCtrl);
  if (b >= 0 && KeysWaiting() < 64) QueueKeyByte(static_cast<uint8_t>(b));
}

static_assert(kShift == platform::kModShift && kCtrl == platform::kModCtrl && kAlt == platform::kModAlt);

}  // namespace

bool LookupExtendedCode(int key, ExtendedCode& out) {
  for (const Row& r : kTable) {
    if (r.key == key) {
      out = r.code;
      return true;
    }
  }
  return false;
}

uint8_t AltCode(int key) {
  if (key >= 'A' && key <= 'Z') return kLetterScan[key - 'A'];
  if (key >= '1' && key <= '9') return static_cast<uint8_t>(ext::kAlt1 + key - '1');
  if (key == '0') return ext::kAlt0;
  return 0;
}

void TranslateKey(platform::EventType type, int key, int mods) {
  // The bytes of this key carry its modifiers to whoever reads them.
  SetTranslatingMods(mods & (platform::kModShift | platform::kModCtrl | platform::kModAlt));
  switch (type) {
    case platform::EventType::KeyDown: KeyDown(key, mods); break;
    case platform::EventType::SysKeyDown: SysKeyDown(key, mods); break;
    case platform::EventType::KeyUp: KeyUp(key, mods); break;
    case platform::EventType::Char: Char(key, mods); break;
    default: break;
  }
}

void TranslateKeyEvent(const platform::Event& e) {
  TranslateKey(e.type, static_cast<int>(e.a), static_cast<int>(e.b));
}

}  // namespace console
