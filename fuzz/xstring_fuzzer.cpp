// Fuzz target: XString against a std::string model that also knows set from unset.
//
// Invariant: the input bytes are a program of operations on four XString slots and on four
// model slots side by side (construction, assignment, +=, +, Left, Mid, Right, SpanIncluding,
// SpanExcluding, <<=, the trims, Compare and the other comparisons, the searches, the case
// operations, the justifications, SetAt/GetAt, the raw buffer and Format). After every step every
// slot and every returned string has the model's text and length, GetBuffer() is null exactly
// when the model says unset, and every returned number or truth value is the model's. The first
// difference aborts with the step, the operation and both sides.
//
// Texts handed in as const char * come from the input (NUL ends them, as it ends any C text),
// are null, or point into a slot's own text, so that self-append and self-assignment are hit.
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "fuzz/fuzz_support.h"
#include "zarn/strings/xstring.h"

using zarn::EqualNoCase;
using zarn::NotEqualNoCase;
using zarn::TextCompareNoCase;
using zarn::XString;

namespace {

using fuzz_support::Escaped;

constexpr int kSlots = 4;
// A slot longer than this is emptied on both sides, so that repeated doubling stays cheap.
constexpr size_t kMaxLength = 4096;

struct Model {
  bool set = false;
  std::string text;
};

// Format through vFormat, the way a caller with its own argument list reaches it.
__attribute__((format(printf, 2, 3))) void FormatThroughList(XString *target, const char *format,
                                                             ...) {
  va_list arguments;
  va_start(arguments, format);
  target->vFormat(format, arguments);
  va_end(arguments);
}

Model Unset() {
  return Model{};
}
Model Set(std::string text) {
  return Model{true, std::move(text)};
}

// The character classes of the class: white space 9-13 and 32, letters A-Z and a-z only.
bool IsSpace(unsigned char c) {
  return c == 32 || (c >= 9 && c <= 13);
}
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

// Difference of the first differing bytes as unsigned values; 0 when equal.
int ByteDifference(const std::string &a, const std::string &b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) {
    ++i;
  }
  int x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
  int y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
  return x - y;
}

int NoCaseOrder(const std::string &a, const std::string &b) {
  std::string x, y;
  for (char c : a)
    x += Lower(c);
  for (char c : b)
    y += Lower(c);
  int d = ByteDifference(x, y);
  return d == 0 ? 0 : (d > 0 ? 1 : -1);
}

int Sign(int v) {
  return v == 0 ? 0 : (v > 0 ? 1 : -1);
}

// A const char * argument: null, a text of the input, or a pointer into a slot's own text.
struct TextArg {
  const char *pointer = nullptr;
  std::string text;  // what the model sees; "" when null
  bool null() const { return pointer == nullptr; }
};

class Program {
 public:
  Program(const uint8_t *data, size_t size) : data_(data), size_(size) {}

  void Run() {
    while (position_ < size_) {
      ++step_;
      Step();
      for (int i = 0; i < kSlots; ++i) {
        CheckSlot(i);
        if (models_[i].text.size() > kMaxLength) {
          strings_[i].Empty();
          models_[i] = Unset();
        }
      }
    }
  }

 private:
  uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
  int Slot() { return Byte() % kSlots; }
  char Char() { return static_cast<char>(Byte()); }

  // Positions and counts: mostly small, sometimes beyond any length, sometimes the extremes.
  int Number() {
    uint8_t b = Byte();
    if (b < 200) {
      return b - 20;
    }
    if (b < 254) {
      return (b - 200) * 256 + Byte();
    }
    return b == 254 ? INT_MIN : INT_MAX;
  }
  // Counts that size a block: never above 127, often negative.
  int Width() { return static_cast<int8_t>(Byte()); }

