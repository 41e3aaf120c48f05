#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "translate/message_table.h"
#include "translate/quoted.h"

namespace {

std::string Table(const std::string& line) {
  std::string out;
  return translate::TableTranslate(line, out) ? out : "<none>";
}

TEST(MessageTable, SlotsCarryTheirTextAcross) {
  ASSERT_EQ(translate::LoadMessageTable(
                "# comment\n"
                "NameError: name {1} is not defined. Did you mean: {2}?\tNome {1}, talvez {2}?\n"
                "NameError: name {1} is not defined\tNome {1} indefinido\r\n"
                "can only concatenate {1} (not {2}) to {1}\t{1} com {2}\n"
                "Total: {1}\tTotal \xC3\xA9 {1}\n"),
            4);
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"NameError: name 'x' is not defined", "Nome 'x' indefinido"},
      {"  NameError: name 'x y' is not defined   ", "Nome 'x y' indefinido"},
      {"NameError: name 'pritn' is not defined. Did you mean: 'print'?",
       "Nome 'pritn', talvez 'print'?"},
      {"can only concatenate str (not \"int\") to str", "str com \"int\""},
      {"can only concatenate str (not \"int\") to list", "<none>"},  // {1} twice must agree
      {"Total: 5", "Total \xE9 5"},
      {"Total: ", "<none>"},  // a slot is never empty
      {"NameError: name 'x' is not defined!", "<none>"},
      {"", "<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Table(c.in), c.out) << c.in;
}

TEST(MessageTable, BrokenLinesAreSkippedAndTheRestKept) {
  std::string hostile =
      "no tab at all\n"
      "two\ttabs\there\n"
      "\tempty English\n"
      "empty Portuguese\t\n"
      "{1}{2}\tside by side\n"
      "needs {1}\tgives {2}\n"
      "{0} and {10}\tliteral {0}\n";
  hostile += std::string(5000, 'x') + "\tlong\n";
  hostile += "bad \xFF\xFE utf8\tok\n";
  hostile += std::string("nul \0 inside\tok\n", 16);
  hostile += "{\t}\n";
  hostile += "good {1}\tbom {1}";  // no line end at the very end
  EXPECT_EQ(translate::LoadMessageTable(hostile), 5);
  EXPECT_EQ(Table("good one"), "bom one");
  EXPECT_EQ(Table("{0} and {10}"), "literal {0}");
  EXPECT_EQ(Table("bad ?? utf8"), "ok");
  EXPECT_EQ(Table("no tab at all"), "<none>");
  EXPECT_EQ(Table("needs x"), "<none>");
  EXPECT_EQ(translate::LoadMessageTable(""), 0);
  EXPECT_EQ(translate::LoadMessageTable(std::string("\0\0\0\n\n\t\t\n", 8)), 0);
}

TEST(MessageTable, OurTableLoadsWhole) {
  std::ifstream in(std::string(SERPA_SOURCE_DIR) + "/data/translate/python.tsv");
  std::stringstream text;
  text << in.rdbuf();
  int templates = 0;
  std::string line;
  while (std::getline(text, line))
    if (!line.empty() && line[0] != '#') ++templates;
  ASSERT_GT(templates, 50);
  EXPECT_EQ(translate::LoadMessageTable(text.str()), templates);
  translate::ResetMessageTable();
}

TEST(Quoted, QuotesAndTheClassNameBecomePlaceholdersAndComeBack) {
  struct Case {
    const char* in;
    const char* guarded;
    size_t parts;
  } cases[] = {
      {"NameError: name 'push' is not defined", "zzq0zz: name zzq1zz is not defined", 2},
      {"open \"data.txt\" and 'x'", "open zzq0zz and zzq1zz", 2},
      {"I can't, don't", "I can't, don't", 0},
      {"it's 'a' test", "it's zzq0zz test", 1},
      {"'unclosed quote", "'unclosed quote", 0},
      {"'' empty", "'' empty", 0},
      {"json.decoder.JSONDecodeError: bad", "zzq0zz: bad", 1},
      {"Note: plain word", "Note: plain word", 0},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> parts;
    std::string g = translate::ProtectQuoted(c.in, parts);
    EXPECT_EQ(g, c.guarded) << c.in;
    EXPECT_EQ(parts.size(), c.parts) << c.in;
    EXPECT_EQ(translate::RestoreQuoted(g, parts), c.in) << c.in;
  }
  std::vector<std::string> parts(12);
  for (size_t i = 0; i < parts.size(); ++i) parts[i] = "'" + std::to_string(i) + "'";
  EXPECT_EQ(translate::RestoreQuoted("zzq1zz zzq10zz Zzq11zz", parts), "'1' '10' '11'");
}

}  // namespace
