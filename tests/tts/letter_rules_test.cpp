#include <gtest/gtest.h>

#include "tts/letter_rules.h"
#include "tts/letters.h"
#include "tts_test_util.h"

namespace {

using tts::Lines;

class LetterRules : public ::testing::Test {
 protected:
  void SetUp() override { tts::ResetLetterRules(); }
  void TearDown() override { tts::ResetLetterRules(); }
  static Lines Rules(const std::string& word, int stress) {
    Lines out;
    tts::ApplyRules(Cp(word), stress, out);
    return out;
  }
};

// A tiny rule set in the file's own syntax.
const char kRules[] =
    "; comment line\n"
    "(C)+=s|c before e, i\n"
    "(C)=k|\n"
    "(A)=a|\n"
    "(S)%=s2|final s\n"
    "#(S)#=z|between vowels\n"
    "(S)=s|\n"
    "(QU)+=k|\n"
    "(E)%=y|\n"
    "(E)=e|\n"
    "(O)=o|\n"
    "(R)%=r2|\n"
    "(R)=r|\n"
    "(P)=p|\n"
    "(M)=m|\n";

TEST_F(LetterRules, AppliesContextsAndMarksTheStressOnce) {
  tts::LoadRulesText(kRules);
  EXPECT_EQ(Rules("CASA", 2), (Lines{"k", ">a", "z", "a", ""}));
  EXPECT_EQ(Rules("CASAS", 2), (Lines{"k", ">a", "z", "a", "s2", ""}));
  EXPECT_EQ(Rules("CERA", 2), (Lines{"s", ">e", "r", "a", ""}));
  EXPECT_EQ(Rules("QUE", 3), (Lines{"k", ">y", ""}));
  // Stress below 1: no mark; stress on a letter no rule covers: the next rule's.
  EXPECT_EQ(Rules("CASA", 0), (Lines{"k", "a", "z", "a", ""}));
  EXPECT_EQ(Rules("XA", 1), (Lines{">a", ""}));
  // Letters without rules are dropped; an uncovered word leaves its end line.
  EXPECT_EQ(Rules("XYZ", 1), (Lines{""}));
  EXPECT_EQ(Rules("", 1), (Lines{""}));
}

TEST_F(LetterRules, ContextSymbols) {
  tts::LoadRulesText(
      "%(A)=ini|start\n"
      "]#(A)=two|after a back vowel and any vowel\n"
      "|(A)=nrs|after N R S\n"
      "_(B)=vb|start or after a vowel\n"
      "(B)&=liq|before L M N R Z\n"
      "(C)*=cons|before a consonant but L R\n"
      "(C)[=end|end or consonant but H\n"
      "(D)\\%=ds|optional S, then the end\n"
      "(E)+=fr|before a front vowel\n"
      "(A)=a|\n(B)=b|\n(C)=c|\n(D)=d|\n(E)=e|\n(I)=i|\n(O)=o|\n(N)=n|\n(L)=l|\n(H)=h|\n");
  const struct {
    const char* word;
    Lines out;
  } cases[] = {
      {"A", {"ini", ""}},
      {"OEA", {"o", "e", "two", ""}},
      {"NA", {"n", "nrs", ""}},
      {"BA", {"vb", "a", ""}},
      {"ABA", {"ini", "vb", "a", ""}},
      {"NBL", {"n", "liq", "l", ""}},
      {"NBA", {"n", "b", "a", ""}},
      {"NCD", {"n", "cons", "ds", ""}},
      {"NCL", {"n", "end", "l", ""}},
      {"NCA", {"n", "c", "a", ""}},
      {"NC", {"n", "end", ""}},
      {"NCH", {"n", "cons", "h", ""}},
      {"ND", {"n", "ds", ""}},
      {"NDS", {"n", "ds", ""}},
      {"NDSS", {"n", "d", ""}},
      {"NEI", {"n", "fr", "i", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(Rules(c.word, 0), c.out) << c.word;
}

TEST_F(LetterRules, OutputIsCutAtElevenCharacters) {
  tts::LoadRulesText("(A)=aa&bb&cc&dd&ee&ff&gg|\n");
  // Eleven characters: "aa&bb&cc&dd" (the rest of the twenty is kept but unused).
  EXPECT_EQ(Rules("A", 0), (Lines{"aa", "bb", "cc", "dd", ""}));
}

TEST_F(LetterRules, BrokenRuleLinesNeverMatchWithoutConsuming) {
  tts::LoadRulesText(
      "\n"
      "   \n"
      "()=x|empty target\n"
      "(=y|no closing parenthesis\n"
      "no parenthesis at all\n"
      "(A)no equals sign\n"
      "(B)=b\n"  // no "|": the output is empty, the letter is consumed silently
      "LEFTTOOLONG(CTARGETTOOLONG)RIGHTTOOLONG=cccccccccccccccccccccccccc|\n"
      "\x01(\x01)=ctl|\n"
      "(\xC3)=an|\n");
  EXPECT_EQ(Rules("AB", 0), (Lines{""}));
  Lines out;
  tts::ApplyRules(std::string("\x01\xC3", 2), 0, out);
  EXPECT_EQ(out, (Lines{"an", ""}));
  out.clear();
  tts::ApplyRules("CTARG", 0, out);  // fields were cut to five characters
  EXPECT_EQ(out.size(), 1u);
}

TEST_F(LetterRules, HugeAndHostileRuleFiles) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "(A)=a" + std::to_string(i) + "|\n";
  text += "(" + std::string(100000, 'B') + ")=" + std::string(100000, 'b') + "|\n";
  std::string bytes;
  for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
  tts::LoadRulesText(text + bytes + "\n(" + bytes + ")=" + bytes + "|\n");
  EXPECT_EQ(Rules("A", 0), (Lines{"a0", ""}));  // the first rule of the bucket wins
  Lines out = tts::Transcribe({"555|" + bytes, "5", "", "555|\xFF\xFE", "555|BBBBBB"});
  EXPECT_EQ(out.back(), "__");
  tts::FreeRules();
  EXPECT_EQ(Rules("A", 0), (Lines{""}));
}

TEST_F(LetterRules, ExceptionsReplaceWordsAndFindPluralsAndVerbForms) {
  tts::LoadExceptionsText(Cp(
      "casa=caza\n"
      "\n"
      "ZEBRA=ZÊBRA|comment\n"
      "line without equals\n"
      "AB=\n"
      "DUP=FIRST\n"
      "DUP=SECOND\n"));
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"CASA", "CAZA"},   {"CASAS", "CAZAS"}, {"CASASM", "CAZASM"}, {"ZEBRA", "ZÊBRA"},
      {"ZEBRAS", "ZÊBRAS"}, {"CASO", "CASO"}, {"SSS", "SSS"},       {"ABS", "S"},
      {"DUP", "FIRST"},   {"LINE WITHOUT EQUALS", "LINE WITHOUT EQUALS"}, {"", ""},
  };
  for (const auto& c : cases) {
    std::string w = Cp(c.in);
    tts::ExceptionLookup(w);
    EXPECT_EQ(Utf(w), c.out) << c.in;
  }
}

TEST_F(LetterRules, LongAndHostileExceptionFiles) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "W" + std::to_string(i) + "=V" + std::to_string(i) + "\n";
  text += std::string(1000, 'X') + "=Y\n";
  tts::LoadExceptionsText(text);
  std::string w = "W14999";
  tts::ExceptionLookup(w);
  EXPECT_EQ(w, "V14999");
  w = "W15000";  // past the table's 15000 rows
  tts::ExceptionLookup(w);
  EXPECT_EQ(w, "W15000");
}

