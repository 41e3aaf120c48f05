#include "tts/mbrola_binding.h"

#include "platform/shared_library.h"
#include "tts/engine.h"
#include "tts/mbrola_pipe.h"

namespace tts {
namespace {

struct State {
  void* library = nullptr;
  MbrolaApi api;
  MbrolaProvider provider = MbrolaProvider::None;
  std::string override_path;
  bool allow_library = true, allow_program = true, allow_own = true;
  std::string missing;
};

State& S() {
  static State s;
  return s;
}

template <typename F>
bool Bind(void* handle, const char* name, F& field, std::string* missing) {
  void* p = platform::SharedLibrarySymbol(handle, name);
  if (!p) {
    if (missing && missing->empty()) *missing = name;
    return false;
  }
  field = reinterpret_cast<F>(p);
  return true;
}

std::string LibraryName() {
  State& s = S();
  if (!s.override_path.empty()) return s.override_path;
  std::string v = EngineSetting("SABIATTS", "MBROLA_LIB");
  return v.empty() ? "libmbrola.so" : v;
}

}  // namespace

bool BindMbrolaLibrary(void* handle, MbrolaApi& api, std::string* missing) {
  MbrolaApi a;
  const char* const* n = kMbrolaEntryNames;
  // Every name is tried, so that `missing` names the first one absent.
  bool ok = true;
  ok &= Bind(handle, n[0], a.init_MBR, missing);
  ok &= Bind(handle, n[1], a.init_rename_MBR, missing);
  ok &= Bind(handle, n[2], a.write_MBR, missing);
  ok &= Bind(handle, n[3], a.flush_MBR, missing);
  ok &= Bind(handle, n[4], a.read_MBR, missing);
  ok &= Bind(handle, n[5], a.readtype_MBR, missing);
  ok &= Bind(handle, n[6], a.close_MBR, missing);
  ok &= Bind(handle, n[7], a.reset_MBR, missing);
  ok &= Bind(handle, n[8], a.lastError_MBR, missing);
  ok &= Bind(handle, n[9], a.lastErrorStr_MBR, missing);
  ok &= Bind(handle, n[10], a.setNoError_MBR, missing);
  ok &= Bind(handle, n[11], a.getNoError_MBR, missing);
  ok &= Bind(handle, n[12], a.setFreq_MBR, missing);
  ok &= Bind(handle, n[13], a.getFreq_MBR, missing);
  ok &= Bind(handle, n[14], a.setVolumeRatio_MBR, missing);
  ok &= Bind(handle, n[15], a.getVolumeRatio_MBR, missing);
  ok &= Bind(handle, n[16], a.getVersion_MBR, missing);
  ok &= Bind(handle, n[17], a.getDatabaseInfo_MBR, missing);
  ok &= Bind(handle, n[18], a.setParser_MBR, missing);
  ok &= Bind(handle, n[19], a.init_Phone, missing);
  ok &= Bind(handle, n[20], a.reset_Phone, missing);
  ok &= Bind(handle, n[21], a.close_Phone, missing);
  ok &= Bind(handle, n[22], a.appendf0_Phone, missing);
  api = ok ? a : MbrolaApi{};
  return ok;
}

bool MbrolaLoad() {
  State& s = S();
  MbrolaUnload();
  s.missing.clear();
  std::string why;
  if (s.allow_library) {
    const std::string name = LibraryName();
    void* h = platform::LoadSharedLibrary(name);
    if (h) {
      std::string absent;
      if (BindMbrolaLibrary(h, s.api, &absent)) {
        s.library = h;
        s.provider = MbrolaProvider::Library;
        return true;
      }
      // A library without every entry point is refused and let go.
      platform::FreeSharedLibrary(h);
      why = "a biblioteca " + name + " n\xE3o tem " + absent;
    } else {
      why = "a biblioteca " + name + " n\xE3o carrega";
    }
  }
  if (s.allow_program) {
    if (MbrolaProgramAvailable()) {
      s.api = MbrolaProgramApi();
      s.provider = MbrolaProvider::Program;
      return true;
    }
    why += std::string(why.empty() ? "" : ", ") + "o programa " + MbrolaProgramName() + " n\xE3o est\xE1 no PATH";
  }
  if (s.allow_own) {
    const MbrolaApi& own = OwnSynthesizerApi();
    if (own.init_MBR) {
      s.api = own;
      s.provider = MbrolaProvider::Own;
      return true;
    }
    why += std::string(why.empty() ? "" : ", ") + "o sintetizador pr\xF3prio n\xE3o est\xE1 dispon\xEDvel";
  }
  s.missing = why.empty() ? "nenhum sintetizador permitido" : why;
  return false;
}

void MbrolaUnload() {
  State& s = S();
  if (s.library) platform::FreeSharedLibrary(s.library);
  s.library = nullptr;
  s.api = MbrolaApi{};
  s.provider = MbrolaProvider::None;
}

const MbrolaApi& Mbrola() { return S().api; }
MbrolaProvider MbrolaProviderInUse() { return S().provider; }
std::string MbrolaMissing() { return S().missing; }

void SetMbrolaLibraryOverride(const std::string& path) { S().override_path = path; }

void SetMbrolaProvidersAllowed(bool library, bool program, bool own) {
  State& s = S();
  s.allow_library = library;
  s.allow_program = program;
  s.allow_own = own;
}

void ResetMbrolaBinding() {
  MbrolaUnload();
  State& s = S();
  s = State{};
}

}  // namespace tts
