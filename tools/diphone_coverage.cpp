// diphone_coverage: how much of Portuguese the diphone voice can say with its
// own units. Each word of a word list is transcribed and synthesized; a word
// counts as covered when every unit it asks for is found, directly or rebuilt
// from smaller units, without the noise that stands for a missing unit.
//
//   diphone_coverage [--words FILE] [--every N] [--limit N] [--min PERCENT]
//                    [--data DIR] [--voice-dir DIR] [--show N]
//   diphone_coverage --say TEXT --wav FILE --voice-dir DIR [--letters-dir DIR]
//
// Without --voice-dir a stand-in voice is made from the inventory list
// (data/diphone/unidades.txt): the check then needs no espeak-ng.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp1252.h"
#include "speech/diphone_synth.h"
#include "speech/speech_front.h"
#include "tts/diphone_transcriber.h"

namespace {

namespace fs = std::filesystem;

struct Options {
  std::string words = "/usr/share/dict/brazilian";
  std::string data = SERPA_SOURCE_DIR "/data/diphone";
  std::string voice_dir;
  std::string letters_dir;
  std::string say, wav;
  size_t every = 1, limit = 0, show = 10;
  double min = -1;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void PutLe(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A voice with every unit of the list, each a short run of silence.
bool MakeStandInVoice(const Options& opt, const fs::path& dir) {
  std::istringstream list(ReadAll(opt.data + "/unidades.txt"));
  std::vector<std::string> names;
  std::string line;
  while (std::getline(list, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line.size() > 8) return false;
    names.push_back(line);
  }
  if (names.empty()) return false;
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::string index, data;
  for (const auto& n : names) {
    index += static_cast<char>(n.size());
    index += n;
    index.append(8 - n.size(), '\0');
    PutLe(index, 500, 2);
    PutLe(index, static_cast<uint32_t>(data.size()), 4);
    data.append(500, '\x80');
  }
  fs::create_directories(dir);
  std::ofstream(dir / "DIFONES2.IND", std::ios::binary) << index;
  std::ofstream(dir / "DIFONES2.DIF", std::ios::binary) << data;
  fs::copy_file(opt.data + "/regras.rgr", dir / "regras.rgr", fs::copy_options::overwrite_existing);
  fs::copy_file(opt.data + "/portug.exc", dir / "portug.exc", fs::copy_options::overwrite_existing);
  return true;
}

bool WriteWav(const std::string& path, const std::string& samples) {
  std::string h(44, '\0');
  speech::MakeWaveHeader(reinterpret_cast<uint8_t*>(h.data()), static_cast<uint32_t>(samples.size()), 11025, 1, 8);
  std::ofstream out(path, std::ios::binary);
  out << h << samples;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "diphone_coverage: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--words") opt.words = next();
    else if (a == "--data") opt.data = next();
    else if (a == "--voice-dir") opt.voice_dir = next();
    else if (a == "--letters-dir") opt.letters_dir = next();
    else if (a == "--say") opt.say = next();
    else if (a == "--wav") opt.wav = next();
    else if (a == "--every") opt.every = std::max(1L, std::atol(next().c_str()));
    else if (a == "--limit") opt.limit = std::strtoul(next().c_str(), nullptr, 10);
    else if (a == "--show") opt.show = std::strtoul(next().c_str(), nullptr, 10);
    else if (a == "--min") opt.min = std::atof(next().c_str());
    else {
      std::fprintf(stderr, "diphone_coverage: unknown option '%s'\n", a.c_str());
      return 2;
    }
  }

  fs::path temp;
  std::string voice_dir = opt.voice_dir;
  if (voice_dir.empty()) {
    temp = fs::temp_directory_path() / ("serpa_coverage_" + std::to_string(::getpid()));
    if (!MakeStandInVoice(opt, temp)) {
      std::fprintf(stderr, "diphone_coverage: cannot read the inventory in %s\n", opt.data.c_str());
      return 1;
    }
    voice_dir = temp.string();
  }
  std::string letters = opt.letters_dir.empty() ? voice_dir : opt.letters_dir;
  speech::SetDiphoneSettingReader(
      [&](const std::string&, const std::string& key, const std::string&) -> std::string {
        return key == "DIRLETRAS" ? letters : voice_dir;
      });
  int rc = speech::DiphoneStart();
  if (rc != 0) {
    std::fprintf(stderr, "diphone_coverage: the voice in %s does not start (code %d)\n",
                 voice_dir.c_str(), rc);
    if (!temp.empty()) fs::remove_all(temp);
    return 1;
  }