  // The literal's storage lives in the program, so the pointer stays valid for the whole step.
  TextArg Text(int which) {
    TextArg arg;
    uint8_t selector = Byte() % 8;
    if (selector == 0) {
      return arg;
    }
    if (selector == 1) {
      int slot = Slot();
      const std::string &own = models_[slot].text;
      size_t offset = Byte() % (own.size() + 1);
      arg.pointer = static_cast<const char *>(strings_[slot]) + offset;
      arg.text = own.substr(offset);
      return arg;
    }
    std::string &literal = literals_[which];
    literal.clear();
    for (int length = Byte() % 16; length > 0 && position_ < size_; --length) {
      literal += static_cast<char>(Byte());
    }
    arg.pointer = literal.c_str();
    arg.text = literal.substr(0, literal.find('\0'));
    return arg;
  }

  const char *Describe(const Model &m) {
    description_ = m.set ? Escaped(m.text) : std::string("(unset)");
    return description_.c_str();
  }

  void CheckString(XString &actual, const Model &expected, const char *what) {
    const char *buffer = actual.GetBuffer();
    const char *text = actual;
    std::string seen = buffer == nullptr ? std::string("(unset)") : Escaped(text);
    FUZZ_CHECK((buffer != nullptr) == expected.set, "step %d, %s, %s: set is %d, model %s", step_,
               op_, what, buffer != nullptr, Describe(expected));
    FUZZ_CHECK(text != nullptr && strlen(text) == expected.text.size() &&
                   memcmp(text, expected.text.data(), expected.text.size()) == 0,
               "step %d, %s, %s: text %s, model %s", step_, op_, what, seen.c_str(),
               Describe(expected));
    FUZZ_CHECK(actual.GetLength() == static_cast<int>(expected.text.size()),
               "step %d, %s, %s: GetLength %d, model %zu", step_, op_, what, actual.GetLength(),
               expected.text.size());
    FUZZ_CHECK(actual.IsEmpty() == expected.text.empty(), "step %d, %s, %s: IsEmpty %d", step_, op_,
               what, actual.IsEmpty());
    // Compare tells unset from set-but-empty without the buffer.
    FUZZ_CHECK(actual.Compare(nullptr) == (expected.set ? 1 : 0),
               "step %d, %s, %s: Compare(null) %d, model %s", step_, op_, what,
               actual.Compare(nullptr), Describe(expected));
  }

  void CheckSlot(int i) {
    char what[16];
    snprintf(what, sizeof what, "slot %d", i);
    CheckString(strings_[i], models_[i], what);
  }

  void CheckInt(int actual, int expected, const char *what) {
    FUZZ_CHECK(actual == expected, "step %d, %s: %s gave %d, model %d (slot texts %s / %s)", step_,
               op_, what, actual, expected, Escaped(models_[0].text).c_str(),
               Escaped(models_[1].text).c_str());
  }

  // A new string from an operation: always set, then stored in slot i by assignment.
  void Store(int i, XString &result, const Model &expected) {
    CheckString(result, expected, "result");
    strings_[i] = result;
    models_[i] = expected;
  }

  // Constructs slot i anew in place, so the constructor itself builds the slot's state.
  template <typename... Args>
  void Reconstruct(int i, Args... args) {
    strings_[i].~XString();
    new (&strings_[i]) XString(args...);
  }

  void Step();
  void Construct(int i);
  void Concatenate(int i);
  void Substring(int i);
  void Compare(int i);
  void Search(int i);
  void CaseChange(int i);
  void Justify(int i);
  void Raw(int i);

  const uint8_t *data_;
  size_t size_;
  size_t position_ = 0;
  int step_ = 0;
  const char *op_ = "";
  std::string literals_[2];
  std::string description_;
  XString strings_[kSlots];
  Model models_[kSlots];
};

