#include <gtest/gtest.h>

#include "tts/stress.h"
#include "tts_test_util.h"

namespace {

TEST(FindStress, DefaultRulesAccentsAndDigraphs) {
  const struct {
    const char* word;
    int pos;
  } cases[] = {
      {"casa", 2},   {"casas", 2},  {"homem", 2},  {"quero", 3}, {"papel", 4},  {"falar", 4},
      {"jardim", 5}, {"tupi", 4},   {"pai", 2},    {"lua", 2},   {"que", 3},    {"café", 4},
      {"água", 1},   {"CASA", 2},   {"ÁGUA", 1},   {"órgão", 1}, {"falam", 2},  {"algum", 4},
      {"seguem", 2}, {"tatuou", 5}, {"meia", 2},   {"aqui", 4},  {"guia", 3},   {"x", 0},
      {"", 0},       {"bcdfg", 0},  {"sss", 0},    {"y", 0},     {"ü", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(tts::FindStress(Cp(c.word)), c.pos) << c.word;
}

TEST(FindStress, GlidesPluralsInEnsAndTildes) {
  const struct {
    const char* word;
    int pos;
  } cases[] = {
      // vowel + i + vowel: the stressed vowel is the one before the glide
      {"praia", 3},  {"meio", 2},    {"maio", 2},    {"cheio", 3},  {"ideia", 3}, {"joia", 2},
      {"apoio", 3},  {"cuia", 2},    {"seguia", 5},  {"dia", 2},
      // -ens like -em
      {"homens", 2}, {"imagens", 3}, {"viagens", 3}, {"jovens", 2}, {"itens", 1}, {"nuvens", 2},
      {"parabéns", 6},
      // an acute or circumflex beside a tilde marks the stress
      {"órgão", 1},  {"bênção", 2},  {"sótão", 2},   {"irmão", 4},  {"órfãs", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(tts::FindStress(Cp(c.word)), c.pos) << c.word;
}

TEST(FindStress, RightmostAccentWins) {
  EXPECT_EQ(tts::FindStress(Cp("ânimo")), 1);
  EXPECT_EQ(tts::FindStress(Cp("pâncreàs")), 7);
}

TEST(FindStress, AnyBytesAreSafe) {
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_GE(tts::FindStress(all), 0);
  EXPECT_LE(tts::FindStress(all), 255);
  EXPECT_EQ(tts::FindStress(std::string("\0\0", 2)), 0);
}

}  // namespace
