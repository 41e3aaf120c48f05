// The shipped rule, exception and prosody data: how common words come out, and
// that everything the rules write is a br4 phoneme the diphone list joins.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "platform/message_box.h"
#include "tts/letter_rules.h"
#include "tts/prosody.h"
#include "tts_test_util.h"

namespace {

using tts::Lines;

class ShippedData : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string dir = std::string(SERPA_SOURCE_DIR) + "/data/sabia/portug";
    tts::ResetLetterRules();
    tts::ResetProsody();
    ASSERT_TRUE(tts::LoadRules(dir + ".nrl"));
    ASSERT_TRUE(tts::LoadExceptions(dir + ".exc"));
    ASSERT_TRUE(tts::LoadProsody(dir + ".pro"));
    ASSERT_TRUE(tts::LoadDiphones(dir + ".dfn"));
  }
  void TearDown() override {
    tts::ResetLetterRules();
    tts::ResetProsody();
  }
  // Phonemes of a text's words, one word per entry, marks kept, "¨" dropped.
  static std::vector<std::string> Words(const std::string& utf8) {
    Lines tokens;
    std::istringstream in(Cp(utf8));
    std::string w;
    while (in >> w) tokens.push_back("555|" + w);
    std::vector<std::string> out;
    std::string cur;
    for (const std::string& line : tts::Transcribe(tokens)) {
      if (line.empty() || line[0] == ';' || line[0] == '_') {
        if (!cur.empty()) out.push_back(cur);
        cur.clear();
        continue;
      }
      std::string name = line[0] == '\xA8' ? line.substr(1) : line;
      if (name.size() > 1 && name[0] == '>' && name[1] == '\xA8') name.erase(1, 1);
      cur += (cur.empty() ? "" : " ") + name;
    }
    return out;
  }
};

TEST_F(ShippedData, CommonWords) {
  const struct {
    const char* word;
    const char* phonemes;
  } cases[] = {
      {"casa", "k >a z a"},          {"casas", "k >a z a s2"},     {"carro", "k >a rr w"},
      {"rua", "rr >u a"},            {"honra", ">on rr a"},        {"tia", "t x >i a"},
      {"dente", "d >en t x y"},      {"cidade", "s i d >a d j y"}, {"ação", "a s >@ w"},
      {"mãe", "m >an y"},            {"bem", "b >en y"},           {"homem", ">o m en y"},
      {"falam", "f >a l @ w"},       {"quero", "k >ee r w"},       {"água", ">a g w a"},
      {"chave", "x >a v y"},         {"filho", "f >i lh w"},       {"ninho", "n >i nh w"},
      {"mal", "m >a w"},             {"sol", "s >oo w"},           {"papel", "p a p >ee w"},
      {"fixo", "f >i k s w"},        {"exame", "e z >an m y"},     {"texto", "t >e s2 t w"},
      {"nascer", "n a s >e r2"},     {"guerra", "g >ee rr a"},     {"quando", "k w >an d w"},
      {"aqui", "a k >i"},            {"pai", "p >a y"},            {"cama", "k >an m a"},
      {"ontem", ">on t en y"},       {"de", "d j y"},              {"o", "w"},
      {"por", "p o r2"},             {"print", "p r >in t x i"},
  };
  for (const auto& c : cases) {
    const auto words = Words(c.word);
    ASSERT_EQ(words.size(), 1u) << c.word;
    EXPECT_EQ(words[0], c.phonemes) << c.word;
  }
}

