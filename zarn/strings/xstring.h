// XString: the program's own value string.
//
// An XString owns one heap block (malloc/realloc/free) holding a NUL-terminated byte text, or
// nothing at all. A string whose block is null is *unset*; every reading operation treats it as
// "", except Compare, CompareNoCase and GetBuffer(), which can tell unset from set-but-empty.
// Copies never share a block; there is no reference count, no stored length and no capacity.
//
// Unset after: default construction, Empty(), assignment from an unset XString or a null text,
// += of an unset string with an unset XString, <<= that removes the whole text. Trims, += of a
// null text and the in-place case operations leave an unset string unset. Every other
// constructor, assignment from a set XString, a non-null text or a char, every operation that
// returns a new XString, and Format/vFormat leave the string set.
//
// Nothing here returns an error. When a block for a string cannot be had, the program-wide
// no-memory handler (SetNoMemoryHandler below) is called first, if one is installed. It may throw,
// typically std::bad_alloc, and that exception then leaves the XString operation; nothing else
// here throws. When none is installed, or the handler returns, the program ends:
//   - a whole-text copy prints "*** no memory for strdup(<TEXT>)\n" on stderr, exit status 1;
//   - any other block prints "xstring.cpp.LINE {SIGNATURE} *** THROW: XString: no memory ***\n"
//     on stdout, exit status 99.
// The raw buffer operations (GetBuffer(int), SetLength, GetBufferSetLength) report nothing and
// call no handler: a failed resize keeps the old block.
//
// A host that must never be ended installs a handler that throws std::bad_alloc. Whatever the
// handler throws leaves the operation with nothing leaked and every string involved, the one being
// changed and every operand, valid: it reads, is assigned and is destroyed as any other. A
// constructor that throws has made no string. A string being changed keeps the text it had, set
// or unset, except in Format and vFormat: they release the old block before they copy the
// formatted text into a block of its own, so a copy that fails leaves the string unset (a
// formatted text that cannot be had at all leaves the string as it was).
//
// White space is the bytes 9 to 13 and 32; letters are A-Z and a-z only. Bytes compare unsigned.
// A negative count or position is treated as 0 wherever no other meaning is stated.
//
// Threads: distinct strings may be used from different threads at once, one string from several
// only while none of them changes it; a memory report ends the whole process from any thread.
// The no-memory handler is one for the whole program, installed and read atomically, and is
// called on whichever thread runs out of memory: it must be safe to call from any of them.
#ifndef ZARN_STRINGS_XSTRING_H_
#define ZARN_STRINGS_XSTRING_H_

#include <cstdarg>

#include "zarn/strings/attributes.h"

namespace zarn {

// White space as every XString call takes it (trimming, word starts), and as the field codec
// trims a text field: the bytes 9 to 13 and 32.
inline bool IsWhiteSpace(unsigned char c) {
  return c == 32 || (c >= 9 && c <= 13);
}

// Called when an XString block cannot be had; see the top of this file for what it may do.
using NoMemoryHandler = void (*)();

// Installs `handler` for the whole program, atomically (as std::set_new_handler does), and returns
// the handler installed before it, null when there was none. Null restores the default: the memory
// report and the end of the process. Never fails.
NoMemoryHandler SetNoMemoryHandler(NoMemoryHandler handler);
// The handler installed now; null when there is none.
NoMemoryHandler GetNoMemoryHandler();

class XString {
 public:
  XString();
  XString(const XString &other);
  XString(const char *text);             // null gives a set, empty string
  XString(const char *text, int count);  // first count characters (fewer if the text is shorter)
  XString(char c, int count = 1);        // count copies of c; c == 0 reads as ""
  // Decimal text of the value in its own type's width.
  XString(int value);
  XString(long value);
  XString(unsigned int value);
  XString(unsigned long value);
  ~XString();

  // Each returns *this. Self-assignment and a text inside this string's own block are safe.
  const XString &operator=(const XString &other);
  const XString &operator=(const char *text);  // null makes the string unset
  const XString &operator=(char c);

  // The text, or a static "" when unset. Valid until the string is next changed or destroyed.
  operator const char *() const;

  int GetLength() const;  // bytes before the first NUL; 0 when unset
  bool IsEmpty() const;   // unset or ""
  void Empty();           // releases the block: the string becomes unset

  char GetAt(int position) const;  // 0 outside [0, length)
  char operator[](int position) const;
  void SetAt(int position, char c);  // ignored outside [0, length); c == 0 cuts the text

