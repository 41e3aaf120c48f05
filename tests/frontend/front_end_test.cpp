#include "frontend/front_end.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/process.h"

namespace {

TEST(FrontEnd, ScriptNameIsTrimmedAndQuotedOnce) {
  const struct { const char* in; const char* out; } cases[] = {
      {"teste.py", "teste.py"},
      {"  teste.py\t\r\n", "teste.py"},
      {"meu script.py", "\"meu script.py\""},
      {"\"meu script.py\"", "\"meu script.py\""},
      {" \x01meu script.py ", "\"meu script.py\""},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(frontend::SettleScriptName(c.in), c.out) << c.in;
}

TEST(FrontEnd, AChosenNameIsOneArgumentAndNeverAnOption) {
  const char* names[] = {"a.py",          "-c print(1).py", "-i.py",         "meu script.py", "\"-c\" \"x\".py",
                         "a\\\"b.py",     "fim\\",          "\tab\n.py",      "/x/-y.py",      "\"aspas\""};
  for (const char* n : names) {
    std::string settled = frontend::SettleScriptName(frontend::ChosenScriptArgument(n));
    auto argv = platform::SplitCommandLine("python3 -i " + settled);
    ASSERT_EQ(argv.size(), 3u) << n;
    std::string want = n[0] == '-' ? std::string("./") + n : n;
    EXPECT_EQ(argv[2], want) << n;
  }
  EXPECT_EQ(frontend::ChosenScriptArgument("a.py"), "a.py");
}

TEST(FrontEnd, InterpreterSearchOrder) {
  setenv("SERPA_PYTHON", "/nonexistent/python", 1);
  setenv("SERPA_PYTHON_LIST", "/also/missing:/bin/sh:/usr/bin/python3", 1);
  auto list = frontend::InterpreterCandidates();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], "/nonexistent/python");
  EXPECT_EQ(frontend::FindInterpreter(), "/bin/sh");  // the first that exists
  setenv("SERPA_PYTHON_LIST", "/missing/one:/missing/two", 1);
  EXPECT_EQ(frontend::FindInterpreter(), "");
  unsetenv("SERPA_PYTHON_LIST");
  unsetenv("SERPA_PYTHON");
  list = frontend::InterpreterCandidates();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], "/usr/bin/python3");
}

}  // namespace
