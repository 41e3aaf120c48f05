/*
 * Checks the speech front on its built-in path, through the speech log: how Speak splits text into
 * synthesized runs, named recordings, pauses and clicks, and how punctuation levels, prompt
 * sounds, keys waiting, setting expansion and out-of-range timing settings change that. The
 * fixture gives every sound name a silent recording in a letters folder, keeps AUDIRE.INI in its
 * own config folder and plays on the null device at speed 0. Said reads the log and clears it, so
 * each case is checked on its own. Any change to settings has to reset the settings cache before
 * it takes effect.
 */
#include "speech/speech_front.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/audio.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/speech_log.h"
#include "speech/diphone_synth.h"
#include "speech/sound_names.h"
#include "speech/wave_playback.h"

namespace {

namespace fs = std::filesystem;

// A letters folder where every recording exists (a short silent sound), a
// settings folder, the null device at full speed, and the speech log.
class SpeechFront : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("serpa-front-" + std::to_string(getpid()));
    fs::create_directories(dir_ / "letras");
    fs::create_directories(dir_ / "config");
    // Every recording has a file, so a spoken name is never skipped because its file is missing.
    for (const auto& name : speech::AllSoundNames()) WriteWav(dir_ / "letras" / (name + ".wav"));
    // AUDIRE_DIR makes AUDIRE.INI come from the config folder, which Settings writes.
    setenv("AUDIRE_DIR", (dir_ / "config").c_str(), 1);
    Settings("[TRADUTOR]\nDIRLETRAS=" + (dir_ / "letras").string() + "\n");
    console::ResetConsole();
    console::SetBackendKind(console::BackendKind::Headless);
    platform::AudioSelect("null");
    platform::AudioSetSpeed(0);
    speech::ResetWavePlayback();
    speech::ResetSpeechFront();
    log_ = dir_ / "speech.log";
    platform::SetSpeechLogFile(log_.string());
    // The built-in path without a diphone voice: letter runs are only logged.
    speech::ApplySpeed(3);
    LoadLetters();
  }
  void TearDown() override {
    platform::SetSpeechLogFile("");
    console::ResetConsole();
    fs::remove_all(dir_);
    unsetenv("AUDIRE_DIR");
  }
  // Resetting the cache after writing makes the next setting read see the new file.
  void Settings(const std::string& text) {
    std::ofstream(dir_ / "config" / "AUDIRE.INI") << text;
    platform::ResetSettingsCache();
  }
  void LoadLetters() { speech::SetLettersFolder((dir_ / "letras/").string()); }
  static void WriteWav(const fs::path& p) {
    std::string image(44 + 8, static_cast<char>(128));
    speech::MakeWaveHeader(reinterpret_cast<uint8_t*>(image.data()), 8, 11025, 1, 8);
    std::ofstream(p, std::ios::binary) << image;
  }
  // What was said, one entry per line, without the "speak:" lines.
  std::vector<std::string> Said() {
    std::ifstream in(log_);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("speak:", 0) == 0 || line.rfind("letter:", 0) == 0 || line.rfind("image:", 0) == 0 ||
          line.rfind("stop:", 0) == 0)
        continue;
      if (line.back() == ' ') line.pop_back();
      out.push_back(line);
    }
    fs::remove(log_);
    platform::SetSpeechLogFile(log_.string());
    return out;
  }
  fs::path dir_, log_;
};

