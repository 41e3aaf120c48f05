#include <gtest/gtest.h>

#include "tts/normalize.h"
#include "tts_test_util.h"

namespace {

class Normalization : public ::testing::Test {
 protected:
  void SetUp() override {
    tts::LoadAbbreviationsText(Cp(
        "; abbreviations\n"
        "Sr=senhor\n"
        "  dra  =  doutora  \n"
        "\n"
        "BH=Belo Horizonte\n"
        "no equals sign\n"
        "Sr=second row never used\n"));
  }
  void TearDown() override { tts::ResetAbbreviations(); }
  static std::string N(const std::string& utf8) { return Utf(tts::Normalize(Cp(utf8))); }
};

TEST_F(Normalization, Numbers) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"1.000", "mil  "},
      {"1.000 reais", "mil   reais"},
      {"1.5", "um ponto cinco "},
      {"3,5", "três vírgula cinco "},
      {"-7", "menos sete "},
      {"007", "zero zero sete "},
      {"0", "zéro"},  // a single character is its name
      {"0 ", "zero  "},
      {"123-456", " um dois três traço quatro cinco seis "},
      {"1º", "primeiro "},
      {"2ª", "segunda "},
      {"3os.", "terceiros "},
      {"1999º", "milésimo nongentésimo nonagésimo nono "},
      {"2001º", "dois mil e um "},
      {"1234567890123456",
       "cento e vinte e três trilhões quatrocentos e cinqüenta e seis bilhões setecentos e "
       "oitenta e nove milhões doze mil trezentos e quarenta e cinco seis "},
      {"21 ", "vinte e um  "},
      {"1100 ", "mil e cem  "},
      {"100 ", "cem  "},
      {"2000 ", "dois mil   "},
      {"1000000 ", "um milhão   "},
      {"1.000.000 ", "um milhão   "},
      {"1.0000", "um ponto zero zero zero zero "},
      // A "." groups thousands only in a valid grouping.
      {"0.125", "zero ponto cento e vinte e cinco "},
      {"192.168.0.1", "cento e noventa e dois ponto cento e sessenta e oito ponto zero ponto um "},
      {"12.345.678 ", "doze milhões trezentos e quarenta e cinco mil seiscentos e setenta e oito  "},
      {"3.14159", "três ponto quatorze mil cento e cinqüenta e nove "},
      {"1.000,5", "mil  vírgula cinco "},
      {"2345 ", "dois mil trezentos e quarenta e cinco  "},
      {"2300 ", "dois mil e trezentos  "},
      {"-5", "menos cinco "},
  };
  for (const auto& c : cases) EXPECT_EQ(N(c.in), c.out) << c.in;
}

TEST_F(Normalization, NumberWordsAndOrdinals) {
  EXPECT_EQ(Utf(tts::NumberWords(1234)), "mil duzentos e trinta e quatro");
  EXPECT_EQ(Utf(tts::NumberWords(999999999999999ULL)).substr(0, 40),
            "novecentos e noventa e nove trilhões no");
  EXPECT_EQ(tts::GroupWords("000"), "");
  EXPECT_EQ(tts::GroupWords("100"), "cem");
  EXPECT_EQ(tts::GroupWords("110"), "cento e dez");
  EXPECT_EQ(tts::GroupWords("x1"), "");
  EXPECT_EQ(Utf(tts::OrdinalWords(tts::Gender::Feminine, 21)), "vigésima primeira");
  EXPECT_EQ(tts::OrdinalWords(tts::Gender::Masculine, 0), "zero");
  EXPECT_EQ(Utf(tts::OrdinalWords(tts::Gender::Masculine, 100)), "centésimo");
}

