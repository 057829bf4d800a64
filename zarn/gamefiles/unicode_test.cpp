#include "zarn/gamefiles/internal/unicode.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

using zarn::internal::Utf16ToUtf8;
using zarn::internal::Utf8ToUtf16;

namespace {

TEST(Utf8ToUtf16Test, ValidUtf8) {
  struct Case {
    const char *label;
    const char *utf8;
    std::u16string utf16;
  };
  const std::vector<Case> cases = {
      {"empty", "", u""},
      {"ASCII", "C:\\Games/pdata.hst", u"C:\\Games/pdata.hst"},
      {"Latin-1", "J\xC3\xBCrgen", u"J\u00FCrgen"},
      {"the first two-byte value", "\xC2\x80", u"\u0080"},
      {"Cyrillic", "\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0", u"\u0418\u0433\u0440\u0430"},
      {"CJK", "\xE6\xB8\xB8\xE6\x88\x8F", u"\u6E38\u620F"},
      {"the values around the surrogates", "\xED\x9F\xBF\xEE\x80\x80", u"\uD7FF\uE000"},
      {"four bytes: a surrogate pair",
       "a\xF0\x9F\x8E\xAE"
       "b",
       u"a\U0001F3AEb"},
      {"the first and the last four-byte values", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       u"\U00010000\U0010FFFF"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    std::u16string utf16 = u"left as it was";
    ASSERT_TRUE(Utf8ToUtf16(c.utf8, &utf16));
    EXPECT_EQ(utf16, c.utf16);
  }
}

TEST(Utf8ToUtf16Test, AnythingElseFails) {
  struct Case {
    const char *label;
    const char *utf8;
  };
  const std::vector<Case> cases = {
      {"a stray continuation byte", "ab\x80"},
      {"a cut-off sequence at the end", "Igra \xD0"},
      {"a cut-off sequence before more text", "\xE6\xB8 x"},
      {"a four-byte sequence cut off after three", "\xF0\x9F\x8E"},
      {"an overlong slash",
       "a\xC0\xAF"
       "b"},
      {"an overlong NUL", "\xC1\x80"},
      {"an overlong three-byte form", "\xE0\x9F\xBF"},
      {"an overlong four-byte form", "\xF0\x8F\xBF\xBF"},
      {"an encoded high surrogate", "\xED\xA0\x80"},
      {"an encoded low surrogate", "\xED\xBF\xBF"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
      {"a lead byte of no UTF-8", "\xF5\x80\x80\x80"},
      {"the byte FF", "\xFF"},
      {"Latin-1 bytes, not UTF-8", "J\xFCrgen"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    std::u16string utf16 = u"left as it was";
    errno = 0;
    EXPECT_FALSE(Utf8ToUtf16(c.utf8, &utf16));
    EXPECT_EQ(errno, EILSEQ);
    EXPECT_EQ(utf16, u"left as it was");
  }
  errno = 0;
  std::u16string utf16 = u"left as it was";
  EXPECT_FALSE(Utf8ToUtf16(nullptr, &utf16));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(utf16, u"left as it was");
}

TEST(Utf16ToUtf8Test, Utf16BecomesUtf8) {
  struct Case {
    const char *label;
    std::u16string utf16;
    std::string utf8;
  };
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
    std::string utf8 = "left as it was";
    ASSERT_TRUE(Utf16ToUtf8(c.utf16, &utf8));
    EXPECT_EQ(utf8, c.utf8);
  }
}

TEST(Utf16ToUtf8Test, ALoneSurrogateHasNoUtf8) {
  const std::vector<std::u16string> cases = {
      {u'a', char16_t(0xD800)},                    // a high one at the end
      {char16_t(0xDBFF), u'a'},                    // a high one before no low one
      {char16_t(0xDC00), u'a'},                    // a low one first
      {char16_t(0xD83C), char16_t(0xD83C)},        // two high ones
      {u'x', char16_t(0xDFFF), char16_t(0xD800)},  // a low one before a high one
  };
  for (const std::u16string &utf16 : cases) {
    SCOPED_TRACE(testing::PrintToString(std::vector<int>(utf16.begin(), utf16.end())));
    std::string utf8 = "left as it was";
    EXPECT_FALSE(Utf16ToUtf8(utf16, &utf8));
    EXPECT_EQ(utf8, "left as it was");
  }
}

}  // namespace
