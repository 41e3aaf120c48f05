/*
 * Turns text into sound through one shared State, which is filled lazily by EnsureStarted and read
 * through S(). SpeechInit reads the settings, hands the diphone synthesizer callbacks for
 * playback, busy tests and setting lookups, applies the speed, and may open a system voice. Speak
 * sends text to that voice when one is open; otherwise SpeakBuiltIn walks the text and routes
 * zeros, numbers, letter runs and symbols to recordings, spelling or diphone synthesis. Nearly
 * every step checks KeyWaiting so that a key or a termination request cuts speech, and
 * pending_voice_wait makes the first recording after a voice utterance wait for that utterance to
 * end.
 */
#include "speech/speech_front.h"

#include <algorithm>
#include <cstdlib>
#include <random>

#include "console/keyboard.h"
#include "console/keys.h"
#include "console/screen.h"
#include "platform/audio.h"
#include "platform/events.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/signals.h"
#include "platform/speech_log.h"
#include "platform/wave_header.h"
#include "speech/diphone_synth.h"
#include "speech/numbers.h"
#include "speech/sapi.h"
#include "speech/sound_names.h"
#include "speech/wave_playback.h"
#include "tts/diphone_transcriber.h"
#include "tts/normalize.h"
#include "tts/number_words.h"

