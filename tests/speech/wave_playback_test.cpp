// Playback through the capture device: what went out, byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <thread>

#include "console/keyboard.h"
#include "platform/audio.h"
#include "platform/events.h"
#include "platform/speech_log.h"
#include "speech/wave_playback.h"
#include "wave_test_util.h"

namespace {

using namespace wavetest;

// Every test writes through the capture device into capture_ and logs into log_. Tests that loop
// over cases call SetUp again so each case starts from a fresh device, keyboard and playback
// state.
class WavePlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    capture_ = TempPath("capture.wav");
    // TearDown puts the speed back to 1, and the one test that relies on timing sets 1 itself.
    platform::AudioSetSpeed(0);
    platform::AudioHold(false);
    platform::AudioSelect("capture:" + capture_);
    platform::ResetEvents();
    console::ResetKeyboard();
    speech::ResetWavePlayback();
    log_ = TempPath("speech.log");
    // The old log is removed before it is chosen, because the log tests compare its whole
    // contents.
    std::remove(log_.c_str());
    platform::SetSpeechLogFile(log_);
  }
  // Going back to the null device leaves the capture file unused, so it can be removed below.
  void TearDown() override {
    platform::AudioHold(false);
    speech::ResetWavePlayback();
    platform::SetSpeechLogFile("");
    platform::AudioSelect("null");
    platform::AudioSetSpeed(1);
    console::ResetKeyboard();
    std::remove(capture_.c_str());
    std::remove(log_.c_str());
  }
  Bytes Played() { return CaptureData(capture_); }
  // A key arriving from the window while the main thread is busy playing.
  static std::thread KeyLater(int ms) {
    // ms is captured by value. The caller must join the thread, which posts a Char event of 'x'
    // after the delay.
    return std::thread([ms] {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      platform::Event e;
      e.type = platform::EventType::Char;
      e.a = 'x';
      platform::PostEvent(e);
    });
  }

  std::string capture_, log_;
};

// The RIFF length is written as 0, and the fmt length is taken apart from the body, so tests can
// make the two disagree.
Bytes WithFmt(const Bytes& fmt_body, uint32_t fmt_length, const Bytes& rest) {
  Bytes b;
  PutId(b, "RIFF");
  Put32(b, 0);
  PutId(b, "WAVE");
  PutId(b, "fmt ");
  Put32(b, fmt_length);
  for (uint8_t x : fmt_body) b.push_back(x);
  for (uint8_t x : rest) b.push_back(x);
  return b;
}

// The stated length may differ from the body, which lets cases describe chunks that run past the
// end.
Bytes Chunk(const char* id, uint32_t length, const Bytes& body) {
  Bytes b;
  PutId(b, id);
  Put32(b, length);
  for (uint8_t x : body) b.push_back(x);
  return b;
}

Bytes Cat(Bytes a, const Bytes& b) {
  for (uint8_t x : b) a.push_back(x);
  return a;
}

