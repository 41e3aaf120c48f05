#include "tts/diphone_transcriber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tts::TranscribeForDiphones;
namespace dp = tts::diphone;

class TempDir {
 public:
  TempDir() {
    path_ = fs::temp_directory_path() /
            ("serpa_diphone_tts_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string Write(const std::string& name, const std::string& text) const {
    std::string p = (path_ / name).string();
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  std::string Path(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

class DiphoneTranscriber : public ::testing::Test {
 protected:
  void SetUp() override { tts::FreeVoiceRules(); }
  void TearDown() override { tts::FreeVoiceRules(); }
  void Rules(const std::string& text) { ASSERT_TRUE(tts::LoadVoiceRules(dir_.Write("r.rgr", text))); }
  void Exceptions(const std::string& text) {
    ASSERT_TRUE(tts::LoadVoiceExceptions(dir_.Write("e.exc", text)));
  }
  TempDir dir_;
};

TEST_F(DiphoneTranscriber, ConvertsLetters) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"ca\xE7" "a", "cassa"},          // ç
      {"ma\xE7\xE3", "massa~"},         // ç, ã
      {"l\xC3", "la~"},                 // Ã
      {"aWa", "aua"},                   // W inside a word
      {"W", "W"},                       // W alone stays
      {"w.", "w."},                     // nothing alphabetic beside it
      {"Yara", "iara"},
      {"d'agua", "dagua"},              // apostrophe after d dropped
      {"o'que", "o'que"},               // elsewhere kept
      {"\xE9\xEA\xF3\xF5\xFC", "e'e^o'o~u"},
      {"\x80", "ss"},                   // the DOS-position half of the table
      {"\x81", "u\""},                  // an undefined CP1252 code with a conversion
      {"\xA9", " \x01 "},               // no conversion: the unknown marker
      {"a\tb", "a \x01 b"},             // control character
      {"\xA7", "\xA7"},                 // converts to itself
      {"\xAB\xBB", "\xAA\xBA"},
      {"\xD7", "x"},
      {"\xF1", "nh"},
  };
  for (const auto& c : cases) EXPECT_EQ(dp::ConvertLetters(c.in), c.out) << c.in;
}

TEST_F(DiphoneTranscriber, MarksStress) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"casa", "cAsa"},     {"amor", "amOr"},     {"falou", "falOu"},
      {"ontem", "Ontem"},   {"rainha", "raInha"}, {"aqui", "aquI"},
      {"tribo", "trIbo"},   {"saindo", "saIndo"}, {"pais", "pAis"},
      {"urubu", "urubU"},   {"leite", "lEite"},   {"bom", "bom"},
      {"isso", "Isso"},     // stressed on its first letter
      {"uva", "Uva"},       // pending mark at the first letter
      {"item", "Item"},
      {"mar", "mar"},       // one vowel: not marked
      {"sol", "sOl"},       // one vowel ending in l: marked
      {"cafe'", "cafe'"},   // written accent is the stress sign
      {"pa~o", "pa~o"},
      {"bcd", "bcd"},       // no vowel
      {"vovo^", "vovo^"},   // a circumflex too
  };
  for (const auto& c : cases) EXPECT_EQ(dp::MarkStress(c.in), c.out) << c.in;
}

TEST_F(DiphoneTranscriber, SpellsConsonantWordsAndMarkers) {
  Rules("(B)= b|\n");
  EXPECT_EQ(TranscribeForDiphones("BCD"), "[ /_b][ /_c][ /_d]");
  EXPECT_EQ(TranscribeForDiphones(","), "[ /_,]");
  EXPECT_EQ(TranscribeForDiphones("\xA9"), "[ /_\x01]");
  // Other one-character words go through the rules.
  EXPECT_EQ(TranscribeForDiphones("-"), "[ /_-]");
}

