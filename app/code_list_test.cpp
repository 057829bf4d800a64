#include "app/code_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/test_support.h"

namespace {

std::vector<std::string> CodesOf(const std::string &list) {
  FILE *codes = tmpfile();
  EXPECT_NE(codes, nullptr);
  fwrite(list.data(), 1, list.size(), codes);
  rewind(codes);
  std::vector<std::string> handed;
  EXPECT_TRUE(ReadCodeList(codes, stderr, [&handed](const char *code) {
    handed.push_back(code);
    return true;
  }));
  fclose(codes);
  return handed;
}

TEST(ReadCodeListTest, CutsTheListIntoCodes) {
  struct Case {
    std::string list;
    std::vector<std::string> codes;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"AB\r\nC\r\nDEF\r\n", {"AB", "C", "DEF"}},
      {"AB\nC\nDEF\n", {"AB", "C", "DEF"}},
      {"\r\n\n\r\n\r\nX\n\n", {"X"}},
      {"last", {"las", "t"}},
      {"ABCDEF\r\n", {"ABC", "DEF"}},
      {"ABCDEFG\n", {"ABC", "DEF", "G"}},
      {" A \r\n  \r\n", {" A ", "  "}},
      {"a\rb\n", {"a"}},  // a lone CR ends the code: the rest of its piece is dropped
      {std::string("A\0B\nC", 5), {"A", "C"}},
      {"\xE9t\xE9\n", {"\xE9t\xE9"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(CodesOf(c.list), c.codes);
  }
}

TEST(ReadCodeListTest, StopsWhenTheHandlerFails) {
  FILE *codes = tmpfile();
  ASSERT_NE(codes, nullptr);
  fputs("A\nB\nC\n", codes);
  rewind(codes);
  std::vector<std::string> handed;
  EXPECT_FALSE(ReadCodeList(codes, stderr, [&handed](const char *code) {
    handed.push_back(code);
    return handed.size() < 2;
  }));
  EXPECT_EQ(handed, (std::vector<std::string>{"A", "B"}));
  fclose(codes);
}

#ifndef _WIN32
// A directory opens for reading on Linux, and its first read fails with an error, not the end.
TEST(ReadCodeListTest, ReadErrorIsReportedWithThePieceCount) {
  testing_support::TempDir dir;
  FILE *codes = fopen(dir.path().c_str(), "rb");
  ASSERT_NE(codes, nullptr);
  FILE *log = tmpfile();
  ASSERT_NE(log, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ReadCodeList(codes, log, [](const char *) { return true; }));
  const std::string text = "Error: Error reading input file \"zarn.ini\" at line 1!\r\n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), text);
  rewind(log);
  char logged[100] = {};
  EXPECT_EQ(fread(logged, 1, sizeof logged - 1, log), text.size());
  EXPECT_EQ(logged, text);
  fclose(log);
  fclose(codes);
}
#endif

}  // namespace
