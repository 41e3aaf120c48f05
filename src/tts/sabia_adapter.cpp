#include "tts/sabia_adapter.h"

#include "platform/events.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "tts/engine.h"

namespace tts {
namespace {

SabiaHost g_host;

void Wake() { platform::PostMessage(kSabiaWakeMessage); }

bool KeyWaiting() { return g_host.key_pressed && g_host.key_pressed(); }

void Pause(int ms) {
  if (g_host.delay) g_host.delay(ms);
  else platform::SleepMs(ms);
}

}  // namespace

void SetSabiaHost(const SabiaHost& host) { g_host = host; }

SabiaFiles SabiaDataFiles() {
  SabiaFiles f;
  f.database = EngineSetting("SABIATTS", "MBROLA_DB");
  if (f.database.empty()) f.database = "br4";
  std::string base = EngineSetting("SABIATTS", "BASE");
  if (base.empty()) base = "portug";
  std::string dir = EngineSetting("SABIATTS", "DIR");
  // The engine's own files ship in the data folder (the stand-in for
  // \escuta\sabiatts\).
  const std::string shipped = platform::DataDir() + "/sabia/";
  if (dir.empty()) {
    std::string db_path;
    if (ReadRegistryString(kLocalMachine, "SOFTWARE\\TCTS\\Mbrola\\databases\\BR4\\", db_path)) {
      // The value is the database file, named br4: its folder remains.
      dir = db_path.size() >= 3 ? db_path.substr(0, db_path.size() - 3) : std::string();
      // An MBROLA voice installed by the system's packages comes without the
      // engine's files; they are then taken from where they were installed.
      if (!platform::FileExists(platform::WithSlash(dir) + base + ".nrl")) dir = shipped;
    } else {
      dir = shipped;
    }
  }
  f.folder = platform::WithSlash(dir);
  f.rules = f.folder + base + ".nrl";
  f.exceptions = f.folder + base + ".exc";
  f.abbreviations = f.folder + base + ".abr";
  f.prosody = f.folder + base + ".pro";
  f.diphones = f.folder + base + ".dfn";
  return f;
}

bool SabiaOpen(int voice, int speed, int pitch, const std::string& output_file) {
  (void)voice;
  const SabiaFiles f = SabiaDataFiles();
  EngineSetOutputFile(output_file);
  bool ok = EngineOpen(f.database, f.rules, f.exceptions, f.abbreviations, f.prosody, f.diphones);
  EngineSetRates((pitch + 11) / 11.0, 0.8 - speed / 15.0);
  return ok;
}

void SabiaSpeak(const std::string& text) {
  EngineSpeak(text);
  Wake();
}

bool SabiaBusy() {
  static bool last = false;
  bool result = EngineBusy();
  if (KeyWaiting()) {
    SabiaStop();
    result = false;
  }
  // The wake-up goes out when the answer changes: posted on every poll it
  // would wake the waiting loop at once, every time, and spin it.
  if (result != last) Wake();
  last = result;
  return result;
}

void SabiaStop() {
  EngineStop();
  Wake();
}

void SabiaClose() {
  while (SabiaBusy()) Pause(500);
  SabiaStop();
  EngineClose();
}

}  // namespace tts
