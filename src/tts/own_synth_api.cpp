// Our own synthesizer behind the 23 MBROLA entry points, with the results the
// MBROLA library documents for them.
#include <cstring>
#include <string>
#include <vector>

#include "tts/mbrola_api.h"
#include "tts/own_synth.h"

namespace tts {

// A phone object of the init_Phone family: a phoneme with its pitch points,
// for callers that build phonemes instead of writing lines.
struct MbrolaPhone {
  std::string name;
  float length = 0;
  std::vector<std::pair<float, float>> points;
};

namespace {

namespace os = ownsynth;

// Copies text into a caller's buffer, cut to fit and always terminated;
// returns the length copied.
int CopyOut(const std::string& text, char* buffer, int length) {
  if (!buffer || length <= 0) return 0;
  const size_t n = std::min(text.size(), static_cast<size_t>(length - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

int Init(char* path) { return os::Init(path ? path : ""); }

int InitRename(char* path, char* rename, char* clone) {
  int r = os::Init(path ? path : "");
  if (r < 0) return r;
  return os::Rename(rename ? rename : "", clone ? clone : "") ? 0 : os::kErrSyntax;
}

int Write(char* line) {
  if (!line) return 0;
  return os::Write(std::string(line));
}

int FlushMbr() {
  os::Flush();
  return os::Ready() ? 1 : 0;
}

int Read(short* buffer, int wanted) { return os::Read(buffer, wanted); }

// Sample types of readtype_MBR: 16-bit linear, 8-bit linear (signed), mu-law, A-law.
enum SampleType { kLin16 = 0, kLin8 = 1, kUlaw = 2, kAlaw = 3 };

unsigned char Ulaw(int16_t s) {
  const int bias = 0x84, clip = 32635;
  int sign = (s >> 8) & 0x80;
  int v = s;
  if (sign) v = -v;
  if (v > clip) v = clip;
  v += bias;
  int exponent = 7;
  for (int mask = 0x4000; (v & mask) == 0 && exponent > 0; mask >>= 1) --exponent;
  int mantissa = (v >> (exponent + 3)) & 0x0F;
  return static_cast<unsigned char>(~(sign | (exponent << 4) | mantissa));
}

unsigned char Alaw(int16_t s) {
  int v = s >> 3;  // 13-bit
  int sign = v >= 0 ? 0x80 : 0;
  if (!sign) v = -v - 1;
  int seg = 0;
  for (int t = 0x1F; v > t && seg < 8; t = (t << 1) | 1) ++seg;
  unsigned char out;
  if (seg >= 8) out = 0x7F;
  else out = static_cast<unsigned char>((seg << 4) | ((seg < 2 ? v >> 1 : v >> seg) & 0x0F));
  return static_cast<unsigned char>((out | sign) ^ 0x55);
}

int ReadType(char* buffer, int wanted, int type) {
  if (!buffer || wanted <= 0) return 0;
  if (type == kLin16) return os::Read(reinterpret_cast<int16_t*>(buffer), wanted);
  if (type != kLin8 && type != kUlaw && type != kAlaw) return -1;
  std::vector<int16_t> tmp(static_cast<size_t>(std::min(wanted, 1 << 20)));
  int n = os::Read(tmp.data(), static_cast<int>(tmp.size()));
  for (int i = 0; i < n; ++i) {
    const int16_t s = tmp[static_cast<size_t>(i)];
    buffer[i] = static_cast<char>(type == kLin8 ? (s >> 8) : type == kUlaw ? Ulaw(s) : Alaw(s));
  }
  return n;
}

void Close() { os::Close(); }
int ResetMbr() {
  os::Reset();
  return 0;
}
int LastError() { return os::LastError(); }
int LastErrorStr(char* buffer, int length) { return CopyOut(os::LastErrorText(), buffer, length); }
void SetNoError(int no_error) { os::SetNoError(no_error != 0); }
int GetNoError() { return os::NoError() ? 1 : 0; }
void SetFreq(int frequency) { os::SetFrequency(frequency); }
int GetFreq() { return os::Frequency(); }
void SetVolumeRatio(float ratio) { os::SetVolume(ratio); }
float GetVolumeRatio() { return os::Volume(); }
int GetVersion(char* buffer, int length) { return CopyOut("3.3 (serpa TD-PSOLA)", buffer, length); }

int GetDatabaseInfo(char* buffer, int length, int index) {
  if (!os::Ready() || index < 0) return 0;
  const auto& db = os::CurrentDatabase();
  std::string text;
  if (index == 0) {
    text = "serpa diphone database, built with espeak-ng (pt-br); " +
           std::to_string(db.diphones.size()) + " diphones, " + std::to_string(db.rate) + " Hz";
  } else if (index == 1) {
    for (const auto& p : db.phonemes) text += (text.empty() ? "" : " ") + p;
  } else {
    return 0;
  }
  return CopyOut(text, buffer, length);
}

// MBROLA's parser hook takes a structure of its own; lines are all we read.
void SetParser(void*) {}

MbrolaPhone* InitPhone(char* name, float length) {
  auto* p = new MbrolaPhone;
  p->name = name ? name : "_";
  p->length = length;
  return p;
}
void ResetPhone(MbrolaPhone* p) {
  if (p) p->points.clear();
}
void ClosePhone(MbrolaPhone* p) { delete p; }
void AppendF0(MbrolaPhone* p, float position, float frequency) {
  if (p && p->points.size() < 100) p->points.emplace_back(position, frequency);
}

}  // namespace

const MbrolaApi& OwnSynthesizerApi() {
  static const MbrolaApi api = [] {
    MbrolaApi a;
    a.init_MBR = Init;
    a.init_rename_MBR = InitRename;
    a.write_MBR = Write;
    a.flush_MBR = FlushMbr;
    a.read_MBR = Read;
    a.readtype_MBR = ReadType;
    a.close_MBR = Close;
    a.reset_MBR = ResetMbr;
    a.lastError_MBR = LastError;
    a.lastErrorStr_MBR = LastErrorStr;
    a.setNoError_MBR = SetNoError;
    a.getNoError_MBR = GetNoError;
    a.setFreq_MBR = SetFreq;
    a.getFreq_MBR = GetFreq;
    a.setVolumeRatio_MBR = SetVolumeRatio;
    a.getVolumeRatio_MBR = GetVolumeRatio;
    a.getVersion_MBR = GetVersion;
    a.getDatabaseInfo_MBR = GetDatabaseInfo;
    a.setParser_MBR = SetParser;
    a.init_Phone = InitPhone;
    a.reset_Phone = ResetPhone;
    a.close_Phone = ClosePhone;
    a.appendf0_Phone = AppendF0;
    return a;
  }();
  return api;
}

}  // namespace tts
