#include "zarn/gamefiles/internal/unicode.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

namespace zarn {
namespace internal {

bool Utf8ToUtf16(const char *utf8, std::u16string *utf16) {
  if (utf8 == nullptr) {
    errno = EINVAL;
    return false;
  }
  std::u16string units;
  try {
    units.reserve(strlen(utf8));
    for (const unsigned char *next = reinterpret_cast<const unsigned char *>(utf8); *next != 0;) {
      const unsigned char lead = *next++;
      if (lead < 0x80) {
        units.push_back(lead);
        continue;
      }
      // C0 and C1 could only begin overlong forms of ASCII; F5 to FF, values beyond U+10FFFF.
      int following = 0;
      uint32_t value = 0;
      uint32_t least = 0;  // the smallest value that needs this many bytes
      if (lead >= 0xC2 && lead <= 0xDF) {
        following = 1;
        value = lead & 0x1Fu;
        least = 0x80;
      } else if (lead >= 0xE0 && lead <= 0xEF) {
        following = 2;
        value = lead & 0x0Fu;
        least = 0x800;
      } else if (lead >= 0xF0 && lead <= 0xF4) {
        following = 3;
        value = lead & 0x07u;
        least = 0x10000;
      } else {
        errno = EILSEQ;
        return false;
      }
      for (; following > 0; --following, ++next) {
        // The terminating NUL is no continuation byte either: a cut-off sequence ends here.
        if ((*next & 0xC0u) != 0x80u) {
          errno = EILSEQ;
          return false;
        }
        value = value << 6 | (*next & 0x3Fu);
      }
      if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        errno = EILSEQ;
        return false;
      }
      if (value >= 0x10000) {
        value -= 0x10000;
        units.push_back(static_cast<char16_t>(0xD800 | value >> 10));
        units.push_back(static_cast<char16_t>(0xDC00 | (value & 0x3FF)));
      } else {
        units.push_back(static_cast<char16_t>(value));
      }
    }
  } catch (const std::bad_alloc &) {
    errno = ENOMEM;
    return false;
  }
  utf16->swap(units);
  return true;
}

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
  utf8->swap(bytes);
  return true;
}

}  // namespace internal
}  // namespace zarn
