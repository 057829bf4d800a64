/*
 * Works out, with plain std::string operations, the result that each string operation has to give.
 * Results are returned, except by SetAt, which alters its argument, and no state is kept between
 * calls. Signed counts and positions go through NonNegative or Inside before they reach
 * std::string, whose unsigned parameters would turn -1 into a huge number. Several functions also
 * rely on an unset Model having an empty text.
 */
#include "fuzz/xstring_model.h"

#include <utility>

#include "testing/game_layout.h"

namespace xstring_model {

namespace {

using testing_support::IsWhiteSpace;

bool IsUpper(unsigned char c) {
  return c >= 'A' && c <= 'Z';
}
bool IsLower(unsigned char c) {
  return c >= 'a' && c <= 'z';
}
char Upper(char c) {
  return IsLower(c) ? static_cast<char>(c - 32) : c;
}
char Lower(char c) {
  return IsUpper(c) ? static_cast<char>(c + 32) : c;
}

size_t NonNegative(int n) {
  return n < 0 ? 0 : static_cast<size_t>(n);
}

}  // namespace

Model Unset() {
  return Model{};
}
Model Set(std::string text) {
  return Model{true, std::move(text)};
}

std::string CText(const std::string &bytes) {
  return bytes.substr(0, bytes.find('\0'));
}

Model FromChar(char c) {
  return Set(c == 0 ? "" : std::string(1, c));
}

std::string Repeated(char c, int count) {
  return c == 0 ? "" : std::string(NonNegative(count), c);
}

Model Appended(const Model &string, const Model &other) {
  // An unset string needs no case of its own, as its text is empty: unset plus a set but empty
  // text gives set and empty, not unset.
  return other.set ? Set(string.text + other.text) : string;
}

Model Shifted(const Model &string, int count) {
  if (!string.set) {
    return string;
  }
  const size_t n = NonNegative(count);
  // With >=, a set but empty text shifted by 0 becomes unset as well. "abc" shifted by 2 is "c",
  // by 3 it is unset.
  return n >= string.text.size() ? Unset() : Set(string.text.substr(n));
}

std::string Left(const std::string &text, int count) {
  return text.substr(0, NonNegative(count));
}

std::string Mid(const std::string &text, int position) {
  const size_t from = NonNegative(position);
  // substr throws when the start lies beyond the end, so such positions are answered here.
  return from >= text.size() ? "" : text.substr(from);
}

std::string Mid(const std::string &text, int position, int count) {
  // Raising a negative position to 0 does not shorten the count: Mid("hello", -2, 3) is "hel".
  return Left(Mid(text, position), count);
}

std::string Right(const std::string &text, int count) {
  // Capped at the length so that the unsigned subtraction below cannot wrap: for "abc" and 5, n is
  // 3 and the whole text comes back.
  const size_t n = NonNegative(count) < text.size() ? NonNegative(count) : text.size();
  return text.substr(text.size() - n);
}

std::string Span(const std::string &text, const std::string &set, bool including) {
  size_t n = 0;
  // With an empty set no character is a member, so including gives "" and excluding gives the
  // whole text.
  while (n < text.size() && (set.find(text[n]) != std::string::npos) == including) {
    ++n;
  }
  return text.substr(0, n);
}

std::string TrimmedLeft(const std::string &text) {
  size_t first = 0;
  while (first < text.size() && IsWhiteSpace(text[first])) {
    ++first;
  }
  return text.substr(first);
}

std::string TrimmedRight(const std::string &text) {
  size_t end = text.size();
  while (end > 0 && IsWhiteSpace(text[end - 1])) {
    --end;
  }
  return text.substr(0, end);
}

std::string CaseChanged(const std::string &text, CaseChange change) {
  std::string changed = text;
  for (size_t n = 0; n < text.size(); ++n) {
    const char c = text[n];
    switch (change) {
      case kUpper:
        changed[n] = Upper(c);
        break;
      case kLower:
        changed[n] = Lower(c);
        break;
      case kSwapped:
        changed[n] = IsLower(c) ? Upper(c) : Lower(c);
        break;
      case kTitle: {
        const bool word_start = n == 0 || IsWhiteSpace(text[n - 1]);
        // Lower leaves a byte that is no letter alone, so "3RD o'NEIL" becomes "3rd O'neil":
        // neither a digit nor an apostrophe starts a new word.
        changed[n] = word_start && (IsUpper(c) || IsLower(c)) ? Upper(c) : Lower(c);
        break;
      }
    }
  }
  return changed;
}

std::string Justified(const std::string &text, int width, Justification justification) {
  const size_t field = NonNegative(width);
  const size_t n = text.size() < field ? text.size() : field;
  // Halving rounds down, so an odd space goes to the right: "ab" centred in 5 has offset 1 and
  // gives " ab  ". A text cut to the width has offset 0 in all three cases.
  const size_t offset = justification == kLeft    ? 0
                        : justification == kRight ? field - n
                                                  : (field - n) / 2;
  std::string justified(field, ' ');
  justified.replace(offset, n, text.substr(0, n));
  return justified;
}

int ByteDifference(const std::string &a, const std::string &b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) {
    ++i;
  }
  const int x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
  const int y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
  return x - y;
}

int NoCaseOrder(const std::string &a, const std::string &b) {
  // Folding to lower case decides where the characters between Z and a fall: '_' (95) comes before
  // "A", taken as 97, but would come after it if folded to 65.
  return Sign(ByteDifference(CaseChanged(a, kLower), CaseChanged(b, kLower)));
}

int Sign(int value) {
  return value == 0 ? 0 : (value > 0 ? 1 : -1);
}

int Ordered(const Model &a, const Model &b,
            int (*order)(const std::string &, const std::string &)) {
  if (!a.set || !b.set) {
    return static_cast<int>(a.set) - static_cast<int>(b.set);
  }
  return order(a.text, b.text);
}

namespace {

bool Inside(const std::string &text, int position) {
  return position >= 0 && position < static_cast<int>(text.size());
}

int Position(size_t at) {
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

}  // namespace

int Find(const std::string &text, char c, int start) {
  if (!Inside(text, start)) {
    return -1;
  }
  return c == 0 ? static_cast<int>(text.size()) : Position(text.find(c, start));
}

int ReverseFind(const std::string &text, char c, int start) {
  if (!Inside(text, start)) {
    return -1;
  }
  const int at = c == 0 ? static_cast<int>(text.size()) : Position(text.rfind(c));
  // The last occurrence settles it: if that lies before start, none lies at or after it. A miss is
  // -1, which is below start too, since start is at least 0 here.
  return at < start ? -1 : at;
}

int FindOneOf(const std::string &text, const Model &set, int start) {
  if (!Inside(text, start) || set.text.empty()) {
    return -1;
  }
  return Position(text.find_first_of(set.text, start));
}

int Find(const std::string &text, const Model &sought, int start) {
  if (!Inside(text, start) || !sought.set) {
    return -1;
  }
  // A set but empty text is found at start itself.
  return Position(text.find(sought.text, start));
}

char GetAt(const Model &string, int position) {
  return Inside(string.text, position) ? string.text[position] : 0;
}

void SetAt(Model &string, int position, char c) {
  if (Inside(string.text, position)) {
    string.text[position] = c;
    // Cuts the text at a NUL just written: "hello" with a NUL at 2 becomes "he". The string stays
    // set even when nothing is left.
    string.text = CText(string.text);
  }
}

}  // namespace xstring_model
