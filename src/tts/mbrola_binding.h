#pragma once
#include <string>

#include "tts/mbrola_api.h"

// Binds the 23 MBROLA entry points from the first provider that is there:
//   1. a shared library (setting [SABIATTS] MBROLA_LIB, else libmbrola.so),
//      refused unless it exports every one of the 23 names;
//   2. the `mbrola` program found on PATH, driven through pipes;
//   3. our own synthesizer, once it is built in.
// The engine calls the bound table the same way whichever provider filled it.
namespace tts {

enum class MbrolaProvider { None, Library, Program, Own };

bool MbrolaLoad();
void MbrolaUnload();
// The bound table; every entry is null while nothing is loaded.
const MbrolaApi& Mbrola();
MbrolaProvider MbrolaProviderInUse();
// What MbrolaLoad looked for and did not find, for messages (CP1252).
std::string MbrolaMissing();

// Binds a library's 23 names into `api`; false (and `api` left empty) when any
// one is missing. Shared with the tests of the refusal.
bool BindMbrolaLibrary(void* handle, MbrolaApi& api, std::string* missing = nullptr);

// --- For tests and tools ------------------------------------------------
// Library to try instead of the setting (empty: back to the setting).
void SetMbrolaLibraryOverride(const std::string& path);
// Which providers MbrolaLoad may use (all by default).
void SetMbrolaProvidersAllowed(bool library, bool program, bool own);
void ResetMbrolaBinding();

}  // namespace tts
