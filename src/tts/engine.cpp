#include "tts/engine.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/cp1252.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/wave_header.h"
#include "tts/edge_trim.h"
#include "tts/letter_rules.h"
#include "tts/letters.h"
#include "tts/mbrola_binding.h"
#include "tts/normalize.h"
#include "tts/prosody.h"

namespace tts {
namespace {

constexpr uint32_t kRate = 16000;
constexpr size_t kScratchSamples = 16000;
constexpr size_t kPieceBytes = 16000;  // a piece goes out once it would reach this
constexpr size_t kFirstPieceBytes = 3200;  // the first one sooner, so that sound starts at once
constexpr size_t kMinPieceBytes = 256;

struct State {
  std::string output_name;
  bool writing = false;
  double pitch_factor = 1.0, duration_factor = 1.0;
  std::string error;
  std::FILE* file = nullptr;
  uint64_t written = 0;  // sample bytes in the output file
  uint64_t output_limit = kWaveDataMax;
  bool output_too_large = false;
  bool mbrola_open = false;  // init_MBR succeeded and close_MBR is still owed
  short scratch[kScratchSamples];
  uint8_t image[44 + 2 * kScratchSamples];
  EngineSound sound;
  EngineSettingReader reader;
  NormalizeOptions normalize;  // the punctuation level, read at each opening
  EdgeTrim trim;
  std::vector<int16_t> trimmed;
};

State& S() {
  static State s;
  return s;
}

void PlayImage(size_t data_bytes) {
  State& s = S();
  BuildWaveHeader(s.image, kRate, 16, static_cast<uint32_t>(data_bytes), 1);
  // The built-in voice's quick rate and cut speech are not for this voice.
  if (s.sound.play) s.sound.play(s.image, 44 + data_bytes, platform::kAsMade);
}

}  // namespace

void SetEngineSound(const EngineSound& sound) { S().sound = sound; }

void SetEngineSettingReader(EngineSettingReader reader) { S().reader = std::move(reader); }

std::string EngineSetting(const std::string& section, const std::string& key) {
  const State& s = S();
  return s.reader ? s.reader(section, key) : platform::ReadSetting(section, key, {.fallbacks = true});
}

void EngineSetOutputFile(const std::string& name) { S().output_name = name; }

void EngineSetOutputLimit(uint64_t bytes) { S().output_limit = bytes == 0 ? kWaveDataMax : bytes; }
bool EngineOutputTooLarge() { return S().output_too_large; }

void EngineSetRates(double pitch_factor, double duration_factor) {
  State& s = S();
  s.pitch_factor = pitch_factor;
  s.duration_factor = duration_factor;
}

const std::string& EngineError() { return S().error; }

void BuildWaveHeader(uint8_t* h, uint32_t rate, uint16_t bits, uint32_t size, uint16_t channels) {
  platform::WriteWaveHeader(h, rate, bits, channels, size);
}

std::string RegistryFile() {
  std::string f = platform::SettingsDir() + "/REGISTRY.INI";
  if (platform::FileExists(f)) return f;
  return platform::DataDir() + "/REGISTRY.INI";
}

bool ReadRegistryString(const std::string& root, const std::string& path, std::string& text) {
  size_t last = path.rfind('\\');
  if (last == std::string::npos) return false;
  std::string key = path.substr(0, last);
  std::string value = path.substr(last + 1);
  if (value.empty()) value = "@";
  const std::string file = RegistryFile();
  if (!platform::FileExists(file)) return false;
  // A marker no value can hold tells "absent" from "empty".
  static const char kAbsent[] = "\x01";
  std::string v = platform::GetProfileString(file, key, value, kAbsent, 1024);
  if (v == kAbsent) return false;
  text = v;
  return true;
}

bool EngineOpen(const std::string& database_in, const std::string& rules_in, const std::string& exceptions_in,
                const std::string& abbreviations_in, const std::string& prosody_in,
                const std::string& diphones_in) {
  State& s = S();
  if (s.mbrola_open) EngineClose();
  s.normalize.punctuation = PunctuationLevel(EngineSetting("AUDIRE", "PONTUACAO"));
  if (!MbrolaLoad()) return false;
  auto or_default = [](const std::string& v, const char* def) { return v.empty() ? std::string(def) : v; };
  std::string database = or_default(database_in, "br4");
  const std::string rules = or_default(rules_in, "portug.nrl");
  const std::string exceptions = or_default(exceptions_in, "portug.exc");
  const std::string abbreviations = or_default(abbreviations_in, "portug.abr");
  const std::string prosody = or_default(prosody_in, "portug.pro");
  const std::string diphones = or_default(diphones_in, "portug.dfn");

  // The database file: the registry's default value for its name.
  std::string path = database;
  if (ReadRegistryString(kLocalMachine, "SOFTWARE\\TCTS\\Mbrola\\databases\\" + database + "\\", path) &&
      path.empty())
    path = platform::DataDir() + "/sabia/br4";
  std::vector<char> arg(path.begin(), path.end());
  arg.push_back('\0');
  const MbrolaApi& m = Mbrola();
  if (m.init_MBR(arg.data()) < 0) {
    MbrolaUnload();
    return false;
  }
  s.mbrola_open = true;
  m.setNoError_MBR(1);

  FreeRules();
  FreeDiphones();
  if (!LoadRules(rules) || !LoadExceptions(exceptions)) {
    s.error = "Erro na base de dados de portugu\xEAs";
    return false;
  }
  if (!LoadAbbreviations(abbreviations)) {
    s.error = "Erro no arquivo de abreviaturas";
    return false;
  }
  if (!LoadProsody(prosody) || !LoadDiphones(diphones)) {
    s.error = "Erro no arquivo de pros\xF3" "dia";
    return false;
  }
  if (s.output_name.empty()) {
    s.writing = false;
    return true;
  }
  s.file = std::fopen(platform::ToUtf8(s.output_name).c_str(), "wb");
  uint8_t header[44];
  BuildWaveHeader(header, kRate, 16, 0, 1);
  if (!s.file || std::fwrite(header, 1, 44, s.file) != 44 || std::fflush(s.file) != 0) {
    s.error = "Arquivo de sa\xED" "da n\xE3o pode ser criado";
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    return false;
  }
  s.writing = true;
  s.written = 0;
  s.output_too_large = false;
  return true;
}

bool EngineSpeak(const std::string& text) {
  State& s = S();
  if (letters::Trim(text).empty()) return true;
  const MbrolaApi& m = Mbrola();
  if (!s.mbrola_open || !m.write_MBR) return false;
  const std::string normalized = Normalize(text, s.normalize);
  const Lines patterned = AssignPatterns(Tokenize(normalized), true);
  Lines lines = ApplyProsody(Transcribe(patterned), s.pitch_factor, s.duration_factor);

  bool result = true;
  m.reset_MBR();
  size_t pos = 0;
  bool first_piece = true;
  uint8_t* data = s.image + 44;
  // Played sound loses the prosody's silence at its edges: it would stand
  // between the lines of output as dead air.
  const bool trimming = !s.writing && s.sound.end_pause_ms;
  if (trimming) TrimStart(s.trim, static_cast<int>(kRate), s.sound.end_pause_ms(text));
  auto append = [&](const int16_t* samples, size_t count) {
    size_t n = count * 2;
    const auto* bytes = reinterpret_cast<const uint8_t*>(samples);
    while (n > 0) {
      const size_t limit = first_piece ? kFirstPieceBytes : kPieceBytes;
      const size_t room = pos < limit ? limit - pos : 0;
      if (room == 0) {
        PlayImage(pos);
        pos = 0;
        first_piece = false;
        continue;
      }
      const size_t take = std::min(n, room);
      std::memcpy(data + pos, bytes, take);
      pos += take;
      bytes += take;
      n -= take;
    }
  };
  std::vector<char> buffer;
  for (size_t i = 0; i < lines.size(); ++i) {
    const bool last = i + 1 == lines.size();
    if (lines[i].empty() && !last) continue;
    if (s.output_too_large) break;
    const std::string line = lines[i] + "\r\n";
    buffer.assign(line.begin(), line.end());
    buffer.push_back('\0');
    m.write_MBR(buffer.data());
    if (m.lastError_MBR() != 0) {
      m.reset_MBR();
      result = false;
    }
    if (last) m.flush_MBR();
    for (;;) {
      int got = m.read_MBR(s.scratch, static_cast<int>(kScratchSamples));
      if (got < 0) {
        if (m.lastError_MBR() != 0) {
          m.reset_MBR();
          result = false;
        }
        break;
      }
      if (got == 0) break;
      const size_t n = static_cast<size_t>(got) * 2;
      if (s.writing) {
        // The header's 32-bit sizes must stay true: stop before the limit.
        if (s.output_too_large || s.written + n > s.output_limit) {
          s.output_too_large = true;
          result = false;
          break;
        }
        if (std::fwrite(s.scratch, 1, n, s.file) != n) result = false;
        s.written += n;
      } else if (trimming) {
        s.trimmed.clear();
        TrimFeed(s.trim, s.scratch, static_cast<size_t>(got), s.trimmed);
        append(s.trimmed.data(), s.trimmed.size());
      } else {
        append(s.scratch, static_cast<size_t>(got));
      }
    }
  }
  if (trimming) {
    s.trimmed.clear();
    TrimFinish(s.trim, s.trimmed);
    append(s.trimmed.data(), s.trimmed.size());
  }
  if (!s.writing && pos > 0) {
    if (pos < kMinPieceBytes) {
      std::memset(data + pos, 0, kMinPieceBytes - pos);
      pos = kMinPieceBytes;
    }
    PlayImage(pos);
  }
  return result;
}

bool EngineBusy() {
  const State& s = S();
  if (s.writing) return false;
  return s.sound.busy ? s.sound.busy() : false;
}

void EngineStop() {
  const State& s = S();
  if (s.writing) return;
  if (s.sound.stop) s.sound.stop();
}

void EngineClose() {
  State& s = S();
  if (s.writing && s.file) {
    std::fclose(s.file);
    s.file = nullptr;
    // The sizes are known only now.
    std::FILE* f = std::fopen(platform::ToUtf8(s.output_name).c_str(), "r+b");
    if (f && std::fseek(f, 0, SEEK_END) == 0) {
      long size = std::ftell(f);
      if (size >= 44) {
        uint8_t header[44];
        BuildWaveHeader(header, kRate, 16, static_cast<uint32_t>(size - 44), 1);
        std::fseek(f, 0, SEEK_SET);
        std::fwrite(header, 1, 44, f);
      }
    }
    if (f) std::fclose(f);
  }
  s.writing = false;
  FreeRules();
  FreeDiphones();
  const MbrolaApi& m = Mbrola();
  if (s.mbrola_open && m.close_MBR) m.close_MBR();
  s.mbrola_open = false;
  MbrolaUnload();
}

void ResetEngine() {
  State& s = S();
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
  if (s.mbrola_open) EngineClose();
  s.output_name.clear();
  s.writing = false;
  s.written = 0;
  s.output_limit = kWaveDataMax;
  s.output_too_large = false;
  s.pitch_factor = s.duration_factor = 1.0;
  s.error.clear();
  s.mbrola_open = false;
}

}  // namespace tts
