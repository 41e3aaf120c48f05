#include "tts/mbrola_pipe.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/shared_library.h"

namespace tts {
namespace {

constexpr int kErrNone = 0;
constexpr int kErrNotRunning = 1;  // the program is not running (or died)
constexpr int kErrStalled = 2;     // samples that must come did not come
constexpr int kErrOutput = 3;      // the output is not a WAV stream

struct State {
  std::string program = "mbrola";
  std::string database;
  platform::ChildProcess child;
  bool running = false;
  int rate = 16000;
  bool header_read = false;
  std::string header;    // header bytes gathered so far
  std::string leftover;  // an odd byte between two reads
  // Samples the lines sent since the last flush or reset should make, and
  // what came since.
  double expected = 0;
  long received = 0;
  bool flushed = false;
  bool unflushed_lines = false;
  int error = kErrNone;
  std::string error_text;
  std::string stderr_tail;
  bool no_error = false;
  int stall_ms = 3000;
  int quiet_ms = 20;
};

State& S() {
  static State s;
  return s;
}

void SetError(int code, const std::string& text) {
  State& s = S();
  s.error = code;
  s.error_text = text;
}

void DrainStderr() {
  State& s = S();
  char buf[512];
  int n;
  while ((n = platform::ReadNow(s.child.stderr_read, buf, sizeof buf)) > 0) {
    s.stderr_tail.append(buf, static_cast<size_t>(n));
    if (s.stderr_tail.size() > 1024) s.stderr_tail.erase(0, s.stderr_tail.size() - 1024);
  }
}

void Stop() {
  State& s = S();
  if (s.child.pid != 0) platform::KillChild(s.child);
  s.child = platform::ChildProcess{};
  s.running = false;
}

void ClearCounts() {
  State& s = S();
  s.expected = 0;
  s.received = 0;
  s.flushed = false;
  s.unflushed_lines = false;
  s.leftover.clear();
}

// Reads what the program has written, up to `max` bytes of samples, without
// waiting. Returns bytes of samples (even), or -1 at end of file.
int ReadSamples(char* out, int max) {
  State& s = S();
  DrainStderr();
  while (!s.header_read) {
    char buf[44];
    int want = 44 - static_cast<int>(s.header.size());
    int n = platform::ReadNow(s.child.stdout_read, buf, want);
    if (n <= 0) {
      if (platform::WaitReadable(s.child.stdout_read, 0) && platform::BytesWaiting(s.child.stdout_read) == 0)
        return -1;
      return 0;
    }
    s.header.append(buf, static_cast<size_t>(n));
    if (s.header.size() == 44) {
      const unsigned char* h = reinterpret_cast<const unsigned char*>(s.header.data());
      if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0) {
        SetError(kErrOutput, "a sa\xED" "da do mbrola n\xE3o \xE9 WAV");
        return -1;
      }
      const uint32_t rate = h[24] | (h[25] << 8) | (h[26] << 16) | (uint32_t{h[27]} << 24);
      // The sample counts wait on the rate: an absurd one would stall every read.
      if (rate < 8000 || rate > 48000) {
        SetError(kErrOutput, "a sa\xED" "da do mbrola tem uma taxa de amostragem imposs\xEDvel");
        return -1;
      }
      s.rate = static_cast<int>(rate);
      s.header_read = true;
    }
  }
  int got = s.leftover.empty() ? 0 : 1;
  int n = platform::ReadNow(s.child.stdout_read, out + got, max - got);
  if (n <= 0) {
    // Nothing new. At the end of the stream an odd byte left over is dropped:
    // kept, it would be handed back and forth for ever.
    if (platform::WaitReadable(s.child.stdout_read, 0) && platform::BytesWaiting(s.child.stdout_read) == 0)
      return -1;
    return 0;
  }
  if (got) {
    out[0] = s.leftover[0];
    s.leftover.clear();
  }
  got += n;
  if (got % 2) {
    s.leftover.assign(1, out[got - 1]);
    --got;
  }
  return got;
}

// The expected length, less what rounding in the synthesizer may take off.
double Enough() {
  const State& s = S();
  return s.expected * 0.9 - s.rate * 0.02;
}

// Reads up to `wanted` samples; -1 on failure. After a flush it waits for the
// samples the flushed lines must make.
int ReadWanted(short* buffer, int wanted) {
  State& s = S();
  if (!s.running) {
    SetError(kErrNotRunning, "o mbrola n\xE3o est\xE1 rodando");
    return -1;
  }
  if (wanted <= 0) return 0;
  char* out = reinterpret_cast<char*>(buffer);
  const int max = wanted * 2;
  int64_t deadline = platform::NowMs() + s.stall_ms;
  for (;;) {
    int n = ReadSamples(out, max);
    if (n > 0) {
      s.received += n / 2;
      // Far more than the lines asked for: a program gone wrong, which would
      // otherwise keep the reader busy for ever.
      if (s.received > 2 * s.expected + s.rate) {
        SetError(kErrOutput, "o mbrola escreve mais do que lhe foi pedido");
        Stop();
        return -1;
      }
      return n / 2;
    }
    if (n < 0) {
      if (s.error == kErrNone) SetError(kErrNotRunning, "o mbrola terminou");
      Stop();
      return -1;
    }
    if (!s.flushed) return 0;
    if (s.header_read && s.received >= Enough()) {
      // What must come has come; a few stragglers may follow.
      if (platform::WaitReadable(s.child.stdout_read, s.quiet_ms)) continue;
      return 0;
    }
    int64_t left = deadline - platform::NowMs();
    if (left <= 0) {
      SetError(kErrStalled, "o mbrola parou de responder");
      Stop();
      return -1;
    }
    platform::WaitReadable(s.child.stdout_read, static_cast<int>(left < 50 ? left : 50));
  }
}

bool Start() {
  State& s = S();
  Stop();
  ClearCounts();
  s.header.clear();
  s.header_read = false;
  s.stderr_tail.clear();
  platform::IgnoreSigpipe();
  // -e: go on past diphones the database lacks, as setNoError asks.
  if (!platform::SpawnWithPipes({s.program, "-e", s.database, "-", "-.wav"}, {}, s.child)) {
    SetError(kErrNotRunning, "o programa " + s.program + " n\xE3o p\xF4" "de ser iniciado");
    return false;
  }
  s.running = true;
  // A short pause and a flush make the program write its header, which gives
  // the sample rate; the pause's samples are read and dropped.
  platform::WriteToChild(s.child, "_ 10\n#\n");
  s.flushed = true;
  s.expected = 10.0 * s.rate / 1000;
  short scratch[512];
  int n;
  while ((n = ReadWanted(scratch, 512)) > 0) {
  }
  if (n < 0 || !s.header_read) {
    DrainStderr();
    std::string why = !s.error_text.empty() ? s.error_text : s.stderr_tail;
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
    Stop();
    SetError(kErrNotRunning, "o mbrola n\xE3o abriu " + s.database + (why.empty() ? "" : ": " + why));
    return false;
  }
  ClearCounts();
  return true;
}

// Milliseconds a line asks for: the second field of a phoneme line.
double LineDuration(const std::string& line) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] == ';' || line[i] == '#') return 0;
  size_t sp = line.find_first_of(" \t", i);
  if (sp == std::string::npos) return 0;
  return std::atof(line.c_str() + sp);
}