void Program::Construct(int i) {
  switch (Byte() % 9) {
    case 0:
      op_ = "XString()";
      Reconstruct(i);
      models_[i] = Unset();
      break;
    case 1: {
      op_ = "XString(const XString &)";
      int j = Slot();
      XString copy(strings_[j]);
      Model expected = Set(models_[j].text);
      CheckString(copy, expected, "copy");
      Reconstruct<const XString &>(i, copy);
      models_[i] = expected;
      break;
    }
    case 2: {
      op_ = "XString(const char *)";
      TextArg t = Text(0);
      XString made(t.pointer);
      Model expected = Set(t.text);
      CheckString(made, expected, "made");
      Reconstruct<const XString &>(i, made);
      models_[i] = expected;
      break;
    }
    case 3: {
      op_ = "XString(const char *, int)";
      TextArg t = Text(0);
      int count = Number();
      XString made(t.pointer, count);
      Model expected = Set(t.text.substr(0, count < 0 ? 0 : static_cast<size_t>(count)));
      CheckString(made, expected, "made");
      Reconstruct<const XString &>(i, made);
      models_[i] = expected;
      break;
    }
    case 4: {
      op_ = "XString(char, int)";
      char c = Char();
      int count = Width();
      XString made(c, count);
      Model expected = Set(c == 0 || count <= 0 ? "" : std::string(count, c));
      CheckString(made, expected, "made");
      Reconstruct<const XString &>(i, made);
      models_[i] = expected;
      break;
    }
    case 5: {
      op_ = "XString(char)";
      char c = Char();
      Reconstruct(i, c);
      models_[i] = Set(c == 0 ? "" : std::string(1, c));
      break;
    }
    default: {
      uint64_t bits = 0;
      for (int k = 0; k < 8; ++k) {
        bits = bits << 8 | Byte();
      }
      int kind = Byte() % 4;
      std::string expected;
      if (kind == 0) {
        op_ = "XString(int)";
        Reconstruct(i, static_cast<int>(static_cast<int32_t>(bits)));
        expected = std::to_string(static_cast<int32_t>(bits));
      } else if (kind == 1) {
        op_ = "XString(long)";
        Reconstruct(i, static_cast<long>(bits));
        expected = std::to_string(static_cast<long>(bits));
      } else if (kind == 2) {
        op_ = "XString(unsigned int)";
        Reconstruct(i, static_cast<unsigned int>(bits));
        expected = std::to_string(static_cast<unsigned int>(bits));
      } else {
        op_ = "XString(unsigned long)";
        Reconstruct(i, static_cast<unsigned long>(bits));
        expected = std::to_string(static_cast<unsigned long>(bits));
      }
      models_[i] = Set(expected);
      break;
    }
  }
}

void Program::Concatenate(int i) {
  int j = Slot();
  const Model &mj = models_[j];
  switch (Byte() % 9) {
    case 0: {
      op_ = "operator+(XString, XString)";
      int k = Slot();
      XString result = strings_[j] + strings_[k];
      Store(i, result, Set(mj.text + models_[k].text));
      break;
    }
    case 1: {
      op_ = "operator+(XString, const char *)";
      TextArg t = Text(0);
      XString result = strings_[j] + t.pointer;
      Store(i, result, Set(mj.text + t.text));
      break;
    }
    case 2: {
      op_ = "operator+(const char *, XString)";
      TextArg t = Text(0);
      XString result = t.pointer + strings_[j];
      Store(i, result, Set(t.text + mj.text));
      break;
    }
    case 3: {
      op_ = "operator+(XString, char)";
      char c = Char();
      XString result = strings_[j] + c;
      Store(i, result, Set(c == 0 ? mj.text : mj.text + c));
      break;
    }
    case 4: {
      op_ = "operator+(char, XString)";
      char c = Char();
      XString result = c + strings_[j];
      Store(i, result, Set(c == 0 ? std::string() : c + mj.text));
      break;
    }
    default: {
      uint64_t bits = 0;
      for (int k = 0; k < 8; ++k) {
        bits = bits << 8 | Byte();
      }
      int kind = Byte() % 4;
      XString result;
      std::string number;
      if (kind == 0) {
        op_ = "operator+(XString, int)";
        result = strings_[j] + static_cast<int>(static_cast<int32_t>(bits));
        number = std::to_string(static_cast<int32_t>(bits));
      } else if (kind == 1) {
        op_ = "operator+(XString, long)";
        result = strings_[j] + static_cast<long>(bits);
        number = std::to_string(static_cast<long>(bits));
      } else if (kind == 2) {
        op_ = "operator+(XString, unsigned int)";
        result = strings_[j] + static_cast<unsigned int>(bits);
        number = std::to_string(static_cast<unsigned int>(bits));
      } else {
        op_ = "operator+(XString, unsigned long)";
        result = strings_[j] + static_cast<unsigned long>(bits);
        number = std::to_string(static_cast<unsigned long>(bits));
      }
      Store(i, result, Set(mj.text + number));
      break;
    }
  }
}