  if (!opt.say.empty()) {
    std::string samples;
    speech::SetDiphonePlayer([&](const uint8_t* image, size_t size) {
      samples.append(reinterpret_cast<const char*>(image) + 44, size - 44);
    });
    const std::string phonetic = tts::TranscribeForDiphones(platform::FromUtf8(opt.say));
    std::printf("%s\n", platform::ToUtf8(phonetic).c_str());
    speech::SetDiphoneTrace([](const speech::DiphoneEvent& e) {
      static const char* kinds[] = {"unit", "recording", "rebuilt", "NOISE", "MISSING", "pause"};
      std::printf("  %-9s %-10s %s x%.2f %zu bytes\n", kinds[e.kind], e.unit.c_str(),
                  e.stressed ? "stressed  " : "unstressed", e.factor, e.bytes);
    });
    speech::SynthesizePhonetic(phonetic, false);
    std::printf("%zu samples, %.2f s\n", samples.size(), samples.size() / 11025.0);
    if (!opt.wav.empty() && !WriteWav(opt.wav, samples)) {
      std::fprintf(stderr, "diphone_coverage: cannot write %s\n", opt.wav.c_str());
      rc = 1;
    }
    speech::ResetDiphoneSynth();
    if (!temp.empty()) fs::remove_all(temp);
    return rc;
  }

  std::ifstream words(opt.words, std::ios::binary);
  if (!words) {
    std::fprintf(stderr, "diphone_coverage: cannot read %s (Debian package wbrazilian)\n",
                 opt.words.c_str());
    speech::ResetDiphoneSynth();
    if (!temp.empty()) fs::remove_all(temp);
    return 77;  // skipped
  }
  bool bad = false, rebuilt = false;
  std::vector<std::string> missing_units;
  speech::SetDiphoneTrace([&](const speech::DiphoneEvent& e) {
    if (e.kind == speech::DiphoneEvent::kNoise || e.kind == speech::DiphoneEvent::kMissing) {
      bad = true;
      missing_units.push_back(e.unit);
    }
    if (e.kind == speech::DiphoneEvent::kFallback) rebuilt = true;
  });
  std::map<std::string, size_t> missing_count;
  size_t total = 0, covered = 0, direct = 0, shown = 0, n = 0;
  std::string line;
  while (std::getline(words, line)) {
    if (n++ % opt.every != 0) continue;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const std::string word = platform::FromUtf8(line);
    bad = rebuilt = false;
    missing_units.clear();
    const std::string phonetic = tts::TranscribeForDiphones(word);
    speech::SynthesizePhonetic(phonetic, false);
    ++total;
    if (!bad) ++covered;
    if (!bad && !rebuilt) ++direct;
    for (const auto& u : missing_units) ++missing_count[u];
    if (bad && shown < opt.show) {
      ++shown;
      std::printf("  %-20s %-40s missing:", line.c_str(), platform::ToUtf8(phonetic).c_str());
      for (const auto& u : missing_units) std::printf(" %s", platform::ToUtf8(u).c_str());
      std::printf("\n");
    }
    if (opt.limit && total >= opt.limit) break;
  }
  speech::ResetDiphoneSynth();
  if (!temp.empty()) fs::remove_all(temp);
  if (total == 0) {
    std::fprintf(stderr, "diphone_coverage: no words in %s\n", opt.words.c_str());
    return 1;
  }
  std::vector<std::pair<size_t, std::string>> worst;
  for (const auto& [u, c] : missing_count) worst.emplace_back(c, u);
  std::sort(worst.rbegin(), worst.rend());
  if (!worst.empty()) {
    std::printf("most missed units:");
    for (size_t i = 0; i < worst.size() && i < 15; ++i)
      std::printf(" %s(%zu)", platform::ToUtf8(worst[i].second).c_str(), worst[i].first);
    std::printf("\n");
  }
  const double pct = 100.0 * covered / total;
  std::printf("%zu words: %zu covered (%.2f %%), %zu without any rebuilt unit (%.2f %%)\n", total,
              covered, pct, direct, 100.0 * direct / total);
  if (opt.min >= 0 && pct < opt.min) {
    std::printf("coverage below %.2f %%\n", opt.min);
    return 1;
  }
  return 0;
}
