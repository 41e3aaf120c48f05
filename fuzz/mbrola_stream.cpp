// Arbitrary bytes as what the `mbrola` program writes on its standard output
// (a WAV header, then 16-bit samples): a stand-in program prints them, and
// the pipe binding opens it, sends lines and reads, as the engine does.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tts/mbrola_api.h"
#include "tts/mbrola_pipe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/serpa_fuzz_mbrola_" + std::to_string(getpid());
    const std::string program = path + ".sh";
    if (std::FILE* f = std::fopen(program.c_str(), "w")) {
      // Takes its input while it lasts, as mbrola does, after writing.
      std::fprintf(f, "#!/bin/sh\ncat '%s.out'\nexec cat >/dev/null\n", path.c_str());
      std::fclose(f);
    }
    chmod(program.c_str(), 0755);
    return path;
  }();
  tts::ResetMbrolaPipe();
  tts::SetMbrolaProgram(base + ".sh");
  // A stand-in that stops writing is found out quickly.
  tts::SetMbrolaPipeTimeouts(150, 5);
  if (std::FILE* f = std::fopen((base + ".out").c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  const tts::MbrolaApi& m = tts::MbrolaProgramApi();
  char database[] = "br4";
  if (m.init_MBR(database) >= 0) {
    char lines[] = "_ 20\na 60 50 120\n_ 20\n";
    m.write_MBR(lines);
    m.flush_MBR();
    short buf[2048];
    for (int i = 0; i < 16 && m.read_MBR(buf, 2048) > 0; ++i) {
    }
    m.close_MBR();
  }
  return 0;
}
