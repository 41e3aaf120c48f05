// serpa: a talking console for the Python interpreter.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/screen.h"
#include "frontend/front_end.h"
#include "platform/cp1252.h"
#include "platform/signals.h"

namespace {

const char kUsage[] =
    "Uso: serpa [OP\xC7\xD5" "ES] [script.py]\n"
    "\n"
    "Console falado para o interpretador Python. Sem script, roda em modo interativo.\n"
    "\n"
    "Op\xE7\xF5" "es:\n"
    "  --window     abre a janela (padr\xE3o quando h\xE1 tela gr\xE1" "fica)\n"
    "  --terminal   usa o terminal\n"
    "  --headless   sem tela (testes)\n"
    "  --help       mostra esta ajuda\n"
    "  --version    mostra a vers\xE3o\n"
    "\n"
    "Ambiente:\n"
    "  SERPA_PYTHON       interpretador a tentar primeiro\n"
    "  SERPA_PYTHON_LIST  lista (separada por ':') que substitui a lista fixa\n"
    "  SERPA_AUDIO        sdl, null ou capture:ARQUIVO\n"
    "  SERPA_SPEECH_LOG   arquivo onde cada fala \xE9 registrada\n"
    "  AUDIRE_DIR         pasta do AUDIRE.INI (padr\xE3o: ~/.config/audire)\n";

void Print(std::FILE* f, const char* cp1252) {
  std::string s = platform::ToUtf8(cp1252);
  std::fwrite(s.data(), 1, s.size(), f);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> rest;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (!options_done && a == "--") { options_done = true; continue; }
    if (!options_done && a.size() > 1 && a[0] == '-' && a[1] == '-') {
      if (a == "--help") { Print(stdout, kUsage); return 0; }
      if (a == "--version") { std::printf("serpa %s\n", SERPA_VERSION_STRING); return 0; }
      if (a == "--window") { console::SetBackendKind(console::BackendKind::Window); continue; }
      if (a == "--terminal") { console::SetBackendKind(console::BackendKind::Terminal); continue; }
      if (a == "--headless") { console::SetBackendKind(console::BackendKind::Headless); continue; }
      std::fprintf(stderr, "serpa: op\xC3\xA7\xC3\xA3o desconhecida: %s\n", a.c_str());
      Print(stderr, "Use serpa --help para ver as op\xE7\xF5" "es.\n");
      return 2;
    }
    // Names arrive from the shell in the system's bytes; the front end
    // shows them in CP1252 and runs them as they are.
    rest.push_back(a);
  }
  // SIGTERM and SIGHUP end the run in order.
  platform::InstallTerminationHandlers();
  return frontend::RunFrontEnd(rest);
}
