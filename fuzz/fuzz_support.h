// Small helpers shared by the fuzz targets: a loud invariant check, a scratch directory that
// lives as long as the process, and whole-file reads and writes that abort when they fail. The
// game layout, the FC and text rules and the judging of game files come from testing/.
//
// The targets link against no test framework, so a broken invariant prints what broke and
// aborts; libFuzzer then saves the input that did it.
#ifndef ZARN_FUZZ_FUZZ_SUPPORT_H_
#define ZARN_FUZZ_FUZZ_SUPPORT_H_

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testing/game_bytes.h"

#define FUZZ_CHECK(condition, ...)                                                              \
  do {                                                                                          \
    if (!(condition)) {                                                                         \
      fprintf(stderr, "\n*** invariant broken at %s:%d: %s\n", __FILE__, __LINE__, #condition); \
      fprintf(stderr, __VA_ARGS__);                                                             \
      fputc('\n', stderr);                                                                      \
      abort();                                                                                  \
    }                                                                                           \
  } while (0)

namespace fuzz_support {

// The bytes made printable for a message (see testing/game_bytes.h).
using testing_support::Escaped;

// A fresh directory under $TMPDIR (or /tmp), made on the first call and removed with its files
// when the process exits normally. After a crash it stays, so the files that broke can be seen.
const std::string &ScratchDirectory();

// The whole file; aborts when it cannot be read.
std::string ReadFile(const std::string &path);
// Creates or truncates the file and writes the bytes; aborts on failure.
void WriteFile(const std::string &path, const std::string &bytes);

}  // namespace fuzz_support

#endif  // ZARN_FUZZ_FUZZ_SUPPORT_H_
