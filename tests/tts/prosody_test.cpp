#include <gtest/gtest.h>

#include <vector>

#include "platform/message_box.h"
#include "tts/prosody.h"
#include "tts_test_util.h"

namespace {

using tts::Lines;

std::vector<std::string> g_boxes;
void Collect(const std::string&, const std::string& text) { g_boxes.push_back(Utf(text)); }

class Prosody : public ::testing::Test {
 protected:
  void SetUp() override {
    tts::ResetProsody();
    g_boxes.clear();
    platform::SetMessageBoxHandler(Collect);
    // Every pair of the names these tests use, so that no bridge is needed.
    std::string all;
    for (const char* a : {"_", "a", "b", "k", "z", "zz"})
      for (const char* b : {"_", "a", "b", "k", "z", "zz"}) all += std::string(a) + " " + b + "\n";
    tts::LoadDiphonesText(all);
  }
  void TearDown() override {
    platform::SetMessageBoxHandler(nullptr);
    tts::ResetProsody();
  }
};

// A complete file: three sections in the file's syntax, CP1252 headers.
std::string File(const std::string& durations, const std::string& keys, const std::string& prosody) {
  return Cp("[DURAÇÃO]\n" + durations + "\n[CHAVES]\n" + keys + "\n[PROSÓDIA]\n" + prosody + "\n");
}

const char kLevels[] = "TABHERTZ=0,10,20,30,40,100,60,70,80,90\n";

TEST_F(Prosody, TokenizeWordsPunctuationAndBoundaries) {
  ASSERT_TRUE(tts::LoadProsodyText(File("a=100", "", kLevels)));
  EXPECT_EQ(tts::Tokenize("Sim."), (Lines{"[--]", "[XX]Sim", "[..].", "[--]"}));
  EXPECT_EQ(tts::Tokenize("..."), (Lines{"[--]", "[.-].", "[--]"}));
  EXPECT_EQ(tts::Tokenize("  "), (Lines{"[--]"}));
  EXPECT_EQ(tts::Tokenize(Cp("ação, já? ok! x-y")),
            (Lines{"[--]", Cp("[XX]ação"), "[,,],", Cp("[XX]já"), "[??]?", "[--]", "[XX]ok",
                   "[!!]!", "[--]", "[XX]x", "[--]-", "[XX]y"}));
}

TEST_F(Prosody, KeywordsGiveClassCodes) {
  ASSERT_TRUE(tts::LoadProsodyText(File("", " o = ar \nDE=prx\nque=qw\n", kLevels)));
  EXPECT_EQ(tts::Tokenize("O que de"), (Lines{"[--]", "[AR]O", "[QW]que", "[PR]de"}));
}

TEST_F(Prosody, PatternsByClassesWithTheCarriedDigit) {
  ASSERT_TRUE(tts::LoadProsodyText(File("", "o=AR\n",
                                        std::string(kLevels) +
                                            "|AR|=482\n"
                                            "AR|XX|=?37\n"
                                            "||..=?11\n"
                                            "=555\n")));
  const Lines tokens = tts::Tokenize("o gato dorme.");
  EXPECT_EQ(tts::AssignPatterns(tokens, true),
            (Lines{"555|", "482|o", "237|gato", "711|dorme", "555|.", "555|"}));
  EXPECT_EQ(tts::AssignPatterns(tokens, false),
            (Lines{"555|", "555|o", "555|gato", "555|dorme", "555|.", "555|"}));
  // Empty token lines are passed over without shifting the window.
  EXPECT_EQ(tts::AssignPatterns({"[AR]o", "", "[XX]gato"}, true), (Lines{"482|o", "237|gato"}));
}

TEST_F(Prosody, ShortAndLongPatternValuesKeepThreeCharacters) {
  ASSERT_TRUE(tts::LoadProsodyText(File("", "o=AR\n", std::string(kLevels) + "|AR|=12\n=?4567\n")));
  EXPECT_EQ(tts::AssignPatterns({"[AR]o", "[XX]gato"}, true), (Lines{"125|o", "545|gato"}));
}

TEST_F(Prosody, NoPatternRowsGive555) {
  ASSERT_TRUE(tts::LoadProsodyText(File("", "", kLevels)));
  for (const std::string& p : tts::AssignPatterns(tts::Tokenize("um dois, tres."), true))
    EXPECT_EQ(p.substr(0, 4), "555|");
}

TEST_F(Prosody, DurationsStressAndLongWords) {
  ASSERT_TRUE(tts::LoadProsodyText(File("a=100\nk=50\n_,=200\n", "", "HERTZ=230\n" + std::string(kLevels))));
  // Factor 0.8: stressed 100 -> 116, unstressed 100 -> 80; unknown phonemes 100.
  EXPECT_EQ(tts::ApplyProsody({";555|ka", "k", ">a", "zz", ""}, 1.0, 0.8),
            (Lines{";ka", "k 40 50 230", "a 116 80 230", "zz 116 50 230", ""}));
  EXPECT_EQ(tts::DurationOf("a"), 100);
  EXPECT_EQ(tts::DurationOf("q"), 100);
  // A 13-letter word: 80 % before the stressed phoneme; 9 letters: 90 %; not after it.
  EXPECT_EQ(tts::ApplyProsody({";000|abcdefghijklm", "a", "a", ">a", "a", ""}, 1.0, 1.0),
            (Lines{";abcdefghijklm", "a 80", "a 80", "a 145", "a 145", ""}));
  EXPECT_EQ(tts::ApplyProsody({";000|abcdefghi", "a", ">a", "\xA8" "a", ""}, 1.0, 1.0),
            (Lines{";abcdefghi", "a 90", "a 145", "a 100", ""}));
  EXPECT_EQ(tts::ApplyProsody({";000|abcdefgh", "a", ">a", ""}, 1.0, 1.0),
            (Lines{";abcdefgh", "a 100", "a 145", ""}));
  // Pauses: "_ n" keeps n, "_," looks its own name up, a lone "_" is 100.
  EXPECT_EQ(tts::ApplyProsody({"_ 30", "_,", "_", "__"}, 1.0, 1.0),
            (Lines{"_ 30 50 230", "_ 200", "_ 100", "_ 100"}));
}

TEST_F(Prosody, PitchPoints) {
  ASSERT_TRUE(tts::LoadProsodyText(File("", "", "HERTZ=230\nTABHERTZ=0,50,100,150,4,5,6,7,8,9\n")));
  // First phoneme 50 + level 1, stressed 80 + level 2, last 50 + level 3; 0 = none.
  EXPECT_EQ(tts::ApplyProsody({";123|casa", "k", ">a", "z", "a", ""}, 1.0, 1.0),
            (Lines{";casa", "k 100 50 115", "a 145 80 230", "z 145", "a 145 50 345", ""}));
  EXPECT_EQ(tts::ApplyProsody({";200|ab", "a", "b", ""}, 2.0, 1.0),
            (Lines{";ab", "a 100 50 460", "b 100", ""}));
  // Stressed first phoneme: the first level is skipped; digit 0 and non-digits: no point.
  EXPECT_EQ(tts::ApplyProsody({";020|ab", ">a", "b", ""}, 1.0, 1.0),
            (Lines{";ab", "a 145 80 230", "b 145", ""}));
  EXPECT_EQ(tts::ApplyProsody({";X?2|ab", ">a", "b", ""}, 1.0, 1.0),
            (Lines{";ab", "a 145", "b 145 50 230", ""}));
  // Lone marks do not stop the stage.
  EXPECT_EQ(tts::ApplyProsody({";555|a", ">", "\xA8", "a", ""}, 1.0, 1.0).size(), 3u);
}

TEST_F(Prosody, DefaultBasePitch) {
  ASSERT_TRUE(tts::LoadProsodyText(File("", "", "TABHERTZ=0,0,0,0,0,100,0,0,0,0\n")));
  EXPECT_EQ(tts::BasePitch(), 230);
  EXPECT_EQ(tts::ApplyProsody({";555|a", "a", ""}, 1.0, 1.0), (Lines{";a", "a 100 50 230", ""}));
}

TEST_F(Prosody, BridgesWhereTheVoiceLacksADiphone) {
  ASSERT_TRUE(tts::LoadProsodyText(File("", "", kLevels)));
  tts::LoadDiphonesText(
      "; list\n"
      "! also a comment\n"
      "* and this\n"
      "\n"
      "_ a\n"
      "a-K\n"
      "  k\ta  \n"
      "a _\n"
      "r2 y\n"
      "r2 _\n"
      "s y\n");
  EXPECT_TRUE(tts::HasDiphone("A-k"));
  EXPECT_TRUE(tts::HasDiphone("k-a"));
  EXPECT_FALSE(tts::HasDiphone("a-z"));
  // The comment line between two words does not break the diphone that joins
  // them; a missing one gets "_" when the first phoneme goes to silence, else "y".
  const Lines out = tts::ApplyProsody(
      {";000|aka", "a", "k", "a", "", ";000|x", "m", "", ";000|r", "r2", "s", "", ";000|s", "s", "z", ""},
      1.0, 1.0);
  EXPECT_EQ(out, (Lines{";aka", "a 100", "k 100", "a 100", "", ";x", "_ 50", "m 100", "", ";r",
                        "_ 50", "r2 100", "y 50", "s 100", "", ";s", "y 50", "s 100", "y 50",
                        "z 100", ""}));
}

TEST_F(Prosody, BrokenFilesAreReportedWithTheirMessages) {
  const struct {
    std::string text;
    bool ok;
    const char* box;
  } cases[] = {
      {"", false, "Duração dos difones errada ou ausente"},
      {Cp("[CHAVES]\n[PROSÓDIA]\n") + kLevels, false, "Duração dos difones errada ou ausente"},
      {File("a 100", "", kLevels), false, "Configuração da prosódia: fonema errado: a 100"},
      {File("a=cem", "", kLevels), true, "Configuração da prosódia: fonema errado: a=cem"},
      {Cp("[DURAÇÃO]\na=1\n[PROSÓDIA]\n") + kLevels, false, "Prosódia: palavras chaves ausentes"},
      {File("", "o AR", kLevels), false, "Configuração da prosódia: chave errada: o AR"},
      {Cp("[DURAÇÃO]\n[CHAVES]\n"), false, "Prosódia: especificações ausentes"},
      {File("", "", "|AR| 482"), false, "Configuração da prosódia: chave errada: |AR| 482"},
      {File("", "", "TABHERTZ=1,2,3"), false, "Configuração da prosódia: valor errado: TABHERTZ=1,2,3"},
      {File("", "", "HERTZ=alto"), false, "Configuração da prosódia: valor errado: HERTZ=alto"},
      {File("\n\n   \n* c\n; c", "\n", "\n"), true, nullptr},
  };
  for (const auto& c : cases) {
    g_boxes.clear();
    EXPECT_EQ(tts::LoadProsodyText(c.text), c.ok) << Utf(c.text);
    if (c.box) {
      ASSERT_EQ(g_boxes.size(), 1u) << Utf(c.text);
      EXPECT_EQ(g_boxes[0], c.box);
    } else {
      EXPECT_TRUE(g_boxes.empty());
    }
  }
  g_boxes.clear();
  EXPECT_FALSE(tts::LoadProsody("/nonexistent/portug.pro"));
  EXPECT_EQ(g_boxes, (std::vector<std::string>{"Configuração da prosódia não foi achada"}));
  EXPECT_FALSE(tts::LoadDiphones("/nonexistent/portug.dfn"));
}

TEST_F(Prosody, BadDurationGoesOnWith100) {
  ASSERT_TRUE(tts::LoadProsodyText(File("a=cem\nb=70", "", kLevels)));
  EXPECT_EQ(tts::DurationOf("a"), 100);
  EXPECT_EQ(tts::DurationOf("b"), 70);
}

// A number written with the letters a to j, so that it stays one token.
std::string Letters(int i) {
  std::string s = std::to_string(i);
  for (char& c : s) c = static_cast<char>('a' + (c - '0'));
  return s;
}

TEST_F(Prosody, HugeFilesStopAtTheTablesRoom) {
  std::string durations, keys, patterns = kLevels;
  for (int i = 0; i < 20000; ++i) {
    durations += "p" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    keys += "w" + Letters(i) + "=K" + std::to_string(i % 10) + "\n";
    patterns += "|Q" + std::to_string(i % 10) + "|=123\n";
  }
  ASSERT_TRUE(tts::LoadProsodyText(File(durations, keys, patterns)));
  EXPECT_EQ(tts::DurationOf("p1"), 1);
  EXPECT_EQ(tts::Tokenize("w" + Letters(5)), (Lines{"[--]", "[K5]wf"}));
  EXPECT_EQ(tts::Tokenize("w" + Letters(1500)), (Lines{"[--]", "[XX]wbfaa"}));
  std::string dfn;
  for (int i = 0; i < 20000; ++i) dfn += "a" + std::to_string(i) + " b\n";
  tts::LoadDiphonesText(dfn + std::string(100000, 'x') + "\n\xff\xfe\x01\n");
  EXPECT_TRUE(tts::HasDiphone("a-b"));  // digits other than 2 end a name
}

TEST_F(Prosody, ShippedDataLoads) {
  const std::string dir = std::string(SERPA_SOURCE_DIR) + "/data/sabia/";
  EXPECT_TRUE(tts::LoadProsody(dir + "portug.pro"));
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_TRUE(tts::LoadDiphones(dir + "portug.dfn"));
  EXPECT_TRUE(tts::HasDiphone("k-a"));
  EXPECT_TRUE(tts::HasDiphone("_-a"));
}

}  // namespace