void Program::Substring(int i) {
  int j = Slot();
  const std::string text = models_[j].text;
  const XString &source = strings_[j];
  switch (Byte() % 6) {
    case 0: {
      op_ = "Left";
      int count = Number();
      XString result = source.Left(count);
      Store(i, result, Set(count <= 0 ? "" : text.substr(0, static_cast<size_t>(count))));
      break;
    }
    case 1: {
      op_ = "Mid(position)";
      int at = Number();
      size_t from = at < 0 ? 0 : static_cast<size_t>(at);
      XString result = source.Mid(at);
      Store(i, result, Set(from >= text.size() ? "" : text.substr(from)));
      break;
    }
    case 2: {
      op_ = "Mid(position, count)";
      int at = Number();
      int count = Number();
      size_t from = at < 0 ? 0 : static_cast<size_t>(at);
      std::string tail = from >= text.size() ? "" : text.substr(from);
      XString result = source.Mid(at, count);
      Store(i, result, Set(count <= 0 ? "" : tail.substr(0, static_cast<size_t>(count))));
      break;
    }
    case 3: {
      op_ = "Right";
      int count = Number();
      std::string expected;
      if (count > 0) {
        size_t n = static_cast<size_t>(count) < text.size() ? count : text.size();
        expected = text.substr(text.size() - n);
      }
      XString result = source.Right(count);
      Store(i, result, Set(expected));
      break;
    }
    case 4: {
      op_ = "SpanIncluding";
      TextArg set = Text(0);
      size_t n = 0;
      while (n < text.size() && set.text.find(text[n]) != std::string::npos) {
        ++n;
      }
      XString result = source.SpanIncluding(set.pointer);
      Store(i, result, Set(text.substr(0, n)));
      break;
    }
    default: {
      op_ = "SpanExcluding";
      TextArg set = Text(0);
      size_t n = 0;
      while (n < text.size() && set.text.find(text[n]) == std::string::npos) {
        ++n;
      }
      XString result = source.SpanExcluding(set.pointer);
      Store(i, result, Set(text.substr(0, n)));
      break;
    }
  }
}

