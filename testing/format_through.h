// XString::vFormat reached the way a caller with its own argument list reaches it, for the
// tests and the fuzz target of XString. Header-only, so that the fuzz target, which links no
// test framework, can use it too.
#ifndef ZARN_TESTING_FORMAT_THROUGH_H_
#define ZARN_TESTING_FORMAT_THROUGH_H_

#include <cstdarg>

#include "zarn/strings/attributes.h"
#include "zarn/strings/xstring.h"

namespace testing_support {

// Formats into `target` through vFormat; fails only as vFormat does (with its memory report).
ZARN_PRINTF_ATTRIBUTE(2, 3)
inline void FormatThrough(zarn::XString &target, const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  target.vFormat(format, arguments);
  va_end(arguments);
}

}  // namespace testing_support

#endif  // ZARN_TESTING_FORMAT_THROUGH_H_
