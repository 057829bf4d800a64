// The memory reports of XString: the THROW report on standard output (status 99) when a block
// for a new text cannot be had, and the copy report on standard error (status 1) when a copy of
// a text cannot; and the no-memory handler that a host installs to be told instead. Each case
// runs in a child process whose address space is capped just above what it has mapped, so that a
// request fails for real; the cap is small, so that reaching it is quick.
//
// AddressSanitizer reserves terabytes of shadow memory up front, so an address-space cap cannot
// be set under it; these tests skip themselves there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "testing/format_through.h"
#include "testing/test_support.h"
#include "zarn/strings/xstring.h"

using testing_support::FormatThrough;
using testing_support::RunResult;
using zarn::GetNoMemoryHandler;
using zarn::NoMemoryHandler;
using zarn::SetNoMemoryHandler;
using zarn::XString;

namespace {

// Room for the child's own small needs (stdio buffers, the report) and for one big text, but
// never for two.
const size_t kHeadroom = 8u << 20;  // address space the child may still add
const int kBigLength = 5 << 20;     // fits once into the headroom, never twice

// Runs `body` in a child under the cap; the body is meant to end the process, with a report or
// with a status of its own.
RunResult RunCapped(const std::function<void()> &body) {
  return testing_support::RunWithAddressSpaceCap(kHeadroom, body);
}

// Takes every block the heap will still give under the cap.
void ExhaustMemory() {
  testing_support::ExhaustMemory(kHeadroom);
}

// A text that fits into the child's headroom once.
XString &Big() {
  static XString big('a', kBigLength);
  return big;
}

// A text of a few megabytes, made in the child.
const int kLongLength = 3 << 20;
XString &Long() {
  static XString text('a', kLongLength);
  return text;
}

// Takes all memory but room for one more block of Long()'s size and the small blocks an
// operation needs beside it, never for two such blocks.
void LeaveRoomForOneCopy() {
  Long();
  // Through a volatile, or the compiler drops a block that is only freed again.
  static void *volatile room;
  room = malloc(kLongLength + (256u << 10));
  ExhaustMemory();
  free(room);
}

struct ThrowCase {
  const char *name;
  void (*body)();
  const char *report;
};

const ThrowCase kThrowCases[] = {
    {"repeated char", [] { XString s('x', 1 << 30); },
     "xstring.cpp.163 {XString::XString(char, int = 1)} *** THROW: XString: no memory ***\n"},
    {"justified field", [] { XString::Centered("a", 1 << 30); },
     "xstring.cpp.163 {XString::XString(char, int = 1)} *** THROW: XString: no memory ***\n"},
    {"left-justified field", [] { XString::LeftJustified("a", 1 << 30); },
     "xstring.cpp.163 {XString::XString(char, int = 1)} *** THROW: XString: no memory ***\n"},
    {"right-justified field", [] { XString::RightJustified("a", 1 << 30); },
     "xstring.cpp.163 {XString::XString(char, int = 1)} *** THROW: XString: no memory ***\n"},
    {"counted", [] { XString s(static_cast<const char *>(Big()), kBigLength); },
     "xstring.cpp.186 {XString::XString(const char *, int)} *** THROW: XString: no memory ***\n"},
    {"Left", [] { Big().Left(kBigLength); },
     "xstring.cpp.186 {XString::XString(const char *, int)} *** THROW: XString: no memory ***\n"},
    {"SpanExcluding", [] { Big().SpanExcluding("b"); },
     "xstring.cpp.186 {XString::XString(const char *, int)} *** THROW: XString: no memory ***\n"},
    {"SpanIncluding", [] { Big().SpanIncluding("a"); },
     "xstring.cpp.186 {XString::XString(const char *, int)} *** THROW: XString: no memory ***\n"},
    {"assign char",
     [] {
       XString s;
       ExhaustMemory();
       s = 'c';
     },
     "xstring.cpp.293 {const class XString & XString::operator =(char)} *** THROW: XString: no "
     "memory ***\n"},
    {"unset += char",
     [] {
       XString s;
       ExhaustMemory();
       s += 'c';
     },
     "xstring.cpp.293 {const class XString & XString::operator =(char)} *** THROW: XString: no "
     "memory ***\n"},
    {"+= string", [] { Big() += Big(); },
     "xstring.cpp.332 {const class XString & XString::operator +=(const XString &)} *** THROW: "
     "XString: no memory ***\n"},
    {"+= char", [] { Big() += 'c'; },
     "xstring.cpp.355 {const class XString & XString::operator +=(char)} *** THROW: XString: no "
     "memory ***\n"},
    {"+= text", [] { Big() += static_cast<const char *>(Big()); },
     "xstring.cpp.381 {const class XString & XString::operator +=(const char *)} *** THROW: "
     "XString: no memory ***\n"},
    {"string + string",
     [] {
       XString s("x");
       Big() + s;
     },
     "xstring.cpp.406 {class XString operator +(const XString &, const XString &)} *** THROW: "
     "XString: no memory ***\n"},
    {"string + char", [] { Big() + 'c'; },
     "xstring.cpp.422 {class XString operator +(const XString &, char)} *** THROW: XString: no "
     "memory ***\n"},
    {"char + string", [] { 'c' + Big(); },
     "xstring.cpp.439 {class XString operator +(char, const XString &)} *** THROW: XString: no "
     "memory ***\n"},
    {"string + text", [] { Big() + "x"; },
     "xstring.cpp.457 {class XString operator +(const XString &, const char *)} *** THROW: "
     "XString: no memory ***\n"},
    {"string + number", [] { Big() + 5; },
     "xstring.cpp.457 {class XString operator +(const XString &, const char *)} *** THROW: "
     "XString: no memory ***\n"},
    {"string + long", [] { Big() + 5L; },
     "xstring.cpp.457 {class XString operator +(const XString &, const char *)} *** THROW: "
     "XString: no memory ***\n"},
    {"string + unsigned int", [] { Big() + 5u; },
     "xstring.cpp.457 {class XString operator +(const XString &, const char *)} *** THROW: "
     "XString: no memory ***\n"},
    {"string + unsigned long", [] { Big() + 5UL; },
     "xstring.cpp.457 {class XString operator +(const XString &, const char *)} *** THROW: "
     "XString: no memory ***\n"},
    {"text + string", [] { "x" + Big(); },
     "xstring.cpp.477 {class XString operator +(const char *, const XString &)} *** THROW: "
     "XString: no memory ***\n"},
    {"shift", [] { Big() <<= 1; },
     "xstring.cpp.558 {const class XString & XString::operator <<=(int)} *** THROW: XString: no "
     "memory ***\n"},
    {"Format",
     [] {
       XString s;
       s.Format("%s", static_cast<const char *>(Big()));
     },
     "xstring.cpp.787 {void XString::Format(const char *, ...)} *** THROW: XString: no memory "
     "***\n"},
    {"Format of a text longer than INT_MAX, which no block can hold whole",
     [] {
       XString s;
       // A field wider than INT_MAX, which the C library turns down before printing any of it
       // (a field of INT_MAX spaces and a tail would take it seconds to count). The format is
       // out of the compiler's sight, or it warns of the overflow.
       const char *volatile format = "%2147483648s%s";
       s.Format(format, "", "tail");
     },
     "xstring.cpp.787 {void XString::Format(const char *, ...)} *** THROW: XString: no memory "
     "***\n"},
    {"vFormat",
     [] {
       XString s;
       FormatThrough(s, "%s", static_cast<const char *>(Big()));
     },
     "xstring.cpp.800 {void XString::vFormat(const char *, void *)} *** THROW: XString: no "
     "memory ***\n"},
    {"from int",
     [] {
       ExhaustMemory();
       XString s(-5);
     },
     "xstring.cpp.197 {XString::XString(int)} *** THROW: XString: no memory ***\n"},
    {"from long",
     [] {
       ExhaustMemory();
       XString s(-5L);
     },
     "xstring.cpp.204 {XString::XString(long)} *** THROW: XString: no memory ***\n"},
    {"from unsigned int",
     [] {
       ExhaustMemory();
       XString s(5u);
     },
     "xstring.cpp.211 {XString::XString(unsigned int)} *** THROW: XString: no memory ***\n"},
    {"from unsigned long",
     [] {
       ExhaustMemory();
       XString s(5UL);
     },
     "xstring.cpp.218 {XString::XString(unsigned long)} *** THROW: XString: no memory ***\n"},
};

TEST(XStringMemoryReport, ThrowReportOnStandardOutput) {
#ifdef ZARN_UNDER_ASAN
  GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
#endif
  for (const ThrowCase &c : kThrowCases) {
    SCOPED_TRACE(c.name);
    RunResult result = RunCapped(c.body);
    EXPECT_EQ(99, result.status);
    EXPECT_EQ(c.report, result.out);
    EXPECT_EQ("", result.err);
  }
}

struct CopyCase {
  const char *name;
  void (*body)();
};

// Every case prepares its text, takes all memory and then needs a copy of "hi".
const CopyCase kCopyCases[] = {
    {"from text",
     [] {
       ExhaustMemory();
       XString s("hi");
     }},
    {"copy construction",
     [] {
       XString source("hi");
       ExhaustMemory();
       XString s(source);
     }},
    {"assign string",
     [] {
       XString source("hi"), s;
       ExhaustMemory();
       s = source;
     }},
    {"assign text",
     [] {
       XString s("old");
       ExhaustMemory();
       s = "hi";
     }},
    {"unset += string",
     [] {
       XString source("hi"), s;
       ExhaustMemory();
       s += source;
     }},
    {"unset += text",
     [] {
       XString s;
       ExhaustMemory();
       s += "hi";
     }},
    {"Mid",
     [] {
       XString s("ahi");
       ExhaustMemory();
       s.Mid(1);
     }},
    {"Mid with a count",
     [] {
       XString s("ahi");
       ExhaustMemory();
       s.Mid(1, 2);
     }},
    {"Right",
     [] {
       XString s("ahi");
       ExhaustMemory();
       s.Right(2);
     }},
    {"TrimLeft",
     [] {
       XString s(" \thi");
       ExhaustMemory();
       s.TrimLeft();
     }},
    {"Trim",
     [] {
       XString s(" \thi \n");
       ExhaustMemory();
       s.Trim();
     }},
    {"ToUpper",
     [] {
       XString s("hi");
       ExhaustMemory();
       s.ToUpper();
     }},
    {"ToLower",
     [] {
       XString s("hi");
       ExhaustMemory();
       s.ToLower();
     }},
    {"ToSwappedCase",
     [] {
       XString s("hi");
       ExhaustMemory();
       s.ToSwappedCase();
     }},
    {"ToTitleCase",
     [] {
       XString s("hi");
       ExhaustMemory();
       s.ToTitleCase();
     }},
    {"string + null text",
     [] {
       XString s("hi");
       ExhaustMemory();
       s + static_cast<const char *>(nullptr);
     }},
    {"null text + string",
     [] {
       XString s("hi");
       ExhaustMemory();
       static_cast<const char *>(nullptr) + s;
     }},
    {"string + NUL",
     [] {
       XString s("hi");
       ExhaustMemory();
       s + '\0';
     }},
};

TEST(XStringMemoryReport, CopyReportOnStandardError) {
#ifdef ZARN_UNDER_ASAN
  GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
#endif
  for (const CopyCase &c : kCopyCases) {
    SCOPED_TRACE(c.name);
    RunResult result = RunCapped(c.body);
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("*** no memory for strdup(<hi>)\n", result.err);
    EXPECT_EQ("", result.out);
  }
}

}  // namespace

