/*
 * Checks the UTF-16 to UTF-8 conversion with two tables: texts covering each length from one to
 * four bytes, compared byte for byte, and broken surrogate sequences, which must be refused with
 * the output string untouched.
 */
#include "app/wide_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(WideArgumentsTest, Utf16BecomesUtf8) {
  struct Case {
    const char *label;
    std::u16string utf16;
    std::string utf8;
  };
  // U+07FF and U+FFFF are the last values of two and three bytes: a bound off by one would give
  // them a byte too many.
  const std::vector<Case> cases = {
      {"empty", u"", ""},
      {"ASCII", u"C:\\Games\\My Game\"", "C:\\Games\\My Game\""},
      {"Latin-1", u"J\u00FCrgen", "J\xC3\xBCrgen"},
      {"the last two-byte value", u"\u07FF", "\xDF\xBF"},
      {"Cyrillic", u"\u0418\u0433\u0440\u0430", "\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0"},
      {"CJK", u"\u6E38\u620F", "\xE6\xB8\xB8\xE6\x88\x8F"},
      {"the last value of the first plane", u"\uFFFF", "\xEF\xBF\xBF"},
      {"a pair: four bytes", u"a\U0001F3AEb",
       "a\xF0\x9F\x8E\xAE"
       "b"},
      {"the highest pair", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    // The preset text makes the empty case count: success must replace the old content even with
    // nothing.
    std::string utf8 = "left as it was";
    ASSERT_TRUE(Utf16ToUtf8(c.utf16, &utf8));
    EXPECT_EQ(utf8, c.utf8);
  }
}

TEST(WideArgumentsTest, ALoneSurrogateHasNoUtf8) {
  const std::vector<std::u16string> cases = {
      {u'a', char16_t(0xD800)},                    // a high one at the end
      {char16_t(0xDBFF), u'a'},                    // a high one before no low one
      {char16_t(0xDC00), u'a'},                    // a low one first
      {char16_t(0xD83C), char16_t(0xD83C)},        // two high ones
      {u'x', char16_t(0xDFFF), char16_t(0xD800)},  // a low one before a high one
  };
  for (const std::u16string &utf16 : cases) {
    // The units are traced as numbers, since a lone surrogate has no valid text form to print.
    SCOPED_TRACE(testing::PrintToString(std::vector<int>(utf16.begin(), utf16.end())));
    std::string utf8 = "left as it was";
    EXPECT_FALSE(Utf16ToUtf8(utf16, &utf8));
    EXPECT_EQ(utf8, "left as it was");
  }
}

}  // namespace
