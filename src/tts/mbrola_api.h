#pragma once
#include <string>

// The 23 entry points of an MBROLA-compatible synthesizer, as the engine
// binds them. Three providers fill this table: a shared library loaded with
// dlopen, the `mbrola` program driven through pipes, and our own synthesizer.
namespace tts {

struct MbrolaPhone;  // opaque, owned by the provider

struct MbrolaApi {
  int (*init_MBR)(char* database_path) = nullptr;            // < 0: failure
  int (*init_rename_MBR)(char* database_path, char* rename, char* clone) = nullptr;
  int (*write_MBR)(char* line) = nullptr;                    // characters taken, 0 when it did not fit
  int (*flush_MBR)() = nullptr;
  int (*read_MBR)(short* buffer, int wanted) = nullptr;      // samples produced; 0: needs input or flushed
  int (*readtype_MBR)(char* buffer, int wanted, int type) = nullptr;
  void (*close_MBR)() = nullptr;
  int (*reset_MBR)() = nullptr;
  int (*lastError_MBR)() = nullptr;                          // non-zero after a failed write or read
  int (*lastErrorStr_MBR)(char* buffer, int length) = nullptr;
  void (*setNoError_MBR)(int no_error) = nullptr;
  int (*getNoError_MBR)() = nullptr;
  void (*setFreq_MBR)(int frequency) = nullptr;
  int (*getFreq_MBR)() = nullptr;
  void (*setVolumeRatio_MBR)(float ratio) = nullptr;
  float (*getVolumeRatio_MBR)() = nullptr;
  int (*getVersion_MBR)(char* buffer, int length) = nullptr;
  int (*getDatabaseInfo_MBR)(char* buffer, int length, int index) = nullptr;
  void (*setParser_MBR)(void* parser) = nullptr;
  MbrolaPhone* (*init_Phone)(char* name, float length) = nullptr;
  void (*reset_Phone)(MbrolaPhone* phone) = nullptr;
  void (*close_Phone)(MbrolaPhone* phone) = nullptr;
  void (*appendf0_Phone)(MbrolaPhone* phone, float position, float frequency) = nullptr;
};

// The names, in binding order.
inline constexpr const char* kMbrolaEntryNames[23] = {
    "init_MBR",         "init_rename_MBR",   "write_MBR",          "flush_MBR",
    "read_MBR",         "readtype_MBR",      "close_MBR",          "reset_MBR",
    "lastError_MBR",    "lastErrorStr_MBR",  "setNoError_MBR",     "getNoError_MBR",
    "setFreq_MBR",      "getFreq_MBR",       "setVolumeRatio_MBR", "getVolumeRatio_MBR",
    "getVersion_MBR",   "getDatabaseInfo_MBR", "setParser_MBR",    "init_Phone",
    "reset_Phone",      "close_Phone",       "appendf0_Phone"};

// Our own synthesizer behind the same entry points (TD-PSOLA over the
// diphone database make-voice builds). Always available.
const MbrolaApi& OwnSynthesizerApi();

}  // namespace tts
