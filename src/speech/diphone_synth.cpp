/*
 * Speaks a phonetic transcription by reading it token by token, splitting each token recursively
 * into unit groups, and appending each unit's 8-bit samples into one shared buffer behind 44 bytes
 * kept for a wave header. Samples come from the indexed .DIF database, from WAVE recordings for
 * "_" units, or from generated noise and silence. When the next piece would fill the buffer,
 * FlushSpeech writes the header, hands the image to the player hook and waits on the busy hook.
 * All state sits in one State reached through S(). DiphoneStart must succeed first, because
 * AppendBytes drops everything while the buffer is empty.
 */
#include "speech/diphone_synth.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/events.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "speech/speech_front.h"
#include "tts/diphone_transcriber.h"

namespace speech {
namespace {

constexpr const char* kDefaultVoice = "DIFONES2";
constexpr size_t kVoiceNameMax = 8;
constexpr size_t kNameMax = 8;
constexpr size_t kTokenMax = 40;
constexpr size_t kSyllableSplit = 8;  // a "/" ends a token longer than this
constexpr size_t kGroupMax = 12;
constexpr size_t kNoiseBytes = 300;
constexpr int32_t kDefaultCut = 400;
constexpr int32_t kDefaultMinimum = 0;
constexpr int32_t kDefaultPause = 100;
constexpr uint32_t kRate = 11025;
constexpr size_t kCutFade = 28;  // samples (2.5 ms) faded out where a unit is cut short

// One 15-byte .IND record: byte 0 is the name length (at most 8), bytes 1-8 the name, bytes 9-10
// the unit's byte length and bytes 11-14 its offset in the .DIF file, both little-endian.
struct IndexEntry {
  std::string name;
  uint16_t length = 0;
  uint32_t offset = 0;
};

struct State {
  // Hooks.
  DiphonePlayer player;
  DiphoneBusyTest busy;
  DiphoneSettingReader reader;
  DiphoneTrace trace;
  // Settings.
  std::string voice = kDefaultVoice;
  int32_t cut = kDefaultCut;
  int32_t minimum = kDefaultMinimum;
  int32_t pause = kDefaultPause;
  // Open voice.
  bool started = false;
  std::string letters_dir;  // with a trailing slash
  std::vector<IndexEntry> index;
  std::FILE* data = nullptr;
  std::vector<uint8_t> buffer;
  // Write position in buffer; it never drops below kDiphoneHeaderSize, so samples always land
  // after the room that MakeWaveHeader fills.
  size_t fill = kDiphoneHeaderSize;
  // Carried from group to group: set by a capital vowel, cleared by '[' or at the end of the group
  // that set it, and read by each AppendUnit.
  bool stressed = false;
  // Linear congruential state; SynthesizePhonetic does not reset it, so noise differs from call to
  // call until ResetDiphoneSynth.
  uint32_t noise_seed = 12345;
};

State& S() {
  static State state;
  return state;
}

void Trace(DiphoneEvent::Kind kind, const std::string& unit, bool stressed, double factor,
           size_t bytes) {
  if (S().trace) S().trace(DiphoneEvent{kind, unit, stressed, factor, bytes});
}

// The c != 0 test matters because strchr finds the terminating NUL, which would put '\0' in every
// set.
bool In(const char* set, char c) { return c != 0 && std::strchr(set, c) != nullptr; }
bool IsVowelClass(char c) { return In("AEIOUaeiouwy", c); }
bool IsConsonantClass(char c) { return In("bcdfgjklmnpqrstvxz", c); }
bool IsSemivowel(char c) { return In("wy", c); }
bool IsNasalMark(char c) { return In("^~", c); }
bool IsStressedVowel(char c) { return In("AEIOU", c); }

std::string UpperAZ(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

std::string DiphoneSetting(const std::string& section, const std::string& key, const std::string& def) {
  if (S().reader) return S().reader(section, key, def);
  return platform::ReadSetting(section, key, {.def = def});
}

// Little-endian read of 1 to 4 bytes: bytes 0x34 0x12 give 0x1234. The caller keeps at + bytes
// within s.
uint32_t Le(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

// Loads and checks the index against the data file's size: a voice whose
// records are cut short, unsorted or point past the samples is refused at
// start rather than played as garbage.
bool LoadIndex(const std::string& path, long data_size, std::vector<IndexEntry>& out) {
  std::string raw;
  if (!platform::FileExists(path) || !platform::ReadFile(path, raw)) return false;
  if (raw.empty() || raw.size() % kDiphoneRecordSize != 0) return false;
  out.clear();
  out.reserve(raw.size() / kDiphoneRecordSize);
  for (size_t at = 0; at < raw.size(); at += kDiphoneRecordSize) {
    size_t len = static_cast<unsigned char>(raw[at]);
    if (len > kNameMax) return false;
    IndexEntry e;
    e.name = raw.substr(at + 1, len);
    e.length = static_cast<uint16_t>(Le(raw, at + 9, 2));
    e.offset = Le(raw, at + 11, 4);
    // Summed in 64 bits so an offset near 4 GiB plus a length cannot wrap past the check.
    if (static_cast<uint64_t>(e.offset) + e.length > static_cast<uint64_t>(data_size)) return false;
    // Names must rise strictly, with no duplicates, because AppendIndexedUnit finds them by
    // bisection.
    if (!out.empty() && !(out.back().name < e.name)) return false;
    out.push_back(std::move(e));
  }
  return true;
}

// Leaves the tts rules loaded; emptying buffer makes later appends do nothing.
void CloseVoice() {
  State& s = S();
  if (s.data) std::fclose(s.data);
  s.data = nullptr;
  s.index.clear();
  s.buffer.clear();
  s.buffer.shrink_to_fit();
  s.fill = kDiphoneHeaderSize;
  s.started = false;
}

// Plays what waits in the buffer when n more bytes would fill it.
void MakeRoom(size_t n) {
  State& s = S();
  // Uses >= so a piece that would fill the buffer exactly also flushes first: with fill 63900 and
  // n 100, the buffer is played before copying.
  if (s.fill + n >= kDiphoneBufferSize) {
    diphone::FlushSpeech();
    // Waits without spinning: the busy test pumps, the wait sleeps.
    if (s.busy)
      while (s.busy()) platform::WaitEvent(20);
  }
}

// Appends bytes, in pieces when they are more than one buffer holds.
void AppendBytes(const uint8_t* p, size_t n) {
  State& s = S();
  if (s.buffer.empty()) return;
  // After a flush resets fill to 44, a piece of 63955 bytes ends at 63999, so the memcpy stays
  // inside the 64000-byte buffer.
  const size_t piece_max = kDiphoneBufferSize - kDiphoneHeaderSize - 1;
  while (n > 0) {
    size_t piece = std::min(n, piece_max);
    MakeRoom(piece);
    std::memcpy(s.buffer.data() + s.fill, p, piece);
    s.fill += piece;
    p += piece;
    n -= piece;
  }
}

void AppendSilence(int64_t samples) {
  // Fewer than 100 samples add nothing but still leave a trace; more are rounded down to whole
  // blocks, so 250 gives 200 bytes of the midpoint value 128.
  if (samples < 100) {
    Trace(DiphoneEvent::kSilence, "", false, 1.0, 0);
    return;
  }
  std::vector<uint8_t> block(100, 128);
  size_t total = 0;
  for (int64_t i = 0; i < samples / 100; ++i) {
    AppendBytes(block.data(), block.size());
    total += 100;
  }
  Trace(DiphoneEvent::kSilence, "", false, 1.0, total);
}

void AppendNoise(const std::string& unit, bool stressed, double factor) {
  State& s = S();
  uint8_t noise[kNoiseBytes];
  for (uint8_t& b : noise) {
    s.noise_seed = s.noise_seed * 1103515245u + 12345u;
    // Keeps each noise byte between 88 and 167, around the silent midpoint 128.
    b = static_cast<uint8_t>(88 + (s.noise_seed >> 16) % 80);
  }
  AppendBytes(noise, kNoiseBytes);
  Trace(DiphoneEvent::kNoise, unit, stressed, factor, kNoiseBytes);
}

// The samples of a recording's "data" chunk; false when the file is missing
// or is not a RIFF WAVE file with one.
bool ReadRecording(const std::string& path, std::string& samples) {
  std::string raw;
  if (!platform::FileExists(path) || !platform::ReadFile(path, raw)) return false;
  if (raw.size() < 12 || raw.compare(0, 4, "RIFF") != 0 || raw.compare(8, 4, "WAVE") != 0)
    return false;
  size_t at = 12;
  while (at + 8 <= raw.size()) {
    uint32_t size = Le(raw, at + 4, 4);
    if (raw.compare(at, 4, "data") == 0) {
      size_t avail = raw.size() - (at + 8);
      // A data chunk whose stated size runs past the file is cut to the bytes present.
      samples = raw.substr(at + 8, std::min<size_t>(size, avail));
      return true;
    }
    // RIFF chunks are padded to an even size, so an odd size skips one more byte.
    uint64_t next = static_cast<uint64_t>(at) + 8 + size + (size & 1);
    if (next > raw.size()) return false;
    at = static_cast<size_t>(next);
  }
  return false;
}

bool AppendRecording(const std::string& unit, bool stressed, double factor) {
  std::string samples;
  // SpeakUnitGroup names these as "_" plus the decimal character code, so "_," is looked up as
  // "_44.wav" in the letters folder.
  if (!ReadRecording(S().letters_dir + unit + ".wav", samples)) return false;
  AppendBytes(reinterpret_cast<const uint8_t*>(samples.data()), samples.size());
  Trace(DiphoneEvent::kRecording, unit, stressed, factor, samples.size());
  return true;
}

}  // namespace

void SetDiphonePlayer(DiphonePlayer player) { S().player = std::move(player); }
void SetDiphoneBusyTest(DiphoneBusyTest busy) { S().busy = std::move(busy); }
void SetDiphoneSettingReader(DiphoneSettingReader reader) { S().reader = std::move(reader); }
void SetDiphoneTrace(DiphoneTrace trace) { S().trace = std::move(trace); }

void SetDiphoneVoiceName(const std::string& name) {
  S().voice = name.empty() ? kDefaultVoice : name.substr(0, kVoiceNameMax);
}
std::string DiphoneVoiceName() { return S().voice; }

void DiphoneSetTiming(int32_t cut, int32_t minimum, int32_t pause) {
  S().cut = cut;
  S().minimum = minimum;
  S().pause = pause;
}

void DiphoneTiming(int32_t& cut, int32_t& minimum, int32_t& pause) {
  cut = S().cut;
  minimum = S().minimum;
  pause = S().pause;
}

// Restarting closes the open voice first. Checks run in order: both folders, the .DIF file, the
// .IND checked against the .DIF size, then the rules, so code 1 never leaves a file open.
int DiphoneStart() {
  State& s = S();
  if (s.started) DiphoneDone();
  const std::string data = platform::DataDir();
  std::string letters = DiphoneSetting("TRADUTOR", "DIRLETRAS", data + "/letras");
  if (letters.empty() || !platform::DirExists(letters)) return 1;
  std::string diphones = DiphoneSetting("TRADUTOR", "DIRDIFONES", data + "/difones");
  if (diphones.empty() || !platform::DirExists(diphones)) return 1;
  // Both were found on disk as written: a '\' at the end is part of the name.
  letters = platform::WithSlash(letters, platform::FolderEnd::kSlashOnly);
  diphones = platform::WithSlash(diphones, platform::FolderEnd::kSlashOnly);

  const std::string dif_path = diphones + s.voice + ".DIF";
  if (!platform::FileExists(dif_path)) return 1;
  std::FILE* f = platform::OpenRegularFileStream(dif_path);
  if (!f) return 1;
  long size = -1;
  // The stream is left at its end; AppendIndexedUnit seeks before every read.
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size < 0 || !LoadIndex(diphones + s.voice + ".IND", size, s.index)) {
    std::fclose(f);
    s.index.clear();
    return 1;
  }
  s.data = f;
  s.letters_dir = letters;
  if (!tts::LoadVoiceRules(diphones + "regras.rgr") ||
      !tts::LoadVoiceExceptions(diphones + "portug.exc")) {
    // CloseVoice alone would keep whichever of the two tts files did load; FreeVoiceRules drops
    // it.
    CloseVoice();
    tts::FreeVoiceRules();
    return 2;
  }
  // Only now does the buffer get its size, which marks the voice as able to take sound.
  s.buffer.assign(kDiphoneBufferSize, 128);
  s.fill = kDiphoneHeaderSize;
  s.started = true;
  return 0;
}

void DiphoneDone() {
  CloseVoice();
  tts::FreeVoiceRules();
}

bool DiphoneStarted() { return S().started; }

void SynthesizePhonetic(const std::string& text, bool keep_punctuation) {
  State& s = S();
  if (!s.started) return;
  // Discards anything left pending by an earlier call.
  s.fill = kDiphoneHeaderSize;
  s.stressed = false;
  size_t pos = 0;
  while (pos < text.size()) {
    std::string token = diphone::ReadPhoneticToken(text, pos, keep_punctuation);
    diphone::SpeakPhoneticWord(token, 1.0);
    // A token ended by a blank adds no pause; one ended by ']', a syllable mark or the length
    // limit adds s.pause samples of silence, and nothing follows the last token.
    if (pos < text.size() && pos > 0 && text[pos - 1] != ' ') AppendSilence(s.pause);
  }
  diphone::FlushSpeech();
}

void ResetDiphoneSynth() {
  DiphoneDone();
  S() = State{};
}

namespace diphone {

// '[' clears stress; '_' takes the next character literally; '|' replaces the whole token with
// "_TRACO". A '/' is dropped within the first 8 characters; later it ends the token and stays in
// text, and the next call skips it because that token is still empty.
std::string ReadPhoneticToken(const std::string& text, size_t& pos, bool keep_punctuation) {
  State& s = S();
  if (pos < text.size() && text[pos] == '[') {
    s.stressed = false;
    ++pos;
  }
  std::string token;
  bool ended_inside = false;  // by the length limit or a syllable mark
  while (pos < text.size()) {
    char c = text[pos];
    if (c == ' ' || c == ']') break;
    if (token.size() >= kTokenMax) {
      ended_inside = true;
      break;
    }
    if (c == '/') {
      if (token.size() <= kSyllableSplit) {
        ++pos;
        continue;
      }
      ended_inside = true;  // the next token starts at this mark
      break;
    }
    ++pos;
    if (c == '_') {
      token += '_';
      if (pos < text.size()) token += text[pos++];
    } else if (c == '|') {
      token = "_TRACO";
    } else {
      token += c;
    }
  }
  // Consumes the blank or ']' that ended the token, but not a mark or character left for the next
  // token.
  if (!ended_inside && pos < text.size()) ++pos;
  // A lone punctuation token becomes silence instead: "_," gives 4000 samples and an empty token.
  // Other "_x" tokens stay to be spoken.
  if (!keep_punctuation && token.size() == 2 && token[0] == '_') {
    int pause = 0;
    switch (token[1]) {
      case ',': pause = 4000; break;
      case '.': pause = 8000; break;
      case ';': pause = 6000; break;
      case ':': pause = 8000; break;
      default: break;
    }
    if (pause > 0) {
      AppendSilence(pause);
      token.clear();
    }
  }
  return token;
}

// Splits a word from its ends inward; front parts get shorter factors (0.6, 0.7) and the last part
// keeps f. Examples: "pra" gives "p", then "ra"; "kaw" gives "ka" at 0.6, then the group "aw";
// "ka~w" gives "ka^" at 0.6, then "aw~"; "as" gives "a" at 0.7, then "s".
void SpeakPhoneticWord(const std::string& s, double f) {
  const size_t L = s.size();
  if (L == 0) return;
  if (L == 1) {
    SpeakUnitGroup(s, f);
    return;
  }
  auto begins = [&](const char* p) { return s.compare(0, std::strlen(p), p) == 0; };
  const char last = s[L - 1], before = s[L - 2];
  if (L > 2 && IsConsonantClass(s[0]) && IsConsonantClass(s[1]) && !begins("dj") &&
      !begins("nh") && !begins("rr") && !begins("ks") && !begins("tch")) {
    SpeakUnitGroup(s.substr(0, 1), 1.0);
    SpeakPhoneticWord(s.substr(1), f);
  } else if (L > 2 && s.compare(L - 2, 2, "rr") == 0) {
    SpeakPhoneticWord(s.substr(0, L - 2), f);
    SpeakUnitGroup("rr", f);
  } else if (L > 2 && IsConsonantClass(last)) {
    SpeakPhoneticWord(s.substr(0, L - 1), f);
    SpeakPhoneticWord(s.substr(L - 1), f);
  } else if (IsSemivowel(last) && IsVowelClass(before) && L > 2) {
    SpeakPhoneticWord(s.substr(0, L - 1), 0.6);
    SpeakUnitGroup(s.substr(L - 2), f);
  } else if (IsSemivowel(last) && IsNasalMark(before)) {
    if (L > 3) {
      std::string front = before == '~' ? s.substr(0, L - 2) + "^" : s.substr(0, L - 1);
      SpeakPhoneticWord(front, 0.6);
      SpeakUnitGroup(std::string{s[L - 3], last, before}, f);
    } else if (L == 3) {
      SpeakUnitGroup(std::string{s[0], s[2], s[1]}, f);
    } else {
      // A mark with its semivowel alone: the semivowel carries the mark.
      SpeakUnitGroup(std::string{last, before}, f);
    }
  } else if (s != "_s" && last == 's') {
    SpeakPhoneticWord(s.substr(0, L - 1), 0.7);
    SpeakUnitGroup("s", f);
  } else {
    SpeakUnitGroup(s, f);
  }
}

// "_x" becomes "_" plus x's character code. Otherwise letters gather after "$", and a nasal mark
// closes the unit with a suffix: "aw~" asks for "$awTIL", and "ka^" asks for "$kaCIRC". A capital
// vowel sets stress before the unit holding it is appended, so that whole unit counts as stressed.
void SpeakUnitGroup(const std::string& group, double f) {
  State& s = S();
  const std::string g = group.substr(0, kGroupMax);
  if (g.empty()) return;
  if (g[0] == '_') {
    std::string unit = "_";
    if (g.size() > 1) unit += std::to_string(static_cast<unsigned char>(g[1]));
    AppendUnit(unit, s.stressed, f);
    return;
  }
  std::string unit = "$";
  bool had_stress = false;
  for (char c : g) {
    if (c == '^' || c == '~') {
      AppendUnit(unit + (c == '^' ? "CIRC" : "TIL"), s.stressed, f);
      unit = "$";
      continue;
    }
    if (IsStressedVowel(c)) {
      s.stressed = true;
      had_stress = true;
    }
    unit += c;
  }
  if (unit.size() > 1) AppendUnit(unit, s.stressed, f);
  if (had_stress) s.stressed = false;
}

// A unit that is not found is rebuilt from smaller ones, recursing until two characters or fewer
// give noise. "$kau" becomes "$ka" at 0.9f plus "$u"; "$kaCIRC" becomes "$k" plus "$aCIRC";
// "$awTIL" becomes "$awCIRC" (stressed) plus "$NN". The result is false even when the rebuild made
// sound.
bool AppendUnit(const std::string& u, bool stressed, double f) {
  const size_t L = u.size();
  bool ok = (!u.empty() && u[0] == '_') ? AppendRecording(u, stressed, f)
                                        : AppendIndexedUnit(u, stressed, f);
  if (ok) return true;
  if (L <= 2) {
    AppendNoise(u, stressed, f);
    return false;
  }
  auto ends = [&](const char* p) {
    size_t n = std::strlen(p);
    return L >= n && u.compare(L - n, n, p) == 0;
  };
  if (IsVowelClass(u[L - 1])) {
    Trace(DiphoneEvent::kFallback, u, stressed, f, 0);
    AppendUnit(u.substr(0, L - 1), stressed, 0.9 * f);
    AppendUnit(std::string("$") + u[L - 1], stressed, f);
  } else if (ends("CIRC") && L > 6) {
    Trace(DiphoneEvent::kFallback, u, stressed, f, 0);
    AppendUnit(u.substr(0, L - 5), stressed, 0.9 * f);
    AppendUnit("$" + u.substr(L - 5), stressed, f);
  } else if (ends("TIL")) {
    Trace(DiphoneEvent::kFallback, u, stressed, f, 0);
    std::string rest = u.substr(0, L - 3);
    char c = rest.back();
    if (c == 'I' || c == 'U' || c == 'i' || c == 'u')
      AppendUnit(rest, stressed, 0.9 * f);
    else
      AppendUnit(rest + "CIRC", true, 0.9 * f);
    // The "$NN" factor is a fixed 0.9, not scaled by f.
    AppendUnit("$NN", false, 0.9);
  } else {
    Trace(DiphoneEvent::kMissing, u, stressed, f, 0);
  }
  return false;
}

// Lookup uses the name upper-cased from a to z. The byte count shrinks only for unstressed names
// longer than two characters: with length 2000, cut 400 and f 0.6, 1600 then 960 bytes are read.
// With length 300 and minimum 500, 300 bytes are kept.
bool AppendIndexedUnit(const std::string& unit, bool stressed, double f) {
  State& s = S();
  if (!s.data) return false;
  const std::string name = UpperAZ(unit);
  // Bisection over records 0 to count - 1.
  size_t lo = 0, hi = s.index.size();
  const IndexEntry* found = nullptr;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    int cmp = s.index[mid].name.compare(name);
    if (cmp == 0) {
      found = &s.index[mid];
      break;
    }
    if (cmp < 0) lo = mid + 1;
    else hi = mid;
  }
  if (!found) return false;
  int64_t length = found->length;
  int64_t n = length;
  if (!stressed && name.size() > 2) {
    n = length - s.cut;
    if (n < s.minimum) n = length < s.minimum ? length : s.minimum;
  }
  n = static_cast<int64_t>(static_cast<double>(n) * f);
  // Odd settings (a negative cut, a factor above 1) never read past the unit.
  n = std::clamp<int64_t>(n, 0, length);
  std::vector<uint8_t> bytes(static_cast<size_t>(n));
  if (n > 0) {
    // The stream is shared, so every read seeks to the unit's offset first.
    if (std::fseek(s.data, static_cast<long>(found->offset), SEEK_SET) != 0) return false;
    if (std::fread(bytes.data(), 1, bytes.size(), s.data) != bytes.size()) return false;
  }
  // A unit cut short ends wherever the cut falls: fading it to silence keeps
  // the join from clicking.
  if (n < length) {
    const size_t fade = std::min(bytes.size(), kCutFade);
    for (size_t k = 0; k < fade; ++k) {
      uint8_t& b = bytes[bytes.size() - 1 - k];
      // Scales byte k from the end by k/fade: the last byte becomes 128, and earlier ones come
      // back gradually toward their own value.
      b = static_cast<uint8_t>(128 + (static_cast<int>(b) - 128) * static_cast<int>(k) / static_cast<int>(fade));
    }
  }
  AppendBytes(bytes.data(), bytes.size());
  Trace(DiphoneEvent::kIndexed, unit, stressed, f, bytes.size());
  return true;
}

// The header records fill - 44 sample bytes. Without a player the sound is dropped, but fill is
// still reset.
void FlushSpeech() {
  State& s = S();
  if (s.buffer.empty() || s.fill <= kDiphoneHeaderSize) return;
  MakeWaveHeader(s.buffer.data(), static_cast<uint32_t>(s.fill - kDiphoneHeaderSize), kRate, 1, 8);
  if (s.player) s.player(s.buffer.data(), s.fill);
  s.fill = kDiphoneHeaderSize;
}

size_t PendingBytes() { return S().fill - kDiphoneHeaderSize; }
bool Stressed() { return S().stressed; }
void SetStressed(bool stressed) { S().stressed = stressed; }

}  // namespace diphone
}  // namespace speech