TEST_F(DiphoneTranscriber, TranscribesWithDefaultsAndStress) {
  Rules("(B)= b|\n(A)=a|\n");
  // ba: one vowel, no mark; the rules give their output joined by "/".
  EXPECT_EQ(TranscribeForDiphones("ba"), "[ b/a]");
  // baba: stress on the first a raises the first vowel of its output.
  EXPECT_EQ(TranscribeForDiphones("baba"), "[ b/A/ b/a]");
  // Letters without a rule give " /_" and the letter in upper case.
  EXPECT_EQ(TranscribeForDiphones("bota"), "[ b/ /_O/ /_T/a]");
  // A stressed letter without a rule keeps its default (already upper case).
  EXPECT_EQ(TranscribeForDiphones("boto"), "[ b/ /_O/ /_T/ /_O]");
  // Two words, blanks between them dropped.
  EXPECT_EQ(TranscribeForDiphones("  ba   ba "), "[ b/a][ b/a]");
}

TEST_F(DiphoneTranscriber, AppliesContextSymbols) {
  // Each rule gives a distinct output so that the table shows which matched.
  Rules(
      "#(S)#=Z|between vowels\n"
      "%(S)=S1|word start\n"
      "(S)%=S2|word end\n"
      "(S)=s|\n"
      "](R)=R1|after a back vowel\n"
      "|(R)=R2|after n r s\n"
      "_(R)=R3|after a front vowel or at the start\n"
      "(R)=r|\n"
      "(C)+=C1|before a front vowel\n"
      "(C)&=C2|before l m n r z\n"
      "(C)*=C3|before a consonant other than r l\n"
      "(C)[=C4|end or consonant\n"
      "(C)=c|\n"
      "(T)\\%=T1|optional s then end\n"
      "(T)=t|\n");
  struct Case {
    const char* word;
    const char* out;
  } cases[] = {
      {"asa", "[ /_A/Z/ /_A]"},          // # both sides (A has no rule)
      {"sss", "[S1/s/S2]"},           // % at either edge
      {"ara", "[ /_A/R1/ /_A]"},
      {"a'ra", "[ /_A/ /_'/R1/ /_A]"},  // ] steps over an accent mark
      {"nr", "[ /_N/R2]"},
      {"ri", "[R3/ /_I]"},
      {"eri", "[ /_E/R3/ /_I]"},
      {"ce'", "[C1/ /_E/ /_']"},
      {"cl", "[C2/ /_L]"},
      {"ct", "[C3/T1]"},
      {"c", "[C4]"},
      {"tses", "[t/s/ /_E/S2]"},       // T1 needs the end after one optional s
      {"ts", "[T1/S2]"},
      {"t", "[T1]"},
  };
  for (const auto& c : cases) EXPECT_EQ(dp::TranscribeWord(c.word), c.out) << c.word;
}

TEST_F(DiphoneTranscriber, LooksUpExceptionsWithFinalSAndM) {
  Rules("(A)=a|\n(A')=A|\n(E')=Eh|\n(L)= l|\n(S)= s|\n(M)= m|\n");
  Exceptions("ela=e'la|open e\n\ncasa=ca'za\nVOU=ignored\nnoequals\n");
  EXPECT_EQ(dp::LookupException("ela"), "e'la");
  EXPECT_EQ(dp::LookupException("elas"), "e'las");
  EXPECT_EQ(dp::LookupException("elasms"), "e'lasms");
  EXPECT_EQ(dp::LookupException("vou"), "vou");       // keys compared as written
  EXPECT_EQ(dp::LookupException("noequals"), "noequals");
  EXPECT_EQ(dp::LookupException("sm"), "sm");
  EXPECT_EQ(tts::diphone::ExceptionCount(), 3);
  // The respelling's accent is its stress: no automatic mark on top of it.
  EXPECT_EQ(TranscribeForDiphones("elas"), "[Eh/ l/a/ s]");
}

