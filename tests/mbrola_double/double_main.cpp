// A stand-in for the `mbrola` program: `mbrola [-e] DATABASE - -.wav` reads
// phoneme lines from its input and, at each "#" line, writes the samples of
// the lines before it (16 per millisecond), after a WAV header written once.
// MBROLA_DOUBLE_STALL=n: from the n-th flush on, nothing more is written.
// MBROLA_DOUBLE_DIE_AT=n: ends on reading its n-th phoneme line; with
// MBROLA_DOUBLE_DIE_FLAG=FILE only while FILE exists, which it removes (so
// that one program dies and the next one started lives).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Put32(unsigned char* p, unsigned v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void WriteAll(const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = write(1, p, n);
    if (w <= 0) std::exit(3);
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void Header() {
  unsigned char h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                         1,   0,   1,   0,   0, 0, 0, 0, 0,   0,   0,   0,   2,   0,   16,  0,   'd', 'a', 't', 'a'};
  // The length is not known on a pipe.
  Put32(h + 4, 0x7FFFFFFF);
  Put32(h + 24, 16000);
  Put32(h + 28, 32000);
  Put32(h + 40, 0x7FFFFFFF - 36);
  WriteAll(h, 44);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> pos;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.size() > 1 && a[0] == '-' && pos.empty()) continue;  // options
    pos.push_back(a);
  }
  if (pos.size() < 3) {
    std::fprintf(stderr, "uso: mbrola [-e] base entrada saida\n");
    return 1;
  }
  struct stat st;
  if (stat(pos[0].c_str(), &st) != 0) {
    std::fprintf(stderr, "Fatal error: cannot open database %s\n", pos[0].c_str());
    return 2;
  }
  const char* stall = std::getenv("MBROLA_DOUBLE_STALL");
  const char* die = std::getenv("MBROLA_DOUBLE_DIE_AT");
  const int stall_at = stall ? std::atoi(stall) : 0;
  const int die_at = die ? std::atoi(die) : 0;
  int flushes = 0, phonemes = 0;
  bool header = false;
  std::vector<short> pending;
  char line[1024];
  while (std::fgets(line, sizeof line, stdin)) {
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos || text[i] == ';') continue;
    if (text[i] == '#') {
      ++flushes;
      if (stall_at > 0 && flushes >= stall_at) continue;
      if (!header) Header();
      header = true;
      if (!pending.empty()) WriteAll(pending.data(), pending.size() * sizeof(short));
      pending.clear();
      continue;
    }
    if (die_at > 0 && ++phonemes >= die_at) {
      const char* flag = std::getenv("MBROLA_DOUBLE_DIE_FLAG");
      if (!flag) return 4;
      if (unlink(flag) == 0) return 4;
    }
    size_t sp = text.find_first_of(" \t", i);
    std::string name = text.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
    double ms = sp == std::string::npos ? 0 : std::atof(text.c_str() + sp);
    size_t n = static_cast<size_t>(ms * 16);
    for (size_t k = 0; k < n; ++k) pending.push_back(name == "_" ? 0 : static_cast<short>((k / 20) % 2 ? 3000 : -3000));
  }
  return 0;
}