TEST_F(ShippedData, StressVowelsAndSoundsMended) {
  const struct {
    const char* word;
    const char* phonemes;
  } cases[] = {
      // stress before the glide, on -ens like -em, on the acute beside a tilde
      {"praia", "p r >a y a"},          {"ideia", "i d >e y a"},           {"apoio", "a p >o y w"},
      {"homens", ">o m en y s2"},       {"viagens", "v i >a j en y s2"},   {"órgão", ">oo r2 g @ w"},
      {"bênção", "b >en s @ w"},        {"sótão", "s >oo t @ w"},
      // open e of -eta as of -eto; no open vowel outside the stressed syllable
      {"correta", "k o rr >ee t a"},    {"completa", "k on p l >ee t a"},  {"parábola", "p a r >a b o l a"},
      {"fizeram", "f i z >ee r @ w"},   {"fizemos", "f i z >e m w s2"},    {"comeram", "k o m >e r @ w"},
      {"túnel", "t >u n e w"},          {"álcool", ">a w k o o w"},        {"janela", "j a n >ee l a"},
      // [w] after g and q in today's spelling, final x, êxito, muito, trânsito, voiced coda s
      {"cinquenta", "s in k w >en t a"}, {"tranquilo", "t r an k w >i l w"}, {"linguiça", "l in g w >i s a"},
      {"aguentar", "a g w en t >a r2"},  {"pinguim", "p in g w >in"},       {"quero", "k >ee r w"},
      {"tórax", "t >oo r a k s2"},       {"inox", "i n >o k s2"},          {"êxito", ">e z i t w"},
      {"muito", "m >un y t w"},          {"muita", "m >un y t a"},         {"trânsito", "t r >an z i t w"},
      {"mesmo", "m >e z m w"},           {"desde", "d >e z d j y"},        {"texto", "t >e s2 t w"},
  };
  for (const auto& c : cases) {
    const auto words = Words(c.word);
    ASSERT_EQ(words.size(), 1u) << c.word;
    EXPECT_EQ(words[0], c.phonemes) << c.word;
  }
}

// The ending after a stressed e or o opens or closes it: verb forms and suffix
// classes open, the left context and the exception data keep the closed ones.
TEST_F(ShippedData, StressedEAndOOpenOrClosedByTheEnding) {
  const struct {
    const char* word;
    const char* phonemes;
  } cases[] = {
      // open by the ending
      {"padece", "p a d >ee s y"},      {"alegre", "a l >ee g r y"},       {"boneco", "b o n >ee k w"},
      {"conectam", "k o n >ee k t @ w"}, {"fecham", "f >ee x @ w"},        {"bigode", "b i g >oo d j y"},
      {"derrota", "d e rr >oo t a"},    {"adoram", "a d >oo r @ w"},       {"sonoro", "s o n >oo r w"},
      // closed by the left context or the ending
      {"achega", "a x >e g a"},         {"alvinegro", "a w v i n >e g r w"}, {"comeram", "k o m >e r @ w"},
      {"acontecera", "a k on t e s >e r a"}, {"acordo", "a k >o r2 d w"},
      // closed nouns and grammar words kept by the exceptions, with their plurals
      {"jogo", "j >o g w"},             {"sobre", "s >o b r y"},           {"pelos", "p >e l w s2"},
      {"governo", "g o v >e r2 n w"},   {"tapetes", "t a p >e t x y s2"},  {"chegam", "x >e g @ w"},
      // an open vowel outside the stressed syllable is closed again
      {"amarelinho", "a m a r e l >i nh w"},
  };
  for (const auto& c : cases) {
    const auto words = Words(c.word);
    ASSERT_EQ(words.size(), 1u) << c.word;
    EXPECT_EQ(words[0], c.phonemes) << c.word;
  }
}