void Program::Compare(int i) {
  XString &s = strings_[i];
  const Model &m = models_[i];
  switch (Byte() % 6) {
    case 0: {
      op_ = "Compare";
      TextArg t = Text(0);
      int expected = !m.set ? (t.null() ? 0 : -1) : (t.null() ? 1 : ByteDifference(m.text, t.text));
      CheckInt(s.Compare(t.pointer), expected, "Compare");
      break;
    }
    case 1: {
      op_ = "CompareNoCase";
      TextArg t = Text(0);
      int expected = !m.set ? (t.null() ? 0 : -1) : (t.null() ? 1 : NoCaseOrder(m.text, t.text));
      CheckInt(s.CompareNoCase(t.pointer), expected, "CompareNoCase");
      break;
    }
    case 2: {
      op_ = "TextCompareNoCase";
      TextArg a = Text(0);
      TextArg b = Text(1);
      int expected = a.null() ? (b.null() ? 0 : -1) : (b.null() ? 1 : NoCaseOrder(a.text, b.text));
      CheckInt(TextCompareNoCase(a.pointer, b.pointer), expected, "TextCompareNoCase");
      break;
    }
    case 3: {
      op_ = "relational operators (XString, XString)";
      int j = Slot();
      const XString &t = strings_[j];
      int d = Sign(ByteDifference(m.text, models_[j].text));
      CheckInt(s == t, d == 0, "==");
      CheckInt(s != t, d != 0, "!=");
      CheckInt(s < t, d < 0, "<");
      CheckInt(s > t, d > 0, ">");
      CheckInt(s <= t, d <= 0, "<=");
      CheckInt(s >= t, d >= 0, ">=");
      CheckInt(EqualNoCase(s, t), NoCaseOrder(m.text, models_[j].text) == 0, "EqualNoCase");
      CheckInt(NotEqualNoCase(s, t), NoCaseOrder(m.text, models_[j].text) != 0, "NotEqualNoCase");
      break;
    }
    case 4: {
      op_ = "relational operators (XString, const char *)";
      TextArg t = Text(0);
      int d = Sign(ByteDifference(m.text, t.text));  // a null text counts as ""
      CheckInt(s == t.pointer, d == 0, "==");
      CheckInt(s != t.pointer, d != 0, "!=");
      CheckInt(s < t.pointer, d < 0, "<");
      CheckInt(s > t.pointer, d > 0, ">");
      CheckInt(s <= t.pointer, d <= 0, "<=");
      CheckInt(s >= t.pointer, d >= 0, ">=");
      bool equal = !t.null() && NoCaseOrder(m.text, t.text) == 0;
      CheckInt(EqualNoCase(s, t.pointer), equal, "EqualNoCase");
      CheckInt(NotEqualNoCase(s, t.pointer), !equal, "NotEqualNoCase");
      break;
    }
    default: {
      op_ = "relational operators (const char *, XString)";
      TextArg t = Text(0);
      int d = Sign(ByteDifference(t.text, m.text));
      CheckInt(t.pointer == s, d == 0, "==");
      CheckInt(t.pointer != s, d != 0, "!=");
      CheckInt(t.pointer < s, d < 0, "<");
      CheckInt(t.pointer > s, d > 0, ">");
      CheckInt(t.pointer <= s, d <= 0, "<=");
      CheckInt(t.pointer >= s, d >= 0, ">=");
      bool equal = !t.null() && NoCaseOrder(t.text, m.text) == 0;
      CheckInt(EqualNoCase(t.pointer, s), equal, "EqualNoCase");
      CheckInt(NotEqualNoCase(t.pointer, s), !equal, "NotEqualNoCase");
      break;
    }
  }
}

void Program::Search(int i) {
  const XString &s = strings_[i];
  const std::string &text = models_[i].text;
  const int length = static_cast<int>(text.size());
  int start = Number();
  const bool valid = start >= 0 && start < length;
  switch (Byte() % 4) {
    case 0: {
      op_ = "Find(char)";
      char c = Char();
      int expected = -1;
      if (valid) {
        size_t at = c == 0 ? text.size() : text.find(c, start);
        expected = at == std::string::npos ? -1 : static_cast<int>(at);
      }
      CheckInt(s.Find(c, start), expected, "Find(char)");
      break;
    }
    case 1: {
      op_ = "ReverseFind";
      char c = Char();
      int expected = -1;
      if (valid) {
        size_t at = c == 0 ? text.size() : text.rfind(c);
        expected =
            at == std::string::npos || static_cast<int>(at) < start ? -1 : static_cast<int>(at);
      }
      CheckInt(s.ReverseFind(c, start), expected, "ReverseFind");
      break;
    }
    case 2: {
      op_ = "FindOneOf";
      TextArg set = Text(0);
      int expected = -1;
      if (valid && !set.null()) {
        size_t at = set.text.empty() ? std::string::npos : text.find_first_of(set.text, start);
        expected = at == std::string::npos ? -1 : static_cast<int>(at);
      }
      CheckInt(s.FindOneOf(set.pointer, start), expected, "FindOneOf");
      break;
    }
    default: {
      op_ = "Find(const char *)";
      TextArg t = Text(0);
      int expected = -1;
      if (valid && !t.null()) {
        size_t at = text.find(t.text, start);
        expected = at == std::string::npos ? -1 : static_cast<int>(at);
      }
      CheckInt(s.Find(t.pointer, start), expected, "Find(const char *)");
      break;
    }
  }
}

