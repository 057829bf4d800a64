#include "fuzz/fuzz_support.h"

#include <cerrno>
#include <cstring>

#include "testing/files.h"

namespace fuzz_support {

bool OneIn(uint32_t round, const uint8_t *data, size_t size) {
  // The one input whose bytes cannot be chosen to send it, and a cheap one.
  if (size == 0) {
    return true;
  }
  // FNV-1a: every byte counts. Its low bits alone depend only on the low bits of each byte (the
  // lowest on how many bytes are odd), so that a case swap or a flipped high bit could never
  // change the path and half of all inputs would never take it; MurmurHash3's finalizer mixes
  // every bit into the ones `round` looks at.
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) {
    hash = (hash ^ data[i]) * 16777619u;
  }
  hash ^= hash >> 16;
  hash *= 0x85ebca6bu;
  hash ^= hash >> 13;
  hash *= 0xc2b2ae35u;
  hash ^= hash >> 16;
  return hash % round == 0;
}

MemoryReader::MemoryReader(const std::string &bytes) : copy_(bytes) {
  // fmemopen needs a writable buffer, even to read; one byte more keeps it valid when empty.
  copy_.push_back('\0');
  stream_ = fmemopen(&copy_[0], bytes.size(), "rb");
  FUZZ_CHECK(stream_ != nullptr, "fmemopen of %zu bytes failed: %s", bytes.size(), strerror(errno));
}

MemoryReader::~MemoryReader() {
  fclose(stream_);
}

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
