// Small helpers shared by the fuzz targets: a loud invariant check, the choice of the inputs that
// also take a target's costly path, a stream that reads from memory, a scratch directory that
// lives as long as the process, and whole-file reads and writes that abort when they fail. The game
// layout, the FC and text rules and the judging of game files come from testing/.
//
// The targets link against no test framework, so a broken invariant prints what broke and
// aborts; libFuzzer then saves the input that did it.
#ifndef ZARN_FUZZ_FUZZ_SUPPORT_H_
#define ZARN_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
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

// Whether a target sends this input along its costly path too (through its files or its streams),
// as it does about one input in `round`. Decided by the input's bytes alone, so that an input saved
// from a crash takes the same path when run again: the empty input always goes, any other when the
// 32-bit FNV-1a hash of its bytes, its bits mixed, is a multiple of `round`. A seed meant for the
// path gets one byte chosen to make it so.
bool OneIn(uint32_t round, const uint8_t *data, size_t size);

// A stream that reads `bytes` from memory (fmemopen), for feeding a reader without a file; closed
// on destruction. Aborts when it cannot be opened.
class MemoryReader {
 public:
  explicit MemoryReader(const std::string &bytes);
  ~MemoryReader();
  MemoryReader(const MemoryReader &) = delete;
  MemoryReader &operator=(const MemoryReader &) = delete;

  FILE *get() const { return stream_; }

 private:
  std::string copy_;
  FILE *stream_;
};

// A fresh directory under $TMPDIR (or /tmp), made on the first call and removed with its files
// when the process exits normally. After a crash it stays, so the files that broke can be seen.
const std::string &ScratchDirectory();

// The whole file; aborts when it cannot be read.
std::string ReadFile(const std::string &path);
// Creates or truncates the file and writes the bytes; aborts on failure.
void WriteFile(const std::string &path, const std::string &bytes);

}  // namespace fuzz_support

#endif  // ZARN_FUZZ_FUZZ_SUPPORT_H_