void Program::CaseChange(int i) {
  int kind = Byte() % 8;
  int j = Slot();
  const std::string &text = models_[j].text;
  std::string converted = text;
  for (size_t n = 0; n < converted.size(); ++n) {
    char c = text[n];
    switch (kind % 4) {
      case 0:
        converted[n] = Upper(c);
        break;
      case 1:
        converted[n] = Lower(c);
        break;
      case 2:
        converted[n] = IsLower(c) ? Upper(c) : Lower(c);
        break;
      default: {
        bool word_start = n == 0 || IsSpace(text[n - 1]);
        bool letter = IsUpper(c) || IsLower(c);
        converted[n] = word_start && letter ? Upper(c) : Lower(c);
        break;
      }
    }
  }
  if (kind < 4) {
    static const char *const kNames[] = {"ToUpper", "ToLower", "ToSwappedCase", "ToTitleCase"};
    op_ = kNames[kind];
    const XString &source = strings_[j];
    XString result = kind == 0   ? source.ToUpper()
                     : kind == 1 ? source.ToLower()
                     : kind == 2 ? source.ToSwappedCase()
                                 : source.ToTitleCase();
    Store(i, result, Set(converted));
    return;
  }
  // In place, on slot j: an unset string stays unset.
  static const char *const kNames[] = {"MakeUpper", "MakeLower", "MakeSwappedCase",
                                       "MakeTitleCase"};
  op_ = kNames[kind - 4];
  XString &target = strings_[j];
  if (kind == 4) {
    target.MakeUpper();
  } else if (kind == 5) {
    target.MakeLower();
  } else if (kind == 6) {
    target.MakeSwappedCase();
  } else {
    target.MakeTitleCase();
  }
  models_[j].text = converted;
}

void Program::Justify(int i) {
  int kind = Byte() % 3;
  TextArg t = Text(0);
  int width = Width();
  size_t field = width < 0 ? 0 : static_cast<size_t>(width);
  size_t n = t.text.size() < field ? t.text.size() : field;
  size_t offset = kind == 0 ? 0 : kind == 1 ? field - n : (field - n) / 2;
  std::string expected(field, ' ');
  expected.replace(offset, n, t.text.substr(0, n));
  XString result;
  if (kind == 0) {
    op_ = "LeftJustified";
    result = XString::LeftJustified(t.pointer, width);
  } else if (kind == 1) {
    op_ = "RightJustified";
    result = XString::RightJustified(t.pointer, width);
  } else {
    op_ = "Centered";
    result = XString::Centered(t.pointer, width);
  }
  Store(i, result, Set(expected));
}

// Raw buffer access the way a caller fills a block: GetBuffer(n), n bytes written, SetLength(n).
void Program::Raw(int i) {
  XString &s = strings_[i];
  Model &m = models_[i];
  int n = Width() % 64;
  if (n < 0) {
    op_ = "GetBuffer(negative)";
    char *before = s.GetBuffer();
    FUZZ_CHECK(s.GetBuffer(n) == before, "step %d: GetBuffer(%d) moved the block", step_, n);
    return;
  }
  op_ = "GetBuffer(n), fill, SetLength(n)";
  // Room for n characters is promised when n is at least the length; below it the block keeps
  // the current text, which is longer than n anyway.
  char *block = s.GetBuffer(n);
  FUZZ_CHECK(block != nullptr, "step %d: GetBuffer(%d) gave no block for %s", step_, n,
             Describe(m));
  std::string written;
  for (int k = 0; k < n; ++k) {
    written += static_cast<char>(Byte());
  }
  memcpy(block, written.data(), written.size());
  if (Byte() % 2 == 0) {
    s.SetLength(n);
  } else {
    char *resized = s.GetBufferSetLength(n);
    FUZZ_CHECK(resized == s.GetBuffer(), "step %d: GetBufferSetLength(%d) returned another block",
               step_, n);
  }
  m = Set(written.substr(0, written.find('\0')));
}

