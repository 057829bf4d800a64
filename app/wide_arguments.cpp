/*
 * Converts UTF-16 to UTF-8 in one pass, joining each surrogate pair into a single value before
 * that value's size picks one to four bytes.
 */
#include "app/wide_arguments.h"

#include <cstdint>

bool Utf16ToUtf8(const std::u16string &utf16, std::string *utf8) {
  std::string bytes;
  bytes.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    uint32_t value = utf16[i];
    if (value >= 0xD800 && value <= 0xDFFF) {
      const bool paired = value <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
                          utf16[i + 1] <= 0xDFFF;
      if (!paired) {
        return false;
      }
      // The pair D83C DFAE gives 0x10000 + 0xF000 + 0x3AE = 0x1F3AE. The ++i steps over the low
      // half, which the next round would otherwise refuse as unpaired.
      value = 0x10000 + ((value - 0xD800) << 10) + (utf16[++i] - 0xDC00u);
    }
    if (value < 0x80) {
      bytes += static_cast<char>(value);
    } else if (value < 0x800) {
      bytes += static_cast<char>(0xC0 | value >> 6);
      bytes += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
      bytes += static_cast<char>(0xE0 | value >> 12);
      bytes += static_cast<char>(0x80 | (value >> 6 & 0x3F));
      bytes += static_cast<char>(0x80 | (value & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | value >> 18);
      bytes += static_cast<char>(0x80 | (value >> 12 & 0x3F));
      bytes += static_cast<char>(0x80 | (value >> 6 & 0x3F));
      bytes += static_cast<char>(0x80 | (value & 0x3F));
    }
  }
  // Swapped in only here, so a refusal or a bad_alloc above leaves *utf8 untouched.
  utf8->swap(bytes);
  return true;
}