  // Raw buffer access. GetBuffer() is null for an unset string. GetBuffer(n) makes room for n
  // characters when n >= length (an unset string gets a block too). SetLength(n) resizes the
  // block to n + 1 bytes and puts a NUL at n.
  char *GetBuffer();
  char *GetBuffer(int n);
  void SetLength(int n);
  char *GetBufferSetLength(int n);

  // Appending in place; each returns *this. Appending a string to itself doubles it.
  const XString &operator+=(const XString &other);
  const XString &operator+=(const char *text);  // null changes nothing
  const XString &operator+=(char c);            // c == 0 changes no text

  // Substrings: new, always set strings; an unset string counts as "".
  XString Left(int count) const;
  XString Mid(int position) const;
  XString Mid(int position, int count) const;
  XString Right(int count) const;
  XString SpanIncluding(const char *set) const;  // null set counts as ""
  XString SpanExcluding(const char *set) const;

  // Removes the first count characters; removing all of them makes the string unset.
  const XString &operator<<=(int count);

  void TrimLeft();
  void TrimRight();  // never moves the text; the block keeps its size
  void Trim();

  // Unset vs null/"" : unset == null (0), unset < "" (-1), set vs null is 1. Otherwise the
  // difference of the first differing bytes as unsigned values (Compare) or -1/0/1 (NoCase).
  int Compare(const char *text) const;
  int CompareNoCase(const char *text) const;

  // Searches return an absolute position or -1. start must lie in [0, length).
  int Find(char c, int start = 0) const;  // c == 0 is found at the length
  int ReverseFind(char c, int start = 0) const;
  int FindOneOf(const char *set, int start = 0) const;
  int Find(const char *text, int start = 0) const;  // "" is found at start

  XString ToUpper() const;
  XString ToLower() const;
  XString ToSwappedCase() const;
  XString ToTitleCase() const;
  void MakeUpper();
  void MakeLower();
  void MakeSwappedCase();
  void MakeTitleCase();

  // A field of exactly width spaces with the text's first min(length, width) characters placed
  // in it. A null text counts as ""; a negative width as 0.
  static XString LeftJustified(const char *text, int width);
  static XString RightJustified(const char *text, int width);
  static XString Centered(const char *text, int width);

  // The whole formatted text, however long; the string's own text may be an argument.
  void Format(const char *format, ...) ZARN_PRINTF_ATTRIBUTE(2, 3);
  void vFormat(const char *format, va_list arguments);

 private:
  char *buffer;
};

XString operator+(const XString &left, const XString &right);
XString operator+(const XString &left, const char *right);  // null right gives a copy of left
XString operator+(const char *left, const XString &right);  // null left gives a copy of right
XString operator+(const XString &left, char right);         // 0 gives a copy of left
XString operator+(char left, const XString &right);         // 0 gives ""
XString operator+(const XString &left, int right);
XString operator+(const XString &left, long right);
XString operator+(const XString &left, unsigned int right);
XString operator+(const XString &left, unsigned long right);

// -1, 0 or 1 by case-insensitive byte order; a null text orders before every non-null one.
int TextCompareNoCase(const char *a, const char *b);

// Byte comparisons; an unset XString counts as "" and so does a null text.
bool operator==(const XString &left, const XString &right);
bool operator==(const XString &left, const char *right);
bool operator==(const char *left, const XString &right);
bool operator!=(const XString &left, const XString &right);
bool operator!=(const XString &left, const char *right);
bool operator!=(const char *left, const XString &right);
bool operator<(const XString &left, const XString &right);
bool operator<(const XString &left, const char *right);
bool operator<(const char *left, const XString &right);
bool operator>(const XString &left, const XString &right);
bool operator>(const XString &left, const char *right);
bool operator>(const char *left, const XString &right);
bool operator<=(const XString &left, const XString &right);
bool operator<=(const XString &left, const char *right);
bool operator<=(const char *left, const XString &right);
bool operator>=(const XString &left, const XString &right);
bool operator>=(const XString &left, const char *right);
bool operator>=(const char *left, const XString &right);

// Case-insensitive equality; a null text never equals anything, not even an unset string.
bool EqualNoCase(const XString &left, const XString &right);
bool EqualNoCase(const XString &left, const char *right);
bool EqualNoCase(const char *left, const XString &right);
bool NotEqualNoCase(const XString &left, const XString &right);
bool NotEqualNoCase(const XString &left, const char *right);
bool NotEqualNoCase(const char *left, const XString &right);

}  // namespace zarn

#endif  // ZARN_STRINGS_XSTRING_H_
