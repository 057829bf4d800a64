#include "app/code_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/test_support.h"

namespace {

using testing_support::Escaped;
using testing_support::Utf16WithMark;

std::vector<std::string> CodesOf(const std::string &list) {
  FILE *codes = tmpfile();
  EXPECT_NE(codes, nullptr);
  fwrite(list.data(), 1, list.size(), codes);
  rewind(codes);
  std::vector<std::string> handed;
  RunLog none;
  EXPECT_TRUE(ReadCodeList(codes, none, [&handed](const char *code) {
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

// What reading a list gives: the codes handed on, the result, and the text on standard error, which
// is also all that the log receives.
struct Reading {
  std::vector<std::string> codes;
  bool read = false;
  std::string error;
};

std::string WholeStream(FILE *stream) {
  rewind(stream);
  std::string bytes;
  for (int c; (c = getc(stream)) != EOF;) {
    bytes += static_cast<char>(c);
  }
  return bytes;
}

Reading ReadList(const std::string &list) {
  Reading reading;
  FILE *codes = tmpfile();
  FILE *log_file = tmpfile();
  EXPECT_NE(codes, nullptr);
  EXPECT_NE(log_file, nullptr);
  RunLog log(log_file);  // closes it
  fwrite(list.data(), 1, list.size(), codes);
  rewind(codes);
  testing::internal::CaptureStderr();
  reading.read = ReadCodeList(codes, log, [&reading](const char *code) {
    reading.codes.push_back(code);
    return true;
  });
  reading.error = testing::internal::GetCapturedStderr();
  EXPECT_EQ(WholeStream(log_file), reading.error);
  fclose(codes);
  return reading;
}

std::string ReadError(unsigned piece) {
  return "Error: Error reading input file \"zarn.ini\" at line " + std::to_string(piece) + "!\r\n";
}

// A list saved with a byte-order mark gives the codes of the same text saved as plain bytes.
TEST(ReadCodeListTest, ListWithAByteOrderMarkReadsAsItsText) {
  const std::vector<std::u16string> texts = {
      u"ATT\r\nNUK\r\n",
      u"AB\nC\nDEF\n",
      u"\r\n\n\r\n\r\nX\n\n",
      u"last",
      u"ABCDEFG\n",
      u" A \r\n  \r\n",
      u"a\rb\n",
      u"\u00E9t\u00E9\n",
      std::u16string(u"A\0B\nC", 5),
      u"",
  };
  for (const std::u16string &text : texts) {
    const std::string bytes(text.begin(), text.end());
    SCOPED_TRACE(Escaped(bytes));
    const std::vector<std::string> codes = CodesOf(bytes);
    const std::vector<std::pair<std::string, std::string>> forms = {
        {"UTF-16 LE", Utf16WithMark(text, false)},
        {"UTF-16 BE", Utf16WithMark(text, true)},
        {"UTF-8", "\xEF\xBB\xBF" + bytes},
    };
    for (const auto &[name, list] : forms) {
      SCOPED_TRACE(name);
      const Reading reading = ReadList(list);
      EXPECT_TRUE(reading.read);
      EXPECT_EQ(reading.codes, codes);
      EXPECT_EQ(reading.error, "");
    }
  }
}

// In UTF-16 a character above 255, which no byte of a code can be, and a lone final byte fail the
// piece they are met in, counted as a list of bytes counts its pieces; the codes before it have
// been handed on.
TEST(ReadCodeListTest, Utf16ThatIsNoListOfBytesIsAReadError) {
  struct Case {
    const char *name;
    std::string list;
    std::vector<std::string> codes;
    unsigned piece;
  };
  const std::vector<Case> cases = {
      {"euro sign in the second line", Utf16WithMark(u"AB\r\nX\u20ACY\r\n", false), {"AB"}, 3},
      {"big-endian, first character", Utf16WithMark(u"\u0100", true), {}, 1},
      {"a character 256 after three-character lines",
       Utf16WithMark(u"ATT\r\nNUK\r\n\u0100", false),
       {"ATT", "NUK"},
       5},
      {"after a CR that ended the code", Utf16WithMark(u"A\r\u0141", false), {}, 1},
      {"a surrogate pair", Utf16WithMark(u"Z\nQ\U0001F600\n", true), {"Z"}, 2},
      {"odd byte after a CR LF line", Utf16WithMark(u"AB\r\n", false) + "C", {"AB"}, 3},
      {"odd byte after a full piece",
       Utf16WithMark(u"ABC", true) + std::string(1, '\0'),
       {"ABC"},
       2},
      {"odd byte inside the last piece", Utf16WithMark(u"last", false) + "\n", {"las"}, 2},
      {"odd byte after the mark",
       "\xFF\xFE"
       "A",
       {},
       1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Reading reading = ReadList(c.list);
    EXPECT_FALSE(reading.read);
    EXPECT_EQ(reading.codes, c.codes);
    EXPECT_EQ(reading.error, ReadError(c.piece));
  }
}

// Only a whole mark at the very start is one: anything else is bytes of codes, as it always was.
TEST(ReadCodeListTest, BytesThatOnlyLookLikeAMarkBelongToTheCodes) {
  struct Case {
    std::string list;
    std::vector<std::string> codes;
  };
  const std::vector<Case> cases = {
      {"\xFF", {"\xFF"}},
      {"\xFE\n", {"\xFE"}},
      {"\xFFX\r\nY", {"\xFFX", "Y"}},
      {"\xFE\xFE\xFF\xFF", {"\xFE\xFE\xFF", "\xFF"}},
      {"\xEF", {"\xEF"}},
      {"\xEF\xBB", {"\xEF\xBB"}},
      {"\xEF\xBB\n", {"\xEF\xBB"}},
      {"\xEF\xBBXYZ", {"\xEF\xBBX", "YZ"}},
      {"\xEF\n\xBB\xBF", {"\xEF", "\xBB\xBF"}},
      {"\xEF\xBB\xBF", {}},
      {"\xEF\xBB\xBF\xEF\xBB\xBF", {"\xEF\xBB\xBF"}},
      {"\xEF\xBB\xBF\xFF\xFE"
       "A\n",
       {"\xFF\xFE"
        "A"}},
      {"A\xFF\xFE", {"A\xFF\xFE"}},
      {"\n\xEF\xBB\xBF", {"\xEF\xBB\xBF"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Escaped(c.list));
    const Reading reading = ReadList(c.list);
    EXPECT_TRUE(reading.read);
    EXPECT_EQ(reading.codes, c.codes);
    EXPECT_EQ(reading.error, "");
  }
}

TEST(ReadCodeListTest, StopsWhenTheHandlerFails) {
  FILE *codes = tmpfile();
  ASSERT_NE(codes, nullptr);
  fputs("A\nB\nC\n", codes);
  rewind(codes);
  std::vector<std::string> handed;
  RunLog none;
  EXPECT_FALSE(ReadCodeList(codes, none, [&handed](const char *code) {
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
  FILE *log_file = tmpfile();
  ASSERT_NE(log_file, nullptr);
  RunLog log(log_file);  // closes it
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ReadCodeList(codes, log, [](const char *) { return true; }));
  const std::string text = "Error: Error reading input file \"zarn.ini\" at line 1!\r\n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), text);
  rewind(log_file);
  char logged[100] = {};
  EXPECT_EQ(fread(logged, 1, sizeof logged - 1, log_file), text.size());
  EXPECT_EQ(logged, text);
  fclose(codes);
}
#endif

}  // namespace
