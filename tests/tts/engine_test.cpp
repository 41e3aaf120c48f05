// The engine's outer layer over the MBROLA test double: what it sends, the
// pieces it plays, the file it writes, and how it fails.
#include "tts/engine.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/cp1252.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/shared_library.h"
#include "tts/letters.h"
#include "tts/mbrola_binding.h"
#include "tts/mbrola_pipe.h"
#include "tts/sabia_adapter.h"
#include "tts_test_util.h"

namespace {

namespace fs = std::filesystem;

const std::string kData = SERPA_SOURCE_DIR "/data/sabia/";

// The controls the double library exports beside the 23 names.
struct Double {
  void* handle = platform::LoadSharedLibrary(MBROLA_DOUBLE_LIB);
  void FailOn(const char* phoneme) {
    reinterpret_cast<void (*)(const char*)>(platform::SharedLibrarySymbol(handle, "mbrola_double_fail_on"))(phoneme);
  }
  void SamplesPerMs(double n) {
    reinterpret_cast<void (*)(double)>(platform::SharedLibrarySymbol(handle, "mbrola_double_samples_per_ms"))(n);
  }
  int Resets() { return reinterpret_cast<int (*)()>(platform::SharedLibrarySymbol(handle, "mbrola_double_resets"))(); }
  std::vector<std::string> Lines() {
    auto f = reinterpret_cast<int (*)(char*, int)>(platform::SharedLibrarySymbol(handle, "mbrola_double_lines"));
    std::string text(static_cast<size_t>(f(nullptr, 0)) + 1, '\0');
    text.resize(static_cast<size_t>(f(text.data(), static_cast<int>(text.size()))));
    std::vector<std::string> out;
    size_t start = 0, nl;
    while ((nl = text.find('\n', start)) != std::string::npos) {
      out.push_back(text.substr(start, nl - start));
      start = nl + 1;
    }
    return out;
  }
  ~Double() { platform::FreeSharedLibrary(handle); }
};

// Bytes of samples the double makes for the phoneme lines it was sent.
size_t ExpectedBytes(const std::vector<std::string>& lines, double per_ms = 16) {
  size_t bytes = 0;
  for (const std::string& l : lines) {
    if (l.empty() || l[0] == ';') continue;
    size_t sp = l.find(' ');
    if (sp != std::string::npos) bytes += 2 * static_cast<size_t>(std::atof(l.c_str() + sp) * per_ms);
  }
  return bytes;
}

uint32_t Le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
  return v;
}
uint16_t Le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

// The pieces handed to the playback, as whole images.
std::vector<std::string>& Played() {
  static std::vector<std::string> p;
  return p;
}

class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("serpa-engine-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    setenv("AUDIRE_DIR", dir_.c_str(), 1);
    platform::ResetSettingsCache();
    std::ofstream(dir_ / "br4") << "database";
    Registry("[SOFTWARE\\TCTS\\Mbrola\\databases\\br4]\n@=" + (dir_ / "br4").string() + "\n");
    settings_.clear();
    tts::SetEngineSettingReader([this](const std::string& section, const std::string& key) {
      auto it = settings_.find(section + "/" + key);
      return it == settings_.end() ? std::string() : it->second;
    });
    tts::ResetMbrolaBinding();
    tts::ResetMbrolaPipe();
    tts::SetMbrolaLibraryOverride(MBROLA_DOUBLE_LIB);
    tts::SetMbrolaProvidersAllowed(true, false, false);
    tts::ResetEngine();
    Played().clear();
    tts::EngineSound sound;
    sound.play = [](const void* image, size_t size, platform::PlayOptions) {
      Played().emplace_back(static_cast<const char*>(image), size);
      return 0;
    };
    sound.busy = [] { return !Played().empty(); };
    tts::SetEngineSound(sound);
    double_.FailOn("");
    double_.SamplesPerMs(16);
  }
  void TearDown() override {
    tts::ResetEngine();
    tts::SetEngineSound({});
    tts::SetEngineSettingReader(nullptr);
    tts::ResetMbrolaBinding();
    tts::ResetMbrolaPipe();
    unsetenv("AUDIRE_DIR");
    platform::ResetSettingsCache();
    fs::remove_all(dir_);
  }
  void Registry(const std::string& text) {
    std::ofstream(dir_ / "REGISTRY.INI") << text;
    platform::ResetSettingsCache();
  }
  bool Open(const std::string& output = "") {
    tts::EngineSetOutputFile(output);
    return tts::EngineOpen("br4", kData + "portug.nrl", kData + "portug.exc", kData + "portug.abr",
                           kData + "portug.pro", kData + "portug.dfn");
  }
  fs::path dir_;
  std::map<std::string, std::string> settings_;
  Double double_;
};