TEST_F(ShippedData, SoundsOfSAfterNUStressedBeforeMXAndIU) {
  const struct {
    const char* word;
    const char* phonemes;
  } cases[] = {
      // coda s after n voiced before a voiced consonant as after a vowel
      {"transbordar", "t r an z b o r2 d >a r2"}, {"transmitir", "t r an z m i t x >i r2"},
      // a stressed ú before m or nh is nasal
      {"úmido", ">un m i d w"},          {"número", "n >un m e r w"},      {"depúnheis", "d e p >un nh e y s2"},
      // x as s, ks or z by its neighbours
      {"aproximar", "a p r o s i m >a r2"}, {"próximo", "p r >oo s i m w"}, {"auxílio", "a w s >i l y w"},
      {"trouxe", "t r >o w s y"},        {"trouxa", "t r >o w x a"},       {"fluxo", "f l >u k s w"},
      {"oxítono", "o k s >i t o n w"},   {"coexistir", "k o e z i s2 t x >i r2"},
      // i before u and a syllable: the i glides; iu closed by two consonants or at the end
      {"viuvez", "v y u v >e s2"},       {"amiudar", "a m y u d >a r2"},   {"diurno", "d j i >u r2 n w"},
      {"partiu", "p a r2 t x >i w"},
      // u before an accented vowel glides, but not before í nor after r
      {"atuávamos", "a t w >a v a m w s2"}, {"afluência", "a f l w >en s y a"}, {"suar", "s u >a r2"},
      {"virtuoso", "v i r2 t w >o z w"}, {"retribuíamos", "rr e t r i b w >i a m w s2"},
      // ui before r and a consonant, and rui before n, are two syllables
      {"excluirdes", "e s2 k l u >i r2 d j y s2"}, {"arruinar", "a rr u i n >a r2"},
      // i before é or ê glides
      {"ciência", "s y >en s y a"},      {"soviético", "s o v y >ee t x i k w"},
      {"inexistente", "i n e z i s2 t >en t x y"}, {"convexo", "k on v >ee k s w"},
      {"marxista", "m a r2 k s >i s2 t a"}, {"esmiuçar", "e z m y u s >a r2"},
      // an i after the stressed syllable, before the final vowel, glides; a stressed one stays
      {"bósnia", "b >oo z n y a"},       {"advérbio", "a d v >ee r2 b y w"}, {"denúncias", "d e n >un s y a s2"},
      {"rio", "rr >i w"},                {"saía", "s a >i a"},             {"dia", "d j >i a"},
  };
  for (const auto& c : cases) {
    const auto words = Words(c.word);
    ASSERT_EQ(words.size(), 1u) << c.word;
    EXPECT_EQ(words[0], c.phonemes) << c.word;
  }
}

TEST_F(ShippedData, WordsJoinAcrossCodaSAndR) {
  EXPECT_EQ(Words("os olhos por isso as casas"),
            (std::vector<std::string>{"w z", ">oo lh w s2", "p o r", ">i s w", "a s2", "k >a z a s2"}));
}

TEST_F(ShippedData, RulesWriteOnlyBr4PhonemesThatTheDiphoneListJoins) {
  const std::set<std::string> br4 = {"_",  "a",  "an", "@",  "b", "d",  "e", "ee", "en", "f",
                                     "g",  "h",  "i",  "in", "j", "k",  "l", "lh", "m",  "m2",
                                     "n",  "nh", "o",  "on", "oo", "p", "r", "r2", "rr", "s",
                                     "s2", "t",  "u",  "un", "v",  "w", "x", "y",  "z"};
  std::ifstream f(std::string(SERPA_FIXTURES) + "/tts/words.txt");
  std::string word, text;
  while (std::getline(f, word)) text += word + " ";
  const auto words = Words(text);
  ASSERT_GT(words.size(), 300u);
  for (const std::string& w : words) {
    std::istringstream in(w);
    std::string name, prev = "_";
    while (in >> name) {
      if (name[0] == '>') name.erase(0, 1);
      EXPECT_TRUE(br4.count(name)) << Utf(w) << ": " << name;
      EXPECT_TRUE(tts::HasDiphone(prev + "-" + name)) << Utf(w) << ": " << prev << "-" << name;
      prev = name;
    }
    EXPECT_TRUE(tts::HasDiphone(prev + "-_")) << Utf(w);
  }
}

TEST_F(ShippedData, MbrolaLinesOfASentence) {
  const Lines tokens = tts::AssignPatterns(tts::Tokenize(Cp("Olá, mundo.")), true);
  const Lines lines = tts::ApplyProsody(tts::Transcribe(tokens), 1.0, 1.0);
  // No bridges are needed inside or between these words.
  for (const std::string& l : lines) EXPECT_NE(l, "_ 50");
  EXPECT_EQ(lines[0], ";");
  EXPECT_EQ(lines.back().substr(0, 2), "_ ");
}

}  // namespace