TEST_F(LetterRules, UnstressedWords) {
  for (const char* w : {"A", "DE", "POR", "DAS", "DOS", "COM", "NÃO", "SIM", ""})
    EXPECT_TRUE(tts::IsUnstressedWord(Cp(w))) << w;
  for (const char* w : {"CASA", "SOL", "NAO", "PORTA"}) EXPECT_FALSE(tts::IsUnstressedWord(Cp(w))) << w;
}

TEST_F(LetterRules, PauseLines) {
  Lines out;
  for (char c : std::string("!(),.:;?-x ")) tts::PauseFor(c, out);
  EXPECT_EQ(out, (Lines{"_!", "_(", "_)", "_,", "_.", "_:", "_;", "_?"}));
}

TEST_F(LetterRules, TranscribeWordsPausesAndBoundaries) {
  tts::LoadRulesText(kRules);
  tts::LoadExceptionsText("CASA=CAZA\n(Z)=z|\n");
  tts::LoadRulesText("(Z)=z|\n(I)=i|\n(N)=n|\n(D)=d|\n(O)=o|\n(T)=t|\n");
  const Lines out = tts::Transcribe({"555|", "575|casas", "555|,", "544|por", "575|Sim", "555|."});
  EXPECT_EQ(out, (Lines{";555|", "__", "", ";575|casas", "k", ">a", "z", "a", "s2", "",
                        ";555|,", "_,", ";544|por", "p", "o", "r2", "", ";575|Sim", "s", "i", "m",
                        "", ";555|.", "_.", "__"}));
}

TEST_F(LetterRules, LinkWordsVoicesCodaBeforeAVowel) {
  tts::LoadRulesText(kRules);
  tts::LoadRulesText("(O)=o|\n(I)=i|\n(T)=t|\n(U)=u|\n");
  const Lines out = tts::Transcribe({"555|casas", "555|amo", "555|mar", "555|ama", "555|por",
                                     "555|casas", "555|mares", "555|,", "555|ema", "555|mas"});
  Lines want = {";555|casas", "k", ">a", "z", "a", "z", "",   // before "amo"
                ";555|amo", ">a", "m", "o", "",
                ";555|mar", "m", ">a", "r", "",             // before "ama" (stressed a)
                ";555|ama", ">a", "m", "a", "",
                ";555|por", "p", "o", "r2", "",             // before a consonant
                ";555|casas", "k", ">a", "z", "a", "s2", "",
                ";555|mares", "m", ">a", "r", "e", "s2", "",  // before a pause
                ";555|,", "_,",
                ";555|ema", ">e", "m", "a", "",
                ";555|mas", "m", ">a", "s2", "", "__"};
  EXPECT_EQ(out, want);
}

TEST_F(LetterRules, LoadersReportMissingFiles) {
  EXPECT_FALSE(tts::LoadRules("/nonexistent/portug.nrl"));
  EXPECT_FALSE(tts::LoadExceptions("/nonexistent/portug.exc"));
  EXPECT_TRUE(tts::LoadRules(std::string(SERPA_SOURCE_DIR) + "/data/sabia/portug.nrl"));
  EXPECT_TRUE(tts::LoadExceptions(std::string(SERPA_SOURCE_DIR) + "/data/sabia/portug.exc"));
}

}  // namespace