int InitMbr(char* path) {
  State& s = S();
  s.database = path ? path : "";
  s.error = kErrNone;
  s.error_text.clear();
  if (s.database.empty()) return -1;
  return Start() ? 0 : -1;
}

int WriteMbr(char* line) {
  State& s = S();
  if (!line) return 0;
  if (!s.running || !platform::ChildAlive(s.child)) {
    Stop();
    SetError(kErrNotRunning, "o mbrola n\xE3o est\xE1 rodando");
    return 0;
  }
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (s.flushed) {
    // A new utterance after a flushed one: counts start again.
    s.flushed = false;
    s.expected = 0;
    s.received = 0;
  }
  s.expected += LineDuration(text) * s.rate / 1000;
  s.unflushed_lines = true;
  platform::WriteToChild(s.child, text + "\n");
  return static_cast<int>(std::strlen(line));
}

int FlushMbr() {
  State& s = S();
  if (!s.running) {
    SetError(kErrNotRunning, "o mbrola n\xE3o est\xE1 rodando");
    return 0;
  }
  platform::WriteToChild(s.child, "#\n");
  s.flushed = true;
  s.unflushed_lines = false;
  return 1;
}

int ReadMbr(short* buffer, int wanted) { return ReadWanted(buffer, wanted); }

int ReadtypeMbr(char* buffer, int wanted, int type) {
  // Only 16-bit linear samples are offered.
  return ReadWanted(reinterpret_cast<short*>(buffer), wanted);
}

void CloseMbr() {
  Stop();
  ClearCounts();
}

