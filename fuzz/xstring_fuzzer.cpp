// Fuzz target: XString against the std::string model of fuzz/xstring_model.h, which also knows
// set from unset.
//
// Invariant: the input bytes are a program of operations on four XString slots and on four
// model slots side by side. Each step picks a slot and one operation of the table kOperations
// (every constructor, assignment, +=, +, Left, Mid, Right, SpanIncluding, SpanExcluding, <<=,
// the trims, Compare and the other comparisons, the searches, the case operations, the
// justifications, Empty, SetAt/GetAt, Format and the raw buffer), which takes its arguments from
// the bytes that follow. After every step every slot and every returned string has the model's
// text and length, GetBuffer() is null exactly when the model says unset, and every returned
// number or truth value is the model's. The first difference aborts with the step, the operation
// and both sides.
//
// Texts handed in as const char * come from the input (NUL ends them, as it ends any C text),
// are null, or point into a slot's own text, so that self-append and self-assignment are hit.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/xstring_model.h"
#include "testing/format_through.h"
#include "zarn/strings/xstring.h"

using zarn::EqualNoCase;
using zarn::NotEqualNoCase;
using zarn::TextCompareNoCase;
using zarn::XString;

namespace {

namespace model = xstring_model;
using fuzz_support::Escaped;
using model::Model;
using model::Set;
using model::Unset;
using testing_support::FormatThrough;

constexpr int kSlots = 4;
// A slot longer than this is emptied on both sides, so that repeated doubling stays cheap.
constexpr size_t kMaxLength = 4096;

// A const char * argument: null, a text of the input, or a pointer into a slot's own text.
struct TextArg {
  const char *pointer = nullptr;
  Model model;  // what the model sees: unset when null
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
  // An operation on slot i; it reads its further arguments from the input.
  struct Operation {
    const char *name;
    void (Program::*run)(int i);
  };
  static const Operation kOperations[];
  static const size_t kOperationCount;

  uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
  int Slot() { return Byte() % kSlots; }
  char Char() { return static_cast<char>(Byte()); }
  uint64_t Bits() {
    uint64_t bits = 0;
    for (int k = 0; k < 8; ++k) {
      bits = bits << 8 | Byte();
    }
    return bits;
  }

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
      arg.model = Set(own.substr(offset));
      return arg;
    }
    std::string &literal = literals_[which];
    literal.clear();
    for (int length = Byte() % 16; length > 0 && position_ < size_; --length) {
      literal += static_cast<char>(Byte());
    }
    arg.pointer = literal.c_str();
    arg.model = Set(model::CText(literal));
    return arg;
  }

  const char *Describe(const Model &m) {
    description_ = m.set ? Escaped(m.text) : std::string("(unset)");
    return description_.c_str();
  }

  void CheckString(XString &actual, const Model &expected, const char *what) {
    const char *buffer = actual.GetBuffer();
    const char *text = actual;
    FUZZ_CHECK((buffer != nullptr) == expected.set, "step %d, %s, %s: set is %d, model %s", step_,
               op_, what, buffer != nullptr, Describe(expected));
    FUZZ_CHECK(text != nullptr && strlen(text) == expected.text.size() &&
                   memcmp(text, expected.text.data(), expected.text.size()) == 0,
               "step %d, %s, %s: text %s, model %s", step_, op_, what,
               text == nullptr ? "(null)" : Escaped(text).c_str(), Describe(expected));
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

  // The six relational operators and the two no-case equalities of one pair of operands, where
  // d is the sign of their byte order.
  template <typename A, typename B>
  void CheckRelations(const A &left, const B &right, int d, bool equal_no_case) {
    CheckInt(left == right, d == 0, "==");
    CheckInt(left != right, d != 0, "!=");
    CheckInt(left < right, d < 0, "<");
    CheckInt(left > right, d > 0, ">");
    CheckInt(left <= right, d <= 0, "<=");
    CheckInt(left >= right, d >= 0, ">=");
    CheckInt(EqualNoCase(left, right), equal_no_case, "EqualNoCase");
    CheckInt(NotEqualNoCase(left, right), !equal_no_case, "NotEqualNoCase");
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

  // A string constructed apart (its arguments may point into slot i) becomes slot i by copy
  // construction.
  void Rebuild(int i, XString &made, const Model &expected) {
    CheckString(made, expected, "made");
    Reconstruct<const XString &>(i, made);
    models_[i] = expected;
  }

  void Step() {
    int i = Slot();
    const Operation &operation = kOperations[Byte() % kOperationCount];
    op_ = operation.name;
    (this->*operation.run)(i);
  }

  // The operations, in the order of the table.
  void ConstructDefault(int i) {
    Reconstruct(i);
    models_[i] = Unset();
  }
  void ConstructCopy(int i) {
    int j = Slot();
    XString copy(strings_[j]);
    Rebuild(i, copy, Set(models_[j].text));
  }
  void ConstructFromText(int i) {
    TextArg t = Text(0);
    XString made(t.pointer);
    Rebuild(i, made, Set(t.model.text));
  }
  void ConstructCounted(int i) {
    TextArg t = Text(0);
    int count = Number();
    XString made(t.pointer, count);
    Rebuild(i, made, Set(model::Left(t.model.text, count)));
  }
  void ConstructRepeated(int i) {
    char c = Char();
    int count = Width();
    XString made(c, count);
    Rebuild(i, made, Set(model::Repeated(c, count)));
  }
  void ConstructFromChar(int i) {
    char c = Char();
    Reconstruct(i, c);
    models_[i] = model::FromChar(c);
  }
  template <typename N>
  void ConstructFromNumber(int i) {
    const N value = static_cast<N>(Bits());
    Reconstruct(i, value);
    models_[i] = Set(std::to_string(value));
  }

  void AssignString(int i) {
    int j = Slot();
    strings_[i] = strings_[j];
    models_[i] = models_[j];
  }
  void AssignText(int i) {
    TextArg t = Text(0);
    strings_[i] = t.pointer;
    models_[i] = t.model;
  }
  void AssignChar(int i) {
    char c = Char();
    strings_[i] = c;
    models_[i] = model::FromChar(c);
  }

  void AppendString(int i) {
    int j = Slot();
    Model other = models_[j];
    strings_[i] += strings_[j];
    models_[i] = model::Appended(models_[i], other);
  }
  void AppendText(int i) {
    TextArg t = Text(0);
    strings_[i] += t.pointer;
    models_[i] = model::Appended(models_[i], t.model);
  }
  void AppendChar(int i) {
    char c = Char();
    strings_[i] += c;
    models_[i] = model::Appended(models_[i], model::FromChar(c));
  }

  void PlusStrings(int i) {
    int j = Slot();
    int k = Slot();
    XString result = strings_[j] + strings_[k];
    Store(i, result, Set(models_[j].text + models_[k].text));
  }
  void PlusStringText(int i) {
    int j = Slot();
    TextArg t = Text(0);
    XString result = strings_[j] + t.pointer;
    Store(i, result, Set(models_[j].text + t.model.text));
  }
  void PlusTextString(int i) {
    int j = Slot();
    TextArg t = Text(0);
    XString result = t.pointer + strings_[j];
    Store(i, result, Set(t.model.text + models_[j].text));
  }
  void PlusStringChar(int i) {
    int j = Slot();
    char c = Char();
    XString result = strings_[j] + c;
    Store(i, result, Set(models_[j].text + model::FromChar(c).text));
  }
  void PlusCharString(int i) {
    int j = Slot();
    char c = Char();
    XString result = c + strings_[j];
    // A NUL ends the text before the string's own characters.
    Store(i, result, Set(c == 0 ? std::string() : c + models_[j].text));
  }
  template <typename N>
  void PlusNumber(int i) {
    int j = Slot();
    const N value = static_cast<N>(Bits());
    XString result = strings_[j] + value;
    Store(i, result, Set(models_[j].text + std::to_string(value)));
  }

  void Left(int i) {
    int j = Slot();
    int count = Number();
    XString result = strings_[j].Left(count);
    Store(i, result, Set(model::Left(models_[j].text, count)));
  }
  void MidFrom(int i) {
    int j = Slot();
    int at = Number();
    XString result = strings_[j].Mid(at);
    Store(i, result, Set(model::Mid(models_[j].text, at)));
  }
  void MidCounted(int i) {
    int j = Slot();
    int at = Number();
    int count = Number();
    XString result = strings_[j].Mid(at, count);
    Store(i, result, Set(model::Mid(models_[j].text, at, count)));
  }
  void Right(int i) {
    int j = Slot();
    int count = Number();
    XString result = strings_[j].Right(count);
    Store(i, result, Set(model::Right(models_[j].text, count)));
  }
  template <bool kIncluding>
  void Span(int i) {
    int j = Slot();
    TextArg set = Text(0);
    XString result = kIncluding ? strings_[j].SpanIncluding(set.pointer)
                                : strings_[j].SpanExcluding(set.pointer);
    Store(i, result, Set(model::Span(models_[j].text, set.model.text, kIncluding)));
  }

  void Shift(int i) {
    int count = Number();
    strings_[i] <<= count;
    models_[i] = model::Shifted(models_[i], count);
  }
  template <void (XString::*trim)(), bool kLeft, bool kRight>
  void Trim(int i) {
    (strings_[i].*trim)();
    Model &m = models_[i];
    if (kRight) {
      m.text = model::TrimmedRight(m.text);
    }
    if (kLeft) {
      m.text = model::TrimmedLeft(m.text);
    }
  }

  void Compare(int i) {
    TextArg t = Text(0);
    CheckInt(strings_[i].Compare(t.pointer),
             model::Ordered(models_[i], t.model, model::ByteDifference), "Compare");
  }
  void CompareNoCase(int i) {
    TextArg t = Text(0);
    CheckInt(strings_[i].CompareNoCase(t.pointer),
             model::Ordered(models_[i], t.model, model::NoCaseOrder), "CompareNoCase");
  }
  void TextCompare(int) {
    TextArg a = Text(0);
    TextArg b = Text(1);
    CheckInt(TextCompareNoCase(a.pointer, b.pointer),
             model::Ordered(a.model, b.model, model::NoCaseOrder), "TextCompareNoCase");
  }
  void RelateStrings(int i) {
    int j = Slot();
    const std::string &a = models_[i].text;
    const std::string &b = models_[j].text;
    CheckRelations(strings_[i], strings_[j], model::Sign(model::ByteDifference(a, b)),
                   model::NoCaseOrder(a, b) == 0);
  }
  // In the relational operators a null text counts as "", but it equals nothing without case.
  void RelateStringText(int i) {
    TextArg t = Text(0);
    const std::string &a = models_[i].text;
    CheckRelations(strings_[i], t.pointer, model::Sign(model::ByteDifference(a, t.model.text)),
                   !t.null() && model::NoCaseOrder(a, t.model.text) == 0);
  }
  void RelateTextString(int i) {
    TextArg t = Text(0);
    const std::string &b = models_[i].text;
    CheckRelations(t.pointer, strings_[i], model::Sign(model::ByteDifference(t.model.text, b)),
                   !t.null() && model::NoCaseOrder(t.model.text, b) == 0);
  }

  void FindChar(int i) {
    int start = Number();
    char c = Char();
    CheckInt(strings_[i].Find(c, start), model::Find(models_[i].text, c, start), "Find(char)");
  }
  void ReverseFind(int i) {
    int start = Number();
    char c = Char();
    CheckInt(strings_[i].ReverseFind(c, start), model::ReverseFind(models_[i].text, c, start),
             "ReverseFind");
  }
  void FindOneOf(int i) {
    int start = Number();
    TextArg set = Text(0);
    CheckInt(strings_[i].FindOneOf(set.pointer, start),
             model::FindOneOf(models_[i].text, set.model, start), "FindOneOf");
  }
  void FindText(int i) {
    int start = Number();
    TextArg t = Text(0);
    CheckInt(strings_[i].Find(t.pointer, start), model::Find(models_[i].text, t.model, start),
             "Find(const char *)");
  }

  template <XString (XString::*change)() const, model::CaseChange kChange>
  void ChangedCopy(int i) {
    int j = Slot();
    XString result = (strings_[j].*change)();
    Store(i, result, Set(model::CaseChanged(models_[j].text, kChange)));
  }
  // In place: an unset string stays unset.
  template <void (XString::*change)(), model::CaseChange kChange>
  void ChangeInPlace(int i) {
    (strings_[i].*change)();
    models_[i].text = model::CaseChanged(models_[i].text, kChange);
  }

  template <XString (*justify)(const char *, int), model::Justification kJustification>
  void Justify(int i) {
    TextArg t = Text(0);
    int width = Width();
    XString result = justify(t.pointer, width);
    Store(i, result, Set(model::Justified(t.model.text, width, kJustification)));
  }

  void Empty(int i) {
    strings_[i].Empty();
    models_[i] = Unset();
  }
  void SetAt(int i) {
    int at = Number();
    char c = Char();
    strings_[i].SetAt(at, c);
    model::SetAt(models_[i], at, c);
  }
  void GetAt(int i) {
    int at = Number();
    char expected = model::GetAt(models_[i], at);
    CheckInt(strings_[i].GetAt(at), expected, "GetAt");
    CheckInt(strings_[i][at], expected, "operator[]");
  }
  // The string's own text is one of the arguments.
  template <bool kThroughList>
  void FormatOwnText(int i) {
    int at = Number();
    TextArg t = Text(0);
    const char *other = t.null() ? "" : t.pointer;
    std::string expected = models_[i].text + "|" + t.model.text + "|" + std::to_string(at);
    const char *own = strings_[i];
    if (kThroughList) {
      FormatThrough(strings_[i], "%s|%s|%d", own, other, at);
    } else {
      strings_[i].Format("%s|%s|%d", own, other, at);
    }
    models_[i] = Set(expected);
  }

  // Raw buffer access the way a caller fills a block: GetBuffer(n), n bytes written, then the
  // length set by SetLength(n) or by GetBufferSetLength(n).
  template <bool kSetLength>
  void Raw(int i) {
    XString &s = strings_[i];
    int n = Width() % 64;
    if (n < 0) {
      char *before = s.GetBuffer();
      FUZZ_CHECK(s.GetBuffer(n) == before, "step %d: GetBuffer(%d) moved the block", step_, n);
      return;
    }
    // Room for n characters is promised when n is at least the length; below it the block keeps
    // the current text, which is longer than n anyway.
    char *block = s.GetBuffer(n);
    FUZZ_CHECK(block != nullptr, "step %d: GetBuffer(%d) gave no block for %s", step_, n,
               Describe(models_[i]));
    std::string written;
    for (int k = 0; k < n; ++k) {
      written += static_cast<char>(Byte());
    }
    memcpy(block, written.data(), written.size());
    if (kSetLength) {
      s.SetLength(n);
    } else {
      char *resized = s.GetBufferSetLength(n);
      FUZZ_CHECK(resized == s.GetBuffer(), "step %d: GetBufferSetLength(%d) returned another block",
                 step_, n);
    }
    models_[i] = Set(model::CText(written));
  }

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

const Program::Operation Program::kOperations[] = {
    {"XString()", &Program::ConstructDefault},
    {"XString(const XString &)", &Program::ConstructCopy},
    {"XString(const char *)", &Program::ConstructFromText},
    {"XString(const char *, int)", &Program::ConstructCounted},
    {"XString(char, int)", &Program::ConstructRepeated},
    {"XString(char)", &Program::ConstructFromChar},
    {"XString(int)", &Program::ConstructFromNumber<int>},
    {"XString(long)", &Program::ConstructFromNumber<long>},
    {"XString(unsigned int)", &Program::ConstructFromNumber<unsigned int>},
    {"XString(unsigned long)", &Program::ConstructFromNumber<unsigned long>},
    {"operator=(const XString &)", &Program::AssignString},
    {"operator=(const char *)", &Program::AssignText},
    {"operator=(char)", &Program::AssignChar},
    {"operator+=(const XString &)", &Program::AppendString},
    {"operator+=(const char *)", &Program::AppendText},
    {"operator+=(char)", &Program::AppendChar},
    {"operator+(XString, XString)", &Program::PlusStrings},
    {"operator+(XString, const char *)", &Program::PlusStringText},
    {"operator+(const char *, XString)", &Program::PlusTextString},
    {"operator+(XString, char)", &Program::PlusStringChar},
    {"operator+(char, XString)", &Program::PlusCharString},
    {"operator+(XString, int)", &Program::PlusNumber<int>},
    {"operator+(XString, long)", &Program::PlusNumber<long>},
    {"operator+(XString, unsigned int)", &Program::PlusNumber<unsigned int>},
    {"operator+(XString, unsigned long)", &Program::PlusNumber<unsigned long>},
    {"Left", &Program::Left},
    {"Mid(position)", &Program::MidFrom},
    {"Mid(position, count)", &Program::MidCounted},
    {"Right", &Program::Right},
    {"SpanIncluding", &Program::Span<true>},
    {"SpanExcluding", &Program::Span<false>},
    {"operator<<=", &Program::Shift},
    {"TrimLeft", &Program::Trim<&XString::TrimLeft, true, false>},
    {"TrimRight", &Program::Trim<&XString::TrimRight, false, true>},
    {"Trim", &Program::Trim<&XString::Trim, true, true>},
    {"Compare", &Program::Compare},
    {"CompareNoCase", &Program::CompareNoCase},
    {"TextCompareNoCase", &Program::TextCompare},
    {"relational operators (XString, XString)", &Program::RelateStrings},
    {"relational operators (XString, const char *)", &Program::RelateStringText},
    {"relational operators (const char *, XString)", &Program::RelateTextString},
    {"Find(char)", &Program::FindChar},
    {"ReverseFind", &Program::ReverseFind},
    {"FindOneOf", &Program::FindOneOf},
    {"Find(const char *)", &Program::FindText},
    {"ToUpper", &Program::ChangedCopy<&XString::ToUpper, model::kUpper>},
    {"ToLower", &Program::ChangedCopy<&XString::ToLower, model::kLower>},
    {"ToSwappedCase", &Program::ChangedCopy<&XString::ToSwappedCase, model::kSwapped>},
    {"ToTitleCase", &Program::ChangedCopy<&XString::ToTitleCase, model::kTitle>},
    {"MakeUpper", &Program::ChangeInPlace<&XString::MakeUpper, model::kUpper>},
    {"MakeLower", &Program::ChangeInPlace<&XString::MakeLower, model::kLower>},
    {"MakeSwappedCase", &Program::ChangeInPlace<&XString::MakeSwappedCase, model::kSwapped>},
    {"MakeTitleCase", &Program::ChangeInPlace<&XString::MakeTitleCase, model::kTitle>},
    {"LeftJustified", &Program::Justify<&XString::LeftJustified, model::kLeft>},
    {"RightJustified", &Program::Justify<&XString::RightJustified, model::kRight>},
    {"Centered", &Program::Justify<&XString::Centered, model::kCentred>},
    {"Empty", &Program::Empty},
    {"SetAt", &Program::SetAt},
    {"GetAt", &Program::GetAt},
    {"Format", &Program::FormatOwnText<false>},
    {"vFormat", &Program::FormatOwnText<true>},
    {"GetBuffer(n), fill, SetLength(n)", &Program::Raw<true>},
    {"GetBuffer(n), fill, GetBufferSetLength(n)", &Program::Raw<false>},
};
const size_t Program::kOperationCount = std::size(Program::kOperations);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Program program(data, size);
  program.Run();
  return 0;
}