TEST_F(WavePlayback, FilesThatAreNotPlayableWaveFiles) {
  const Bytes ok = Wav(Ramp(300));
  const Bytes fmt = FmtBody(11025, 8, 1);
  Bytes not_riff = ok;
  // Only the first identifier changes, so the rest of the file is still a valid wave.
  std::memcpy(not_riff.data(), "RIFX", 4);
  Bytes no_fmt = ok;
  // Offset 12 holds the id of the first chunk after RIFF and WAVE.
  std::memcpy(no_fmt.data() + 12, "fmx ", 4);
  Bytes fmt18 = fmt;
  // Two zero bytes lengthen the fmt body to 18, to match the length of 18 given with it below.
  Put16(fmt18, 0);
  struct Case {
    const char* name;
    Bytes file;
    int result;
    size_t played;
  } cases[] = {
      {"not RIFF", not_riff, -1, 0},
      {"no fmt chunk", no_fmt, -1, 0},
      {"no data chunk", WithFmt(fmt, 16, Chunk("LIST", 4, Ramp(4))), -1, 0},
      {"cut in the RIFF header", Bytes(ok.begin(), ok.begin() + 10), -1, 0},
      {"cut in the fmt chunk", Bytes(ok.begin(), ok.begin() + 30), -1, 0},
      {"cut in a chunk header", Bytes(ok.begin(), ok.begin() + 40), -1, 0},
      {"fmt chunk larger than the buffer", WithFmt(Ramp(65535), 65535, Chunk("data", 300, Ramp(300))), -1, 0},
      {"fmt chunk too short for its fields", WithFmt(Bytes(fmt.begin(), fmt.begin() + 8), 8, Chunk("data", 300, Ramp(300))), -1, 0},
      {"skipped chunk cut short", WithFmt(fmt, 16, Chunk("LIST", 1000, Ramp(10))), -1, 0},
      {"data chunk of 0 bytes", Wav({}), 0, 0},
      {"data chunk cut short", WithFmt(fmt, 16, Chunk("data", 1000, Ramp(300))), -1, 300},
      {"bits the device cannot play", Wav(Ramp(300), 11025, 12, 1), platform::kAudioBadFormat, 0},
      {"no channels", Wav(Ramp(300), 11025, 8, 0), platform::kAudioBadFormat, 0},
      {"rate of 0", Wav(Ramp(300), 0, 8, 1), platform::kAudioBadFormat, 0},
      {"other chunks before data", WithFmt(fmt, 16, Cat(Chunk("LIST", 6, Ramp(6)), Chunk("data", 300, Ramp(300)))), 0, 300},
      {"fmt chunk with extra bytes", WithFmt(fmt18, 18, Chunk("data", 300, Ramp(300))), 0, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // -1 marks an unreadable file, kAudioBadFormat a format the device refuses, and 0 success. A
    // data chunk cut short still plays its 300 bytes and yet returns -1.
    EXPECT_EQ(speech::PlayWaveFile(WriteTemp("case.wav", c.file)), c.result);
    EXPECT_EQ(Played().size(), c.played);
    // After any outcome, even a failed one, no block may stay queued.
    EXPECT_EQ(speech::WaveStatus().queued, 0);
  }
  // A missing file gives -1 here, but 0 when a key is waiting (see AKeyWaitingBeforehand).
  EXPECT_EQ(speech::PlayWaveFile(TempPath("no-such-file.wav")), -1);
}

TEST_F(WavePlayback, ImagesThatAreNotPlayable) {
  const Bytes fmt = FmtBody(11025, 8, 1);
  const Bytes ok = Wav(Ramp(300));
  Bytes no_fmt = ok;
  // As the case names show, an image must have fmt at offset 12, while a file may have other
  // chunks before data.
  std::memcpy(no_fmt.data() + 12, "LIST", 4);
  struct Case {
    const char* name;
    Bytes image;
    int result;
    size_t played;
  } cases[] = {
      {"shorter than a header", Bytes(ok.begin(), ok.begin() + 19), -1, 0},
      {"no fmt at offset 12", no_fmt, -1, 0},
      {"fmt chunk past the end", WithFmt(fmt, 400, {}), -1, 0},
      {"no data chunk", WithFmt(fmt, 16, Chunk("LIST", 2, Ramp(2))), -1, 0},
      {"chunk length past the end", WithFmt(fmt, 16, Chunk("LIST", 0xFFFFFFF0u, Ramp(300))), -1, 0},
      {"data longer than the image", WithFmt(fmt, 16, Chunk("data", 5000, Ramp(300))), 0, 300},
      {"lower-case identifiers", [] { Bytes b = Wav(Ramp(300)); std::memcpy(b.data(), "riff", 4); std::memcpy(b.data() + 36, "DATA", 4); return b; }(), 0, 300},
  };
  // Unlike files, an image whose data runs past its end plays what is there and returns 0, and
  // lower-case identifiers are accepted.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    EXPECT_EQ(speech::PlayWaveImage(c.image.data(), c.image.size()), c.result);
    // Waits for playback to finish before the capture is read.
    WaitPlayed();
    EXPECT_EQ(Played().size(), c.played);
  }
}

TEST_F(WavePlayback, ShortSoundIsPaddedToTheSmallestBlockWithSilence) {
  Bytes samples = Ramp(100);
  ASSERT_EQ(speech::PlayWaveFile(WriteTemp("short.wav", Wav(samples))), 0);
  Bytes played = Played();
  // 100 bytes are padded up to 256 with silence (128).
  ASSERT_EQ(played.size(), 256u);
  // Only 99 bytes are compared, because the piece's last byte is also turned to silence, as
  // described above the next test.
  EXPECT_TRUE(std::equal(samples.begin(), samples.begin() + 99, played.begin()));
  for (size_t i = 99; i < 256; ++i) ASSERT_EQ(played[i], 128) << i;
}

