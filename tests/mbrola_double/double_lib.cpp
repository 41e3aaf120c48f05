// A stand-in for the MBROLA library: the 23 entry points, with samples whose
// length follows the phoneme durations (16 samples per millisecond). A tone
// for phonemes, silence for pauses. Extra exports let tests make a line fail
// and see what was sent.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct State {
  bool open = false;
  std::vector<short> pending;
  size_t read_pos = 0;
  int error = 0;
  int no_error = 0;
  float volume = 1.0f;
  int resets = 0;
  std::string fail_on;
  std::string lines;
  double per_ms = 16;  // samples per millisecond
};

State& S() {
  static State s;
  return s;
}

void Append(const std::string& line) {
  State& s = S();
  std::string name, rest;
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] == ';') return;
  size_t sp = line.find_first_of(" \t", i);
  name = line.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
  double ms = sp == std::string::npos ? 0 : std::atof(line.c_str() + sp);
  size_t n = static_cast<size_t>(ms * s.per_ms);
  for (size_t k = 0; k < n; ++k) s.pending.push_back(name == "_" ? 0 : static_cast<short>((k / 20) % 2 ? 3000 : -3000));
}

int Copy(const std::string& text, char* buffer, int length) {
  if (!buffer || length <= 0) return 0;
  int n = static_cast<int>(text.size());
  if (n > length - 1) n = length - 1;
  std::memcpy(buffer, text.data(), static_cast<size_t>(n));
  buffer[n] = '\0';
  return n;
}

}  // namespace

extern "C" {

int init_MBR(char* path) {
  struct stat st;
  if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  State& s = S();
  s.pending.clear();
  s.read_pos = 0;
  s.error = 0;
  s.lines.clear();
  s.resets = 0;
  s.open = true;
  return 0;
}
int init_rename_MBR(char* path, char*, char*) { return init_MBR(path); }

int write_MBR(char* line) {
  State& s = S();
  if (!s.open || !line) {
    s.error = 2;
    return 0;
  }
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  s.lines += text + "\n";
  size_t i = text.find_first_not_of(" \t");
  if (!s.fail_on.empty() && i != std::string::npos && text.compare(i, s.fail_on.size(), s.fail_on) == 0 &&
      (text.size() == i + s.fail_on.size() || text[i + s.fail_on.size()] == ' ')) {
    s.error = 1;
    return 0;
  }
  Append(text);
  return static_cast<int>(std::strlen(line));
}

int flush_MBR() { return 1; }

int read_MBR(short* buffer, int wanted) {
  State& s = S();
  if (!s.open || wanted < 0) {
    s.error = 3;
    return -1;
  }
  size_t left = s.pending.size() - s.read_pos;
  size_t n = left < static_cast<size_t>(wanted) ? left : static_cast<size_t>(wanted);
  std::memcpy(buffer, s.pending.data() + s.read_pos, n * sizeof(short));
  s.read_pos += n;
  if (s.read_pos == s.pending.size()) {
    s.pending.clear();
    s.read_pos = 0;
  }
  return static_cast<int>(n);
}

int readtype_MBR(char* buffer, int wanted, int) { return read_MBR(reinterpret_cast<short*>(buffer), wanted); }

void close_MBR() {
  State& s = S();
  s.open = false;
  s.pending.clear();
  s.read_pos = 0;
}

int reset_MBR() {
  State& s = S();
  s.pending.clear();
  s.read_pos = 0;
  s.error = 0;
  ++s.resets;
  return 1;
}

int lastError_MBR() { return S().error; }
int lastErrorStr_MBR(char* buffer, int length) { return Copy(S().error ? "erro do duble" : "", buffer, length); }
void setNoError_MBR(int v) { S().no_error = v; }
int getNoError_MBR() { return S().no_error; }
void setFreq_MBR(int) {}
int getFreq_MBR() { return 16000; }
void setVolumeRatio_MBR(float v) { S().volume = v; }
float getVolumeRatio_MBR() { return S().volume; }
int getVersion_MBR(char* buffer, int length) { return Copy("duble 1.0", buffer, length); }
int getDatabaseInfo_MBR(char* buffer, int length, int) { return Copy("duble", buffer, length); }
void setParser_MBR(void*) {}
void* init_Phone(char*, float) { return nullptr; }
void reset_Phone(void*) {}
void close_Phone(void*) {}
#ifndef MBROLA_DOUBLE_NO_APPENDF0
void appendf0_Phone(void*, float, float) {}
#endif

// Test controls.
void mbrola_double_fail_on(const char* phoneme) { S().fail_on = phoneme ? phoneme : ""; }
int mbrola_double_lines(char* buffer, int length) {
  const std::string& l = S().lines;
  if (!buffer) return static_cast<int>(l.size());
  return Copy(l, buffer, length);
}
int mbrola_double_resets() { return S().resets; }
void mbrola_double_samples_per_ms(double n) { S().per_ms = n; }

}  // extern "C"