TEST_F(Engine, BlankTextSpeaksNothingAndSucceeds) {
  ASSERT_TRUE(Open());
  for (const char* text : {"", " ", "  \t\r\n ", "\x01\x02"}) {
    EXPECT_TRUE(tts::EngineSpeak(text)) << '"' << text << '"';
  }
  EXPECT_TRUE(Played().empty());
  EXPECT_TRUE(double_.Lines().empty());
}

TEST_F(Engine, SingleCharacterIsSpokenAsItsName) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(tts::EngineSpeak("b"));
  const std::vector<std::string> lines = double_.Lines();
  std::vector<std::string> phonemes;
  bool named = false;
  for (const std::string& l : lines) {
    if (l == Cp(";bê")) named = true;
    else if (!l.empty() && l[0] != ';' && l[0] != '_') phonemes.push_back(l.substr(0, l.find(' ')));
  }
  EXPECT_TRUE(named);
  EXPECT_EQ(phonemes, (std::vector<std::string>{"b", "e"}));
  // Lines go out with CR LF, and the last one is the closing pause.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().substr(0, 2), "_ ");
}

TEST_F(Engine, PlaysInPiecesOfAtMostOneSecondWithCorrectHeaders) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(tts::EngineSpeak(Cp("Era uma vez um gato que morava numa casa grande, perto do rio; todos os dias ele "
                                   "saía para passear e voltava só à noite.")));
  const size_t expected = ExpectedBytes(double_.Lines());
  ASSERT_GT(expected, 64000u);
  ASSERT_GE(Played().size(), 4u);
  size_t total = 0;
  for (size_t i = 0; i < Played().size(); ++i) {
    const std::string& image = Played()[i];
    ASSERT_GE(image.size(), 44u);
    const uint32_t data = Le32(image, 40);
    EXPECT_EQ(image.size(), 44 + data);
    EXPECT_EQ(Le32(image, 4), data + 36);
    EXPECT_EQ(Le32(image, 24), 16000u);
    EXPECT_EQ(Le16(image, 34), 16);
    EXPECT_EQ(Le16(image, 22), 1);
    EXPECT_LE(data, 32000u);
    // The first piece is short, so that sound starts at once; the others
    // but the last are half a second.
    if (i + 1 < Played().size()) {
      EXPECT_EQ(data, i == 0 ? 3200u : 16000u) << "piece " << i;
    }
    total += data;
  }
  EXPECT_EQ(total, expected);
}

// Samples of every piece played, in order.
std::vector<int16_t> PlayedSamples() {
  std::vector<int16_t> out;
  for (const std::string& image : Played())
    for (size_t i = 44; i + 1 < image.size(); i += 2) out.push_back(static_cast<int16_t>(Le16(image, i)));
  return out;
}

bool Audible(int16_t v) { return v >= 328 || v <= -328; }  // above -40 dBFS