// Each piece's last byte goes to silence unless the piece fills a whole
// buffer, so the changed bytes show where the file was cut.
TEST_F(WavePlayback, LongDataIsPlayedInPiecesThatNeverLeaveAShortTail) {
  // Pieces hold at most 65534 bytes, and a remainder under 256 is not left. For 65600, the 66-byte
  // tail would be too short, so the first piece takes 256 less, 65278, and the second takes 322.
  // 65790 splits as 65534 + 256, and both pieces stay whole.
  struct Case {
    size_t size;
    std::set<size_t> silenced;
  } cases[] = {
      {65534, {}},
      {65600, {65277, 65599}},          // 65278 + 322
      {65789, {65277, 65788}},          // 65278 + 511
      {65790, {65789}},                 // 65534 + 256
      {140000, {139999}},               // 65534 + 65534 + 8932
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    SetUp();
    Bytes samples = Ramp(c.size, 3);
    ASSERT_EQ(speech::PlayWaveFile(WriteTemp("long.wav", Wav(samples))), 0);
    Bytes played = Played();
    ASSERT_EQ(played.size(), c.size);
    std::set<size_t> changed;
    for (size_t i = 0; i < c.size; ++i)
      if (played[i] != samples[i]) changed.insert(i);
    EXPECT_EQ(changed, c.silenced);
    // Each changed byte must be silence, not some other value.
    for (size_t i : changed) EXPECT_EQ(played[i], 128);
  }
}

TEST_F(WavePlayback, QuickRateShortensTheSoundAndKeepsItsRate) {
  for (int rate : {11025, 22050, 16000}) {
    SetUp();
    speech::SetQuickRate(true);
    Bytes image = Wav(Ramp(3000), rate);
    ASSERT_EQ(speech::PlayWaveImage(image.data(), image.size()), 0);
    WaitPlayed();
    EXPECT_EQ(platform::AudioCaptureFormat().rate, rate);
    // 3000 bytes shortened by 1.5 give 2000, and the sample rate is kept.
    EXPECT_EQ(Played().size(), 2000u);
  }
}

TEST_F(WavePlayback, ASoundPlayedAsMadeKeepsItsRateAndSamplesWhateverTheOptions) {
  Bytes pcm(1800);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i * 7 + 1);
  speech::SetQuickRate(true);
  speech::SetCutSpeech(true);
  // kAsMade overrides both quick rate and cut speech for this call only.
  ASSERT_EQ(speech::PlayWaveBuffer(pcm.data(), pcm.size(), 22050, 16, 1, speech::kAsMade), 0);
  WaitPlayed();
  EXPECT_EQ(platform::AudioCaptureFormat(), (platform::AudioFormat{22050, 16, 1}));
  EXPECT_EQ(Played(), pcm);
  EXPECT_TRUE(speech::QuickRate()) << "the options stay for the next sound";

  SetUp();
  speech::SetQuickRate(true);
  Bytes image = Wav(Ramp(3000), 16000);
  // The per-call option turns quick rate off for this image while the global setting stays on.
  ASSERT_EQ(speech::PlayWaveImage(image.data(), image.size(), {.quick = false}), 0);
  WaitPlayed();
  EXPECT_EQ(Played().size(), 3000u) << "not shortened";
}

TEST_F(WavePlayback, CutSpeechTurnsMono16BitInto8BitAndLeavesStereoAlone) {
  Bytes pcm(1800);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i * 7 + 1);
  speech::SetCutSpeech(true);
  ASSERT_EQ(speech::PlayWaveBuffer(pcm.data(), pcm.size(), 22050, 16, 1), 0);
  WaitPlayed();
  EXPECT_EQ(platform::AudioCaptureFormat(), (platform::AudioFormat{22050, 8, 1}));
  Bytes played = Played();
  // 1800 bytes of 16-bit mono are 900 samples, which become 900 bytes.
  ASSERT_EQ(played.size(), 900u);  // under 1000 samples: not shortened further
  // Each output byte is the high byte of a sample with its top bit flipped, from signed 16-bit to
  // unsigned 8-bit. For i = 0, pcm[1] is 8, which gives 136.
  for (size_t i = 0; i < 899; ++i) ASSERT_EQ(played[i], pcm[2 * i + 1] ^ 0x80) << i;
  // The last byte is turned to silence, like the last byte of any piece.
  EXPECT_EQ(played[899], 128);

  SetUp();
  speech::SetCutSpeech(true);
  ASSERT_EQ(speech::PlayWaveBuffer(pcm.data(), pcm.size(), 22050, 16, 2), 0);
  WaitPlayed();
  EXPECT_EQ(platform::AudioCaptureFormat(), (platform::AudioFormat{22050, 16, 2}));
  EXPECT_EQ(Played(), pcm);
}

