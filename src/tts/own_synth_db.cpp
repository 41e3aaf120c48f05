#include "tts/own_synth_db.h"

#include <cstring>

#include "platform/paths.h"

namespace tts::ownsynth {
namespace {

constexpr size_t kNameBytes = 16;
constexpr size_t kHeaderBytes = 8 + 7 * 4;
constexpr size_t kDiphoneBytes = 2 * 2 + 7 * 4;
constexpr uint32_t kMaxPhonemes = 1024;

void Put(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t Get(const std::string& in, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return v;
}

}  // namespace

std::string EncodeDatabase(const Database& db) {
  std::string out(kDbMagic, sizeof kDbMagic);
  Put(out, kDbVersion, 4);
  Put(out, static_cast<uint32_t>(db.rate), 4);
  Put(out, static_cast<uint32_t>(db.source_f0), 4);
  Put(out, static_cast<uint32_t>(db.phonemes.size()), 4);
  Put(out, static_cast<uint32_t>(db.diphones.size()), 4);
  Put(out, static_cast<uint32_t>(db.marks.size()), 4);
  Put(out, static_cast<uint32_t>(db.samples.size()), 4);
  for (const auto& p : db.phonemes) {
    std::string name = p.substr(0, kNameBytes - 1);
    name.resize(kNameBytes, '\0');
    out += name;
  }
  for (const auto& d : db.diphones) {
    Put(out, d.left, 2);
    Put(out, d.right, 2);
    for (uint32_t v : {d.first_sample, d.sample_count, d.left_mid, d.boundary, d.right_mid,
                       d.first_mark, d.mark_count})
      Put(out, v, 4);
  }
  for (uint32_t m : db.marks) Put(out, m, 4);
  for (int16_t s : db.samples) Put(out, static_cast<uint16_t>(s), 2);
  return out;
}

bool DecodeDatabase(const std::string& in, Database& db, std::string& error) {
  db = Database{};
  if (in.size() < kHeaderBytes || std::memcmp(in.data(), kDbMagic, sizeof kDbMagic) != 0) {
    error = "not a diphone database of this program";
    return false;
  }
  const uint32_t version = Get(in, 8, 4);
  if (version != kDbVersion) {
    error = "diphone database version " + std::to_string(version) + ", expected " +
            std::to_string(kDbVersion) + " (rebuild it with make-voice mbrola-db)";
    return false;
  }
  const uint32_t rate = Get(in, 12, 4), f0 = Get(in, 16, 4), np = Get(in, 20, 4),
                 nd = Get(in, 24, 4), nm = Get(in, 28, 4), ns = Get(in, 32, 4);
  if (rate < 8000 || rate > 48000 || f0 < 40 || f0 > 600 || np == 0 || np > kMaxPhonemes) {
    error = "diphone database header out of range";
    return false;
  }
  // Sizes in 64 bits: the counts come from the file and may be anything.
  const uint64_t need = kHeaderBytes + uint64_t{np} * kNameBytes + uint64_t{nd} * kDiphoneBytes +
                        uint64_t{nm} * 4 + uint64_t{ns} * 2;
  if (need != in.size()) {
    error = "diphone database size does not match its header";
    return false;
  }
  db.rate = static_cast<int>(rate);
  db.source_f0 = static_cast<int>(f0);
  size_t at = kHeaderBytes;
  for (uint32_t i = 0; i < np; ++i, at += kNameBytes) {
    std::string name(in.data() + at, kNameBytes);
    name.resize(std::strlen(name.c_str()));
    if (name.empty()) {
      error = "diphone database has an empty phoneme name";
      return false;
    }
    db.phonemes.push_back(name);
  }
  db.diphones.resize(nd);
  for (uint32_t i = 0; i < nd; ++i, at += kDiphoneBytes) {
    Diphone& d = db.diphones[i];
    d.left = static_cast<uint16_t>(Get(in, at, 2));
    d.right = static_cast<uint16_t>(Get(in, at + 2, 2));
    uint32_t* f[] = {&d.first_sample, &d.sample_count, &d.left_mid, &d.boundary, &d.right_mid,
                     &d.first_mark, &d.mark_count};
    for (int k = 0; k < 7; ++k) *f[k] = Get(in, at + 4 + 4 * k, 4);
    const bool ok = d.left < np && d.right < np &&
                    uint64_t{d.first_sample} + d.sample_count <= ns &&
                    d.left_mid <= d.boundary && d.boundary <= d.right_mid &&
                    d.right_mid <= d.sample_count &&
                    uint64_t{d.first_mark} + d.mark_count <= nm && d.mark_count > 0;
    if (!ok) {
      error = "diphone " + std::to_string(i) + " of the database is out of range";
      return false;
    }
  }
  db.marks.resize(nm);
  for (uint32_t i = 0; i < nm; ++i, at += 4) db.marks[i] = Get(in, at, 4);
  for (const Diphone& d : db.diphones) {
    uint32_t last = 0;
    for (uint32_t k = 0; k < d.mark_count; ++k) {
      uint32_t pos = MarkPos(db.marks[d.first_mark + k]);
      if (pos >= d.sample_count || (k > 0 && pos <= last)) {
        error = "pitch marks of the database out of order";
        return false;
      }
      last = pos;
    }
  }
  db.samples.resize(ns);
  if (ns) std::memcpy(db.samples.data(), in.data() + at, size_t{ns} * 2);  // little-endian host
  IndexDatabase(db);
  return true;
}

bool LoadDatabase(const std::string& path, Database& db, std::string& error) {
  std::string bytes;
  if (!platform::ReadFile(path, bytes)) {
    error = "cannot read " + path;
    return false;
  }
  if (!DecodeDatabase(bytes, db, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

void IndexDatabase(Database& db) {
  const size_t n = db.phonemes.size();
  db.index.assign(n * n, -1);
  for (size_t i = 0; i < db.diphones.size(); ++i) {
    const Diphone& d = db.diphones[i];
    if (d.left >= n || d.right >= n) continue;
    int32_t& slot = db.index[size_t{d.left} * n + d.right];
    if (slot < 0) slot = static_cast<int32_t>(i);
  }
}

int PhonemeIndex(const Database& db, const std::string& name) {
  for (size_t i = 0; i < db.phonemes.size(); ++i)
    if (db.phonemes[i] == name) return static_cast<int>(i);
  return -1;
}

int FindDiphone(const Database& db, int left, int right) {
  const int n = static_cast<int>(db.phonemes.size());
  if (left < 0 || right < 0 || left >= n || right >= n || db.index.size() != size_t(n) * n) return -1;
  return db.index[static_cast<size_t>(left) * n + right];
}

}  // namespace tts::ownsynth