namespace {

struct WorkCopyCase {
  const char *name;
  void (*body)();
  std::string copied;  // the text of the work block, which the copy report names
};

// The cases of the copy of a work block: each leaves room for one copy of Long() and then needs
// two.
std::vector<WorkCopyCase> WorkCopyCases() {
  const std::string text(kLongLength, 'a');
  return {
      {"string + text",
       [] {
         LeaveRoomForOneCopy();
         Long() + "x";
       },
       text + "x"},
      {"string + number",
       [] {
         LeaveRoomForOneCopy();
         Long() + 5;
       },
       text + "5"},
      {"char + string",
       [] {
         LeaveRoomForOneCopy();
         'c' + Long();
       },
       "c" + text},
      {"Left",
       [] {
         LeaveRoomForOneCopy();
         Long().Left(kLongLength);
       },
       text},
      {"Mid",
       [] {
         LeaveRoomForOneCopy();
         Long().Mid(1);
       },
       text.substr(1)},
      {"Right",
       [] {
         LeaveRoomForOneCopy();
         Long().Right(kLongLength - 1);
       },
       text.substr(1)},
      {"ToUpper",
       [] {
         LeaveRoomForOneCopy();
         Long().ToUpper();
       },
       std::string(kLongLength, 'A')},
      {"LeftJustified",
       [] {
         LeaveRoomForOneCopy();
         XString::LeftJustified(Long(), kLongLength + 1);
       },
       text + " "},
      {"Format",
       [] {
         LeaveRoomForOneCopy();
         XString s;
         s.Format("%s!", static_cast<const char *>(Long()));
       },
       text + "!"},
      {"vFormat",
       [] {
         LeaveRoomForOneCopy();
         XString s;
         FormatThrough(s, "%s!", static_cast<const char *>(Long()));
       },
       text + "!"},
  };
}

// An operation that builds its text in a work block and hands back a copy of it fails at that
// copy with the copy report, not with the THROW report of its work block; the case-changing
// copies fail at their second copy, which names the changed text.
TEST(XStringMemoryReport, CopyOfAWorkBlockGivesTheCopyReport) {
#ifdef ZARN_UNDER_ASAN
  GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
#endif
  for (const WorkCopyCase &c : WorkCopyCases()) {
    SCOPED_TRACE(c.name);
    RunResult result = RunCapped(c.body);
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("", result.out);
    // The report holds megabytes of text: on a difference, show only its start.
    EXPECT_TRUE(result.err == "*** no memory for strdup(<" + c.copied + ">)\n")
        << "standard error begins: " << result.err.substr(0, 120);
  }
}

}  // namespace