TEST_F(WavePlayback, AKeyWaitingBeforehandPlaysNothingAndStaysQueued) {
  console::PushKey('x');
  // A key already waiting makes playback return 0 at once, before the file is even read, and
  // leaves the key queued.
  EXPECT_EQ(speech::PlayWaveFile(WriteTemp("k.wav", Wav(Ramp(300)))), 0);
  // Not even opened: a missing file gives 0 as well.
  EXPECT_EQ(speech::PlayWaveFile(TempPath("missing.wav")), 0);
  EXPECT_TRUE(Played().empty());
  EXPECT_EQ(console::KeysWaiting(), 1);
  EXPECT_EQ(console::ReadKey(), 'x');
}

TEST_F(WavePlayback, AKeyStopsALongSoundAtOnceAndStaysQueued) {
  for (bool from_file : {true, false}) {
    SCOPED_TRACE(from_file ? "file" : "image");
    SetUp();
    // The key arrives 30 ms later while blocks are still queued. It must stop playback, empty the
    // queue, close the device and write a "stop" line to the log.
    platform::AudioHold(true);  // nothing drains: the queue stays full
    Bytes wav = Wav(Ramp(400000));
    std::thread key = KeyLater(30);
    int result = from_file ? speech::PlayWaveFile(WriteTemp("long.wav", wav))
                           : speech::PlayWaveImage(wav.data(), wav.size());
    key.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(speech::WaveStatus().queued, 0);
    EXPECT_FALSE(speech::WaveStatus().open);
    EXPECT_EQ(platform::AudioQueued(), 0u);
    EXPECT_EQ(console::KeysWaiting(), 1);
    platform::AudioHold(false);
    EXPECT_TRUE(Played().empty());
    EXPECT_NE(ReadText(log_).find("stop: \n"), std::string::npos);
  }
}

TEST_F(WavePlayback, ASoundOfAnotherFormatWaitsForTheOneBefore) {
  // The first image is 2205 bytes at 11025 Hz, 200 ms at this speed. The second image, at 22050 Hz
  // and 16 bits, cannot start until the first is done.
  platform::AudioSetSpeed(1);
  Bytes first = Wav(Ramp(2205));  // 200 ms
  Bytes second = Wav(Ramp(4410), 22050, 16, 1);
  ASSERT_EQ(speech::PlayWaveImage(first.data(), first.size()), 0);
  ASSERT_EQ(speech::PlayWaveImage(second.data(), second.size()), 0);
  Bytes played = Played();
  ASSERT_GE(played.size(), 2205u);
  // 44 header bytes are skipped, and the silenced last byte is left out of the comparison.
  EXPECT_TRUE(std::equal(first.begin() + 44, first.end() - 1, played.begin()));
  EXPECT_EQ(speech::WaveStatus().rate, 22050);
  WaitPlayed();
}

TEST_F(WavePlayback, SameFormatFollowsWithoutWaiting) {
  // With draining held, two images of the same format stay queued together; last_index counts
  // them.
  platform::AudioHold(true);
  Bytes a = Wav(Ramp(300));
  ASSERT_EQ(speech::PlayWaveImage(a.data(), a.size()), 0);
  ASSERT_EQ(speech::PlayWaveImage(a.data(), a.size()), 0);
  EXPECT_EQ(speech::WaveStatus().queued, 2);
  EXPECT_EQ(speech::WaveStatus().last_index, 2);
  platform::AudioHold(false);
  WaitPlayed();
  EXPECT_EQ(Played().size(), 600u);
}

TEST_F(WavePlayback, IdleBusyTestClosesTheDevice) {
  Bytes a = Wav(Ramp(300));
  ASSERT_EQ(speech::PlayWaveImage(a.data(), a.size()), 0);
  EXPECT_TRUE(speech::WaveStatus().open);
  WaitPlayed();
  // Asking whether playback is busy once it is idle closes the device.
  EXPECT_FALSE(speech::WaveBusy());
  EXPECT_FALSE(speech::WaveStatus().open);
}