// Leading zeros and a seven-digit run are said character by character, while "123456" is said as
// one number. A dash or comma between digits is named. A hyphen inside a word splits it into two
// runs without a sound. After four "!" the rest become clicks. "." groups thousands in "1.000" and
// "12.345", but not in "0.125" or "1.5", where it is named as a dot.
TEST_F(SpeechFront, BuiltInPathSplitsTheText) {
  using V = std::vector<std::string>;
  const struct { std::string text; V said; } cases[] = {
      {"007", V{"recording: _zero", "recording: _zero", "recording: _sete"}},
      {"1234567", V{"recording: _49", "recording: _50", "recording: _51", "recording: _52", "recording: _53",
                    "recording: _54", "recording: _55"}},
      {"123456", V{"recording: _cento", "recording: _e", "recording: _vinte", "recording: _e", "recording: _tres",
                   "recording: _mil", "recording: _quatroc", "recording: _e", "recording: _cinquen",
                   "recording: _e", "recording: _seis"}},
      {"12-34", V{"recording: _49", "recording: _50", "recording: _45", "recording: _51", "recording: _52"}},
      {"-5", V{"recording: _MENOS", "recording: _cinco"}},
      {"a - b", V{"synth: a", "recording: _45", "pause: 150", "synth:  b"}},
      {"Fim. Sim", V{"synth: Fim", "recording: _46", "pause: 250", "synth:  Sim"}},
      {"guarda-chuva", V{"synth: guarda", "synth: chuva"}},
      {"!!!!!!", V{"recording: _33", "recording: _33", "recording: _33", "recording: _33", "click:", "click:"}},
      {"www.x", V{"recording: _119", "recording: _119", "recording: _119", "recording: _46", "synth: x"}},
      {"http://a", V{"synth: http", "recording: _58", "recording: _47", "recording: _47", "synth: a"}},
      {"(x)", V{"recording: _40", "pause: 200", "synth: x", "recording: _41", "pause: 200"}},
      {"1,5", V{"recording: _um", "recording: _44", "recording: _cinco"}},
      // Line ends and tabs are blanks and never add up to a click.
      {"a\nb\nc\nd\ne\nf\n", V{"synth: a", "synth: b", "synth: c", "synth: d", "synth: e", "synth: f"}},
      {"\r\n\n\n\n\n\t\t\t\t\t!", V{"recording: _33"}},
      // A "." groups thousands only in a valid grouping.
      {"1.000", V{"recording: _mil"}},
      {"12.345", V{"recording: _doze", "recording: _mil", "recording: _trezent", "recording: _e",
                   "recording: _quarent", "recording: _e", "recording: _cinco"}},
      {"0.125", V{"recording: _zero", "recording: _46", "recording: _cento", "recording: _e", "recording: _vinte",
                  "recording: _e", "recording: _cinco"}},
      {"1.5", V{"recording: _um", "recording: _46", "recording: _cinco"}},
  };
  for (const auto& c : cases) {
    speech::Speak(c.text);
    EXPECT_EQ(Said(), c.said) << c.text;
  }
}

// Each case writes PONTUACAO and applies speed 3 again before speaking. Level 1 names "<=" and
// ">=" as one recording, while level 0 names each character. At level 1 sentence punctuation is
// only a pause, while levels 0 and 2 name it and pause. At level 1 "a - b" is minus, but "Serpa -
// fim" stays a pause. Underscores split names silently at level 1 and are named at 2. Camel case
// splits into words, and the capital run HTTP is spelled letter by letter.
TEST_F(SpeechFront, PunctuationLevelsAndNamesOfCode) {
  using V = std::vector<std::string>;
  const struct { int level; std::string text; V said; } cases[] = {
      // "!=" is never a pause and "igual".
      {0, "a != b", V{"synth: a", "recording: _DIFER", "synth:  b"}},
      {1, "a != b", V{"synth: a", "recording: _DIFER", "synth:  b"}},
      {0, "x <= y", V{"synth: x", "recording: _60", "recording: _61", "synth:  y"}},
      {1, "x <= y", V{"synth: x", "recording: _MENIGU", "synth:  y"}},
      {1, "x >= y", V{"synth: x", "recording: _MAIIGU", "synth:  y"}},
      // A dash between blanks is minus in code, a pause in prose.
      {0, "a - b", V{"synth: a", "recording: _45", "pause: 150", "synth:  b"}},
      {1, "a - b", V{"synth: a", "recording: _MENOS", "synth:  b"}},
      {1, "-5", V{"recording: _MENOS", "recording: _cinco"}},
      {1, "Serpa - fim", V{"synth: Serpa", "recording: _45", "pause: 150", "synth:  fim"}},
      // Sentence punctuation stays a pause; brackets and a colon before an operand are named.
      {0, "Sim, fim. Ok!", V{"synth: Sim", "recording: _44", "pause: 150", "synth:  fim", "recording: _46",
                             "pause: 250", "synth:  Ok", "recording: _33"}},
      {1, "Sim, fim. Ok!", V{"synth: Sim", "pause: 150", "synth:  fim", "pause: 250", "synth:  Ok", "pause: 250"}},
      {2, "Sim, fim.", V{"synth: Sim", "recording: _44", "pause: 150", "synth:  fim", "recording: _46", "pause: 250"}},
      {1, "a[1:2]", V{"synth: a", "recording: _91", "recording: _um", "recording: _58", "pause: 200",
                      "recording: _dois", "recording: _93"}},
      {1, "se x:", V{"synth: se x", "pause: 200"}},
      // Names as code writes them.
      {1, "max_len", V{"synth: max", "synth: len"}},
      {2, "max_len", V{"synth: max", "recording: _95", "synth: len"}},
      {1, "ValueError", V{"synth: Value Error"}},
      {1, "getHTTPResponse", V{"synth: get", "recording: _72", "recording: _84", "recording: _84", "recording: _80",
                               "synth: Response"}},
      {1, "1e10", V{"recording: _um", "recording: _101", "recording: _dez"}},
      {1, "0x1F", V{"recording: _zero", "recording: _120", "recording: _um", "recording: _70"}},
  };
  for (const auto& c : cases) {
    Settings("[TRADUTOR]\nDIRLETRAS=" + (dir_ / "letras").string() + "\n[AUDIRE]\nPONTUACAO=" +
             std::to_string(c.level) + "\n");
    speech::ApplySpeed(3);
    speech::Speak(c.text);
    EXPECT_EQ(Said(), c.said) << c.level << " " << c.text;
  }
}

