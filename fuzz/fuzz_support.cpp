#include "fuzz/fuzz_support.h"

#include <cerrno>
#include <cstring>

#include "testing/files.h"

namespace fuzz_support {

const std::string &ScratchDirectory() {
  // Destroyed, and so removed, at a normal exit only.
  static const testing_support::TempDirectory scratch("zarn-fuzz-");
  FUZZ_CHECK(!scratch.path().empty(), "cannot make a scratch directory: %s", strerror(errno));
  return scratch.path();
}

std::string ReadFile(const std::string &path) {
  std::string bytes;
  FUZZ_CHECK(testing_support::ReadWholeFile(path, &bytes), "cannot read %s: %s", path.c_str(),
             strerror(errno));
  return bytes;
}

void WriteFile(const std::string &path, const std::string &bytes) {
  FUZZ_CHECK(testing_support::WriteWholeFile(path, bytes), "cannot write %s: %s", path.c_str(),
             strerror(errno));
}

}  // namespace fuzz_support
