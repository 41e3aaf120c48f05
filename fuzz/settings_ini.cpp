// Arbitrary bytes as AUDIRE.INI and as REGISTRY.INI, read as the program
// reads them: keys of every section with several lengths, "@" expansion,
// the colour table and the registry's key paths.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/screen.h"
#include "platform/message_box.h"
#include "platform/settings.h"
#include "speech/speech_front.h"
#include "tts/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/serpa_fuzz_ini_" + std::to_string(getpid());
    std::filesystem::create_directories(d);
    setenv("AUDIRE_DIR", d.c_str(), 1);
    return d;
  }();
  for (const char* name : {"/AUDIRE.INI", "/REGISTRY.INI"}) {
    if (std::FILE* f = std::fopen((dir + name).c_str(), "wb")) {
      std::fwrite(data, 1, size, f);
      std::fclose(f);
    }
  }
  platform::ResetSettingsCache();
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Sections and keys the program reads, and a few taken from the input.
  const std::string section = text.substr(0, 12), key = text.substr(size / 2, 12);
  for (const std::string& s : {std::string("VIDEO"), std::string("SINTETIZADOR"), std::string("audire"), section}) {
    for (const std::string& k : {std::string("TABCORES"), std::string("PAUSAPONTO3"), key}) {
      for (size_t limit : {0u, 1u, 2u, 80u, 256u}) platform::GetProfileString("AUDIRE.INI", s, k, "def", limit);
    }
  }
  uint8_t map[16] = {};
  console::ParseColourTable(platform::GetProfileString("AUDIRE.INI", "VIDEO", "TABCORES", ""), map);
  speech::ReadSetting("", "PROG.HTM");
  speech::ReadSetting("SINTETIZADOR", key);
  std::string value;
  tts::ReadRegistryString(tts::kLocalMachine, "SOFTWARE\\TCTS\\Mbrola\\databases\\br4\\", value);
  tts::ReadRegistryString(tts::kLocalMachine, section + "\\" + key, value);
  tts::ReadRegistryString(tts::kLocalMachine, text.substr(0, 64), value);
  platform::TakeUserMessages();
  return 0;
}
