// What XString does, said over std::string, for the xstring fuzz target to hold the class to.
//
// A string is unset or set to a text. A const char * argument is modelled the same way: null is
// unset, anything else is set to its text up to the first NUL. Each function gives the state, the
// text or the number the class must produce; none can fail.
#ifndef ZARN_FUZZ_XSTRING_MODEL_H_
#define ZARN_FUZZ_XSTRING_MODEL_H_

#include <string>

namespace xstring_model {

struct Model {
  bool set = false;
  std::string text;  // "" when unset
};

Model Unset();
Model Set(std::string text);

// The text a C string of these bytes holds: the bytes before the first NUL.
std::string CText(const std::string &bytes);

// XString(char) and operator=(char): set, and empty for a NUL.
Model FromChar(char c);
// XString(char, int): `count` copies of c; empty for a NUL or a count below 1.
std::string Repeated(char c, int count);
// operator+=: unchanged when `other` is unset (a null text), else set to both texts.
Model Appended(const Model &string, const Model &other);
// operator<<=: the first `count` characters gone; unset once nothing is left. An unset string
// stays unset.
Model Shifted(const Model &string, int count);

// Left, Mid and Right: the pieces of the text; a negative position counts as 0, a count below 1
// gives "".
std::string Left(const std::string &text, int count);
std::string Mid(const std::string &text, int position);
std::string Mid(const std::string &text, int position, int count);
std::string Right(const std::string &text, int count);
// SpanIncluding and SpanExcluding: the longest start of the text made only of characters of
// the set, or only of others.
std::string Span(const std::string &text, const std::string &set, bool including);

// White space is 9 to 13 and 32, nothing else.
std::string TrimmedLeft(const std::string &text);
std::string TrimmedRight(const std::string &text);

enum CaseChange { kUpper, kLower, kSwapped, kTitle };
// Letters are A to Z and a to z only. A title-case word starts after white space.
std::string CaseChanged(const std::string &text, CaseChange change);

enum Justification { kLeft, kRight, kCentred };
// A field of exactly max(width, 0) characters: the text, cut to the width, placed in spaces.
std::string Justified(const std::string &text, int width, Justification justification);

// The difference of the first differing bytes as unsigned values (the end counts as 0); 0 when
// equal.
int ByteDifference(const std::string &a, const std::string &b);
// -1, 0 or 1: the order of the texts with A to Z taken as a to z.
int NoCaseOrder(const std::string &a, const std::string &b);
int Sign(int value);
// Compare, CompareNoCase and TextCompareNoCase: unset (null) before set, two unset ones equal,
// otherwise `order` of the texts.
int Ordered(const Model &a, const Model &b, int (*order)(const std::string &, const std::string &));

// The searches from `start`: -1 when start is outside the text or nothing is found. Looking for
// a NUL finds the terminator; a null or empty set or a null text finds nothing.
int Find(const std::string &text, char c, int start);
int ReverseFind(const std::string &text, char c, int start);
int FindOneOf(const std::string &text, const Model &set, int start);
int Find(const std::string &text, const Model &sought, int start);

// GetAt and operator[]: the character, or 0 outside the text.
char GetAt(const Model &string, int position);
// SetAt changes only a character inside the text; a NUL there ends the text.
void SetAt(Model &string, int position, char c);

}  // namespace xstring_model

#endif  // ZARN_FUZZ_XSTRING_MODEL_H_