int ResetMbr() {
  State& s = S();
  s.error = kErrNone;
  s.error_text.clear();
  // Lines the program holds, or samples still on their way, cannot be taken
  // back through a pipe: a fresh program starts clean.
  bool outstanding = s.unflushed_lines || (s.flushed && s.received < Enough());
  if (s.running && !platform::ChildAlive(s.child)) s.running = false;
  if (!s.running || outstanding) return s.database.empty() ? 0 : (Start() ? 1 : 0);
  char buf[4096];
  while (platform::ReadNow(s.child.stdout_read, buf, sizeof buf) > 0) {
  }
  ClearCounts();
  return 1;
}

int LastErrorMbr() { return S().error; }

int LastErrorStrMbr(char* buffer, int length) {
  if (!buffer || length <= 0) return 0;
  const std::string& t = S().error_text;
  int n = static_cast<int>(t.size() < static_cast<size_t>(length - 1) ? t.size() : static_cast<size_t>(length - 1));
  std::memcpy(buffer, t.data(), static_cast<size_t>(n));
  buffer[n] = '\0';
  return n;
}

void SetNoErrorMbr(int no_error) { S().no_error = no_error != 0; }
int GetNoErrorMbr() { return S().no_error ? 1 : 0; }
void SetFreqMbr(int) {}
int GetFreqMbr() { return S().rate; }
void SetVolumeRatioMbr(float) {}
float GetVolumeRatioMbr() { return 1.0f; }

int CopyText(const char* text, char* buffer, int length) {
  if (!buffer || length <= 0) return 0;
  int n = static_cast<int>(std::strlen(text));
  if (n > length - 1) n = length - 1;
  std::memcpy(buffer, text, static_cast<size_t>(n));
  buffer[n] = '\0';
  return n;
}

int GetVersionMbr(char* buffer, int length) { return CopyText("mbrola (programa)", buffer, length); }
int GetDatabaseInfoMbr(char* buffer, int length, int) { return CopyText(S().database.c_str(), buffer, length); }
void SetParserMbr(void*) {}
int InitRenameMbr(char* path, char*, char*) { return InitMbr(path); }
// Phone objects belong to the library interface; the program has none.
MbrolaPhone* InitPhone(char*, float) { return nullptr; }
void ResetPhone(MbrolaPhone*) {}
void ClosePhone(MbrolaPhone*) {}
void Appendf0Phone(MbrolaPhone*, float, float) {}

}  // namespace

const MbrolaApi& MbrolaProgramApi() {
  static const MbrolaApi api = [] {
    MbrolaApi a;
    a.init_MBR = InitMbr;
    a.init_rename_MBR = InitRenameMbr;
    a.write_MBR = WriteMbr;
    a.flush_MBR = FlushMbr;
    a.read_MBR = ReadMbr;
    a.readtype_MBR = ReadtypeMbr;
    a.close_MBR = CloseMbr;
    a.reset_MBR = ResetMbr;
    a.lastError_MBR = LastErrorMbr;
    a.lastErrorStr_MBR = LastErrorStrMbr;
    a.setNoError_MBR = SetNoErrorMbr;
    a.getNoError_MBR = GetNoErrorMbr;
    a.setFreq_MBR = SetFreqMbr;
    a.getFreq_MBR = GetFreqMbr;
    a.setVolumeRatio_MBR = SetVolumeRatioMbr;
    a.getVolumeRatio_MBR = GetVolumeRatioMbr;
    a.getVersion_MBR = GetVersionMbr;
    a.getDatabaseInfo_MBR = GetDatabaseInfoMbr;
    a.setParser_MBR = SetParserMbr;
    a.init_Phone = InitPhone;
    a.reset_Phone = ResetPhone;
    a.close_Phone = ClosePhone;
    a.appendf0_Phone = Appendf0Phone;
    return a;
  }();
  return api;
}

void SetMbrolaProgram(const std::string& program) { S().program = program.empty() ? "mbrola" : program; }
std::string MbrolaProgramName() { return S().program; }

bool MbrolaProgramAvailable() {
  const std::string& p = S().program;
  if (p.find('/') != std::string::npos) return platform::FileExists(p) && platform::IsExecutable(p);
  return platform::FindOnPath(p);
}

void SetMbrolaPipeTimeouts(int stall_ms, int quiet_ms) {
  State& s = S();
  s.stall_ms = stall_ms;
  s.quiet_ms = quiet_ms;
}

void ResetMbrolaPipe() {
  Stop();
  State& s = S();
  s = State{};
}

}  // namespace tts