TEST_F(Engine, PlayedSoundLosesTheSilenceAtItsEdgesAndKeepsItsInnerPauses) {
  // The double makes silence for the prosody's "_" pauses and a loud tone for
  // every other phoneme.
  ASSERT_TRUE(Open());
  static int end_pause = 0;
  struct Case {
    const char* text;
    int end_pause_ms;
  };
  for (const Case& c : {Case{"Bom dia, como vai?", 0}, Case{"O programa terminou.", 250},
                        Case{"Traceback (most recent call last):", 200}, Case{"x", 0}}) {
    SCOPED_TRACE(c.text);
    // As made, without trimming.
    tts::EngineSound sound;
    sound.play = [](const void* image, size_t size, platform::PlayOptions) {
      Played().emplace_back(static_cast<const char*>(image), size);
      return 0;
    };
    tts::SetEngineSound(sound);
    Played().clear();
    ASSERT_TRUE(tts::EngineSpeak(Cp(c.text)));
    const std::vector<int16_t> made = PlayedSamples();
    size_t first = 0, last = made.size();
    while (first < made.size() && !Audible(made[first])) ++first;
    while (last > first && !Audible(made[last - 1])) --last;
    ASSERT_LT(first, last);
    ASSERT_GT(first, 160u) << "the prosody's opening pause is what this test cuts";

    end_pause = c.end_pause_ms;
    sound.end_pause_ms = [](const std::string&) { return end_pause; };
    tts::SetEngineSound(sound);
    Played().clear();
    ASSERT_TRUE(tts::EngineSpeak(Cp(c.text)));
    const std::vector<int16_t> heard = PlayedSamples();
    size_t lead = 0, tail = 0;
    while (lead < heard.size() && !Audible(heard[lead])) ++lead;
    while (tail < heard.size() && !Audible(heard[heard.size() - 1 - tail])) ++tail;
    EXPECT_LE(lead, 160u);  // 10 ms
    // The end pause, plus at most the padding of a piece to 256 bytes.
    EXPECT_LE(tail, static_cast<size_t>(16 * c.end_pause_ms) + 128);
    EXPECT_GE(tail + 128, static_cast<size_t>(16 * c.end_pause_ms));
    // Between the first and the last sound, every sample as made: the inner
    // pauses stay.
    ASSERT_GE(heard.size(), lead + (last - first));
    EXPECT_TRUE(std::equal(made.begin() + static_cast<std::ptrdiff_t>(first),
                           made.begin() + static_cast<std::ptrdiff_t>(last),
                           heard.begin() + static_cast<std::ptrdiff_t>(lead)));
  }
}

TEST_F(Engine, ShortFinalPieceIsPaddedWithSilence) {
  ASSERT_TRUE(Open());
  double_.SamplesPerMs(0.1);  // a few samples for the whole text
  ASSERT_TRUE(tts::EngineSpeak("oi"));
  const size_t made = ExpectedBytes(double_.Lines(), 0.1);
  ASSERT_GT(made, 0u);
  ASSERT_LT(made, 256u);
  ASSERT_EQ(Played().size(), 1u);
  const std::string& image = Played()[0];
  EXPECT_EQ(Le32(image, 40), 256u);
  ASSERT_EQ(image.size(), 44u + 256u);
  for (size_t i = 44 + made; i < image.size(); ++i) ASSERT_EQ(image[i], 0) << i;
}

TEST_F(Engine, PlaybackOptionsAreOffWhileSpeakingAndRestoredAfter) {
  static bool quick = true, cut = true, seen_quick = true, seen_cut = true;
  tts::EngineSound sound;
  // The player's options as one sound meets them: on unless the call opts out.
  sound.play = [](const void*, size_t, platform::PlayOptions options) {
    seen_quick = quick && options.quick;
    seen_cut = cut && options.cut;
    return 0;
  };
  tts::SetEngineSound(sound);
  ASSERT_TRUE(Open());
  ASSERT_TRUE(tts::EngineSpeak("casa"));
  EXPECT_FALSE(seen_quick);
  EXPECT_FALSE(seen_cut);
  EXPECT_TRUE(quick);
  EXPECT_TRUE(cut);
}

