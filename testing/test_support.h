// Helpers shared by the tests: temporary directories, whole-file bytes, child processes.
// Every helper fails the running test (gtest ADD_FAILURE) rather than returning an error code.
// The framework-free helpers below them (files, byte fixtures, the game layout) come along.
#ifndef ZARN_TESTING_TEST_SUPPORT_H_
#define ZARN_TESTING_TEST_SUPPORT_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/game_bytes.h"

// Set in a build with AddressSanitizer, under which address-space limits and allocators of
// one's own do not work; the tests that need them skip themselves there.
#if defined(__SANITIZE_ADDRESS__)
#define ZARN_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZARN_UNDER_ASAN 1
#endif
#endif

namespace testing_support {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it on destruction; a
// failure to make it fails the test. `suffix` lets a test put spaces or shell metacharacters into
// the directory's own name.
class TempDir {
 public:
  explicit TempDir(const std::string &suffix = "");

  const std::string &path() const { return path_; }
  std::string File(const std::string &name) const { return path_ + "/" + name; }

 private:
  TempDirectory root_;
  std::string path_;  // root_'s path, or the named directory made in it
};

// Changes the current directory for the lifetime of the object. A path too long for the system to
// take whole is walked one component at a time.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::string &directory);
  ~ScopedCurrentDir();

 private:
  std::string previous_;
};

// Turns a program-wide switch on for the lifetime of the object, and off again however the test
// ends.
class ScopedSwitchOn {
 public:
  explicit ScopedSwitchOn(bool &flag) : flag_(flag) { flag_ = true; }
  ~ScopedSwitchOn() { flag_ = false; }
  ScopedSwitchOn(const ScopedSwitchOn &) = delete;
  ScopedSwitchOn &operator=(const ScopedSwitchOn &) = delete;

 private:
  bool &flag_;
};

// The whole file; "" (and a test failure) when it cannot be read.
std::string ReadFileBytes(const std::string &path);
// Creates or truncates the file with the bytes; a failure fails the test.
void WriteFileBytes(const std::string &path, const std::string &bytes);
// Names in a directory, sorted, without "." and "..".
std::vector<std::string> ListDirectory(const std::string &path);

#ifndef _WIN32
// Makes directories named `component`, each inside the one before, under `parent` until the path
// of the innermost is longer than `longer_than` bytes, which no path the system takes whole can
// be past 4,096 (PATH_MAX); returns that path. A failure fails the test. RemoveTree and
// ScopedCurrentDir reach such a directory, ReadFileBytes and the like do not.
std::string MakeDeepDirectory(const std::string &parent, const std::string &component,
                              size_t longer_than);

// Binds a Unix domain socket at `path`, leaving the entry behind. False when it cannot.
bool MakeSocket(const std::string &path);

// Lowers the soft limit on the size a file may grow to for the lifetime of the object, and
// ignores SIGXFSZ meanwhile, so that a write reaching beyond `bytes` fails (EFBIG) as it would on
// a full disk, for real in the kernel.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(uint64_t bytes);
  ~ScopedFileSizeLimit();
  ScopedFileSizeLimit(const ScopedFileSizeLimit &) = delete;
  ScopedFileSizeLimit &operator=(const ScopedFileSizeLimit &) = delete;

 private:
  uint64_t previous_;
  void (*previous_handler_)(int);
};
#endif  // _WIN32

// Child processes are started with fork and exec, so the end-to-end tests run on a POSIX host;
// they reach a build for another platform through an emulator (see app/zarn_test.cpp).
#ifndef _WIN32
struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal number
};

// Runs argv[0] (a path, or a name looked up in PATH) with the arguments in `cwd`, standard input
// from /dev/null, and collects both output streams. `environment` entries ("NAME=value") are added
// to the child's environment, replacing inherited entries of the same name; `child_setup` runs in
// the child just before the program starts (to set a resource limit, say).
RunResult RunProgram(const std::vector<std::string> &argv, const std::string &cwd,
                     const std::vector<std::string> &environment = {},
                     const std::function<void()> &child_setup = nullptr);

// Runs `body` in a child process whose address space is capped `headroom` bytes above what it has
// mapped, so that a request for more fails for real, and collects both output streams. The body
// is meant to end the process (with a report, or _exit of a status of its own); one that returns
// ends it with 0. Not under AddressSanitizer or ThreadSanitizer, which reserve terabytes first.
RunResult RunWithAddressSpaceCap(size_t headroom, const std::function<void()> &body);

// Under such a cap: takes every block the heap will still give, largest first from `largest`
// down to the size of a pointer (the heap's smallest block holds more, so no smaller request
// could still be met). The blocks are kept reachable, so that valgrind counts none as lost.
void ExhaustMemory(size_t largest);
#endif  // _WIN32

}  // namespace testing_support

#ifdef _WIN32
// Windows has no symbolic links for these tests: this always fails with ENOSYS, so that a test
// that needs one fails where it asks for it (the tests that link to /dev/full skip first there).
int symlink(const char *target, const char *link);
// Windows' own mkdir takes no mode, having no permission bits to set: this one drops it, so that
// a test makes its directories in the same words on both.
int mkdir(const char *path, int mode);
#endif

#endif  // ZARN_TESTING_TEST_SUPPORT_H_
