// Small helpers shared by the fuzz targets: a loud invariant check, a scratch directory that
// lives as long as the process, and whole-file reads and writes with plain stdio.
//
// The targets link against no test framework, so a broken invariant prints what broke and
// aborts; libFuzzer then saves the input that did it.
#ifndef ZARN_FUZZ_FUZZ_SUPPORT_H_
#define ZARN_FUZZ_FUZZ_SUPPORT_H_

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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

// A fresh directory under $TMPDIR (or /tmp), made on the first call and removed with its files
// when the process exits normally. After a crash it stays, so the files that broke can be seen.
const std::string &ScratchDirectory();

// The whole file; aborts when it cannot be read.
std::string ReadFile(const std::string &path);
// Creates or truncates the file and writes the bytes; aborts on failure.
void WriteFile(const std::string &path, const std::string &bytes);

// The bytes made printable for a message: C escapes, cut after `limit` bytes.
std::string Escaped(const std::string &bytes, size_t limit = 120);

// What a fixed-width text field holds once read and written back: cut at its first NUL,
// trailing white space (bytes 9 to 13 and 32) removed, padded with spaces to its old width.
std::string ReencodedTextField(const std::string &field);

// The text a field's bytes read as: up to the first NUL, trailing white space removed.
std::string FieldText(const std::string &field);

bool IsWhiteSpace(unsigned char c);

}  // namespace fuzz_support

#endif  // ZARN_FUZZ_FUZZ_SUPPORT_H_
