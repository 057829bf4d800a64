/*
 * Checks the observable behaviour of XString, mostly through tables of cases. A typical row gives
 * a start text, an operation and the expected text, and a loop runs the rows under SCOPED_TRACE so
 * that a failure names its row. Two states run through the tests: a set string, which may be
 * empty, and an unset one, which also reads as "" but hands out a null buffer. MAKE_STRING brings
 * a string into either state and IsUnset tells them apart after the operation. Buffer addresses
 * are compared where it matters whether an operation keeps or replaces the block.
 */
#include "zarn/strings/xstring.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "testing/format_through.h"

using testing_support::FormatThrough;
using zarn::EqualNoCase;
using zarn::NotEqualNoCase;
using zarn::TextCompareNoCase;
using zarn::XString;

namespace {

// long is 64 bits wide here, 32 bits wide in the -m32 build.
#if LONG_MAX == 2147483647L
#define LONG_MIN_TEXT "-2147483648"
// These are string literals, not computed texts, so they can be joined to a neighbour at compile
// time, as in "n=" LONG_MIN_TEXT, and the expected digits do not depend on the conversion being
// tested.
#define LONG_MAX_TEXT "2147483647"
#define ULONG_MAX_TEXT "4294967295"
#else
#define LONG_MIN_TEXT "-9223372036854775808"
#define LONG_MAX_TEXT "9223372036854775807"
#define ULONG_MAX_TEXT "18446744073709551615"
#endif

// An unset string hands out a null buffer; that is the one direct way to see the state.
bool IsUnset(XString &s) {
  // The call must pass no size: GetBuffer() leaves an unset string as it is, while GetBuffer(4)
  // gives it a block and so would change the state being asked about.
  return s.GetBuffer() == nullptr;
}

// A string in the state named by `text`: unset for null, otherwise set to the text.
// (Built in place: returning one by value could pass through the copy constructor, which
// always yields a set string.)
#define MAKE_STRING(name, text) \
  XString name;                 \
  name = (text)

// Makes a null pointer and an empty text look different in a trace: <null> against a pair of
// quotes. The null test has to come first, since std::string cannot be built from a null pointer.
std::string Show(const char *text) {
  return text == nullptr ? "<null>" : "\"" + std::string(text) + "\"";
}

// ---------------------------------------------------------------------------------------------
// Construction and assignment

struct ConstructionCase {
  const char *name;
  // A lambda without captures converts to this plain function pointer, so a row can hold the code
  // that builds its string and run it later, inside the loop and under the row's trace.
  XString (*make)();
  const char *text;
  // Needed beside the text because "" is the reading of both an unset and a set empty string.
  bool set;
};

// In this table the default constructor alone leaves a string unset. A copy of an unset string, a
// null text and a count of zero or less all give a set empty string. Assignment follows another
// rule: there a null text or an unset source makes the target unset.
TEST(XStringConstruction, YieldsTextAndState) {
  const ConstructionCase cases[] = {
      {"default", [] { return XString(); }, "", false},
      {"copy of unset",
       [] {
         // The copy constructor is called explicitly on a named string, so it runs at least once
         // whether or not the return value is built in place. A second copy would be set as well
         // and would not change the result.
         XString unset;
         return XString(unset);
       },
       "", true},
      {"copy of text",
       [] {
         XString source("abc");
         return XString(source);
       },
       "abc", true},
      {"null text", [] { return XString(static_cast<const char *>(nullptr)); }, "", true},
      {"empty text", [] { return XString(""); }, "", true},
      {"counted, cut", [] { return XString("abcdef", 3); }, "abc", true},
      {"counted, short text", [] { return XString("ab", 5); }, "ab", true},
      {"counted, null text", [] { return XString(nullptr, 2); }, "", true},
      {"counted, negative", [] { return XString("abc", -1); }, "", true},
      {"counted, unterminated",
       [] {
         // There is no terminator after 'z', so the constructor may look at no more than the
         // counted characters. One that measured the text with strlen before cutting it to 2 would
         // run past the array.
         static const char raw[3] = {'x', 'y', 'z'};
         return XString(raw, 2);
       },
       "xy", true},
      {"repeated, default count", [] { return XString('x'); }, "x", true},
      {"repeated, three", [] { return XString('x', 3); }, "xxx", true},
      {"repeated, zero count", [] { return XString('x', 0); }, "", true},
      {"repeated, negative count", [] { return XString('x', -2); }, "", true},
      {"repeated NUL", [] { return XString('\0', 3); }, "", true},
      {"repeated high byte", [] { return XString('\xE9', 2); }, "\xE9\xE9", true},
      {"int -5", [] { return XString(-5); }, "-5", true},
      {"int 0", [] { return XString(0); }, "0", true},
      {"int min", [] { return XString(INT32_MIN); }, "-2147483648", true},
      {"long min", [] { return XString(LONG_MIN); }, LONG_MIN_TEXT, true},
      {"long max", [] { return XString(LONG_MAX); }, LONG_MAX_TEXT, true},
      {"unsigned above int max", [] { return XString(3000000000u); }, "3000000000", true},
      {"unsigned max", [] { return XString(UINT32_MAX); }, "4294967295", true},
      {"unsigned long max", [] { return XString(ULONG_MAX); }, ULONG_MAX_TEXT, true},
  };
  for (const ConstructionCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The default row depends on the returned object being built directly in s, as C++17
    // guarantees. A pass through the copy constructor would turn the unset string into a set one
    // and fail the row.
    XString s = c.make();
    // The string converts itself to const char * here. An unset one converts to "" and not to
    // null, which EXPECT_STREQ would report as different from the empty text.
    EXPECT_STREQ(c.text, s);
    // The length runs to the first NUL: the row that repeats NUL three times expects 0, not 3.
    EXPECT_EQ(static_cast<int>(strlen(c.text)), s.GetLength());
    EXPECT_EQ(c.set, !IsUnset(s));
  }
}

// Copy construction and assignment both duplicate the text at once, so a write through one string,
// or through a pointer into its block, cannot show up in the other.
TEST(XStringConstruction, CopiesNeverShareABlock) {
  XString original("abc");
  XString copy(original);
  // Asserted before the write, because with a shared block SetAt would change both texts and the
  // check below would merely fail again for the same reason.
  ASSERT_NE(original.GetBuffer(), copy.GetBuffer());
  copy.SetAt(0, 'X');
  EXPECT_STREQ("abc", original);
  XString assigned;
  assigned = original;
  ASSERT_NE(original.GetBuffer(), assigned.GetBuffer());
}

struct AssignmentCase {
  const char *name;
  const char *start;  // null: unset
  // Takes the string by reference, so that a row can also assign from the target itself or from a
  // pointer into its block.
  void (*assign)(XString &);
  const char *text;
  bool set;
};

// The source decides the state afterwards, whatever the target was: an unset string or a null text
// makes it unset, while "", a NUL character or a set empty string makes it set and empty.
TEST(XStringAssignment, ReplacesTextAndState) {
  const AssignmentCase cases[] = {
      {"unset string onto text", "abc",
       [](XString &s) {
         XString unset;
         s = unset;
       },
       "", false},
      {"empty set string onto unset", nullptr,
       [](XString &s) {
         XString empty("");
         s = empty;
       },
       "", true},
      {"string onto text", "abc",
       [](XString &s) {
         XString other("xy");
         s = other;
       },
       "xy", true},
      {"null text", "abc", [](XString &s) { s = static_cast<const char *>(nullptr); }, "", false},
      {"empty text", nullptr, [](XString &s) { s = ""; }, "", true},
      {"text", nullptr, [](XString &s) { s = "hello"; }, "hello", true},
      {"character", "abc", [](XString &s) { s = 'q'; }, "q", true},
      {"NUL character", nullptr, [](XString &s) { s = '\0'; }, "", true},
      {"itself", "abc",
       [](XString &s) {
         // The reference avoids a plain s = s, which some compilers warn about. An assignment that
         // released the old block before copying would lose "abc" here.
         const XString &same = s;
         s = same;
       },
       "abc", true},
      {"itself, unset", nullptr,
       [](XString &s) {
         // Self-assignment must keep the state too: the unset string may not come out as a set
         // empty one.
         const XString &same = s;
         s = same;
       },
       "", false},
      {"its own text", "abc", [](XString &s) { s = static_cast<const char *>(s); }, "abc", true},
      {"tail of its own text", "abcdef", [](XString &s) { s = s.GetBuffer() + 2; }, "cdef", true},
  };
  // The last two rows pass pointers into the string's own block, so the characters must be copied
  // before that block is released or overwritten. For "abcdef" the pointer at offset 2 has to
  // yield "cdef".
  for (const AssignmentCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Relies on the assignment of a null text giving an unset string, which the row "null text"
    // checks starting from a set one.
    MAKE_STRING(s, c.start);
    c.assign(s);
    EXPECT_STREQ(c.text, s);
    EXPECT_EQ(c.set, !IsUnset(s));
  }
}

// Each assignment operator returns a reference to its left operand. Taking the address also
// requires an lvalue, so an operator that returned a copy would not compile here.
TEST(XStringAssignment, ReturnsTheStringItself) {
  XString s;
  XString other("x");
  EXPECT_EQ(&s, &(s = other));
  EXPECT_EQ(&s, &(s = "y"));
  EXPECT_EQ(&s, &(s = 'z'));
}

// ---------------------------------------------------------------------------------------------
// Set versus unset, accessors and raw buffers

TEST(XStringState, UnsetAndSetEmptyReadAlikeButCompareApart) {
  XString unset;
  XString empty("");
  // Walks over pointers because a braced list of the strings themselves would copy them, and the
  // copy of the unset string would be set.
  for (XString *s : {&unset, &empty}) {
    EXPECT_STREQ("", *s);
    EXPECT_EQ(0, s->GetLength());
    EXPECT_TRUE(s->IsEmpty());
    EXPECT_EQ(0, s->GetAt(0));
  }
  EXPECT_EQ(nullptr, unset.GetBuffer());
  EXPECT_NE(nullptr, empty.GetBuffer());
  // Compare and CompareNoCase rank an unset string before a set empty one. The relational
  // operators do not make this difference: for them an unset string equals "".
  EXPECT_EQ(-1, unset.Compare(""));
  EXPECT_EQ(0, empty.Compare(""));
  EXPECT_EQ(-1, unset.CompareNoCase(""));
  EXPECT_EQ(0, empty.CompareNoCase(""));

  XString text("a");
  EXPECT_FALSE(text.IsEmpty());
  // Empty() goes back to the unset state and not to a set empty text, so a pointer taken from
  // GetBuffer() earlier must not be used after it.
  text.Empty();
  EXPECT_TRUE(IsUnset(text));
  text.Empty();  // twice is harmless
  EXPECT_TRUE(IsUnset(text));
}

// The text has three characters, at positions 0 to 2. Position 3, negative positions and positions
// far beyond the end read as 0, and the subscript operator follows the same rule as GetAt.
TEST(XStringState, GetAtAndSubscriptStayInsideTheText) {
  XString s("ab\xC8");
  const struct {
    int position;
    // Declared as char so that '\xC8' has the same value on both sides whether the platform's char
    // is signed or unsigned.
    char expected;
  } cases[] = {{-1, 0}, {0, 'a'}, {2, '\xC8'}, {3, 0}, {100, 0}, {INT_MIN, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(c.expected, s.GetAt(c.position));
    EXPECT_EQ(c.expected, s[c.position]);
  }
}

struct SetAtCase {
  const char *start;
  int position;
  char c;
  const char *text;
};

// A position equal to the length is refused, so SetAt cannot overwrite the terminator: 'X' at 3
// leaves "abc" alone. Nor does it ever lengthen the text or give an unset string a block.
TEST(XStringState, SetAtChangesOnlyExistingCharacters) {
  const SetAtCase cases[] = {
      {"abc", 1, 'X', "aXc"}, {"abc", 3, 'X', "abc"}, {"abc", -1, 'X', "abc"},
      {"abc", 1, '\0', "a"},  {"", 0, 'X', ""},       {nullptr, 0, 'X', ""},
  };
  for (const SetAtCase &c : cases) {
    SCOPED_TRACE(Show(c.start) + " at " + std::to_string(c.position));
    MAKE_STRING(s, c.start);
    s.SetAt(c.position, c.c);
    EXPECT_STREQ(c.text, s);
    // Writing a NUL shortens the string: "abc" with NUL at 1 becomes "a", and its length drops
    // from 3 to 1.
    EXPECT_EQ(static_cast<int>(strlen(c.text)), s.GetLength());
    EXPECT_EQ(c.start == nullptr, IsUnset(s));
  }
}

TEST(XStringRawBuffer, GrowWriteAndSetLength) {
  XString s("ab");
  // The size counts characters without the terminator, and the call may move the text to another
  // block, so only the pointer it returns is used from here on.
  char *block = s.GetBuffer(5);
  ASSERT_NE(nullptr, block);
  EXPECT_STREQ("ab", s);      // growing keeps the text
  memcpy(block, "hello", 6);  // five characters and the terminator fit
  EXPECT_STREQ("hello", s);
  // Copies no terminator, so the block holds "xyzlo" at this point. GetBufferSetLength(3) then
  // puts the NUL at index 3, which cuts off the rest of "hello".
  memcpy(block, "xyz", 3);
  EXPECT_STREQ("xyz", s.GetBufferSetLength(3));
  EXPECT_EQ(3, s.GetLength());
}

TEST(XStringRawBuffer, SmallerRequestsKeepTheBlock) {
  XString s("abcdef");
  char *block = s.GetBuffer();
  EXPECT_EQ(block, s.GetBuffer(3));  // below the length: nothing to do
  // A negative size counts as a small request. It must not be turned into a huge unsigned size,
  // nor cut the text as SetLength(-1) does.
  EXPECT_EQ(block, s.GetBuffer(-1));
  EXPECT_STREQ("abcdef", s);
}

struct SetLengthCase {
  const char *start;
  int n;
  const char *text;
};

// A length above the present one does not make the text appear longer: "ab" set to 4 still reads
// "ab", because its own terminator at index 2 comes first. A negative length acts like 0.
TEST(XStringRawBuffer, SetLengthCutsOrPutsATerminator) {
  const SetLengthCase cases[] = {
      {"abcdef", 2, "ab"}, {"abcdef", 0, ""}, {"abcdef", -1, ""}, {"ab", 4, "ab"}, {nullptr, 3, ""},
  };
  for (const SetLengthCase &c : cases) {
    SCOPED_TRACE(Show(c.start) + " to " + std::to_string(c.n));
    MAKE_STRING(s, c.start);
    s.SetLength(c.n);
    EXPECT_STREQ(c.text, s);
    // SetLength leaves the string set even when it started unset, unlike SetAt and the trimming
    // methods, which leave an unset string unset.
    EXPECT_FALSE(IsUnset(s));
  }
}

// For an unset string both calls allocate, and the new block already reads as "" before anything
// is written to it.
TEST(XStringRawBuffer, UnsetStringsGetABlockOfTheAskedSize) {
  XString grown;
  char *block = grown.GetBuffer(4);
  ASSERT_NE(nullptr, block);
  EXPECT_STREQ("", grown);
  // Five bytes are the four characters asked for plus the terminator, which is the full room that
  // GetBuffer(4) promises.
  memcpy(block, "wxyz", 5);
  EXPECT_STREQ("wxyz", grown);

  XString sized;
  block = sized.GetBufferSetLength(3);
  ASSERT_NE(nullptr, block);
  EXPECT_STREQ("", sized);
  // Copies just three characters, so the text ends properly only because GetBufferSetLength(3) has
  // already put a NUL at index 3.
  memcpy(block, "abc", 3);
  EXPECT_STREQ("abc", sized);
}

// ---------------------------------------------------------------------------------------------
// Concatenation

struct AppendCase {
  const char *name;
  const char *start;  // null: unset
  void (*append)(XString &);
  const char *text;
  bool set;
};

// An unset target stays unset only if what is appended is an unset string or a null text.
// Appending "", a NUL character or a set empty string adds no characters but makes the target set.
TEST(XStringAppend, InPlace) {
  const AppendCase cases[] = {
      {"unset += unset", nullptr,
       [](XString &s) {
         XString unset;
         s += unset;
       },
       "", false},
      {"unset += set empty", nullptr,
       [](XString &s) {
         XString empty("");
         s += empty;
       },
       "", true},
      {"unset += string", nullptr,
       [](XString &s) {
         XString cd("cd");
         s += cd;
       },
       "cd", true},
      {"text += unset", "ab",
       [](XString &s) {
         XString unset;
         s += unset;
       },
       "ab", true},
      {"text += string", "ab",
       [](XString &s) {
         XString cd("cd");
         s += cd;
       },
       "abcd", true},
      {"unset += null text", nullptr, [](XString &s) { s += static_cast<const char *>(nullptr); },
       "", false},
      {"text += null text", "ab", [](XString &s) { s += static_cast<const char *>(nullptr); }, "ab",
       true},
      {"unset += empty text", nullptr, [](XString &s) { s += ""; }, "", true},
      {"unset += text", nullptr, [](XString &s) { s += "cd"; }, "cd", true},
      {"text += text", "ab", [](XString &s) { s += "cd"; }, "abcd", true},
      {"unset += char", nullptr, [](XString &s) { s += 'c'; }, "c", true},
      {"unset += NUL", nullptr, [](XString &s) { s += '\0'; }, "", true},
      {"text += char", "ab", [](XString &s) { s += 'c'; }, "abc", true},
      {"text += NUL", "ab", [](XString &s) { s += '\0'; }, "ab", true},
      {"empty += high byte", "", [](XString &s) { s += '\xFF'; }, "\xFF", true},
      {"itself", "ab", [](XString &s) { s += s; }, "abab", true},
      {"its own text", "ab", [](XString &s) { s += static_cast<const char *>(s); }, "abab", true},
      {"tail of its own text", "abc", [](XString &s) { s += s.GetBuffer() + 1; }, "abcbc", true},
  };
  // The last three rows append the string to itself or from a pointer into its own block. Growing
  // may replace that block, so the source has to stay readable until it is copied: "abc" plus its
  // tail at offset 1 must give "abcbc".
  for (const AppendCase &c : cases) {
    SCOPED_TRACE(c.name);
    MAKE_STRING(s, c.start);
    c.append(s);
    EXPECT_STREQ(c.text, s);
    EXPECT_EQ(c.set, !IsUnset(s));
  }
}

// The three calls act on one string in turn, so the final text also shows that each of them
// appended once and in order.
TEST(XStringAppend, ReturnsTheStringItself) {
  XString s("a");
  XString other("b");
  EXPECT_EQ(&s, &(s += other));
  EXPECT_EQ(&s, &(s += "c"));
  EXPECT_EQ(&s, &(s += 'd'));
  EXPECT_STREQ("abcd", s);
}

struct PlusCase {
  const char *name;
  XString (*join)();
  const char *text;
};

// The result of + is set even when both operands are unset or null, whereas += in the same
// situation leaves its target unset.
TEST(XStringPlus, BuildsNewSetStrings) {
  const PlusCase cases[] = {
      {"unset + unset",
       [] {
         XString a, b;
         return a + b;
       },
       ""},
      {"string + string",
       [] {
         XString a("ab"), b("cd");
         return a + b;
       },
       "abcd"},
      {"unset + string",
       [] {
         XString a, b("cd");
         return a + b;
       },
       "cd"},
      {"string + text",
       [] {
         XString a("ab");
         return a + "cd";
       },
       "abcd"},
      {"string + null text",
       [] {
         XString a("ab");
         return a + static_cast<const char *>(nullptr);
       },
       "ab"},
      {"unset + null text",
       [] {
         XString a;
         return a + static_cast<const char *>(nullptr);
       },
       ""},
      {"text + string",
       [] {
         XString b("cd");
         return "ab" + b;
       },
       "abcd"},
      {"null text + unset",
       [] {
         XString b;
         return static_cast<const char *>(nullptr) + b;
       },
       ""},
      {"string + char",
       [] {
         XString a("ab");
         return a + 'c';
       },
       "abc"},
      {"string + NUL",
       [] {
         XString a("ab");
         return a + '\0';
       },
       "ab"},
      {"char + string",
       [] {
         XString b("bc");
         return 'a' + b;
       },
       "abc"},
      {"NUL + string",
       [] {
         XString b("bc");
         // A NUL in front ends the joined text at once, so "bc" is never reached and the result
         // reads as "". A NUL at the end, as in "ab" + '\0', simply adds nothing.
         return '\0' + b;
       },
       ""},
      {"char + unset",
       [] {
         XString b;
         return 'a' + b;
       },
       "a"},
      {"string + int",
       [] {
         XString a("n=");
         // The number is appended as decimal digits and is not taken for a character code or an
         // offset.
         return a + -5;
       },
       "n=-5"},
      {"string + int min",
       [] {
         XString a("n=");
         // The smallest int has no positive counterpart in its type, so a conversion that negated
         // first and then wrote the digits would overflow.
         return a + INT32_MIN;
       },
       "n=-2147483648"},
      {"string + long min",
       [] {
         XString a("n=");
         return a + LONG_MIN;
       },
       "n=" LONG_MIN_TEXT},
      {"string + unsigned",
       [] {
         XString a("n=");
         // The value is above the int maximum of 2147483647. If it passed through a 32-bit int it
         // would come out as -1294967296.
         return a + 3000000000u;
       },
       "n=3000000000"},
      {"string + unsigned long max",
       [] {
         XString a("n=");
         return a + ULONG_MAX;
       },
       "n=" ULONG_MAX_TEXT},
      {"unset + int",
       [] {
         XString a;
         // The literal 0 is also a null pointer constant. The int operand must win the overload
         // choice here: taken as a null text, it would give "" and not "0".
         return a + 0;
       },
       "0"},
  };
  for (const PlusCase &c : cases) {
    SCOPED_TRACE(c.name);
    XString s = c.join();
    EXPECT_STREQ(c.text, s);
    // Holds for the rows with an empty result too, which is where + and += part ways.
    EXPECT_FALSE(IsUnset(s));
  }
}

TEST(XStringPlus, LeavesItsOperandsAlone) {
  XString a("ab");
  XString b("cd");
  // Runs from left to right, so every step after the first has a temporary string as its left
  // operand. Neither a nor b may be used as the place where the sum is built.
  XString sum = a + b + 'e' + "f";
  EXPECT_STREQ("abcdef", sum);
  EXPECT_STREQ("ab", a);
  EXPECT_STREQ("cd", b);
  // Both operands are the same object, so the operator may not change one of them while it still
  // reads the other.
  XString twice = a + a;
  EXPECT_STREQ("abab", twice);
}

// ---------------------------------------------------------------------------------------------
// Substrings

struct SubstringCase {
  const char *name;
  const char *start;  // null: unset
  // The const reference limits the rows to const methods, so a cut has to deliver a new string.
  XString (*cut)(const XString &);
  const char *text;
};

// Positions and counts are clamped, not rejected. On "hello", Left(-1) gives "", Mid(-3) starts at
// 0, Mid(3, 99) gives "lo" and Right(99) gives the whole text. The pieces are set strings even if
// the source is unset.
TEST(XStringSubstring, CutsPiecesAsSetStrings) {
  const SubstringCase cases[] = {
      {"Left(0)", "hello", [](const XString &s) { return s.Left(0); }, ""},
      {"Left(2)", "hello", [](const XString &s) { return s.Left(2); }, "he"},
      {"Left(length)", "hello", [](const XString &s) { return s.Left(5); }, "hello"},
      {"Left(above length)", "hello", [](const XString &s) { return s.Left(99); }, "hello"},
      {"Left(negative)", "hello", [](const XString &s) { return s.Left(-1); }, ""},
      {"Mid(negative)", "hello", [](const XString &s) { return s.Mid(-3); }, "hello"},
      {"Mid(1)", "hello", [](const XString &s) { return s.Mid(1); }, "ello"},
      {"Mid(length)", "hello", [](const XString &s) { return s.Mid(5); }, ""},
      {"Mid(beyond)", "hello", [](const XString &s) { return s.Mid(99); }, ""},
      {"Mid(1, 2)", "hello", [](const XString &s) { return s.Mid(1, 2); }, "el"},
      {"Mid(3, 99)", "hello", [](const XString &s) { return s.Mid(3, 99); }, "lo"},
      {"Mid(1, negative)", "hello", [](const XString &s) { return s.Mid(1, -1); }, ""},
      {"Right(0)", "hello", [](const XString &s) { return s.Right(0); }, ""},
      {"Right(negative)", "hello", [](const XString &s) { return s.Right(-1); }, ""},
      {"Right(2)", "hello", [](const XString &s) { return s.Right(2); }, "lo"},
      {"Right(above length)", "hello", [](const XString &s) { return s.Right(99); }, "hello"},
      {"SpanIncluding all digits", "12345",
       [](const XString &s) { return s.SpanIncluding("0123456789"); }, "12345"},
      {"SpanIncluding letter first", "a123",
       [](const XString &s) { return s.SpanIncluding("0123456789"); }, ""},
      {"SpanIncluding prefix", "12a3",
       [](const XString &s) { return s.SpanIncluding("0123456789"); }, "12"},
      {"SpanIncluding null set", "12a3", [](const XString &s) { return s.SpanIncluding(nullptr); },
       ""},
      {"SpanIncluding high bytes", "\xE9\xE8x",
       [](const XString &s) { return s.SpanIncluding("\xE8\xE9"); }, "\xE9\xE8"},
      {"SpanExcluding none in set", "hello",
       [](const XString &s) { return s.SpanExcluding("xyz"); }, "hello"},
      {"SpanExcluding stops", "hello", [](const XString &s) { return s.SpanExcluding("l"); }, "he"},
      {"SpanExcluding null set", "hello", [](const XString &s) { return s.SpanExcluding(nullptr); },
       "hello"},
      {"unset Left", nullptr, [](const XString &s) { return s.Left(3); }, ""},
      {"unset Mid", nullptr, [](const XString &s) { return s.Mid(0); }, ""},
      {"unset Mid count", nullptr, [](const XString &s) { return s.Mid(0, 2); }, ""},
      {"unset Right", nullptr, [](const XString &s) { return s.Right(3); }, ""},
      {"unset SpanIncluding", nullptr, [](const XString &s) { return s.SpanIncluding("a"); }, ""},
      {"unset SpanExcluding", nullptr, [](const XString &s) { return s.SpanExcluding("a"); }, ""},
  };
  // The span rows take the longest prefix made of characters inside, or outside, the given set. A
  // null set acts like an empty one, so SpanIncluding(nullptr) yields "" and
  // SpanExcluding(nullptr) yields the whole text.
  for (const SubstringCase &c : cases) {
    SCOPED_TRACE(c.name);
    MAKE_STRING(s, c.start);
    XString piece = c.cut(s);
    EXPECT_STREQ(c.text, piece);
    EXPECT_FALSE(IsUnset(piece));
    EXPECT_STREQ(c.start == nullptr ? "" : c.start, s);
  }
}

// ---------------------------------------------------------------------------------------------
// Shifting

struct ShiftCase {
  const char *start;  // null: unset
  int count;
  const char *text;
  bool set;
};

// Once no characters remain the string becomes unset, not set and empty: 5 or 9 off "hello" does
// this, and so does a shift by 0 of a set "". Zero and negative counts leave a text that has
// characters as it was.
TEST(XStringShift, RemovesLeadingCharacters) {
  const ShiftCase cases[] = {
      {"hello", 2, "llo", true}, {"hello", 4, "o", true},     {"hello", 5, "", false},
      {"hello", 9, "", false},   {"hello", 0, "hello", true}, {"hello", -1, "hello", true},
      {"", 0, "", false},        {nullptr, 1, "", false},     {nullptr, 0, "", false},
  };
  for (const ShiftCase &c : cases) {
    SCOPED_TRACE(Show(c.start) + " <<= " + std::to_string(c.count));
    MAKE_STRING(s, c.start);
    EXPECT_EQ(&s, &(s <<= c.count));
    EXPECT_STREQ(c.text, s);
    EXPECT_EQ(c.set, !IsUnset(s));
  }
}

// A shift by zero keeps the text but not the block, so a pointer taken before the shift must not
// be read afterwards.
TEST(XStringShift, ShiftByZeroCopiesIntoANewBlock) {
  XString s("abc");
  const char *before = s.GetBuffer();
  s <<= 0;
  // The old address is compared but never read through. The check makes sense as long as the new
  // block is taken while the old one is still held, for otherwise the allocator could return the
  // same address.
  EXPECT_NE(before, s.GetBuffer());
  EXPECT_STREQ("abc", s);
}

// ---------------------------------------------------------------------------------------------
// Trimming

enum class Trim { kLeft, kRight, kBoth };

struct TrimCase {
  const char *start;  // null: unset
  Trim which;
  const char *text;
};

// White space means the characters 9 to 13 and the blank, 32. A shortcut such as c <= ' ' would
// wrongly remove 8 and 14, and where char is signed also '\xA0', which is then -96.
TEST(XStringTrim, StripsWhiteSpaceOnly) {
  const TrimCase cases[] = {
      {" \t hi ", Trim::kLeft, "hi "},
      {" \t\r\n\v\f", Trim::kLeft, ""},
      {"hi", Trim::kLeft, "hi"},
      {"hi \r\n", Trim::kRight, "hi"},
      {" a b \t", Trim::kRight, " a b"},
      {" \t \t", Trim::kRight, ""},
      {"x\xA0", Trim::kRight, "x\xA0"},         // 160 is not white space
      {"\x08x\x0E", Trim::kBoth, "\x08x\x0E"},  // neither are 8 and 14
      {"\xA0x", Trim::kLeft, "\xA0x"},
      {"  a b  ", Trim::kBoth, "a b"},
      {"\r\n", Trim::kBoth, ""},
      {"", Trim::kBoth, ""},
  };
  for (const TrimCase &c : cases) {
    // The trace shows the side as a number: 0 for left, 1 for right, 2 for both.
    SCOPED_TRACE(Show(c.start) + " " + std::to_string(static_cast<int>(c.which)));
    MAKE_STRING(s, c.start);
    switch (c.which) {
      case Trim::kLeft:
        s.TrimLeft();
        break;
      case Trim::kRight:
        s.TrimRight();
        break;
      case Trim::kBoth:
        s.Trim();
        break;
    }
    EXPECT_STREQ(c.text, s);
    // A string trimmed down to nothing stays set and empty, in contrast to <<=, which makes it
    // unset once its last character goes.
    EXPECT_FALSE(IsUnset(s));
  }
}

TEST(XStringTrim, UnsetStaysUnset) {
  XString s;
  s.TrimLeft();
  EXPECT_TRUE(IsUnset(s));
  s.TrimRight();
  EXPECT_TRUE(IsUnset(s));
  s.Trim();
  EXPECT_TRUE(IsUnset(s));
}

TEST(XStringTrim, TrimRightAndNoOpTrimLeftKeepTheBlock) {
  XString spaces(" \t ");
  const char *block = spaces.GetBuffer();
  // Even if all of the text is white space, TrimRight just moves the terminator forward within the
  // block.
  spaces.TrimRight();
  EXPECT_EQ(block, spaces.GetBuffer());
  EXPECT_STREQ("", spaces);

  XString text("ab  ");
  block = text.GetBuffer();
  text.TrimLeft();  // nothing to remove
  EXPECT_EQ(block, text.GetBuffer());
  text.TrimRight();
  EXPECT_EQ(block, text.GetBuffer());
  EXPECT_STREQ("ab", text);
}

// Trim copies the text only when white space goes from its front; otherwise it cuts the end in
// place, as TrimRight does, and the string keeps its block.
TEST(XStringTrim, TrimCopiesOnlyWhenTheFrontGoes) {
  const struct {
    const char *start;
    const char *text;
    // Tells whether a pointer from GetBuffer() survives Trim(): for "ab \t" it does, for " ab" the
    // text moves to a new block.
    bool same_block;
  } cases[] = {
      {"", "", true},        {"ab", "ab", true},          {"ab \t", "ab", true},
      {" \t\r\n", "", true},  // nothing left to copy
      {" ab", "ab", false},  {"\t a b \n", "a b", false}, {" x", "x", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(Show(c.start));
    XString s(c.start);
    const char *block = s.GetBuffer();
    s.Trim();
    EXPECT_STREQ(c.text, s);
    EXPECT_EQ(c.same_block, s.GetBuffer() == block);
  }
}

// ---------------------------------------------------------------------------------------------
// Comparison and byte order

struct CompareCase {
  const char *left;  // null: unset string
  const char *right;
  int compare;  // exact result of Compare
  // Gives just the sign, as -1, 0 or 1, where Compare gives a difference of bytes.
  int compare_no_case;
};

// For two texts Compare returns the difference of the first unequal bytes, taken as unsigned.
// "abc" against "abcd" sets the terminator against 'd', hence -'d', and "HeLLo" against "hello"
// gives 'H' - 'h', which is -32. If one side is unset or null the result is plain -1, 0 or 1.
TEST(XStringCompare, ThreeWay) {
  const CompareCase cases[] = {
      {nullptr, nullptr, 0, 0},
      {nullptr, "", -1, -1},
      {nullptr, "a", -1, -1},
      {"", nullptr, 1, 1},
      {"a", nullptr, 1, 1},
      {"", "", 0, 0},
      {"abc", "abc", 0, 0},
      {"abc", "abcd", -'d', -1},  // a prefix orders first
      {"abcd", "abc", 'd', 1},
      {"a", "b", -1, -1},
      {"\xC8", "\x64", 100, 1},  // bytes are unsigned: 200 after 100
      {"\x64", "\xC8", -100, -1},
      {"HeLLo", "hello", 'H' - 'h', 0},
      {"\xC4", "\xE4", 0xC4 - 0xE4, -1},  // above 127 case does not fold
      {"[", "A", '[' - 'A', -1},          // case folds to lower case: '[' (91) before 'a' (97)
      {"abc", "ABD", 'a' - 'A', -1},
  };
  for (const CompareCase &c : cases) {
    SCOPED_TRACE(Show(c.left) + " vs " + Show(c.right));
    MAKE_STRING(s, c.left);
    EXPECT_EQ(c.compare, s.Compare(c.right));
    EXPECT_EQ(c.compare_no_case, s.CompareNoCase(c.right));
    // TextCompareNoCase has to agree with the method for the same two texts. Null on its left side
    // is tested separately below.
    if (c.left != nullptr) {
      EXPECT_EQ(c.compare_no_case, TextCompareNoCase(c.left, c.right));
    }
  }
}

// The '_' rows fix the direction of folding. '_' is 95, between 'Z' (90) and 'a' (97), so it sorts
// before 'A' only if letters are folded to lower case; folding to upper case would put it after
// them.
TEST(XStringCompare, TextCompareNoCaseOrdersNullFirst) {
  const struct {
    const char *a;
    const char *b;
    int expected;
  } cases[] = {
      {nullptr, nullptr, 0}, {nullptr, "", -1},  {"", nullptr, 1}, {nullptr, "a", -1},
      {"a", nullptr, 1},     {"ABC", "abd", -1}, {"abc", "AB", 1}, {"Zebra", "zEBRA", 0},
      {"\xC8", "\x64", 1},   {"_", "a", -1},     {"_", "A", -1},   {"", "", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(Show(c.a) + " vs " + Show(c.b));
    EXPECT_EQ(c.expected, TextCompareNoCase(c.a, c.b));
  }
}

struct RelationCase {
  const char *left;   // null: unset XString on the left, null text where the left is a text
  const char *right;  // likewise
  int order;          // sign of the byte comparison
};

// Checks all six operators for the three operand pairs against one expected order.
void ExpectRelations(const RelationCase &c) {
  MAKE_STRING(left, c.left);
  MAKE_STRING(right, c.right);
  const char *left_text = c.left;
  const char *right_text = c.right;
  // The columns are string with string, string with text and text with string. Text with text is
  // left out because the built-in operators would compare the two pointers and not the characters.
  const bool results[][3] = {
      {left == right, left == right_text, left_text == right},
      {left != right, left != right_text, left_text != right},
      {left < right, left < right_text, left_text < right},
      {left > right, left > right_text, left_text > right},
      {left <= right, left <= right_text, left_text <= right},
      {left >= right, left >= right_text, left_text >= right},
  };
  // The entries must stay in the same order as the rows of results and the entries of names, since
  // one index, op, selects from all three.
  const bool expected[] = {c.order == 0, c.order != 0, c.order<0, c.order> 0, c.order <= 0,
                           c.order >= 0};
  const char *names[] = {"==", "!=", "<", ">", "<=", ">="};
  for (int op = 0; op < 6; ++op) {
    for (int pair = 0; pair < 3; ++pair) {
      EXPECT_EQ(expected[op], results[op][pair]) << names[op] << " operand pair " << pair;
    }
  }
}

// Unlike Compare, these operators treat an unset string and a null text as equal to "". The
// high-byte rows would turn round under a signed comparison: "\xC8" is 200 and follows 100, but as
// a signed char it would be -56 and come first.
TEST(XStringCompare, RelationalOperatorsUseUnsignedByteOrder) {
  const RelationCase cases[] = {
      {"abc", "abc", 0},     {nullptr, "", 0},  // unset counts as ""; so does a null text
      {nullptr, nullptr, 0}, {"", "a", -1},         {"abc", "abcd", -1}, {"b", "abc", 1},
      {"\xC8", "\x64", 1},   {"a\x80", "a\x7F", 1}, {"x", nullptr, 1},   {"ABC", "abc", -1},
  };
  for (const RelationCase &c : cases) {
    SCOPED_TRACE(Show(c.left) + " vs " + Show(c.right));
    ExpectRelations(c);
  }
}

// A null text equals nothing here, not even an unset string, while an unset string equals both ""
// and another unset string. Length counts as well: "ABC" does not match "ABCD".
TEST(XStringCompare, EqualNoCase) {
  XString unset;
  XString abc("ABC");
  XString lower("abc");
  // A typed pointer, so that the calls select the overloads for a text.
  const char *null_text = nullptr;
  const struct {
    const char *name;
    bool equal;
    bool not_equal;
    bool expected;
  } cases[] = {
      {"unset vs null", EqualNoCase(unset, null_text), NotEqualNoCase(unset, null_text), false},
      {"null vs unset", EqualNoCase(null_text, unset), NotEqualNoCase(null_text, unset), false},
      {"unset vs empty", EqualNoCase(unset, ""), NotEqualNoCase(unset, ""), true},
      {"empty vs unset", EqualNoCase("", unset), NotEqualNoCase("", unset), true},
      {"unset vs unset", EqualNoCase(unset, unset), NotEqualNoCase(unset, unset), true},
      {"ABC vs abc", EqualNoCase(abc, lower), NotEqualNoCase(abc, lower), true},
      {"ABC vs aBc", EqualNoCase(abc, "aBc"), NotEqualNoCase(abc, "aBc"), true},
      {"abd vs ABC", EqualNoCase("abd", abc), NotEqualNoCase("abd", abc), false},
      {"ABC vs ABCD", EqualNoCase(abc, "ABCD"), NotEqualNoCase(abc, "ABCD"), false},
      {"high bytes", EqualNoCase(XString("\xC4"), "\xE4"), NotEqualNoCase(XString("\xC4"), "\xE4"),
       false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, c.equal);
    // NotEqualNoCase must be the exact opposite in every row, including the null ones, where it
    // has to be true.
    EXPECT_EQ(!c.expected, c.not_equal);
  }
}

// ---------------------------------------------------------------------------------------------
// Searches

struct SearchCase {
  const char *name;
  const char *text;  // null: unset
  int (*search)(const XString &);
  int expected;
};

// The start position is included in the search and the result counts from the front of the string:
// Find("ll", 3) in "hello hello" is 8, not 5. A negative start, or one equal to the length, finds
// no character. Searching for NUL yields the length, 5 for "hello", but -1 in an empty string.
TEST(XStringSearch, FindsPositionsOrMinusOne) {
  // The second argument of ReverseFind is the lowest position allowed, not the place where the
  // backward search begins. The last 'l' of "hello" is at 3, so a limit of 3 finds it and a limit
  // of 4 gives -1.
  const SearchCase cases[] = {
      {"Find char", "hello", [](const XString &s) { return s.Find('l'); }, 2},
      {"Find char from its position", "hello", [](const XString &s) { return s.Find('l', 3); }, 3},
      {"Find char after the last", "hello", [](const XString &s) { return s.Find('l', 4); }, -1},
      {"Find char start at length", "hello", [](const XString &s) { return s.Find('h', 5); }, -1},
      {"Find char negative start", "hello", [](const XString &s) { return s.Find('h', -1); }, -1},
      {"Find char missing", "hello", [](const XString &s) { return s.Find('z'); }, -1},
      {"Find high byte", "caf\xE9", [](const XString &s) { return s.Find('\xE9'); }, 3},
      {"Find NUL", "hello", [](const XString &s) { return s.Find('\0'); }, 5},
      {"Find NUL in empty", "", [](const XString &s) { return s.Find('\0'); }, -1},
      {"Find char unset", nullptr, [](const XString &s) { return s.Find('a'); }, -1},
      {"ReverseFind last", "hello", [](const XString &s) { return s.ReverseFind('l'); }, 3},
      {"ReverseFind first char", "hello", [](const XString &s) { return s.ReverseFind('h'); }, 0},
      {"ReverseFind start beyond last", "hello",
       [](const XString &s) { return s.ReverseFind('l', 4); }, -1},
      {"ReverseFind start on last", "hello", [](const XString &s) { return s.ReverseFind('l', 3); },
       3},
      {"ReverseFind NUL", "hello", [](const XString &s) { return s.ReverseFind('\0'); }, 5},
      {"ReverseFind start at length", "hello",
       [](const XString &s) { return s.ReverseFind('o', 5); }, -1},
      {"ReverseFind unset", nullptr, [](const XString &s) { return s.ReverseFind('a'); }, -1},
      {"FindOneOf from start", "abXdYf", [](const XString &s) { return s.FindOneOf("YX", 2); }, 2},
      {"FindOneOf later", "abXdYf", [](const XString &s) { return s.FindOneOf("YX", 3); }, 4},
      {"FindOneOf none after", "abXdYf", [](const XString &s) { return s.FindOneOf("YX", 5); }, -1},
      {"FindOneOf default start", "abXdYf", [](const XString &s) { return s.FindOneOf("fd"); }, 3},
      {"FindOneOf null set", "abXdYf", [](const XString &s) { return s.FindOneOf(nullptr); }, -1},
      {"FindOneOf empty set", "abXdYf", [](const XString &s) { return s.FindOneOf(""); }, -1},
      {"FindOneOf unset", nullptr, [](const XString &s) { return s.FindOneOf("a"); }, -1},
      {"Find text", "hello", [](const XString &s) { return s.Find("ll"); }, 2},
      {"Find text later", "hello hello", [](const XString &s) { return s.Find("ll", 3); }, 8},
      {"Find text past it", "hello", [](const XString &s) { return s.Find("ll", 3); }, -1},
      {"Find text running off the end", "hello", [](const XString &s) { return s.Find("lo!"); },
       -1},
      {"Find text at the end", "hello", [](const XString &s) { return s.Find("lo", 1); }, 3},
      {"Find empty text", "hello", [](const XString &s) { return s.Find("", 3); }, 3},
      {"Find empty text in empty", "", [](const XString &s) { return s.Find(""); }, -1},
      {"Find null text", "hello",
       [](const XString &s) { return s.Find(static_cast<const char *>(nullptr)); }, -1},
      {"Find text negative start", "hello", [](const XString &s) { return s.Find("h", -1); }, -1},
      {"Find text unset", nullptr, [](const XString &s) { return s.Find(""); }, -1},
  };
  // FindOneOf returns the first position holding any character of the set, whatever the order of
  // the set: "YX" finds the X at 2 in "abXdYf". An empty text is found at the start position in
  // "hello", but not in an empty or unset string.
  for (const SearchCase &c : cases) {
    SCOPED_TRACE(c.name);
    MAKE_STRING(s, c.text);
    EXPECT_EQ(c.expected, c.search(s));
  }
}

// ---------------------------------------------------------------------------------------------
// Case conversion

struct CaseCase {
  const char *text;
  const char *upper;
  const char *lower;
  // Only the ASCII letters change sides; digits, punctuation and bytes above 127 stay as they are.
  const char *swapped;
  // A word starts at the front of the text or after white space, and letters further on become
  // lower case. In "x-ray 9lives" the hyphen starts no new word and the digit takes the place of
  // the first letter, so the result is "X-ray 9lives".
  const char *title;
};

// Runs each conversion twice, once as a method returning a copy and once as the method working in
// place, against the same expected text, so the two forms cannot drift apart unnoticed.
TEST(XStringCase, CopiesAndInPlaceAgree) {
  const CaseCase cases[] = {
      {"Hello World", "HELLO WORLD", "hello world", "hELLO wORLD", "Hello World"},
      {"hELLO wORLD", "HELLO WORLD", "hello world", "Hello World", "Hello World"},
      {"x-ray 9lives", "X-RAY 9LIVES", "x-ray 9lives", "X-RAY 9LIVES", "X-ray 9lives"},
      {"a\tb\nc\rd", "A\tB\nC\rD", "a\tb\nc\rd", "A\tB\nC\rD", "A\tB\nC\rD"},
      {"@[`{", "@[`{", "@[`{", "@[`{", "@[`{"},  // the neighbours of the letters
      {"\xE4\xC4 \xE9t\xC9", "\xE4\xC4 \xE9T\xC9", "\xE4\xC4 \xE9t\xC9", "\xE4\xC4 \xE9T\xC9",
       "\xE4\xC4 \xE9t\xC9"},
      {"", "", "", "", ""},
  };
  for (const CaseCase &c : cases) {
    SCOPED_TRACE(Show(c.text));
    XString s(c.text);
    const struct {
      XString copy;
      // A pointer to the member function that pairs with the copy in the same row. The block of
      // the string it is called on must stay the same.
      void (XString::*in_place)();
      const char *expected;
    } conversions[] = {
        {s.ToUpper(), &XString::MakeUpper, c.upper},
        {s.ToLower(), &XString::MakeLower, c.lower},
        {s.ToSwappedCase(), &XString::MakeSwappedCase, c.swapped},
        {s.ToTitleCase(), &XString::MakeTitleCase, c.title},
    };
    for (const auto &conversion : conversions) {
      EXPECT_STREQ(conversion.expected, conversion.copy);
      // Starts from the original text for each conversion, so that one in-place change does not
      // feed the next.
      XString changed(c.text);
      const char *block = changed.GetBuffer();
      (changed.*conversion.in_place)();
      EXPECT_STREQ(conversion.expected, changed);
      EXPECT_EQ(block, changed.GetBuffer());  // in place means in place
    }
    EXPECT_STREQ(c.text, s);  // the copies leave the source alone
    // Holds because each swapped letter has exactly one partner and the other bytes are left
    // alone, so the second swap undoes the first.
    EXPECT_STREQ(c.text, s.ToSwappedCase().ToSwappedCase());
  }
}

TEST(XStringCase, UnsetInPlaceStaysUnsetCopiesAreSet) {
  XString unset;
  // The four calls run on the same string, so one of them giving it a block would be noticed right
  // after that call.
  for (void (XString::*in_place)() : {&XString::MakeUpper, &XString::MakeLower,
                                      &XString::MakeSwappedCase, &XString::MakeTitleCase}) {
    (unset.*in_place)();
    EXPECT_TRUE(IsUnset(unset));
  }
  // Each result is looked at as returned: a copy of it would be set whatever it was.
  for (XString (XString::*copy)() const :
       {&XString::ToUpper, &XString::ToLower, &XString::ToSwappedCase, &XString::ToTitleCase}) {
    // Binding the returned temporary to a reference keeps it alive until the end of the loop body
    // without making another string of it.
    XString &&result = (unset.*copy)();
    EXPECT_STREQ("", result);
    EXPECT_FALSE(IsUnset(result));
  }
}

// ---------------------------------------------------------------------------------------------
// Justification

struct JustifyCase {
  const char *text;
  int width;
  const char *left;
  const char *right;
  const char *centered;
};

// A text longer than the field keeps its front, even when right-justified: "abcdefg" in 3 gives
// "abc". A width of zero or less gives "", and a null text counts as empty. When centering leaves
// an odd number of blanks the extra one goes to the right: "ab" in 5 has three to place, one
// before and two after.
TEST(XStringJustify, FillsAFieldOfExactlyTheWidth) {
  const JustifyCase cases[] = {
      {"abc", 5, "abc  ", "  abc", " abc "},
      {"ab", 5, "ab   ", "   ab", " ab  "},
      {"abc", 3, "abc", "abc", "abc"},
      {"abcdefg", 3, "abc", "abc", "abc"},
      {"abc", 0, "", "", ""},
      {"abc", -2, "", "", ""},
      {"", 2, "  ", "  ", "  "},
      {nullptr, 3, "   ", "   ", "   "},
      {"a", 4, "a   ", "   a", " a  "},
  };
  for (const JustifyCase &c : cases) {
    SCOPED_TRACE(Show(c.text) + " in " + std::to_string(c.width));
    XString results[] = {XString::LeftJustified(c.text, c.width),
                         XString::RightJustified(c.text, c.width),
                         XString::Centered(c.text, c.width)};
    EXPECT_STREQ(c.left, results[0]);
    EXPECT_STREQ(c.right, results[1]);
    EXPECT_STREQ(c.centered, results[2]);
    for (XString &result : results) {
      // Includes the rows of zero and negative width, whose empty results must still be set
      // strings.
      EXPECT_FALSE(IsUnset(result));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Formatting

TEST(XStringFormat, OwnTextMayBeAnArgument) {
  XString s("abc");
  // The casts are required, since an argument passed through "..." is not converted to const char
  // * by itself. Both pointers lead into the block of s, which must therefore stay intact until
  // the formatting has read it. The length, 3, is worked out before the call.
  s.Format("[%s|%s|%d]", static_cast<const char *>(s), static_cast<const char *>(s), s.GetLength());
  EXPECT_STREQ("[abc|abc|3]", s);

  XString v("xyz");
  // The same demand on the variant that takes its arguments as a va_list: the old text must be
  // read in full before it is replaced.
  FormatThrough(v, "%s-%s", static_cast<const char *>(v), static_cast<const char *>(v));
  EXPECT_STREQ("xyz-xyz", v);
}

TEST(XStringFormat, TextAndState) {
  const struct {
    const char *start;  // null: unset
    // Selects the entry point, so that both ways of formatting face the same start states and
    // expectations.
    bool through_va_list;
  } starts[] = {{nullptr, false}, {nullptr, true}, {"old", false}, {"old", true}};
  for (const auto &start : starts) {
    SCOPED_TRACE(Show(start.start) + (start.through_va_list ? " vFormat" : " Format"));
    MAKE_STRING(s, start.start);
    if (start.through_va_list) {
      FormatThrough(s, "%s", "");
    } else {
      s.Format("%s", "");
    }
    EXPECT_STREQ("", s);
    // Formatting to an empty text still sets the string, even one that started unset.
    EXPECT_FALSE(IsUnset(s));

    // Formats the same string a second time, so the result must replace what was there and not be
    // added to it.
    if (start.through_va_list) {
      FormatThrough(s, "%d %ld %u %lu %05.1f %c%%", INT32_MIN, LONG_MIN, UINT32_MAX, ULONG_MAX,
                    2.25, 'x');
    } else {
      s.Format("%d %ld %u %lu %05.1f %c%%", INT32_MIN, LONG_MIN, UINT32_MAX, ULONG_MAX, 2.25, 'x');
    }
    // 2.25 is exact in binary and so lies halfway between 2.2 and 2.3. Rounding to nearest picks
    // the even digit, 2.2, and the width of 5 with the 0 flag makes it "002.2".
    EXPECT_STREQ("-2147483648 " LONG_MIN_TEXT " 4294967295 " ULONG_MAX_TEXT " 002.2 x%", s);
  }
}

TEST(XStringFormat, KeepsLongTextWhole) {
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    expected += std::to_string(i) + ",";
  }
  // Guards the test itself: the numbers 0 to 2999 take 10890 digits and 3000 commas, 13890
  // characters in all, which is well above the limit checked here.
  ASSERT_GT(expected.size(), 8191u * 1);
  XString s;
  s.Format("%s", expected.c_str());
  EXPECT_EQ(static_cast<int>(expected.size()), s.GetLength());
  EXPECT_EQ(expected, std::string(s));

  XString v;
  FormatThrough(v, "<%s>", expected.c_str());
  // The closing '>' is the last character written, so a text cut short by even one character would
  // fail.
  EXPECT_EQ("<" + expected + ">", std::string(v));

  // The own text once more, now longer than any fixed work block.
  s.Format("%s%s", static_cast<const char *>(s), static_cast<const char *>(s));
  // Here the result has 27780 characters, and both arguments still point at the 13890 characters
  // in the block that is about to be replaced.
  EXPECT_EQ(expected + expected, std::string(s));
}

// Short texts are formatted once into a work buffer of a few hundred bytes and longer ones
// again into their block: every length on either side of that buffer's end comes out whole.
TEST(XStringFormat, WholeOnEitherSideOfTheWorkBuffer) {
  // Steps through 41 successive lengths, so an error by one, for instance in the room for the
  // terminator, is met at the exact length where it matters.
  for (size_t length = 240; length <= 280; ++length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) {
      // The letters repeat after 26 places and not after one, so a piece that is lost, doubled or
      // moved by a few positions changes the text, which a run of one letter could hide.
      text += static_cast<char>('a' + i % 26);
    }
    SCOPED_TRACE(length);
    XString s;
    s.Format("%s", text.c_str());
    EXPECT_EQ(text, std::string(s));
    XString v;
    FormatThrough(v, "%s", text.c_str());
    EXPECT_EQ(text, std::string(v));
    // The own text as the argument, once from a short text to one past the buffer.
    XString half(text.substr(0, length / 2).c_str());
    // The string starts with the first half and ends with the whole: for length 241 that is 120
    // characters joined to 121. The temporary from substr lives until the end of the full
    // statement, so its c_str() stays valid during the call.
    half.Format("%s%s", static_cast<const char *>(half), text.substr(length / 2).c_str());
    EXPECT_EQ(text, std::string(half));
  }
}

}  // namespace