TEST_F(Engine, OutputFileIsAValidWaveWhoseSizesMatchItsLength) {
  const std::string out = (dir_ / "fala.wav").string();
  ASSERT_TRUE(Open(out));
  EXPECT_TRUE(tts::EngineSpeak(Cp("Olá, mundo.")));
  EXPECT_TRUE(tts::EngineSpeak("Tudo bem?"));
  EXPECT_FALSE(tts::EngineBusy());
  EXPECT_TRUE(Played().empty());
  const size_t expected = ExpectedBytes(double_.Lines());
  tts::EngineClose();
  std::string bytes;
  ASSERT_TRUE(platform::ReadFile(out, bytes));
  ASSERT_EQ(bytes.size(), 44 + expected);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(Le32(bytes, 16), 16u);
  EXPECT_EQ(Le16(bytes, 20), 1);
  EXPECT_EQ(Le16(bytes, 22), 1);
  EXPECT_EQ(Le32(bytes, 24), 16000u);
  EXPECT_EQ(Le32(bytes, 28), 32000u);
  EXPECT_EQ(Le16(bytes, 32), 2);
  EXPECT_EQ(Le16(bytes, 34), 16);
  EXPECT_EQ(bytes.substr(36, 4), "data");
  EXPECT_EQ(Le32(bytes, 40), bytes.size() - 44);
}

// A WAV file's sizes are 32 bits: output that would pass the limit is refused
// before a byte beyond it is written, and never wraps the header.
TEST_F(Engine, OutputFileStopsBeforeTheWaveSizeLimit) {
  EXPECT_EQ(tts::kWaveDataMax, 4294967258ull);
  const std::string out = (dir_ / "fala.wav").string();
  ASSERT_TRUE(Open(out));
  tts::EngineSetOutputLimit(20000);
  EXPECT_FALSE(tts::EngineSpeak(Cp("Olá, mundo. Um texto mais longo que o limite posto para o arquivo.")));
  EXPECT_TRUE(tts::EngineOutputTooLarge());
  tts::EngineClose();
  std::string bytes;
  ASSERT_TRUE(platform::ReadFile(out, bytes));
  ASSERT_GE(bytes.size(), 44u);
  EXPECT_LE(bytes.size() - 44, 20000u);
  EXPECT_EQ(Le32(bytes, 40), bytes.size() - 44);

  // The next file starts afresh, under the full limit.
  ASSERT_TRUE(Open(out));
  tts::EngineSetOutputLimit(0);
  EXPECT_TRUE(tts::EngineSpeak("Tudo bem?"));
  EXPECT_FALSE(tts::EngineOutputTooLarge());
}

TEST_F(Engine, ErrorOnOneLineResetsAndTheRestIsStillSent) {
  ASSERT_TRUE(Open());
  double_.FailOn("m");
  EXPECT_FALSE(tts::EngineSpeak("amo a casa"));
  const std::vector<std::string> lines = double_.Lines();
  size_t failed = lines.size();
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind("m ", 0) == 0) failed = i;
  ASSERT_LT(failed, lines.size());
  // The words after it were still sent, to the end.
  bool casa_after = false;
  for (size_t i = failed; i < lines.size(); ++i) casa_after |= lines[i] == ";casa";
  EXPECT_TRUE(casa_after);
  EXPECT_EQ(lines.back().substr(0, 2), "_ ");
  EXPECT_GE(double_.Resets(), 2);  // before the text and after the error
  // The next text speaks normally.
  double_.FailOn("");
  EXPECT_TRUE(tts::EngineSpeak("casa"));
}

TEST_F(Engine, MissingDataFileGivesItsErrorText) {
  const std::string base = SERPA_SOURCE_DIR "/data/sabia/portug";
  const std::string none = (dir_ / "nada").string();
  struct Case {
    int missing;  // which of the five files is absent
    std::string error;
  } cases[] = {{0, Cp("Erro na base de dados de português")},
               {1, Cp("Erro na base de dados de português")},
               {2, "Erro no arquivo de abreviaturas"},
               {3, Cp("Erro no arquivo de prosódia")},
               {4, Cp("Erro no arquivo de prosódia")}};
  const char* ext[] = {".nrl", ".exc", ".abr", ".pro", ".dfn"};
  for (const Case& c : cases) {
    std::string f[5];
    for (int i = 0; i < 5; ++i) f[i] = (i == c.missing ? none : base) + ext[i];
    tts::EngineSetOutputFile("");
    EXPECT_FALSE(tts::EngineOpen("br4", f[0], f[1], f[2], f[3], f[4])) << ext[c.missing];
    EXPECT_EQ(tts::EngineError(), c.error) << ext[c.missing];
    tts::EngineClose();
  }
}