namespace {

// Installs a handler for the lifetime of the object and puts back the one before it, however the
// test ends.
class ScopedNoMemoryHandler {
 public:
  explicit ScopedNoMemoryHandler(NoMemoryHandler handler)
      : previous_(SetNoMemoryHandler(handler)) {}
  ~ScopedNoMemoryHandler() { SetNoMemoryHandler(previous_); }
  ScopedNoMemoryHandler(const ScopedNoMemoryHandler &) = delete;
  ScopedNoMemoryHandler &operator=(const ScopedNoMemoryHandler &) = delete;

 private:
  NoMemoryHandler previous_;
};

void ThrowBadAlloc() {
  throw std::bad_alloc();
}

void DoNothing() {}

TEST(XStringNoMemoryHandler, SetReturnsTheHandlerBeforeAndNullTakesItAway) {
  ASSERT_EQ(nullptr, GetNoMemoryHandler()) << "a handler is installed before any test installs one";
  ScopedNoMemoryHandler restore(nullptr);
  EXPECT_EQ(nullptr, SetNoMemoryHandler(ThrowBadAlloc));
  EXPECT_EQ(ThrowBadAlloc, GetNoMemoryHandler());
  EXPECT_EQ(ThrowBadAlloc, SetNoMemoryHandler(DoNothing));
  EXPECT_EQ(DoNothing, GetNoMemoryHandler());
  EXPECT_EQ(DoNothing, SetNoMemoryHandler(nullptr));
  EXPECT_EQ(nullptr, GetNoMemoryHandler());
  EXPECT_EQ(nullptr, SetNoMemoryHandler(nullptr));
}

// The calls of a handler that returns, one byte each into a pipe that outlives the child, which
// ends with its report right after the call.
int handler_calls_fd = -1;

void CountCallAndReturn() {
  if (write(handler_calls_fd, "c", 1) != 1) {
    _exit(122);
  }
}

// Bytes waiting in the pipe's read end, which never blocks.
int TakeCalls(int read_fd) {
  char calls[16];
  ssize_t count = read(read_fd, calls, sizeof calls);
  return count < 0 ? 0 : static_cast<int>(count);
}

// A handler that returns changes nothing of what the process says or how it ends: every row of the
// report tables, run with one installed, gives the report it gives without, after one call.
TEST(XStringNoMemoryHandler, AHandlerThatReturnsIsFollowedByTheReport) {
#ifdef ZARN_UNDER_ASAN
  GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
#endif
  int calls[2];
  ASSERT_EQ(0, pipe(calls));
  ASSERT_EQ(0, fcntl(calls[0], F_SETFL, O_NONBLOCK));
  handler_calls_fd = calls[1];
  auto run = [](void (*body)()) {
    return RunCapped([body] {
      SetNoMemoryHandler(CountCallAndReturn);
      body();
    });
  };
  for (const ThrowCase &c : kThrowCases) {
    SCOPED_TRACE(c.name);
    RunResult result = run(c.body);
    EXPECT_EQ(99, result.status);
    EXPECT_EQ(c.report, result.out);
    EXPECT_EQ("", result.err);
    EXPECT_EQ(1, TakeCalls(calls[0]));
  }
  for (const CopyCase &c : kCopyCases) {
    SCOPED_TRACE(c.name);
    RunResult result = run(c.body);
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("*** no memory for strdup(<hi>)\n", result.err);
    EXPECT_EQ("", result.out);
    EXPECT_EQ(1, TakeCalls(calls[0]));
  }
  for (const WorkCopyCase &c : WorkCopyCases()) {
    SCOPED_TRACE(c.name);
    RunResult result = run(c.body);
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("", result.out);
    EXPECT_TRUE(result.err == "*** no memory for strdup(<" + c.copied + ">)\n")
        << "standard error begins: " << result.err.substr(0, 120);
    EXPECT_EQ(1, TakeCalls(calls[0]));
  }
  handler_calls_fd = -1;
  close(calls[0]);
  close(calls[1]);
}

// The child's own statuses and checks, for the cases that let the handler's exception out.
const int kAllChecked = 42;    // the case ran to its end, every check held
const int kCheckFailed = 123;  // a check failed; standard error says which

[[noreturn]] void ChildCheckFailed(int line, const char *what) {
  fprintf(stderr, "line %d: %s\n", line, what);
  _exit(kCheckFailed);
}

// A check in the child, which neither allocates nor reaches the test framework of the parent.
#define CHILD_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ChildCheckFailed(__LINE__, #condition))

// Runs `body` in the capped child with a handler that throws std::bad_alloc. The child ends with
// kAllChecked when the body returns, with a check's failure when an exception leaves it.
RunResult RunThrowing(const std::function<void()> &body) {
  // Under valgrind the child's first exception would have the unwinder's code translated, for
  // which valgrind itself finds no memory under the cap; thrown once here first, that code is
  // translated before the fork. Valgrind then checks each child's leaks as it ends.
  try {
    ThrowBadAlloc();
  } catch (const std::bad_alloc &) {
  }
  return RunCapped([&body] {
    SetNoMemoryHandler(ThrowBadAlloc);
    try {
      body();
    } catch (...) {
      ChildCheckFailed(__LINE__, "an exception left the case");
    }
    _exit(kAllChecked);
  });
}

// Room for the checks after a failed operation, put aside before memory is taken away and given
// back when the operation has failed.
const size_t kCheckRoom = 64u << 10;
void *check_room = nullptr;

void ExhaustMemoryButCheckRoom() {
  check_room = malloc(kCheckRoom);
  ExhaustMemory();
}

// Runs the operation, which must be left by the handler's std::bad_alloc, and gives back the room
// put aside for the checks.
template <typename Operation>
void ExpectBadAlloc(Operation operation) {
  bool thrown = false;
  try {
    operation();
  } catch (const std::bad_alloc &) {
    thrown = true;
  }
  CHILD_CHECK(thrown);
  free(check_room);
  check_room = nullptr;
}

// Whether the string holds `length` copies of `c` and nothing else.
bool IsRun(const XString &s, char c, int length) {
  const char *text = s;
  if (s.GetLength() != length) {
    return false;
  }
  for (int i = 0; i < length; ++i) {
    if (text[i] != c) {
      return false;
    }
  }
  return true;
}

// A block of Long()'s size can be had again: the operation gave back what it took.
bool RoomForACopyIsBack() {
  static void *volatile block;
  block = malloc(kLongLength);
  bool had = block != nullptr;
  free(block);
  return had;
}

// With a handler that throws, every row of the report tables is left by std::bad_alloc, and the
// child says nothing. The exception destroys the row's own strings on its way out; a work block
// that an operation held when its copy failed has been given back.
TEST(XStringNoMemoryHandler, AThrowingHandlerTakesThePlaceOfEveryReport) {
#ifdef ZARN_UNDER_ASAN
  GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
#endif
  std::vector<std::pair<const char *, void (*)()>> rows;
  for (const ThrowCase &c : kThrowCases) {
    rows.emplace_back(c.name, c.body);
  }
  for (const CopyCase &c : kCopyCases) {
    rows.emplace_back(c.name, c.body);
  }
  for (const auto &row : rows) {
    SCOPED_TRACE(row.first);
    RunResult result = RunThrowing([&row] { ExpectBadAlloc(row.second); });
    EXPECT_EQ(kAllChecked, result.status);
    EXPECT_EQ("", result.out);
    EXPECT_EQ("", result.err);
  }
  for (const WorkCopyCase &c : WorkCopyCases()) {
    SCOPED_TRACE(c.name);
    RunResult result = RunThrowing([&c] {
      ExpectBadAlloc(c.body);
      CHILD_CHECK(RoomForACopyIsBack());
      CHILD_CHECK(IsRun(Long(), 'a', kLongLength));
    });
    EXPECT_EQ(kAllChecked, result.status);
    EXPECT_EQ("", result.out);
    EXPECT_EQ("", result.err.substr(0, 200));
  }
}

// Still a string like any other: it takes a new text and lets it go (its destructor follows).
void CheckUsable(XString &s) {
  s = "usable";
  CHILD_CHECK(s == "usable");
  s += '!';
  CHILD_CHECK(s == "usable!");
  s.Empty();
}

struct StateCase {
  const char *name;
  void (*body)();  // makes its strings, runs the failing operation, checks what it left
};

// The strings that an operation changes in place, after the handler's exception has left it: each
// keeps its text (set or unset), but a Format whose copy fails leaves its string unset; operands
// are untouched; and all of them still take a new text.
const StateCase kStateCases[] = {
    {"assign string",
     [] {
       XString source("hi"), s("old");
       ExhaustMemoryButCheckRoom();
       ExpectBadAlloc([&] { s = source; });
       CHILD_CHECK(s == "old");
       CHILD_CHECK(source == "hi");
       CheckUsable(s);
       CheckUsable(source);
     }},
    {"assign text",
     [] {
       XString s("old");
       ExhaustMemoryButCheckRoom();
       ExpectBadAlloc([&] { s = "hi"; });
       CHILD_CHECK(s == "old");
       CheckUsable(s);
     }},
    {"assign char",
     [] {
       XString s("old");
       ExhaustMemoryButCheckRoom();
       ExpectBadAlloc([&] { s = 'c'; });
       CHILD_CHECK(s == "old");
       CheckUsable(s);
     }},
    {"unset += string",
     [] {
       XString source("hi"), s;
       ExhaustMemoryButCheckRoom();
       ExpectBadAlloc([&] { s += source; });
       CHILD_CHECK(s.GetBuffer() == nullptr);
       CHILD_CHECK(source == "hi");
       CheckUsable(s);
       CheckUsable(source);
     }},
    {"+= string",
     [] {
       ExpectBadAlloc([] { Big() += Big(); });
       CHILD_CHECK(IsRun(Big(), 'a', kBigLength));
       CheckUsable(Big());
     }},
    {"unset += text",
     [] {
       XString s;
       ExhaustMemoryButCheckRoom();
       ExpectBadAlloc([&] { s += "hi"; });
       CHILD_CHECK(s.GetBuffer() == nullptr);
       CheckUsable(s);
     }},
    {"+= text",
     [] {
       ExpectBadAlloc([] { Big() += static_cast<const char *>(Big()); });
       CHILD_CHECK(IsRun(Big(), 'a', kBigLength));
       CheckUsable(Big());
     }},
    {"unset += char",
     [] {
       XString s;
       ExhaustMemoryButCheckRoom();
       ExpectBadAlloc([&] { s += 'c'; });
       CHILD_CHECK(s.GetBuffer() == nullptr);
       CheckUsable(s);
     }},
    {"+= char",
     [] {
       ExpectBadAlloc([] { Big() += 'c'; });
       CHILD_CHECK(IsRun(Big(), 'a', kBigLength));
       CheckUsable(Big());
     }},
    {"shift",
     [] {
       ExpectBadAlloc([] { Big() <<= 1; });
       CHILD_CHECK(IsRun(Big(), 'a', kBigLength));
       CheckUsable(Big());
     }},
    {"TrimLeft",
     [] {
       XString s(" \thi");
       ExhaustMemoryButCheckRoom();
       ExpectBadAlloc([&] { s.TrimLeft(); });
       CHILD_CHECK(s == " \thi");
       CheckUsable(s);
     }},
    {"Trim",
     [] {
       XString s(" \thi \n");
       ExhaustMemoryButCheckRoom();
       ExpectBadAlloc([&] { s.Trim(); });
       CHILD_CHECK(s == " \thi \n");
       CheckUsable(s);
     }},
    {"Format, when the formatted text cannot be had",
     [] {
       XString s("old");
       ExpectBadAlloc([&] { s.Format("%s", static_cast<const char *>(Big())); });
       CHILD_CHECK(s == "old");
       CheckUsable(s);
     }},
    {"Format of a text longer than INT_MAX",
     [] {
       XString s("old");
       const char *volatile format = "%2147483648s%s";
       ExpectBadAlloc([&] { s.Format(format, "", "tail"); });
       CHILD_CHECK(s == "old");
       CheckUsable(s);
     }},
    {"Format, when the copy of the formatted text cannot be had",
     [] {
       XString s("old");
       LeaveRoomForOneCopy();
       ExpectBadAlloc([&] { s.Format("%s!", static_cast<const char *>(Long())); });
       CHILD_CHECK(s.GetBuffer() == nullptr);
       CHILD_CHECK(RoomForACopyIsBack());
       CheckUsable(s);
     }},
    {"vFormat, when the formatted text cannot be had",
     [] {
       XString s("old");
       ExpectBadAlloc([&] { FormatThrough(s, "%s", static_cast<const char *>(Big())); });
       CHILD_CHECK(s == "old");
       CheckUsable(s);
     }},
    {"vFormat, when the copy of the formatted text cannot be had",
     [] {
       XString s("old");
       LeaveRoomForOneCopy();
       ExpectBadAlloc([&] { FormatThrough(s, "%s!", static_cast<const char *>(Long())); });
       CHILD_CHECK(s.GetBuffer() == nullptr);
       CHILD_CHECK(RoomForACopyIsBack());
       CheckUsable(s);
     }},
};

TEST(XStringNoMemoryHandler, TheStringsAreLeftValidAndAsTheyWere) {
#ifdef ZARN_UNDER_ASAN
  GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
#endif
  for (const StateCase &c : kStateCases) {
    SCOPED_TRACE(c.name);
    RunResult result = RunThrowing(c.body);
    EXPECT_EQ(kAllChecked, result.status);
    EXPECT_EQ("", result.out);
    EXPECT_EQ("", result.err);
  }
}

// A text longer than INT_MAX is one that no block can hold, and the C library refuses it without a
// cap, so this case runs in the test's own process: under AddressSanitizer and valgrind too, which
// then see that the exception leaves Format and vFormat without a leak or a bad access, and with
// the string's text as it was.
TEST(XStringNoMemoryHandler, AThrowingHandlerLeavesAnUnprintableFormatWithTheOldText) {
  ScopedNoMemoryHandler handler(ThrowBadAlloc);
  // As in the THROW report's row: refused at once, and out of the compiler's sight.
  const char *volatile format = "%2147483648s%s";
  XString set("old");
  XString unset;
  EXPECT_THROW(set.Format(format, "", "tail"), std::bad_alloc);
  EXPECT_THROW(FormatThrough(unset, format, "", "tail"), std::bad_alloc);
  EXPECT_STREQ("old", set);
  EXPECT_EQ(nullptr, unset.GetBuffer());
  set.Format("%s!", static_cast<const char *>(set));
  unset = set;
  EXPECT_STREQ("old!", set);
  EXPECT_STREQ("old!", unset);
}

// Null puts the default back: the report ends the process again.
TEST(XStringNoMemoryHandler, NullRestoresTheReport) {
#ifdef ZARN_UNDER_ASAN
  GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
#endif
  RunResult result = RunCapped([] {
    SetNoMemoryHandler(ThrowBadAlloc);
    SetNoMemoryHandler(nullptr);
    XString s('x', 1 << 30);
  });
  EXPECT_EQ(99, result.status);
  EXPECT_EQ("xstring.cpp.163 {XString::XString(char, int = 1)} *** THROW: XString: no memory ***\n",
            result.out);
  EXPECT_EQ("", result.err);
}

}  // namespace