namespace speech {
namespace {


// The pause defaults here match the defaults ApplySpeed falls back on. pending_voice_wait starts
// true, so the first recording, click or beep waits for any speech already under way.
struct State {
  std::string start_folder;
  std::string sounds_folder;
  std::string letters_folder;
  int speed = 3;
  bool voice_active = false;
  bool stop = false;
  bool pending_voice_wait = true;
  int pause_full_stop = 250, pause_comma = 150, pause_colon = 200;
  bool echo = true;
  tts::Punctuation punctuation = tts::Punctuation::Pauses;  // AUDIRE/PONTUACAO
  std::string click;  // wave image: 44-byte header + 256 samples
  bool initialised = false;
};

// A function-local static, so it is built on first use and every function shares the same
// instance.
State& S() {
  static State s;
  return s;
}

// Repeated calls do nothing. It runs from several entry points (ReadSetting, LettersFolder, Speak,
// Click) because these can run before SpeechInit. The start folder is captured only at the first
// call.
void EnsureStarted() {
  State& s = S();
  if (s.initialised) return;
  s.initialised = true;
  s.start_folder = platform::CurrentDir();
  s.letters_folder = DefaultLettersFolder();
  // The click: 64 random samples above the middle, then silence.
  s.click.assign(44 + 256, static_cast<char>(128));
  std::mt19937 rng(std::random_device{}());
  // rng() % 60 keeps each of the first 64 samples between 128 and 187; the other 192 keep 128.
  for (int i = 0; i < 64; ++i) s.click[44 + i] = static_cast<char>(128 + rng() % 60);
  // The header is written last, over the 44 bytes that assign filled with 128. It declares 256
  // sample bytes, 11025 Hz, mono, 8 bits.
  MakeWaveHeader(reinterpret_cast<uint8_t*>(s.click.data()), 256, 11025, 1, 8);
}

// An orderly end that was asked for (SIGTERM, SIGHUP, the terminal or the
// window gone) cuts speech as a key does: nobody may be left to hear it, and
// the end must not wait for a long output to be said.
bool KeyWaiting() { return console::KeyPressed() || platform::TerminationRequested(); }

using platform::ToInt;

// A number, or `def` when the value is not one. Beyond the range of int it
// is held at the nearest end (the ranges below then take it).
int ToIntOr(const std::string& v, int def) { return ToInt(v, def, platform::NumberText::kWhole); }

// What the timing settings may be. Outside, a value is held at the nearest
// end (and the log says so): a pause of hours or a silence of days between
// word pieces only ever comes from a typing slip.
struct TimingRange {
  std::string key;
  int low, high;
};
const TimingRange kCutRange{"CORTEFON", 0, 65535};      // bytes; units are shorter
const TimingRange kMinimumRange{"SOBRAFON", 0, 65535};  // bytes
const TimingRange kIntervalRange{"INTERPAL", 0, 11025}; // samples: at most 1 s
const TimingRange kFullStopRange{"PAUSAPONTO", 0, 3000};       // ms
const TimingRange kCommaRange{"PAUSAVIRG", 0, 3000};           // ms
const TimingRange kColonRange{"PAUSADOISPONTOS", 0, 3000};     // ms
const TimingRange kVoiceSpeedRange{"VELOCIDADE", -10, 10};     // the system voices' own scale
const TimingRange kVoicePitchRange{"TOM", -10, 10};

// For example, PAUSAVIRG3=5000 against the 0 to 3000 range is held at 3000, and the log records
// both values.
int ClampedSetting(const std::string& section, const std::string& key, int value, const TimingRange& r) {
  int held = std::clamp(value, r.low, r.high);
  if (held != value)
    platform::LogMessage(section + "/" + key + "=" + std::to_string(value) + " fora da faixa " +
                         std::to_string(r.low) + " a " + std::to_string(r.high) + "; usado " +
                         std::to_string(held));
  return held;
}

// An empty value counts as no. Any other value whose first letter is not N or n counts as yes, so
// "S", "1" and "Sim" all turn a setting on.
bool YesValue(const std::string& v) {
  return !v.empty() && v[0] != 'N' && v[0] != 'n';
}

// Every byte of 128 or more counts as a letter, so CP1252 symbols in that range also go into
// letter runs.
bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 128; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Speak sets the flag after it hands text to the voice. The next recording waits once so the two
// do not overlap, and clearing the flag stops later ones from waiting again.
void PendingVoiceWait() {
  State& s = S();
  if (s.pending_voice_wait) {
    WaitSpeech();
    s.pending_voice_wait = false;
  }
}

// SpeechBusy reports false once a key is waiting and stops playback, so a key also ends this wait.
void PlayImageAndWait(const std::string& image, PlayOptions options = {}) {
  PlayWaveImage(image, options);
  while (SpeechBusy()) platform::WaitEvent(20);
}

// The pause after a punctuation mark at the start of `text`; `named` says
// the mark's name first.
void PunctuationPause(const std::string& text, bool named = true) {
  // Needs a non-empty text. ", x" names the comma and then pauses pause_comma ms, while ",x" only
  // names it. A bracket, colon or semicolon always gets pause_colon.
  State& s = S();
  if (KeyWaiting()) return;
  WaitSpeech();
  unsigned char mark = static_cast<unsigned char>(text[0]);
  if (named) SpeakLetter(mark);
  bool space_after = text.size() > 1 && text[1] == ' ';
  int ms = 0;
  if (mark == '(' || mark == ')' || mark == ':' || mark == ';') ms = s.pause_colon;
  else if ((mark == ',' || mark == '-') && space_after) ms = s.pause_comma;
  else if ((mark == '.' || mark == '!' || mark == '?') && space_after) ms = s.pause_full_stop;
  if (ms > 0) {
    platform::SpeechLog("pause", std::to_string(ms));
    SpeechPause(ms);
  }
}

// A run of letters and blanks, as code writes names: camel case parts are
// said apart and acronyms spelled letter by letter; `glued` is a lone letter
// between digits (1e10, 0x1F), also spelled.
void SpeakLetterRun(const std::string& letters, bool glued) {
  // "WWW" is spelled in any case instead of going to the synthesizer.
  if (UpperCaseLatin1(letters) == "WWW") {
    SpellText(letters);
    return;
  }
  std::string run = letters;
  // After the digit run "1" in "1e10", the run "e" comes here glued and is spelled alone. The
  // remaining letters of a longer first word are not split off.
  if (glued && run[0] != ' ' && (run.size() == 1 || run[1] == ' ')) {
    SpellText(run.substr(0, 1));
    run.erase(0, 1);
  }
  std::string phrase;
  auto flush = [&] {
    // A phrase made only of blanks is dropped without being synthesized.
    if (phrase.find_first_not_of(' ') != std::string::npos) {
      platform::SpeechLog("synth", phrase);
      SynthesizePhonetic(tts::TranscribeForDiphones(phrase), false);
    }
    phrase.clear();
  };
  size_t i = 0;
  while (i < run.size()) {
    size_t j = i;
    while (j < run.size() && run[j] != ' ') ++j;
    // Each blank-separated word is split into its code-name parts. Non-acronym parts gather into
    // one phrase. An acronym first flushes that phrase, so the spoken order follows the text.
    const std::vector<std::string> parts = tts::CodeNameParts(run.substr(i, j - i));
    for (size_t k = 0; k < parts.size(); ++k) {
      if (tts::IsAcronym(parts[k])) {
        flush();
        // The check comes after the flush, because synthesizing the phrase can take a while and a
        // key may have come in meanwhile.
        if (S().stop || KeyWaiting()) return;
        SpellText(parts[k]);
      } else {
        // Only parts after the first get a joining space. The blanks that end a word are copied in
        // by the loop below.
        phrase += (k > 0 && !phrase.empty() ? " " : "") + parts[k];
      }
    }
    for (i = j; i < run.size() && run[i] == ' '; ++i) phrase += ' ';
  }
  flush();
}

void SpeakBuiltIn(const std::string& original) {
  State& s = S();
  // The appended blank means a look at text[1] or at the character after a run always finds
  // something. `whole` keeps that padded text so positions can be passed to DashIsMinus.
  const std::string whole = original + " ";
  std::string text = whole;
  // StopSpeech sets stop, which ends this loop even partway through.
  s.stop = false;
  int counter = 0;
  unsigned char last_symbol = ' ';
  unsigned char before = ' ';  // the character just taken off the text
  const bool code = s.punctuation != tts::Punctuation::Pauses;
  const bool all = s.punctuation == tts::Punctuation::All;
  while (!s.stop && !text.empty()) {
    if (KeyWaiting()) {
      StopSpeech();
      return;
    }
    // Each leading zero is said on its own, so "007" gives two zeros and then the number 7.
    // `before` is not updated here.
    while (!text.empty() && text[0] == '0') {
      PlayRecording(kSoundZero);
      text.erase(0, 1);
    }
    if (text.empty()) break;
    unsigned char c = static_cast<unsigned char>(text[0]);
    // For "12.345 " the loop collects digits "12345" over n = 6 characters and says twelve
    // thousand... as one number. Nine digits at most fit a uint32_t. A longer grouping falls to
    // the digit branch below, which stops at each '.'.
    if (c >= '1' && c <= '9' && tts::ThousandsGrouping(text, 0)) {
      // "1.000" and "12.345" are numbers; a longer grouping is read in pieces.
      size_t n = 0;
      std::string digits;
      while (n < text.size() && (IsDigit(static_cast<unsigned char>(text[n])) ||
                                 (text[n] == '.' && n + 1 < text.size() && IsDigit(static_cast<unsigned char>(text[n + 1]))))) {
        if (text[n] != '.') digits += text[n];
        ++n;
      }
      if (digits.size() <= 9) {
        before = '0';
        text.erase(0, n);
        SpeakNumberWords(NumberToWords(static_cast<uint32_t>(std::atol(digits.c_str()))), false);
        continue;
      }
    }
    if (c >= '1' && c <= '9') {
      size_t n = 0;
      bool hyphen = false;
      while (n < text.size() && (IsDigit(static_cast<unsigned char>(text[n])) || text[n] == '-')) {
        if (text[n] == '-') hyphen = true;
        ++n;
      }
      std::string run = text.substr(0, n);
      text.erase(0, n);
      before = '0';
      // Runs of seven or more digits, or runs with a hyphen, are spelled. "123456" is said as a
      // number, while "1234567" and "12-34" are read character by character.
      if (hyphen || run.size() >= 7) SpellText(run);
      else SpeakNumberWords(NumberToWords(static_cast<uint32_t>(std::atol(run.c_str()))), false);
      continue;
    }
    if (IsLetter(c) || c == ' ') {
      size_t n = 0;
      while (n < text.size() && (IsLetter(static_cast<unsigned char>(text[n])) || text[n] == ' ')) ++n;
      std::string run = text.substr(0, n);
      text.erase(0, n);
      // The run counts as glued when a digit touches it on either side.
      SpeakLetterRun(run, IsDigit(before) || (!text.empty() && IsDigit(static_cast<unsigned char>(text[0]))));
      before = static_cast<unsigned char>(run.back());
      // A hyphen between two letters, as in "bem-vindo", is dropped so the words are read on
      // without the dash being named.
      if (text.size() > 1 && text[0] == '-' && IsLetter(static_cast<unsigned char>(text[1]))) text.erase(0, 1);
      continue;
    }
    // Any other character. Tabs and line ends are blanks: the child ends its
    // lines with LF alone, which must never add up to the repeated-symbol click.
    // So is the underscore of snake_case names, unless every symbol is named.
    if (c == '\n' || c == '\r' || c == '\t' || (c == '_' && !all)) {
      // Resetting the repeat counter means line ends and these blanks never add up to the
      // repeated-symbol click.
      counter = 0;
      last_symbol = ' ';
      before = ' ';
      text.erase(0, 1);
      continue;
    }
    // Operators of two characters have names of their own.
    const char* op = text.compare(0, 2, "!=") == 0   ? kSoundNotEqual
                     : !code                          ? nullptr
                     : text.compare(0, 2, "<=") == 0 ? kSoundAtMost
                     : text.compare(0, 2, ">=") == 0 ? kSoundAtLeast
                                                      : nullptr;
    if (op) {
      counter = 0;
      last_symbol = ' ';
      if (!KeyWaiting()) PlayRecording(op);
      before = static_cast<unsigned char>(text[1]);
      text.erase(0, 2);
      continue;
    }
    const unsigned char after = text.size() > 1 ? static_cast<unsigned char>(text[1]) : ' ';
    // Sentence punctuation is a pause without a name when code is read.
    const bool sentence = code && !all && (after == ' ' || after == '\n' || after == '\r') &&
                          (c == ',' || c == '.' || c == ';' || c == ':' || c == '!' || c == '?');
    unsigned char ch = c;
    // In "=====" the counter runs 0, 1, 2, 3 over the first four signs, which are said. The fifth
    // makes it 4, so that one and any after it become a click and nothing else.
    if (ch == last_symbol) {
      ++counter;
      if (counter > 3) {
        Click();
        ch = ' ';
      }
    } else {
      counter = 0;
      last_symbol = ch;
    }
    if (ch == '-') {
      unsigned char next = text.size() <= 2 ? ' ' : static_cast<unsigned char>(text[1]);
      // whole.size() - text.size() is the dash's index in `whole`. The minus recording is used
      // here only with blanks on both sides and when DashIsMinus agrees.
      if (code && next == ' ' && before == ' ' && tts::DashIsMinus(whole, whole.size() - text.size()))
        PlayRecording(kSoundMinus);  // a - b
      else if (next == ' ' || next == '-') PunctuationPause(text);
      else if (IsDigit(next)) PlayRecording(kSoundMinus);
      else SpeakLetter('-');
    } else if (text.compare(0, 3, "://") == 0) {
      // The ':' of "://" is spelled as a letter, with no colon pause.
      SpellText(text.substr(0, 1));
    } else if (sentence && ch != ' ') {
      PunctuationPause(text, false);
    } else if (ch == '(' || ch == ')' || ch == ',' || ch == '.' || ch == ':' || ch == ';') {
      PunctuationPause(text);
    } else if (ch == ' ' || ch == '\t') {
    } else if (!KeyWaiting()) {
      SpeakLetter(ch);
    }
    // `before` keeps the real character even when a click replaced it.
    before = c;
    text.erase(0, 1);
  }
}

}  // namespace

// An empty section reads from AUDIRE.
std::string ReadSetting(const std::string& section, const std::string& key) {
  EnsureStarted();
  return platform::ReadSetting(section.empty() ? "AUDIRE" : section, key,
                               {.fallbacks = true, .start_folder = S().start_folder, .expand_at = true});
}

void ApplySpeed(int n) {
  State& s = S();
  s.speed = n;
  std::string d = std::to_string(n);
  // The speed is appended to every per-speed key, so speed 3 reads DIFONES3, CORTEFON3 and
  // PAUSAPONTO3. The voice name is cut to 8 characters.
  std::string name = ReadSetting("SINTETIZADOR", "DIFONES" + d);
  SetDiphoneVoiceName(name.substr(0, 8));
  auto timing = [&](const TimingRange& r, int def) {
    return ClampedSetting("SINTETIZADOR", r.key + d, ToIntOr(ReadSetting("SINTETIZADOR", r.key + d), def), r);
  };
  SetVoiceParams(timing(kCutRange, 0), timing(kMinimumRange, 0), timing(kIntervalRange, 0),
                 YesValue(ReadSetting("SINTETIZADOR", "RAPIDINHO" + d)),
                 YesValue(ReadSetting("SINTETIZADOR", "CORTAFALA" + d)));
  // A missing or non-numeric value uses 250, 150 or 200 ms. A value out of range is held at 0 or
  // 3000.
  s.pause_full_stop = timing(kFullStopRange, 250);
  s.pause_comma = timing(kCommaRange, 150);
  s.pause_colon = timing(kColonRange, 200);
  // PONTUACAO has no speed suffix, so it is the same at every speed.
  s.punctuation = tts::PunctuationLevel(ReadSetting("AUDIRE", "PONTUACAO"));
}

void SetVoiceParams(int cut, int minimum, int interval, bool quick_rate, bool cut_speech) {
  DiphoneSetTiming(cut, minimum, interval);
  SetQuickRate(quick_rate);
  SetCutSpeech(cut_speech);
}

void SpeechInit(int speed, const std::string& sounds_folder) {
  EnsureStarted();
  State& s = S();
  platform::AudioStart();
  // The diphone voice reads its folders through the front's settings.
  SetDiphonePlayer([](const uint8_t* image, size_t size) {
    PlayWaveAndWait(std::string(reinterpret_cast<const char*>(image), size));
  });
  SetDiphoneBusyTest([] { return SpeechBusy(); });
  // DIRLETRAS always answers with the front's letters folder, whatever the settings hold. An empty
  // DIRDIFONES falls back to the data folder's difones/.
  SetDiphoneSettingReader([](const std::string& section, const std::string& key, const std::string& def) {
    std::string k = UpperCaseLatin1(key);
    if (k == "DIRLETRAS") return S().letters_folder;
    std::string v = ReadSetting(section, key);
    if (v.empty() && k == "DIRDIFONES") return platform::DataDir() + "/difones/";
    return v.empty() ? def : v;
  });
  // A speed of 0 or below is read from TRADUTOR/VELOCIDADE. Any result outside 1 to 5, including a
  // missing setting, becomes 3.
  if (speed <= 0) speed = ToInt(ReadSetting("TRADUTOR", "VELOCIDADE"));
  if (speed <= 0 || speed > 5) speed = 3;
  // The letters folder comes from the settings folder's file only.
  std::string letters = platform::ReadSetting("TRADUTOR", "DIRLETRAS", {.size = 80});
  s.letters_folder = platform::WithSlash(letters.empty() ? DefaultLettersFolder() : letters);
  ApplySpeed(speed);
  int code = DiphoneStart();
  // When the diphone voice fails to start, the error is written, logged and spoken, and it waits
  // for Enter, Esc or termination. The function then carries on with the sounds folder and the
  // system voice.
  if (code != 0) {
    const std::string error = "Erro de inicializa\xE7\xE3o: " + std::to_string(code);
    const std::string voice = "Banco de dados de voz: " + DiphoneVoiceName();
    console::ConsoleWrite(error + "\r\n");
    console::ConsoleWrite(voice + "\r\n");
    platform::LogMessage(error + "; " + voice + " (" + ReadSetting("TRADUTOR", "DIRDIFONES") + ")");
    DiphoneDone();
    // Said with what is left (the recordings), then Enter or Esc ends.
    Speak(error);
    for (;;) {
      uint8_t k = console::ReadKey();
      if (k == console::key::kEnter || k == console::key::kEsc || platform::TerminationRequested()) break;
      // The code that follows an extended key is read and thrown away, so it is never taken for
      // Enter or Esc.
      if (k == console::key::kExtended) console::ReadKey();  // an extended key's code
    }
    console::CloseConsole();
  }
  s.sounds_folder = platform::WithSlash(sounds_folder);
  ApplySpeed(speed);
  s.voice_active = false;
  if (YesValue(ReadSetting("TRADUTOR", "SAPI"))) {
    int voice = ToInt(ReadSetting("SERVFALA", "VOZ"));
    int voice_speed = ToIntOr(ReadSetting("SERVFALA", "VELOCIDADE"), 0);
    int pitch = ClampedSetting("SERVFALA", "TOM", ToIntOr(ReadSetting("SERVFALA", "TOM"), 0), kVoicePitchRange);
    int type = ToInt(ReadSetting("SERVFALA", "TIPOSAPI"));
    // The speed is first converted to the voice type's scale by SapiRateFor, then held within -10
    // to 10 like the pitch.
    voice_speed = ClampedSetting("SERVFALA", "VELOCIDADE", SapiRateFor(type, voice_speed), kVoiceSpeedRange);
    // On failure the built-in path speaks.
    s.voice_active = SapiOpen(voice, voice_speed, pitch, type);
  }
}

void SpeechDone() {
  while (SpeechBusy()) platform::WaitEvent(20);
  StopSpeech();
  if (S().voice_active) SapiClose();
  S().voice_active = false;
  DiphoneDone();
}

int CurrentSpeed() { return S().speed; }
const std::string& SoundsFolder() { return S().sounds_folder; }
const std::string& LettersFolder() {
  EnsureStarted();
  return S().letters_folder;
}

void SetLettersFolder(const std::string& folder) {
  EnsureStarted();
  S().letters_folder = platform::WithSlash(folder);
}

void Speak(const std::string& text) {
  EnsureStarted();
  if (text.empty()) return;
  platform::SpeechLog("speak", text);
  State& s = S();
  if (s.voice_active) {
    // The voice first finishes the previous text. If a key is waiting by then, the text is dropped
    // instead of queued.
    WaitSpeech();
    if (!KeyWaiting()) {
      platform::SpeechLog("voice", text);
      SapiSpeak(text);
      s.pending_voice_wait = true;
    }
    return;
  }
  SpeakBuiltIn(text);
}

void SpeakWrite(const std::string& text) {
  console::ConsoleWrite(text);
  Speak(text);
}

void SpeakWriteln(const std::string& text) {
  SpeakWrite(text);
  console::ConsoleWrite("\r\n");
}

void SpeakLetter(uint8_t c) {
  PendingVoiceWait();
  platform::SpeechLog("letter", std::string(1, static_cast<char>(c)));
  PlayWaveFile(SoundFileName(LettersFolder(), LetterSound(c)));
}

void PlayRecording(const std::string& name, PlayOptions options) {
  PendingVoiceWait();
  // Names that begin with "_" come from the letters folder and all others from the sounds folder;
  // kSoundZero, "_zero", is one of the first kind.
  const std::string& folder = !name.empty() && name[0] == '_' ? LettersFolder() : S().sounds_folder;
  PlayWaveFile(SoundFileName(folder, name), options);
}

void SpellText(const std::string& text) {
  for (char c : text) {
    if (KeyWaiting()) return;
    SpeakLetter(static_cast<uint8_t>(c));
  }
}

// For "x = 1\n>>> " the size is 10 and start is 6. text[5] is '\n', so the result is kPrimary at
// 6. A text that is exactly ">>> " also matches, with start 0.
PromptEnd PromptAtEnd(const std::string& text) {
  PromptEnd end;
  if (text.size() < 4 || ReadSetting("AUDIRE", "SONSPROMPT") != "1") return end;
  const size_t start = text.size() - 4;
  if (start > 0 && text[start - 1] != '\n' && text[start - 1] != '\r') return end;
  const std::string tail = text.substr(start);
  if (tail == ">>> ") end.kind = Prompt::kPrimary;
  else if (tail == "... ") end.kind = Prompt::kContinuation;
  else return end;
  end.start = start;
  return end;
}

void PlayPromptSound(Prompt kind) {
  if (kind == Prompt::kNone || KeyWaiting()) return;
  PlayRecording(kind == Prompt::kPrimary ? kSoundPrompt : kSoundContinuation);
}

void SpeakWithPrompt(const std::string& text) {
  const PromptEnd prompt = PromptAtEnd(text);
  // With no prompt, start is npos, so substr keeps the whole text.
  Speak(text.substr(0, prompt.start));
  PlayPromptSound(prompt.kind);
}

void Click() {
  EnsureStarted();
  PendingVoiceWait();
  platform::SpeechLog("click", "");
  PlayImageAndWait(S().click, {.cut = false});
}

void Beep() {
  PendingVoiceWait();
  // A beep marks a refusal: keys typed ahead are dropped.
  console::PumpMessages();
  while (console::KeysWaiting() > 0) console::ReadKey();
  platform::SpeechLog("beep", "");
  static const uint8_t kTriangle[8] = {128, 112, 96, 80, 64, 80, 96, 112};
  std::string image(44 + 512, '\0');
  for (int i = 0; i < 512; ++i) image[44 + i] = static_cast<char>(kTriangle[i % 8]);
  // The last sample is set to 128, the 8-bit silence level.
  image[44 + 511] = static_cast<char>(128);
  MakeWaveHeader(reinterpret_cast<uint8_t*>(image.data()), 512, 11025, 1, 8);
  PlayImageAndWait(image);
}

// Has a side effect: a waiting key stops all speech and reports not busy, which ends every polling
// loop built on this.
bool SpeechBusy() {
  if (KeyWaiting()) {
    StopSpeech();
    return false;
  }
  if (WaveBusy()) return true;
  return S().voice_active && SapiBusy(0);
}

void WaitSpeech() {
  // A bounded wait: a lost notice can never hang the program.
  while (SpeechBusy()) platform::WaitEvent(20);
}

void StopSpeech() {
  State& s = S();
  WaveStop();
  s.stop = true;
  // The system voice is stopped when it is busy, or when SapiStopsWhenIdle asks for a stop even if
  // it is not busy.
  if (s.voice_active && (SapiStopsWhenIdle() || SapiBusy(0))) SapiStop();
  platform::PostMessage(platform::kSpeechStopMessage);
}

// Trailing bytes up to ' ' are skipped, so "Ola.\r\n" ends on '.' and gets pause_full_stop. Here
// '!' and '?' give 0.
int EndPauseMs(const std::string& text) {
  const State& s = S();
  size_t end = text.size();
  while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  if (end == 0) return 0;
  switch (text[end - 1]) {
    case '(': case ')': case ':': case ';': return s.pause_colon;
    case ',': case '-': return s.pause_comma;
    case '.': return s.pause_full_stop;
    default: return 0;
  }
}

void SpeechPause(int ms) {
  // Waits in 50 ms steps, dropping any remainder: 120 gives two steps, or 100 ms, and anything
  // under 50 gives none.
  for (int i = 0; i < ms / 50; ++i) {
    if (KeyWaiting()) return;
    console::Delay(50);
  }
}

void MakeWaveHeader(uint8_t h[44], uint32_t bytes, uint32_t rate, uint16_t channels, uint16_t bits) {
  platform::WriteWaveHeader(h, rate, bits, channels, bytes);
}

void PlayWaveAndWait(const std::string& image) {
  PendingVoiceWait();
  PlayWaveImage(image);
  WaitSpeech();
}

std::string UpperCaseLatin1(const std::string& text) {
  std::string out = text;
  for (auto& ch : out) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z') ch = static_cast<char>(c - 32);
    else if (c > 223) ch = static_cast<char>(c - 32);
  }
  return out;
}

bool VoiceActive() { return S().voice_active; }
bool EchoTyped() { return S().echo; }
void SetEchoTyped(bool on) { S().echo = on; }

void ResetSpeechFront() {
  State& s = S();
  if (s.voice_active) ResetSapi();
  // initialised is false again, so the next EnsureStarted rebuilds the click and takes the current
  // folder as the start folder.
  s = State{};
}

}  // namespace speech