TEST_F(DiphoneTranscriber, LoadersRefuseMissingFilesAndSurviveJunk) {
  EXPECT_FALSE(tts::LoadVoiceRules(dir_.Path("none.rgr")));
  EXPECT_FALSE(tts::LoadVoiceExceptions(dir_.Path("none.exc")));
  fs::create_directories(dir_.Path("adir"));
  EXPECT_FALSE(tts::LoadVoiceRules(dir_.Path("adir")));
  EXPECT_FALSE(tts::LoadVoiceExceptions(dir_.Path("adir")));

  std::string junk;
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919) % 256);
  junk += "(\n)(=\n(((((((()))))))=====|||\n(a)=lower case target|\n(\x80)=high|\n";
  junk += "LEFTTOOLONG(TARGETTOOLONG)RIGHTTOOLONG=OUTPUTFARTOOLONG|\n";
  EXPECT_TRUE(tts::LoadVoiceRules(dir_.Write("junk.rgr", junk)));
  EXPECT_TRUE(tts::LoadVoiceExceptions(dir_.Write("junk.exc", junk + std::string(1000, 'x'))));
  TranscribeForDiphones(junk);
  // Fields are cut to their widths: target TARGE, output OUTPUTFARTO.
  Rules("(TARGETTOOLONG)=OUTPUTFARTOOLONG|\n");
  EXPECT_EQ(dp::TranscribeWord("targe"), "[OUTPUTFARTO]");
}

TEST_F(DiphoneTranscriber, ChainsRulesAfterThePreviousOne) {
  // The second B rule stands after an A rule: it is chained after that one,
  // so it is reached only through the A bucket and never for a B.
  Rules("(B)=b1|\n(A)=a|\n(B)E=b2|\n");
  EXPECT_EQ(dp::RuleCount(), 3);
  EXPECT_EQ(dp::TranscribeWord("be"), "[b1/ /_E]");
  // Rules for one letter standing together are tried in file order.
  Rules("(B)E=b2|\n(B)=b1|\n");
  EXPECT_EQ(dp::TranscribeWord("be"), "[b2/ /_E]");
}

TEST_F(DiphoneTranscriber, CutsOverlongWords) {
  Rules("(A)=a|\n");
  std::string w(600, 'a');
  std::string out = TranscribeForDiphones(w);
  // Three words of 256, 256 and 88 letters.
  EXPECT_EQ(std::count(out.begin(), out.end(), '['), 3);
}

// The voice's own rules and exceptions on words whose reading is known.
TEST_F(DiphoneTranscriber, ShippedRulesReadPortuguese) {
  ASSERT_TRUE(tts::LoadVoiceRules(SERPA_SOURCE_DIR "/data/diphone/regras.rgr"));
  ASSERT_TRUE(tts::LoadVoiceExceptions(SERPA_SOURCE_DIR "/data/diphone/portug.exc"));
  struct Case {
    const char* text;
    const char* out;
  } cases[] = {
      {"casa", "[ k/A/ z/a]"},
      {"ca\xE7" "a", "[ k/A/ s/a]"},
      {"chuva", "[ x/U/ v/a]"},
      {"carro", "[ k/A/ rr/u]"},
      {"rato", "[ rr/A/ t/u]"},
      {"honra", "[/O/^/ rr/a]"},
      {"porta", "[ p/Oh/ r/ t/a]"},
      {"tarde", "[ t/A/ r/ dj/i]"},
      {"tia", "[ tch/I/ a]"},
      {"filho", "[ f/I/ lh/u]"},
      {"banho", "[ b/A/ nh/u]"},
      {"p\xE3o", "[ p/A~w]"},
      {"m\xE3" "e", "[ m/A~y]"},
      {"campo", "[ k/A/^/ p/u]"},
      {"falam", "[ f/A/ l/a/~w]"},
      {"bem", "[ b/e/~y]"},
      {"sol", "[ s/Oh/w]"},
      {"quatro", "[ kw/A/ t/r/u]"},
      {"guerra", "[ g/Eh/ rr/a]"},
      {"exame", "[e/ z/A/ m/i]"},
      {"caf\xE9", "[ k/a/ f/Eh]"},
      {"ela", "[Eh/ l/a]"},
  };
  for (const auto& c : cases) EXPECT_EQ(TranscribeForDiphones(c.text), c.out) << c.text;
}

}  // namespace