TEST_F(WavePlayback, LateOrForeignDoneNoticesAreIgnored) {
  platform::AudioHold(true);
  Bytes a = Wav(Ramp(300));
  ASSERT_EQ(speech::PlayWaveImage(a.data(), a.size()), 0);
  ASSERT_EQ(speech::WaveStatus().queued, 1);
  // A notice counts only when both its buffer and its serial match a queued block.
  speech::OnWaveDone(1, 12345);  // not the serial of the block in buffer 1
  speech::OnWaveDone(0, 1);
  speech::OnWaveDone(5, 1);
  EXPECT_EQ(speech::WaveStatus().queued, 1);
  platform::AudioHold(false);
  WaitPlayed();
  EXPECT_EQ(speech::WaveStatus().queued, 0);
}

TEST_F(WavePlayback, EverySoundIsWrittenToTheSpeechLog) {
  std::string folder = TempPath("letras");
  mkdir(folder.c_str(), 0755);
  std::ofstream(folder + "/_65.wav", std::ios::binary)
      .write(reinterpret_cast<const char*>(Wav(Ramp(300)).data()), 344);
  ASSERT_EQ(speech::PlayWaveFile(folder + "/_65.wav"), 0);
  Bytes image = Wav(Ramp(300));
  speech::PlayWaveImage(image.data(), image.size());
  Bytes pcm(3200, 0);
  speech::PlayWaveBuffer(pcm.data(), pcm.size(), 16000, 16, 1);
  WaitPlayed();
  EXPECT_EQ(ReadText(log_),
            "recording: _65\n"
            "image: 11025 Hz 8 bits mono, 300 bytes\n"
            "buffer: 16000 Hz 16 bits mono, 3200 bytes\n");
}

// Samples 250 at every hundredth position, and a level that tells the
// hundreds apart in between, so the output shows which periods were kept.
Bytes Periods(size_t n) {
  Bytes b(n);
  // Peaks of 250 every 100 bytes; the level between them, 130 plus the hundred's index, shows
  // which source period an output byte came from.
  for (size_t i = 0; i < n; ++i) b[i] = i % 100 == 0 ? 250 : static_cast<uint8_t>(130 + (i / 100) % 100);
  return b;
}

TEST(CompressSpeech, KeepsEveryOtherPeriodFoundInTheWindowOfTheRate) {
  struct Case {
    int rate;
    size_t kept_prefix;  // samples before the first peak stay as they are
    size_t first_source; // where the first kept period was read from
  } cases[] = {{11025, 200, 300}, {16537, 800, 1200}, {22050, 800, 1200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    Bytes in = Periods(20000), out = in;
    // At 11025 Hz the first 200 bytes are kept, and the period after the peak comes from 300, so
    // one period was dropped. The window depends on the rate, as the other cases show.
    size_t n = speech::CompressSpeech(out.data(), out.size(), 8, c.rate);
    EXPECT_TRUE(std::equal(in.begin(), in.begin() + c.kept_prefix, out.begin()));
    EXPECT_EQ(out[c.kept_prefix], 250);
    EXPECT_EQ(out[c.kept_prefix + 1], in[c.first_source + 1]);
    // Dropping every other period leaves roughly half of the 20000 bytes.
    EXPECT_GT(n, 9000u);
    EXPECT_LT(n, 11500u);
  }
}

TEST(CompressSpeech, ShortFlatAndHostileBlocks) {
  Bytes short16(1800, 0x40);
  // 16-bit input is cut to 8 bits first: 1800 bytes become 900, and 0x40 with its top bit flipped
  // is 0xC0.
  EXPECT_EQ(speech::CompressSpeech(short16.data(), short16.size(), 16, 11025), 900u);
  EXPECT_EQ(short16[0], 0xC0);
  // With no peak above zero the search has to end anyway, and it may not grow the block.
  Bytes zeros(5000, 0);  // nothing above 0: no period to find, and it must end
  EXPECT_LE(speech::CompressSpeech(zeros.data(), zeros.size(), 8, 11025), 5000u);
  Bytes mid(1100, 200);  // long enough to compress, shorter than the wide window
  EXPECT_LE(speech::CompressSpeech(mid.data(), mid.size(), 8, 16000), 1100u);
  Bytes odd(1001, 255);
  EXPECT_LE(speech::CompressSpeech(odd.data(), odd.size(), 16, 11025), 500u);
}

}  // namespace
