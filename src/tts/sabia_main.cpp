// sabia: the Portuguese engine on the command line. Text in (arguments or
// standard input, UTF-8), one stage of the pipeline out (UTF-8).
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/cp1252.h"
#include "platform/paths.h"
#include "tts/engine.h"
#include "tts/letter_rules.h"
#include "tts/mbrola_binding.h"
#include "tts/letters.h"
#include "tts/normalize.h"
#include "tts/prosody.h"
#include "tts/stress.h"

#ifndef SERPA_VERSION
#define SERPA_VERSION "unknown"
#endif

namespace {

enum class Mode { Normalize, Tokens, Patterns, Phonemes, Pho, Stress };

const char kUsage[] =
    "Uso: sabia [OP\xC7\xD5" "ES] [TEXTO]\n"
    "Converte texto em portugu\xEAs (dos argumentos ou da entrada padr\xE3o, UTF-8).\n"
    "\n"
    "  --normalize    texto normalizado (n\xFAmeros, abreviaturas, s\xEDmbolos por extenso)\n"
    "  --tokens       palavras e pontua\xE7\xE3o com suas classes\n"
    "  --patterns     padr\xF5" "es de entona\xE7\xE3o de cada palavra\n"
    "  --phonemes     fonemas, com > na s\xEDlaba t\xF4nica\n"
    "  --pho          linhas para o MBROLA (padr\xE3o)\n"
    "  --stress PALAVRA...  posi\xE7\xE3o (a partir de 1) da letra t\xF4nica de cada palavra\n"
    "  -w ARQUIVO     fala no arquivo WAV (16 kHz, 16 bits, mono) pelo MBROLA\n"
    "  --data PASTA   pasta dos arquivos portug.* (padr\xE3o: DADOS/sabia)\n"
    "  --punctuation N  0 pausas, 1 s\xEDmbolos de c\xF3" "digo por nome, 2 todos os s\xEDmbolos\n"
    "                 (padr\xE3o: PONTUACAO da se\xE7\xE3o AUDIRE do AUDIRE.INI)\n"
    "  --help         esta ajuda\n"
    "  --version      vers\xE3o\n";

void Print(const std::string& cp1252) {
  const std::string text = platform::ToUtf8(cp1252) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void PrintAll(const tts::Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += platform::ToUtf8(line) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
}

// Messages are CP1252 like every text inside; names from the command line
// go into them through FromUtf8.
void Fail(const std::string& cp1252) {
  std::fprintf(stderr, "sabia: %s\n", platform::ToUtf8(cp1252).c_str());
}

// Loads the five data files as the engine does; the first failure is told with
// the engine's message and the file's path.
bool LoadData(const std::string& dir, Mode mode) {
  const std::string base = dir + "/portug";
  auto missing = [](const std::string& path) {
    if (platform::FileExists(path)) return false;
    Fail("arquivo n\xE3o encontrado: " + platform::FromUtf8(path));
    return true;
  };
  const std::string nrl = base + ".nrl", exc = base + ".exc", abr = base + ".abr",
                    pro = base + ".pro", dfn = base + ".dfn";
  if (missing(nrl) || !tts::LoadRules(nrl) || missing(exc) || !tts::LoadExceptions(exc)) {
    Fail("Erro na base de dados de portugu\xEAs");
    return false;
  }
  if (missing(abr) || !tts::LoadAbbreviations(abr)) {
    Fail("Erro no arquivo de abreviaturas");
    return false;
  }
  if (mode == Mode::Normalize) return true;
  if (missing(pro) || !tts::LoadProsody(pro)) {
    Fail("Erro no arquivo de pros\xF3" "dia: " + platform::FromUtf8(pro));
    return false;
  }
  if (missing(dfn) || !tts::LoadDiphones(dfn)) {
    Fail("Erro no arquivo de pros\xF3" "dia: " + platform::FromUtf8(dfn));
    return false;
  }
  return true;
}

bool IsBlank(const std::string& text) { return tts::letters::Trim(text).empty(); }

// Speaks the text into a WAV file through the engine and MBROLA.
int WriteWave(const std::string& file_utf8, const std::string& dir, const std::string& text) {
  if (!tts::MbrolaLoad()) {
    Fail("o MBROLA \xE9 necess\xE1rio para -w e n\xE3o foi encontrado: " + tts::MbrolaMissing());
    return 1;
  }
  tts::MbrolaUnload();
  std::string database = tts::EngineSetting("SABIATTS", "MBROLA_DB");
  if (database.empty()) database = "br4";
  const std::string base = dir + "/portug";
  tts::EngineSetOutputFile(platform::FromUtf8(file_utf8));
  tts::EngineSetRates(1.0, 1.0);
  if (!tts::EngineOpen(database, base + ".nrl", base + ".exc", base + ".abr", base + ".pro", base + ".dfn")) {
    const std::string& error = tts::EngineError();
    if (!error.empty()) Fail(error + " (" + platform::FromUtf8(dir) + ")");
    else Fail("o MBROLA n\xE3o abriu a base de voz " + database + " (veja REGISTRY.INI)");
    tts::EngineClose();
    return 1;
  }
  bool ok = tts::EngineSpeak(text);
  tts::EngineClose();
  if (tts::EngineOutputTooLarge()) {
    // A cut-off file would look whole to whoever plays it.
    std::remove(file_utf8.c_str());
    Fail("o texto \xE9 longo demais: o \xE1udio passaria de 4 GB, o limite do formato WAV; "
         "nada foi gravado em " + platform::FromUtf8(file_utf8) + " (divida o texto em partes)");
    return 1;
  }
  if (!ok) {
    Fail("o MBROLA informou um erro ao falar; o arquivo pode estar incompleto: " + platform::FromUtf8(file_utf8));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Mode mode = Mode::Pho;
  std::string data_dir;
  std::string wave_file;
  std::string punctuation;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--normalize") mode = Mode::Normalize;
    else if (arg == "--tokens") mode = Mode::Tokens;
    else if (arg == "--patterns") mode = Mode::Patterns;
    else if (arg == "--phonemes") mode = Mode::Phonemes;
    else if (arg == "--pho") mode = Mode::Pho;
    else if (arg == "--stress") mode = Mode::Stress;
    else if (arg == "--punctuation") {
      if (++i >= argc || std::string(argv[i]).find_first_not_of("012") != std::string::npos ||
          std::strlen(argv[i]) != 1) {
        Fail("--punctuation precisa de 0, 1 ou 2");
        return 2;
      }
      punctuation = argv[i];
    }
    else if (arg == "-w" || arg == "--wave") {
      if (++i >= argc) {
        Fail("-w precisa de um arquivo");
        return 2;
      }
      wave_file = argv[i];
    }
    else if (arg == "--data" || arg.rfind("--data=", 0) == 0) {
      if (arg == "--data") {
        if (++i >= argc) {
          Fail("--data precisa de uma pasta");
          return 2;
        }
        data_dir = argv[i];
      } else {
        data_dir = arg.substr(7);
      }
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(platform::ToUtf8(kUsage).c_str(), stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("sabia %s\n", SERPA_VERSION);
      return 0;
    } else if (arg == "--") {
      for (++i; i < argc; ++i) words.push_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
      Fail("op\xE7\xE3o desconhecida: " + platform::FromUtf8(arg) + " (veja sabia --help)");
      return 2;
    } else {
      words.push_back(arg);
    }
  }

  if (mode == Mode::Stress) {
    if (words.empty()) {
      std::string line;
      while (std::getline(std::cin, line)) words.push_back(line);
    }
    for (const std::string& w : words) Print(std::to_string(tts::FindStress(platform::FromUtf8(w))));
    return 0;
  }

  std::string utf8;
  if (words.empty()) {
    utf8.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    for (const std::string& w : words) utf8 += (utf8.empty() ? "" : " ") + w;
  }
  if (data_dir.empty()) data_dir = platform::DataDir() + "/sabia";
  if (!wave_file.empty()) return WriteWave(wave_file, data_dir, platform::FromUtf8(utf8));
  if (!LoadData(data_dir, mode)) return 1;

  const std::string text = platform::FromUtf8(utf8);
  tts::NormalizeOptions options;
  options.punctuation =
      tts::PunctuationLevel(punctuation.empty() ? tts::EngineSetting("AUDIRE", "PONTUACAO") : punctuation);
  const std::string normalized = tts::Normalize(text, options);
  if (mode == Mode::Normalize) {
    Print(normalized);
    return 0;
  }
  // The engine speaks nothing for a blank text.
  if (IsBlank(text)) return 0;
  const tts::Lines tokens = tts::Tokenize(normalized);
  if (mode == Mode::Tokens) {
    PrintAll(tokens);
    return 0;
  }
  const tts::Lines patterns = tts::AssignPatterns(tokens, true);
  if (mode == Mode::Patterns) {
    PrintAll(patterns);
    return 0;
  }
  const tts::Lines phonemes = tts::Transcribe(patterns);
  if (mode == Mode::Phonemes) {
    PrintAll(phonemes);
    return 0;
  }
  PrintAll(tts::ApplyProsody(phonemes, 1.0, 1.0));
  return 0;
}