// A prompt ending a piece of the interpreter's output, at the start of a
// line, is heard as its own sound when AUDIRE/SONSPROMPT is 1, and nothing
// else is: text that only looks like a prompt is said as before.
TEST_F(SpeechFront, PromptEndingAPieceIsHeardAsItsSound) {
  using V = std::vector<std::string>;
  // Rewrites the settings with the given AUDIRE line, reapplies speed 3 and returns what
  // SpeakWithPrompt said.
  auto said = [&](const std::string& setting, const std::string& text) {
    Settings("[TRADUTOR]\nDIRLETRAS=" + (dir_ / "letras").string() + "\n[AUDIRE]\n" + setting);
    speech::ApplySpeed(3);
    speech::SpeakWithPrompt(text);
    return Said();
  };
  const struct { std::string text; V with_sounds; } prompts[] = {
      {">>> ", V{"recording: _PROMPT1"}},
      {"... ", V{"recording: _PROMPT2"}},
      {"7\n>>> ", V{"recording: _sete", "recording: _PROMPT1"}},
      {"Erro\r\n... ", V{"synth: Erro", "recording: _PROMPT2"}},
  };
  for (const auto& c : prompts) {
    EXPECT_EQ(said("SONSPROMPT=1\n", c.text), c.with_sounds) << c.text;
    const V off = said("SONSPROMPT=0\n", c.text);
    // With the sounds off, the prompt's own characters are said, so a ">" or "." recording
    // appears.
    EXPECT_TRUE(std::find(off.begin(), off.end(), "recording: _62") != off.end() ||
                std::find(off.begin(), off.end(), "recording: _46") != off.end())
        << c.text;
    // Only SONSPROMPT=1 turns the sounds on: no setting and "sim" both behave like 0.
    for (const char* setting : {"", "SONSPROMPT=sim\n"}) EXPECT_EQ(said(setting, c.text), off) << setting;
  }
  // Text that only looks like a prompt is said the same with the sounds on or off: a prompt inside
  // quotes, after a letter or a leading blank, followed by more text, without its trailing space,
  // with two spaces, or an ellipsis after a word.
  for (const char* text : {"x = \">>> \"", "a>>> ", ">>> x", ">>>", "Carregando... ", " >>> ", "\n>>>  "})
    EXPECT_EQ(said("SONSPROMPT=1\n", text), said("SONSPROMPT=0\n", text)) << text;
}

// Click leaves the typed key waiting; Beep drops every key typed. Both still log their sound.
TEST_F(SpeechFront, BeepDropsTypedKeysClickKeepsThem) {
  console::InitConsole();
  console::PushKey('a');
  speech::Click();
  EXPECT_EQ(console::KeysWaiting(), 1);
  speech::Beep();
  EXPECT_EQ(console::KeysWaiting(), 0);
  EXPECT_EQ(Said(), (std::vector<std::string>{"click:", "beep:"}));
}

// With a key already waiting, Speak says nothing at all, and the key is still there to be read.
TEST_F(SpeechFront, AKeyStopsSpeechAndStaysQueued) {
  console::InitConsole();
  console::PushKey('x');
  speech::Speak("1234567 abc");
  EXPECT_EQ(Said(), std::vector<std::string>{});
  EXPECT_EQ(console::ReadKey(), 'x');
}

