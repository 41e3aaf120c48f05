#include "platform/sdl_keys.h"

#include "platform/events.h"

#ifdef SERPA_HAVE_SDL
#include <SDL.h>

namespace platform {

int SdlVirtualKey(int32_t sym, int scancode, uint16_t mod) {
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return '1' + (scancode - SDL_SCANCODE_1);
  if (scancode == SDL_SCANCODE_0) return '0';
  if (sym >= 'a' && sym <= 'z') return sym - 32;
  // Function keys by position: with Ctrl+Alt an X server may turn them into
  // its console switching symbols.
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) return vk::kF1 + (scancode - SDL_SCANCODE_F1);
  switch (sym) {
    case SDLK_BACKSPACE: return vk::kBack;
    case SDLK_TAB: return vk::kTab;
    case SDLK_RETURN: case SDLK_KP_ENTER: case SDLK_RETURN2: return vk::kReturn;
    case SDLK_ESCAPE: return vk::kEscape;
    case SDLK_SPACE: return vk::kSpace;
    case SDLK_PAGEUP: return vk::kPrior;
    case SDLK_PAGEDOWN: return vk::kNext;
    case SDLK_END: return vk::kEnd;
    case SDLK_HOME: return vk::kHome;
    case SDLK_LEFT: return vk::kLeft;
    case SDLK_UP: return vk::kUp;
    case SDLK_RIGHT: return vk::kRight;
    case SDLK_DOWN: return vk::kDown;
    case SDLK_INSERT: return vk::kInsert;
    case SDLK_DELETE: return vk::kDelete;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return vk::kShift;
    case SDLK_LCTRL: case SDLK_RCTRL: return vk::kControl;
    case SDLK_LALT: case SDLK_RALT: return vk::kMenu;
    case SDLK_PAUSE: return (mod & KMOD_CTRL) ? vk::kCancel : vk::kPause;
    case SDLK_CANCEL: return vk::kCancel;
    default: break;
  }
  // Without Num Lock the keypad is a cursor pad.
  if (!(mod & KMOD_NUM)) {
    switch (sym) {
      case SDLK_KP_7: return vk::kHome;
      case SDLK_KP_8: return vk::kUp;
      case SDLK_KP_9: return vk::kPrior;
      case SDLK_KP_4: return vk::kLeft;
      case SDLK_KP_6: return vk::kRight;
      case SDLK_KP_1: return vk::kEnd;
      case SDLK_KP_2: return vk::kDown;
      case SDLK_KP_3: return vk::kNext;
      case SDLK_KP_0: return vk::kInsert;
      case SDLK_KP_PERIOD: return vk::kDelete;
      default: break;
    }
  }
  if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return vk::kNumpad0 + 1 + (sym - SDLK_KP_1);
  if (sym == SDLK_KP_0) return vk::kNumpad0;
  // Any other key that types something.
  if ((sym >= 0x20 && sym < 0x7F) || (sym > 0x7F && !(sym & SDLK_SCANCODE_MASK))) return vk::kOem;
  return 0;
}

int SdlMods(uint16_t mod) {
  int m = 0;
  if (mod & KMOD_SHIFT) m |= kModShift;
  if (mod & KMOD_MODE) return m;  // AltGr types characters, it is no Ctrl+Alt here
  if (mod & KMOD_CTRL) m |= kModCtrl;
  if (mod & KMOD_ALT) m |= kModAlt;
  return m;
}

bool SdlTextAllowed(uint16_t mod) {
  if (mod & KMOD_MODE) return true;
  return !(mod & (KMOD_CTRL | KMOD_ALT));
}

}  // namespace platform
#endif