TEST_F(Engine, OutputFileThatCannotBeCreatedFailsTheOpening) {
  EXPECT_FALSE(Open((dir_ / "no-such-folder" / "fala.wav").string()));
  EXPECT_EQ(tts::EngineError(), Cp("Arquivo de saída não pode ser criado"));
}

TEST_F(Engine, DatabaseMbrolaRefusesFailsWithoutText) {
  Registry("[SOFTWARE\\TCTS\\Mbrola\\databases\\br4]\n@=" + (dir_ / "absent").string() + "\n");
  EXPECT_FALSE(Open());
  EXPECT_EQ(tts::EngineError(), "");
  EXPECT_EQ(tts::MbrolaProviderInUse(), tts::MbrolaProvider::None);
}

TEST_F(Engine, LibraryLackingOneEntryPointIsRefused) {
  tts::SetMbrolaLibraryOverride(MBROLA_DOUBLE_NOAPPEND_LIB);
  EXPECT_FALSE(tts::MbrolaLoad());
  EXPECT_EQ(tts::Mbrola().init_MBR, nullptr);
  EXPECT_NE(tts::MbrolaMissing().find("appendf0_Phone"), std::string::npos);
  EXPECT_FALSE(Open());
  EXPECT_EQ(tts::EngineError(), "");

  void* h = platform::LoadSharedLibrary(MBROLA_DOUBLE_NOAPPEND_LIB);
  ASSERT_NE(h, nullptr);
  tts::MbrolaApi api;
  std::string missing;
  EXPECT_FALSE(tts::BindMbrolaLibrary(h, api, &missing));
  EXPECT_EQ(missing, "appendf0_Phone");
  EXPECT_EQ(api.init_MBR, nullptr);  // nothing half-bound
  platform::FreeSharedLibrary(h);

  // The complete library binds all 23.
  tts::SetMbrolaLibraryOverride(MBROLA_DOUBLE_LIB);
  ASSERT_TRUE(tts::MbrolaLoad());
  EXPECT_EQ(tts::MbrolaProviderInUse(), tts::MbrolaProvider::Library);
  EXPECT_NE(tts::Mbrola().appendf0_Phone, nullptr);
}

TEST_F(Engine, NothingToLoadIsTold) {
  tts::SetMbrolaLibraryOverride(dir_.string() + "/libnothing.so");
  tts::SetMbrolaProgram((dir_ / "mbrola").string());
  tts::SetMbrolaProvidersAllowed(true, true, false);
  EXPECT_FALSE(tts::MbrolaLoad());
  EXPECT_NE(tts::MbrolaMissing().find("libnothing.so"), std::string::npos);
  EXPECT_NE(tts::MbrolaMissing().find("mbrola"), std::string::npos);
  EXPECT_FALSE(Open());
}

TEST(EngineHeader, CanonicalBytes) {
  uint8_t h[44];
  tts::BuildWaveHeader(h, 16000, 16, 1000, 1);
  const uint8_t want[44] = {'R', 'I', 'F', 'F', 0x0C, 0x04, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                            16,  0,   0,   0,   1,    0,    1, 0, 0x80, 0x3E, 0, 0, 0x00, 0x7D, 0, 0,
                            2,   0,   16,  0,   'd',  'a',  't', 'a', 0xE8, 0x03, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(h, h + 44), std::vector<uint8_t>(want, want + 44));
  tts::BuildWaveHeader(h, 22050, 8, 0, 2);
  EXPECT_EQ(h[32], 2);                           // block align: 2 channels of 1 byte
  EXPECT_EQ(h[28] | h[29] << 8, 44100 & 0xFFFF);  // bytes per second
}

