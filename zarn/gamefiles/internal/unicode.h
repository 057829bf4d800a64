// Internal to zarn: the two conversions between UTF-8, the form in which zarn holds every path
// and argument, and UTF-16, the form of Windows' wide calls and of its command line. Not
// installed.
#ifndef ZARN_GAMEFILES_INTERNAL_UNICODE_H_
#define ZARN_GAMEFILES_INTERNAL_UNICODE_H_

#include <string>

namespace zarn {
namespace internal {

// The UTF-16 form of the UTF-8 text `utf8`, in which Windows' wide calls take a path. Strict: an
// overlong form, an encoded surrogate, a value above U+10FFFF, a cut-off sequence or a stray
// byte is no UTF-8. Returns false, leaving *utf16 as it was, when `utf8` is null (errno EINVAL)
// or no UTF-8 (EILSEQ), or memory runs out (ENOMEM).
bool Utf8ToUtf16(const char *utf8, std::u16string *utf16);

// The UTF-8 form of the UTF-16 text `utf16` in *utf8. Returns false, leaving *utf8 as it was,
// when `utf16` holds a surrogate that is not one of a pair, which no UTF-8 can stand for. Throws
// std::bad_alloc when memory runs out.
bool Utf16ToUtf8(const std::u16string &utf16, std::string *utf8);

}  // namespace internal
}  // namespace zarn

#endif  // ZARN_GAMEFILES_INTERNAL_UNICODE_H_
