// Small helpers for tests of the game's records and text fields.
#ifndef ZARN_TESTING_RECORD_VALUES_H_
#define ZARN_TESTING_RECORD_VALUES_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "zarn/strings/xstring.h"

namespace testing_support {

// What a 16-bit read wholly past the end of a file yields: 0xFF, then 0xFE.
constexpr uint16_t kEndOfFileWord = 0xFEFF;

// The text of a string, for comparisons that print well when they fail.
inline std::string Text(const zarn::XString &text) {
  return static_cast<const char *>(text);
}

// Field values that name their own offset, with the high bits set so that a lost sign, a swapped
// byte or a field read at the wrong width shows.
inline uint16_t V16(size_t offset) {
  return static_cast<uint16_t>(0x8000 | offset);
}
inline uint32_t V32(size_t offset) {
  return 0xC0A08000u | static_cast<uint32_t>(offset);
}

}  // namespace testing_support

#endif  // ZARN_TESTING_RECORD_VALUES_H_