TEST_F(Engine, RegistryStandInReadsValuesAndDefaults) {
  Registry(
      "[SOFTWARE\\TCTS\\Mbrola\\databases\\BR4]\n@=/usr/share/mbrola/br4/br4\n"
      "[SOFTWARE\\Vazio]\n@=\nNome=valor\n");
  struct Case {
    const char* path;
    bool found;
    const char* text;
  } cases[] = {
      {"SOFTWARE\\TCTS\\Mbrola\\databases\\BR4\\", true, "/usr/share/mbrola/br4/br4"},
      {"software\\tcts\\mbrola\\databases\\br4\\", true, "/usr/share/mbrola/br4/br4"},
      {"SOFTWARE\\Vazio\\", true, ""},
      {"SOFTWARE\\Vazio\\Nome", true, "valor"},
      {"SOFTWARE\\Vazio\\Outro", false, "antes"},
      {"SOFTWARE\\Nada\\", false, "antes"},
      {"sem-barra", false, "antes"},
  };
  for (const Case& c : cases) {
    std::string text = "antes";
    EXPECT_EQ(tts::ReadRegistryString(tts::kLocalMachine, c.path, text), c.found) << c.path;
    EXPECT_EQ(text, c.text) << c.path;
  }
  fs::remove(dir_ / "REGISTRY.INI");
  platform::ResetSettingsCache();
  // Without the user's file, the one shipped with the program answers.
  EXPECT_EQ(tts::RegistryFile(), platform::DataDir() + "/REGISTRY.INI");
}

TEST_F(Engine, AdapterFindsTheDataFilesBySettingsAndRegistry) {
  const std::string shipped = platform::DataDir() + "/sabia/";
  // DIR given: used as written, with a slash added.
  settings_["SABIATTS/DIR"] = "/opt/sabia";
  settings_["SABIATTS/BASE"] = "meu";
  tts::SabiaFiles f = tts::SabiaDataFiles();
  EXPECT_EQ(f.folder, "/opt/sabia/");
  EXPECT_EQ(f.rules, "/opt/sabia/meu.nrl");
  EXPECT_EQ(f.diphones, "/opt/sabia/meu.dfn");
  EXPECT_EQ(f.database, "br4");
  // DIR empty: the database's folder from the registry when it holds the files.
  settings_.clear();
  fs::create_directories(dir_ / "voz");
  std::ofstream(dir_ / "voz" / "portug.nrl") << "";
  Registry("[SOFTWARE\\TCTS\\Mbrola\\databases\\BR4]\n@=" + (dir_ / "voz" / "br4").string() + "\n");
  EXPECT_EQ(tts::SabiaDataFiles().folder, (dir_ / "voz").string() + "/");
  // A system MBROLA voice without the engine's files, or no registry value:
  // the files installed with the program.
  fs::remove(dir_ / "voz" / "portug.nrl");
  EXPECT_EQ(tts::SabiaDataFiles().folder, shipped);
  Registry("");
  EXPECT_EQ(tts::SabiaDataFiles().folder, shipped);
}

TEST_F(Engine, AdapterSetsRatesFromSpeedAndPitch) {
  settings_["SABIATTS/DIR"] = kData;
  ASSERT_TRUE(tts::SabiaOpen(0, 0, 0, ""));
  ASSERT_TRUE(tts::EngineSpeak("casa"));
  const size_t normal = ExpectedBytes(double_.Lines());
  tts::EngineClose();
  // Speed 6: durations times (0.8 - 6 / 15) = 0.4, against 0.8 at speed 0.
  ASSERT_TRUE(tts::SabiaOpen(0, 6, 0, ""));
  ASSERT_TRUE(tts::EngineSpeak("casa"));
  const size_t fast = ExpectedBytes(double_.Lines());
  tts::EngineClose();
  EXPECT_NEAR(static_cast<double>(fast) / static_cast<double>(normal), 0.5, 0.05);
}

}  // namespace