TEST_F(Normalization, WordsAbbreviationsAndSymbols) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Sr. Silva", "senhor Silva"},
      {"sr. Silva", "senhor Silva"},
      {"Dra. Ana", "doutora Ana"},
      {"Sr.", "Sr."},  // at the end: not followed by ". "
      {"BH", "bê agá"},  // an acronym: each letter with its own stress
      {"bh", "bêagá"},
      {"BH. Fim", "Belo Horizonte Fim"},
      {"CD", "sê dê"},
      {"?", "interrogação"},
      {"a", "a"},
      {"guarda-chuva", "guarda-chuva"},
      {"a - e", "a , e"},
      {"a - b", "a , bê"},
      {"fim...", "fim... "},
      {"casa.com", "casa ponto com"},
      {"www.br", "dábliudábliudábliu ponto bêérre"},
      {"fim.", "fim."},
      {"fim.\nOutra", "fim. Outra"},
      {"casa\nbola", "casa bola"},
      {"a\te\r\ni", "a e  i"},
      {"x@y", "xis arrôba ípsilon"},
      {"50%", "cinqüenta  porcento "},
      {"\x7f!", "  !"},
  };
  for (const auto& c : cases) EXPECT_EQ(N(c.in), c.out) << c.in;
}

TEST_F(Normalization, PunctuationLevels) {
  tts::LoadAbbreviationsText(Cp("ONU=ônu\nSet=setembro\n"));
  auto at = [](int level, const char* utf8) {
    tts::NormalizeOptions o;
    o.punctuation = static_cast<tts::Punctuation>(level);
    return Utf(tts::Normalize(Cp(utf8), o));
  };
  const struct {
    const char* in;
    const char* pauses;  // 0
    const char* code;    // 1
    const char* all;     // 2
  } cases[] = {
      {"a != b", "a  diferente de  bê", "a  diferente de  bê", "a  diferente de  bê"},
      {"a == b", "a  igual igual  bê", "a  igual igual  bê", "a  igual igual  bê"},
      {"x <= 3", "xis  menor que  igual  três ", "xis  menor ou igual a  três ", "xis  menor ou igual a  três "},
      {"a - b", "a , bê", "a  menos  bê", "a  menos  bê"},
      {"n - 1", "ene , um ", "ene  menos  um ", "ene  menos  um "},
      {"Serpa - v1.1", "Serpa , vê um ponto um ", "Serpa , vê um ponto um ", "Serpa , vê um ponto um "},
      {"x-1", "xis menos um ", "xis menos um ", "xis menos um "},
      {"-5", "menos cinco ", "menos cinco ", "menos cinco "},
      {"f(x)", "éfe(xis)", "éfe abre parênteses xis fecha parênteses ",
       "éfe abre parênteses xis fecha parênteses "},
      {"a[1:2]", "a abre colchete um :dois  fecha colchete ",
       "a abre colchete um  dois pontos dois  fecha colchete ",
       "a abre colchete um  dois pontos dois  fecha colchete "},
      {"if x:", "if xis:", "if xis:", "if xis dois pontos:"},
      {"Olá, mundo.", "Olá, mundo.", "Olá, mundo.", "Olá vírgula, mundo ponto."},
      {"max_len", "max len", "max len", "max sublinhado len"},
      {"print(0.125, 2345, \"a != b\")",
       "print(zero ponto cento e vinte e cinco , dois mil trezentos e quarenta e cinco ,  aspas a  diferente "
       "de  bê aspas )",
       "print abre parênteses zero ponto cento e vinte e cinco , dois mil trezentos e quarenta e cinco ,  "
       "aspas a  diferente de  bê aspas  fecha parênteses ",
       "print abre parênteses zero ponto cento e vinte e cinco  vírgula, dois mil trezentos e quarenta e "
       "cinco  vírgula,  aspas a  diferente de  bê aspas  fecha parênteses "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(at(0, c.in), c.pauses) << c.in;
    EXPECT_EQ(at(1, c.in), c.code) << c.in;
    EXPECT_EQ(at(2, c.in), c.all) << c.in;
  }
  EXPECT_EQ(tts::PunctuationLevel(""), tts::Punctuation::Pauses);
  EXPECT_EQ(tts::PunctuationLevel(" 1"), tts::Punctuation::Code);
  EXPECT_EQ(tts::PunctuationLevel("2"), tts::Punctuation::All);
  EXPECT_EQ(tts::PunctuationLevel("3"), tts::Punctuation::Pauses);
  EXPECT_EQ(tts::PunctuationLevel("x"), tts::Punctuation::Pauses);
}

TEST_F(Normalization, NamesAsCodeWritesThem) {
  tts::LoadAbbreviationsText(Cp("ONU=ônu\nSet=setembro\n"));
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"ValueError", "Value Error"},
      {"getHTTPResponse", "get agá tê tê pê Response"},
      {"HTML", "agá tê ême éle"},
      {"CPU e API", "sê pê ú e á pê í"},
      {"ONU", "ônu"},          // the abbreviation data has it as a word
      {"SET", "ésse é tê"},    // a row that is not the word itself does not count
      {"NÃO ATÉ", "NÃO ATÉ"},  // accents make words, not acronyms
      {"ABCDEF", "ABCDEF"},    // six capitals are a word
      {"__init__", "  init  "},
      {"1e10", "um é dez "},
      {"0x1F", "zero xis um éfe"},
      {"v1.2", "vê um ponto dois "},
      {"guarda-chuva", "guarda-chuva"},
  };
  for (const auto& c : cases) EXPECT_EQ(N(c.in), c.out) << c.in;
}

