// Our own synthesizer's entry points; filled when it is built.
#include "tts/mbrola_api.h"

namespace tts {

const MbrolaApi& OwnSynthesizerApi() {
  static const MbrolaApi api{};
  return api;
}

}  // namespace tts