// "@" in a value becomes PGMAUDIRE when it is set and the current folder otherwise. Expected
// values beginning with START take platform::CurrentDir() in place of those five letters. A
// PGMAUDIRE of "@/q" still gives the current folder followed by "/som".
TEST_F(SpeechFront, ReadSettingExpandsTheProgramFolder) {
  const struct { std::string ini, value; } cases[] = {
      {"[AUDIRE]\nX=@\\x\n", "START\\x"},
      {"[AUDIRE]\nPGMAUDIRE=/opt/audire\nX=@/som\n", "/opt/audire/som"},
      {"[AUDIRE]\nPGMAUDIRE=/opt/audire\nX=a:@/som\n", "a:/opt/audire/som"},
      // A program folder that holds "@/" itself is inserted once, not again and again.
      {"[AUDIRE]\nPGMAUDIRE=/p@/q\nX=@/som\n", "/p@/q/som"},
      {"[AUDIRE]\nPGMAUDIRE=@/q\nX=@/som\n", "START/som"},
      {"[AUDIRE]\nX=plain\n", "plain"},
  };
  for (const auto& c : cases) {
    Settings(c.ini);
    std::string got = speech::ReadSetting("", "X");
    std::string want = c.value;
    if (want.rfind("START", 0) == 0) want = platform::CurrentDir() + want.substr(5);
    EXPECT_EQ(got, want) << c.ini;
  }
}

// Timing settings out of all reason are held to their ranges, and the log
// says so: a pause of weeks would hang the next key, a silence of days
// between word pieces would silence speech.
TEST_F(SpeechFront, TimingSettingsAreHeldToTheirRanges) {
  // The state folder is set inside dir_ before the user messages are reset, and the message log
  // read at the end comes from MessageLogPath.
  setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
  platform::ResetUserMessages();
  const struct {
    std::string cut, minimum, interval, full_stop, comma, colon;
    int32_t want_cut, want_minimum, want_interval;
    std::string want_pauses;
  } cases[] = {
      {"2000000000", "2000000000", "2000000000", "2000000000", "99999999999", "2000000000",
       65535, 65535, 11025, "(not said: 9 s of pauses)"},
      {"-5", "-2000000000", "-1", "-1", "-99999999999", "-7", 0, 0, 0, ""},
      // In range: as given. Not numbers: the defaults.
      {"400", "300", "100", "250", "x", "", 400, 300, 100, "pause: 250|pause: 150|pause: 200"},
  };
  for (const auto& c : cases) {
    Settings("[SINTETIZADOR]\nCORTEFON3=" + c.cut + "\nSOBRAFON3=" + c.minimum + "\nINTERPAL3=" + c.interval +
             "\nPAUSAPONTO3=" + c.full_stop + "\nPAUSAVIRG3=" + c.comma + "\nPAUSADOISPONTOS3=" + c.colon + "\n");
    speech::ApplySpeed(3);
    int32_t cut, minimum, interval;
    speech::DiphoneTiming(cut, minimum, interval);
    EXPECT_EQ(cut, c.want_cut) << c.cut;
    EXPECT_EQ(minimum, c.want_minimum) << c.minimum;
    EXPECT_EQ(interval, c.want_interval) << c.interval;
    // In the first case the three pauses are 3000 ms each, 9 s in all, so Speak is skipped.
    if (c.want_pauses[0] == '(') continue;
    // The pauses come out in text order: full stop, then comma, then colon. In the second case
    // they are all 0 and no pause line is logged.
    speech::Speak("a. b, c:");
    std::string pauses;
    for (const auto& l : Said())
      if (l.rfind("pause:", 0) == 0) pauses += (pauses.empty() ? "" : "|") + l;
    EXPECT_EQ(pauses, c.want_pauses) << c.full_stop;
  }
  std::ifstream in(platform::MessageLogPath());
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_NE(log.str().find("SINTETIZADOR/PAUSAPONTO3=2000000000 fora da faixa 0 a 3000; usado 3000"),
            std::string::npos) << log.str();
  for (const char* held : {"SINTETIZADOR/PAUSAVIRG3=2147483647 fora da faixa 0 a 3000; usado 3000",
                           "SINTETIZADOR/PAUSADOISPONTOS3=2000000000 fora da faixa 0 a 3000; usado 3000",
                           "SINTETIZADOR/INTERPAL3=2000000000 fora da faixa 0 a 11025; usado 11025",
                           "SINTETIZADOR/CORTEFON3=-5 fora da faixa 0 a 65535; usado 0"})
    EXPECT_NE(log.str().find(held), std::string::npos) << held;

  // A key waiting cuts a long pause at once, without waiting it out.
  Settings("[SINTETIZADOR]\nPAUSAPONTO3=3000\n");
  speech::ApplySpeed(3);
  console::InitConsole();
  console::PushKey('x');
  // With a key waiting, the 3000 ms pause returns without waiting it out, and the key stays queued
  // for ReadKey.
  speech::SpeechPause(3000);
  EXPECT_EQ(console::ReadKey(), 'x');
  platform::ResetUserMessages();
  unsetenv("XDG_STATE_HOME");
}

}  // namespace