void Program::Step() {
  int i = Slot();
  switch (Byte() % 20) {
    case 0:
    case 1:
      Construct(i);
      break;
    case 2: {
      op_ = "operator=(const XString &)";
      int j = Slot();
      strings_[i] = strings_[j];
      models_[i] = models_[j];
      break;
    }
    case 3: {
      op_ = "operator=(const char *)";
      TextArg t = Text(0);
      strings_[i] = t.pointer;
      models_[i] = t.null() ? Unset() : Set(t.text);
      break;
    }
    case 4: {
      op_ = "operator=(char)";
      char c = Char();
      strings_[i] = c;
      models_[i] = Set(c == 0 ? "" : std::string(1, c));
      break;
    }
    case 5: {
      op_ = "operator+=(const XString &)";
      int j = Slot();
      Model other = models_[j];
      strings_[i] += strings_[j];
      if (models_[i].set) {
        models_[i].text += other.text;
      } else if (other.set) {
        models_[i] = Set(other.text);
      }
      break;
    }
    case 6: {
      op_ = "operator+=(const char *)";
      TextArg t = Text(0);
      strings_[i] += t.pointer;
      if (!t.null()) {
        models_[i] = Set(models_[i].text + t.text);
      }
      break;
    }
    case 7: {
      op_ = "operator+=(char)";
      char c = Char();
      strings_[i] += c;
      models_[i] = Set(c == 0 ? models_[i].text : models_[i].text + c);
      break;
    }
    case 8:
    case 9:
      Concatenate(i);
      break;
    case 10:
    case 11:
      Substring(i);
      break;
    case 12: {
      op_ = "operator<<=";
      int count = Number();
      strings_[i] <<= count;
      Model &m = models_[i];
      size_t n = count < 0 ? 0 : static_cast<size_t>(count);
      if (m.set) {
        m = n >= m.text.size() ? Unset() : Set(m.text.substr(n));
      }
      break;
    }
    case 13: {
      int kind = Byte() % 3;
      Model &m = models_[i];
      if (kind != 0) {
        while (!m.text.empty() && IsSpace(m.text.back())) {
          m.text.pop_back();
        }
      }
      if (kind != 1) {
        size_t first = 0;
        while (first < m.text.size() && IsSpace(m.text[first])) {
          ++first;
        }
        m.text.erase(0, first);
      }
      op_ = kind == 0 ? "TrimLeft" : kind == 1 ? "TrimRight" : "Trim";
      if (kind == 0) {
        strings_[i].TrimLeft();
      } else if (kind == 1) {
        strings_[i].TrimRight();
      } else {
        strings_[i].Trim();
      }
      break;
    }
    case 14:
      Compare(i);
      break;
    case 15:
      Search(i);
      break;
    case 16:
      CaseChange(i);
      break;
    case 17:
      Justify(i);
      break;
    case 18: {
      int kind = Byte() % 4;
      int at = Number();
      Model &m = models_[i];
      const bool inside = at >= 0 && at < static_cast<int>(m.text.size());
      if (kind == 0) {
        op_ = "Empty";
        strings_[i].Empty();
        m = Unset();
      } else if (kind == 1) {
        op_ = "SetAt";
        char c = Char();
        strings_[i].SetAt(at, c);
        if (inside) {
          m.text[at] = c;
          m.text.resize(m.text.find('\0') == std::string::npos ? m.text.size() : m.text.find('\0'));
        }
      } else if (kind == 2) {
        op_ = "GetAt";
        char expected = inside ? m.text[at] : 0;
        CheckInt(strings_[i].GetAt(at), expected, "GetAt");
        CheckInt(strings_[i][at], expected, "operator[]");
      } else {
        op_ = "Format";
        TextArg t = Text(0);
        const char *other = t.null() ? "" : t.pointer;
        std::string expected = m.text + "|" + (t.null() ? "" : t.text) + "|" + std::to_string(at);
        // The string's own text is one of the arguments.
        const char *own = strings_[i];
        if (Byte() % 2 == 0) {
          strings_[i].Format("%s|%s|%d", own, other, at);
        } else {
          FormatThroughList(&strings_[i], "%s|%s|%d", own, other, at);
        }
        m = Set(expected);
      }
      break;
    }
    default:
      Raw(i);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Program program(data, size);
  program.Run();
  return 0;
}
