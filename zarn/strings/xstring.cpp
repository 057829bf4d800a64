#include "zarn/strings/xstring.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace zarn {

// The line numbers and signatures of the THROW reports are fixed parts of the report text,
// not the lines of this file, so they are spelled out here rather than taken from __LINE__.
namespace {

const char kSourceName[] = "xstring.cpp";
const char kNoMemory[] = "XString: no memory";
const char kEmptyText[] = "";

const int kLineRepeated = 163;
const char kSigRepeated[] = "XString::XString(char, int = 1)";
const int kLineCounted = 186;
const char kSigCounted[] = "XString::XString(const char *, int)";
const int kLineAssignChar = 293;
const char kSigAssignChar[] = "const class XString & XString::operator =(char)";
const int kLineAppendString = 332;
const char kSigAppendString[] = "const class XString & XString::operator +=(const XString &)";
const int kLineAppendChar = 355;
const char kSigAppendChar[] = "const class XString & XString::operator +=(char)";
const int kLineAppendText = 381;
const char kSigAppendText[] = "const class XString & XString::operator +=(const char *)";
const int kLinePlusStrings = 406;
const char kSigPlusStrings[] = "class XString operator +(const XString &, const XString &)";
const int kLinePlusStringChar = 422;
const char kSigPlusStringChar[] = "class XString operator +(const XString &, char)";
const int kLinePlusCharString = 439;
const char kSigPlusCharString[] = "class XString operator +(char, const XString &)";
const int kLinePlusStringText = 457;
const char kSigPlusStringText[] = "class XString operator +(const XString &, const char *)";
const int kLinePlusTextString = 477;
const char kSigPlusTextString[] = "class XString operator +(const char *, const XString &)";
const int kLineShift = 558;
const char kSigShift[] = "const class XString & XString::operator <<=(int)";
const int kLineFormat = 787;
const char kSigFormat[] = "void XString::Format(const char *, ...)";
const int kLineVFormat = 800;
const char kSigVFormat[] = "void XString::vFormat(const char *, void *)";
// The numeric constructors have lines of their own, clear of every line above.
const int kLineFromInt = 197;
const char kSigFromInt[] = "XString::XString(int)";
const int kLineFromLong = 204;
const char kSigFromLong[] = "XString::XString(long)";
const int kLineFromUnsigned = 211;
const char kSigFromUnsigned[] = "XString::XString(unsigned int)";
const int kLineFromUnsignedLong = 218;
const char kSigFromUnsignedLong[] = "XString::XString(unsigned long)";

// Constant-initialized, so that a string made before main, in any translation unit, finds it.
std::atomic<NoMemoryHandler> no_memory_handler{nullptr};

// Gives an installed handler its turn before a memory report, once for each block that cannot be
// had. It may throw out of the failed operation; when it returns, the report follows.
void CallNoMemoryHandler() {
  NoMemoryHandler handler = no_memory_handler.load();
  if (handler != nullptr) {
    handler();
  }
}

[[noreturn]] void ReportThrow(int line, const char *signature) {
  CallNoMemoryHandler();
  printf("%s.%d {%s} *** THROW: %s ***\n", kSourceName, line, signature, kNoMemory);
  exit(99);
}

// A block of `size` bytes, or the THROW report.
char *ObtainBlock(size_t size, int line, const char *signature) {
  char *block = static_cast<char *>(malloc(size));
  if (block == nullptr) {
    ReportThrow(line, signature);
  }
  return block;
}

// A copy of the text in a block of its own size, or the copy report.
char *DuplicateText(const char *text) {
  size_t size = strlen(text) + 1;
  char *block = static_cast<char *>(malloc(size));
  if (block == nullptr) {
    CallNoMemoryHandler();
    fprintf(stderr, "*** no memory for strdup(<%s>)\n", text);
    exit(1);
  }
  memcpy(block, text, size);
  return block;
}

bool IsUpper(unsigned char c) {
  return c >= 'A' && c <= 'Z';
}
bool IsLower(unsigned char c) {
  return c >= 'a' && c <= 'z';
}
bool IsLetter(unsigned char c) {
  return IsUpper(c) || IsLower(c);
}
char UpperCased(char c) {
  return IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}
char LowerCased(char c) {
  return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

const char *TextOrEmpty(const char *text) {
  return text != nullptr ? text : kEmptyText;
}

int NonNegative(int count) {
  return count < 0 ? 0 : count;
}

// The difference of the first differing bytes as unsigned values; 0 when equal.
int ByteCompare(const char *a, const char *b) {
  const unsigned char *x = reinterpret_cast<const unsigned char *>(a);
  const unsigned char *y = reinterpret_cast<const unsigned char *>(b);
  while (*x != 0 && *x == *y) {
    ++x;
    ++y;
  }
  return static_cast<int>(*x) - static_cast<int>(*y);
}

// Length of the text, but never more than `limit` (the text need not be terminated before it).
int BoundedLength(const char *text, int limit) {
  int length = 0;
  while (length < limit && text[length] != 0) {
    ++length;
  }
  return length;
}

// The whole formatted text in a block of its own size (THROW report when it cannot be had).
char *FormatText(const char *format, va_list arguments, int line, const char *signature) {
  // Most texts are short: formatted once into `first`, they need only be copied into their block.
  char first[256];
  va_list measuring;
  va_copy(measuring, arguments);
  int length = vsnprintf(first, sizeof first, format, measuring);
  va_end(measuring);
  if (length < 0 && errno == EOVERFLOW) {
    // A text longer than INT_MAX cannot be had whole; cutting it silently is no option.
    ReportThrow(line, signature);
  }
  if (length < 0) {
    // An argument the C library cannot print (an invalid wide character, say) yields no text.
    char *block = ObtainBlock(1, line, signature);
    block[0] = 0;
    return block;
  }
  size_t size = static_cast<size_t>(length) + 1;
  char *block = ObtainBlock(size, line, signature);
  if (size <= sizeof first) {
    memcpy(block, first, size);
  } else if (vsnprintf(block, size, format, arguments) < 0) {
    block[0] = 0;
  }
  return block;
}

// Decimal text of a number into a block sized to it.
template <typename Number>
char *NumberText(const char *format, Number value, int line, const char *signature) {
  int length = snprintf(nullptr, 0, format, value);
  size_t size = static_cast<size_t>(length < 0 ? 0 : length) + 1;
  char *block = ObtainBlock(size, line, signature);
  snprintf(block, size, format, value);
  return block;
}

// The first `count` characters of the text (fewer if it is shorter) in a block sized to them, or
// the THROW report of the counted constructor.
char *CountedCopy(const char *text, int count) {
  count = BoundedLength(text, NonNegative(count));
  char *block = ObtainBlock(static_cast<size_t>(count) + 1, kLineCounted, kSigCounted);
  memcpy(block, text, count);
  block[count] = 0;
  return block;
}

// Both texts, one behind the other, in a new block of their joint size, or the THROW report.
char *JoinedBlock(const char *left, const char *right, int line, const char *signature) {
  size_t left_length = strlen(left);
  size_t right_length = strlen(right);
  char *block = ObtainBlock(left_length + right_length + 1, line, signature);
  memcpy(block, left, left_length);
  memcpy(block + left_length, right, right_length + 1);
  return block;
}

// A block in hand that an exception from the no-memory handler must not leak: released when the
// holder goes, unless it was let go of first.
struct FreeBlock {
  void operator()(char *block) const { free(block); }
};
using HeldBlock = std::unique_ptr<char, FreeBlock>;

// A new string holding a copy of the work block's text (the copy report when that copy cannot
// be had). Takes `work` over and releases it, also when the copy fails.
XString FromWorkBlock(char *work) {
  HeldBlock held(work);
  XString result(static_cast<const char *>(work));
  held.reset();
  return result;
}

// Joins two texts in a work block and hands back a copy of it. The result is not the work block
// itself because the two blocks fail with different reports: memory that runs out at the work
// block gives the operator's THROW report (standard output, status 99), memory that runs out
// only at the copy gives the copy report with the joined text (standard error, status 1).
XString Joined(const char *left, const char *right, int line, const char *signature) {
  return FromWorkBlock(JoinedBlock(left, right, line, signature));
}

// Copies the text, converts the copy byte by byte and hands back a copy of the result.
template <typename Convert>
XString Converted(const char *text, Convert convert) {
  char *copy = DuplicateText(text);
  convert(copy);
  return FromWorkBlock(copy);
}

void UpperCaseText(char *text) {
  for (; *text != 0; ++text) {
    *text = UpperCased(*text);
  }
}

void LowerCaseText(char *text) {
  for (; *text != 0; ++text) {
    *text = LowerCased(*text);
  }
}

void SwapCaseText(char *text) {
  for (; *text != 0; ++text) {
    *text = IsLower(*text) ? UpperCased(*text) : LowerCased(*text);
  }
}

void TitleCaseText(char *text) {
  for (char *c = text; *c != 0; ++c) {
    bool word_start = c == text || IsWhiteSpace(c[-1]);
    *c = word_start && IsLetter(*c) ? UpperCased(*c) : LowerCased(*c);
  }
}

// Places the first min(length, width) characters of the text into a field of width spaces.
XString Justified(const char *text, int width, int where) {
  text = TextOrEmpty(text);
  width = NonNegative(width);
  XString field(' ', width);
  int count = BoundedLength(text, width);
  int offset = 0;
  if (where > 0) {
    offset = width - count;
  } else if (where == 0) {
    offset = (width - count) / 2;
  }
  memcpy(field.GetBuffer() + offset, text, count);
  return XString(field);
}

}  // namespace

NoMemoryHandler SetNoMemoryHandler(NoMemoryHandler handler) {
  return no_memory_handler.exchange(handler);
}

NoMemoryHandler GetNoMemoryHandler() {
  return no_memory_handler.load();
}

// Construction and destruction.

XString::XString() : buffer(nullptr) {}

XString::XString(const XString &other) : buffer(DuplicateText(other)) {}

XString::XString(const char *text) : buffer(DuplicateText(TextOrEmpty(text))) {}

XString::XString(const char *text, int count) : buffer(CountedCopy(TextOrEmpty(text), count)) {}

XString::XString(char c, int count) : buffer(nullptr) {
  count = NonNegative(count);
  buffer = ObtainBlock(static_cast<size_t>(count) + 1, kLineRepeated, kSigRepeated);
  memset(buffer, c, count);
  buffer[count] = 0;
}

XString::XString(int value) : buffer(NumberText("%d", value, kLineFromInt, kSigFromInt)) {}

XString::XString(long value) : buffer(NumberText("%ld", value, kLineFromLong, kSigFromLong)) {}

XString::XString(unsigned int value)
    : buffer(NumberText("%u", value, kLineFromUnsigned, kSigFromUnsigned)) {}

XString::XString(unsigned long value)
    : buffer(NumberText("%lu", value, kLineFromUnsignedLong, kSigFromUnsignedLong)) {}

XString::~XString() {
  free(buffer);
}

// Assignment: the new block is made before the old one goes, so that a source inside this
// string's own block is still intact when it is copied.

const XString &XString::operator=(const XString &other) {
  if (this == &other) {
    return *this;
  }
  char *block = other.buffer != nullptr ? DuplicateText(other.buffer) : nullptr;
  free(buffer);
  buffer = block;
  return *this;
}

const XString &XString::operator=(const char *text) {
  char *block = text != nullptr ? DuplicateText(text) : nullptr;
  free(buffer);
  buffer = block;
  return *this;
}

const XString &XString::operator=(char c) {
  char *block = ObtainBlock(2, kLineAssignChar, kSigAssignChar);
  block[0] = c;
  block[1] = 0;
  free(buffer);
  buffer = block;
  return *this;
}

// Reading and small changes.

XString::operator const char *() const {
  return buffer != nullptr ? buffer : kEmptyText;
}

int XString::GetLength() const {
  return buffer != nullptr ? static_cast<int>(strlen(buffer)) : 0;
}

bool XString::IsEmpty() const {
  return buffer == nullptr || buffer[0] == 0;
}

void XString::Empty() {
  free(buffer);
  buffer = nullptr;
}

char XString::GetAt(int position) const {
  if (position < 0 || position >= GetLength()) {
    return 0;
  }
  return buffer[position];
}

char XString::operator[](int position) const {
  return GetAt(position);
}

void XString::SetAt(int position, char c) {
  if (position < 0 || position >= GetLength()) {
    return;
  }
  buffer[position] = c;
}

// Raw buffer access. A failed resize keeps the old block and reports nothing; the caller sees
// the block it had.

char *XString::GetBuffer() {
  return buffer;
}

char *XString::GetBuffer(int n) {
  if (n < 0 || n < GetLength()) {
    return buffer;
  }
  bool was_unset = buffer == nullptr;
  char *block = static_cast<char *>(realloc(buffer, static_cast<size_t>(n) + 1));
  if (block != nullptr) {
    if (was_unset) {
      memset(block, 0, static_cast<size_t>(n) + 1);
    }
    buffer = block;
  }
  return buffer;
}

void XString::SetLength(int n) {
  n = NonNegative(n);
  bool was_unset = buffer == nullptr;
  char *block = static_cast<char *>(realloc(buffer, static_cast<size_t>(n) + 1));
  if (block == nullptr) {
    return;
  }
  if (was_unset) {
    memset(block, 0, static_cast<size_t>(n) + 1);
  }
  block[n] = 0;
  buffer = block;
}

char *XString::GetBufferSetLength(int n) {
  SetLength(n);
  return buffer;
}

// Appending. Both texts are copied into the new block before the old block is released, so a
// string may be appended to itself and the argument may point into this string's text.

namespace {

// Puts `text` (not null) behind the text of `buffer`, a string's block: an unset string gets a
// copy of the text (copy report), a set one a new block of both (THROW report with the line and
// signature given) in place of its old block.
void AppendText(char *&buffer, const char *text, int line, const char *signature) {
  if (buffer == nullptr) {
    buffer = DuplicateText(text);
    return;
  }
  char *block = JoinedBlock(buffer, text, line, signature);
  free(buffer);
  buffer = block;
}

}  // namespace

const XString &XString::operator+=(const XString &other) {
  // An unset argument is "" to a set string, which still gets a new block, but leaves an unset
  // string unset.
  if (buffer != nullptr || other.buffer != nullptr) {
    AppendText(buffer, other, kLineAppendString, kSigAppendString);
  }
  return *this;
}

const XString &XString::operator+=(const char *text) {
  if (text != nullptr) {
    AppendText(buffer, text, kLineAppendText, kSigAppendText);
  }
  return *this;
}

const XString &XString::operator+=(char c) {
  if (buffer == nullptr) {
    return *this = c;
  }
  size_t length = strlen(buffer);
  char *block = ObtainBlock(length + 2, kLineAppendChar, kSigAppendChar);
  memcpy(block, buffer, length);
  block[length] = c;
  block[length + 1] = 0;
  free(buffer);
  buffer = block;
  return *this;
}

XString operator+(const XString &left, const XString &right) {
  return Joined(left, right, kLinePlusStrings, kSigPlusStrings);
}

XString operator+(const XString &left, const char *right) {
  if (right == nullptr) {
    return XString(left);
  }
  return Joined(left, right, kLinePlusStringText, kSigPlusStringText);
}

XString operator+(const char *left, const XString &right) {
  if (left == nullptr) {
    return XString(right);
  }
  return Joined(left, right, kLinePlusTextString, kSigPlusTextString);
}

XString operator+(const XString &left, char right) {
  if (right == 0) {
    return XString(left);
  }
  const char pair[2] = {right, 0};
  return Joined(left, pair, kLinePlusStringChar, kSigPlusStringChar);
}

XString operator+(char left, const XString &right) {
  if (left == 0) {
    return XString("");
  }
  const char pair[2] = {left, 0};
  return Joined(pair, right, kLinePlusCharString, kSigPlusCharString);
}

// A number is printed into a block of its own and then joined like a text.
namespace {

template <typename Number>
XString JoinedNumber(const XString &left, const char *format, Number value) {
  HeldBlock number(NumberText(format, value, kLinePlusStringText, kSigPlusStringText));
  XString result = Joined(left, number.get(), kLinePlusStringText, kSigPlusStringText);
  number.reset();
  return result;
}

}  // namespace

XString operator+(const XString &left, int right) {
  return JoinedNumber(left, "%d", right);
}

XString operator+(const XString &left, long right) {
  return JoinedNumber(left, "%ld", right);
}

XString operator+(const XString &left, unsigned int right) {
  return JoinedNumber(left, "%u", right);
}

XString operator+(const XString &left, unsigned long right) {
  return JoinedNumber(left, "%lu", right);
}

// Substrings.

XString XString::Left(int count) const {
  return FromWorkBlock(CountedCopy(*this, count));
}

XString XString::Mid(int position) const {
  int length = GetLength();
  position = NonNegative(position);
  if (position >= length) {
    return XString("");
  }
  return FromWorkBlock(DuplicateText(buffer + position));
}

XString XString::Mid(int position, int count) const {
  return Mid(position).Left(count);
}

XString XString::Right(int count) const {
  int length = GetLength();
  if (count <= 0) {
    return XString("");
  }
  if (count > length) {
    count = length;
  }
  return FromWorkBlock(DuplicateText(static_cast<const char *>(*this) + (length - count)));
}

XString XString::SpanIncluding(const char *set) const {
  set = TextOrEmpty(set);
  const char *text = *this;
  int count = 0;
  while (text[count] != 0 && strchr(set, text[count]) != nullptr) {
    ++count;
  }
  return Left(count);
}

XString XString::SpanExcluding(const char *set) const {
  set = TextOrEmpty(set);
  const char *text = *this;
  int count = 0;
  while (text[count] != 0 && strchr(set, text[count]) == nullptr) {
    ++count;
  }
  return Left(count);
}

// Shifting and trimming.

const XString &XString::operator<<=(int count) {
  if (buffer == nullptr) {
    return *this;
  }
  count = NonNegative(count);
  int length = GetLength();
  if (count >= length) {
    Empty();
    return *this;
  }
  size_t rest = static_cast<size_t>(length - count);
  char *block = ObtainBlock(rest + 1, kLineShift, kSigShift);
  memcpy(block, buffer + count, rest + 1);
  free(buffer);
  buffer = block;
  return *this;
}

void XString::TrimLeft() {
  if (buffer == nullptr) {
    return;
  }
  const char *rest = buffer;
  while (IsWhiteSpace(static_cast<unsigned char>(*rest))) {
    ++rest;
  }
  if (rest == buffer) {
    return;
  }
  char *block = DuplicateText(rest);
  free(buffer);
  buffer = block;
}

void XString::TrimRight() {
  if (buffer == nullptr) {
    return;
  }
  for (int position = GetLength() - 1;
       position >= 0 && IsWhiteSpace(static_cast<unsigned char>(buffer[position])); --position) {
    buffer[position] = 0;
  }
}

// The same as TrimRight and then TrimLeft, with the same copy and so the same report; but the end
// is cut only for the copy, and put back when the copy fails by an exception, so that the string
// is then left as it was.
void XString::Trim() {
  if (buffer == nullptr) {
    return;
  }
  char *rest = buffer;
  while (IsWhiteSpace(static_cast<unsigned char>(*rest))) {
    ++rest;
  }
  if (rest == buffer || *rest == 0) {
    // Nothing before the text, or no text at all: cutting the end in place is the whole of it.
    TrimRight();
    return;
  }
  char *end = rest + strlen(rest);
  while (IsWhiteSpace(static_cast<unsigned char>(end[-1]))) {
    --end;  // stops at *rest at the latest, which is no white space
  }
  char cut = *end;
  *end = 0;
  char *block = nullptr;
  try {
    block = DuplicateText(rest);
  } catch (...) {
    *end = cut;
    throw;
  }
  free(buffer);
  buffer = block;
}

// Comparison.

int XString::Compare(const char *text) const {
  if (buffer == nullptr) {
    return text == nullptr ? 0 : -1;
  }
  if (text == nullptr) {
    return 1;
  }
  return ByteCompare(buffer, text);
}

int XString::CompareNoCase(const char *text) const {
  if (buffer == nullptr) {
    return text == nullptr ? 0 : -1;
  }
  if (text == nullptr) {
    return 1;
  }
  return TextCompareNoCase(buffer, text);
}

int TextCompareNoCase(const char *a, const char *b) {
  if (a == nullptr) {
    return b == nullptr ? 0 : -1;
  }
  if (b == nullptr) {
    return 1;
  }
  unsigned char x = 0;
  unsigned char y = 0;
  do {
    x = static_cast<unsigned char>(LowerCased(*a++));
    y = static_cast<unsigned char>(LowerCased(*b++));
  } while (x != 0 && x == y);
  if (x == y) {
    return 0;
  }
  return x > y ? 1 : -1;
}

bool operator==(const XString &left, const XString &right) {
  return ByteCompare(left, right) == 0;
}
bool operator==(const XString &left, const char *right) {
  return ByteCompare(left, TextOrEmpty(right)) == 0;
}
bool operator==(const char *left, const XString &right) {
  return ByteCompare(TextOrEmpty(left), right) == 0;
}
bool operator!=(const XString &left, const XString &right) {
  return ByteCompare(left, right) != 0;
}
bool operator!=(const XString &left, const char *right) {
  return ByteCompare(left, TextOrEmpty(right)) != 0;
}
bool operator!=(const char *left, const XString &right) {
  return ByteCompare(TextOrEmpty(left), right) != 0;
}
bool operator<(const XString &left, const XString &right) {
  return ByteCompare(left, right) < 0;
}
bool operator<(const XString &left, const char *right) {
  return ByteCompare(left, TextOrEmpty(right)) < 0;
}
bool operator<(const char *left, const XString &right) {
  return ByteCompare(TextOrEmpty(left), right) < 0;
}
bool operator>(const XString &left, const XString &right) {
  return ByteCompare(left, right) > 0;
}
bool operator>(const XString &left, const char *right) {
  return ByteCompare(left, TextOrEmpty(right)) > 0;
}
bool operator>(const char *left, const XString &right) {
  return ByteCompare(TextOrEmpty(left), right) > 0;
}
bool operator<=(const XString &left, const XString &right) {
  return ByteCompare(left, right) <= 0;
}
bool operator<=(const XString &left, const char *right) {
  return ByteCompare(left, TextOrEmpty(right)) <= 0;
}
bool operator<=(const char *left, const XString &right) {
  return ByteCompare(TextOrEmpty(left), right) <= 0;
}
bool operator>=(const XString &left, const XString &right) {
  return ByteCompare(left, right) >= 0;
}
bool operator>=(const XString &left, const char *right) {
  return ByteCompare(left, TextOrEmpty(right)) >= 0;
}
bool operator>=(const char *left, const XString &right) {
  return ByteCompare(TextOrEmpty(left), right) >= 0;
}

// A null text is passed on as it is: TextCompareNoCase never finds it equal to a text.
bool EqualNoCase(const XString &left, const XString &right) {
  return TextCompareNoCase(left, right) == 0;
}
bool EqualNoCase(const XString &left, const char *right) {
  return TextCompareNoCase(left, right) == 0;
}
bool EqualNoCase(const char *left, const XString &right) {
  return TextCompareNoCase(left, right) == 0;
}
bool NotEqualNoCase(const XString &left, const XString &right) {
  return TextCompareNoCase(left, right) != 0;
}
bool NotEqualNoCase(const XString &left, const char *right) {
  return TextCompareNoCase(left, right) != 0;
}
bool NotEqualNoCase(const char *left, const XString &right) {
  return TextCompareNoCase(left, right) != 0;
}

// Searching.

int XString::Find(char c, int start) const {
  int length = GetLength();
  if (start < 0 || start >= length) {
    return -1;
  }
  if (c == 0) {
    return length;
  }
  const char *found = strchr(buffer + start, c);
  return found != nullptr ? static_cast<int>(found - buffer) : -1;
}

int XString::ReverseFind(char c, int start) const {
  int length = GetLength();
  if (start < 0 || start >= length) {
    return -1;
  }
  if (c == 0) {
    return length;
  }
  for (int position = length - 1; position >= start; --position) {
    if (buffer[position] == c) {
      return position;
    }
  }
  return -1;
}

int XString::FindOneOf(const char *set, int start) const {
  int length = GetLength();
  if (set == nullptr || start < 0 || start >= length) {
    return -1;
  }
  for (int position = start; position < length; ++position) {
    if (strchr(set, buffer[position]) != nullptr) {
      return position;
    }
  }
  return -1;
}

int XString::Find(const char *text, int start) const {
  int length = GetLength();
  if (text == nullptr || start < 0 || start >= length) {
    return -1;
  }
  const char *found = strstr(buffer + start, text);
  return found != nullptr ? static_cast<int>(found - buffer) : -1;
}

// Case conversion.

XString XString::ToUpper() const {
  return Converted(*this, UpperCaseText);
}
XString XString::ToLower() const {
  return Converted(*this, LowerCaseText);
}
XString XString::ToSwappedCase() const {
  return Converted(*this, SwapCaseText);
}
XString XString::ToTitleCase() const {
  return Converted(*this, TitleCaseText);
}

void XString::MakeUpper() {
  if (buffer != nullptr) {
    UpperCaseText(buffer);
  }
}

void XString::MakeLower() {
  if (buffer != nullptr) {
    LowerCaseText(buffer);
  }
}

void XString::MakeSwappedCase() {
  if (buffer != nullptr) {
    SwapCaseText(buffer);
  }
}

void XString::MakeTitleCase() {
  if (buffer != nullptr) {
    TitleCaseText(buffer);
  }
}

// Justification.

XString XString::LeftJustified(const char *text, int width) {
  return Justified(text, width, -1);
}
XString XString::RightJustified(const char *text, int width) {
  return Justified(text, width, 1);
}
XString XString::Centered(const char *text, int width) {
  return Justified(text, width, 0);
}

// Formatting.

namespace {

// Replaces the text of `buffer`, a string's block, with the formatted text. The old block goes
// only after the text is printed, so the string's own text may be one of the arguments; it goes
// before the copy is made, so that the copy may take its room. A copy that fails by an exception
// therefore leaves the string unset, never holding the released block.
void ReplaceWithFormatted(char *&buffer, const char *format, va_list arguments, int line,
                          const char *signature) {
  HeldBlock work(FormatText(format, arguments, line, signature));
  free(buffer);
  buffer = nullptr;
  buffer = DuplicateText(work.get());
}

}  // namespace

void XString::Format(const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  // va_end belongs in the function that called va_start, on the way out of an exception too.
  try {
    ReplaceWithFormatted(buffer, format, arguments, kLineFormat, kSigFormat);
  } catch (...) {
    va_end(arguments);
    throw;
  }
  va_end(arguments);
}

void XString::vFormat(const char *format, va_list arguments) {
  ReplaceWithFormatted(buffer, format, arguments, kLineVFormat, kSigVFormat);
}

}  // namespace zarn
