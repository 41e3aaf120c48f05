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
      {"água", 1},   {"CASA", 2},   {"ÁGUA", 1},   {"órgão", 4}, {"falam", 2},  {"algum", 4},
      {"seguem", 2}, {"tatuou", 5}, {"meia", 3},   {"aqui", 4},  {"guia", 3},   {"x", 0},
      {"", 0},       {"bcdfg", 0},  {"sss", 0},    {"y", 0},     {"ü", 0},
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