TEST_F(Normalization, SymbolNames) {
  EXPECT_EQ(Utf(tts::SymbolName('C')), " sê");
  EXPECT_EQ(Utf(tts::SymbolName('j')), "jota");
  EXPECT_EQ(Utf(tts::SymbolName('J')), "jóta");
  EXPECT_EQ(Utf(tts::SymbolName('n')), "ene");
  EXPECT_EQ(Utf(tts::SymbolName(0xE7)), "Cê cedilha");  // ç
  EXPECT_EQ(Utf(tts::SymbolName(0xF7)), "vezes");       // ÷
  EXPECT_EQ(Utf(tts::SymbolName(0xBA)), "ordinal masculino");
  for (int c : {0, 10, 127, 128, 160, 221, 223, 253, 254, 255}) EXPECT_EQ(tts::SymbolName(c), "") << c;
}

TEST_F(Normalization, AbbreviationFiles) {
  EXPECT_EQ(tts::AbbreviationLookup("SR"), "senhor");
  EXPECT_EQ(tts::AbbreviationLookup("Dra"), "doutora");
  EXPECT_EQ(tts::AbbreviationLookup(""), "");
  EXPECT_EQ(tts::AbbreviationLookup("no equals sign"), "");
  EXPECT_FALSE(tts::LoadAbbreviations("/nonexistent/portug.abr"));
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "A" + std::to_string(i) + "=x\n";
  tts::LoadAbbreviationsText(big + "\x01\xff=\xff\n");
  EXPECT_EQ(tts::AbbreviationLookup("A1999"), "x");
  EXPECT_EQ(tts::AbbreviationLookup("A2000"), "");  // the table holds 2000 rows
  EXPECT_TRUE(tts::LoadAbbreviations(std::string(SERPA_SOURCE_DIR) + "/data/sabia/portug.abr"));
  EXPECT_EQ(tts::AbbreviationLookup("SRA"), "senhora");
}

TEST_F(Normalization, HostileTextIsSafe) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  for (const std::string& t : {all, std::string(5000, '9'), std::string(5000, '.'),
                               std::string(3000, '-') + "1", std::string("9\xBA\xAA") + "os.as.o.",
                               std::string("1.") + std::string(400, '0')}) {
    const std::string out = tts::Normalize(t);
    EXPECT_FALSE(out.empty());
  }
}

}  // namespace
