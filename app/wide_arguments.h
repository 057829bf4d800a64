// The command line of the Windows build, which the system hands over in UTF-16: zarn holds its
// arguments in UTF-8, as every path inside zarn is held until the game-file library gives it to
// the system's wide calls.
#ifndef ZARN_APP_WIDE_ARGUMENTS_H_
#define ZARN_APP_WIDE_ARGUMENTS_H_

#include <string>

// The UTF-8 form of the UTF-16 text `utf16` in *utf8. Returns false, leaving *utf8 as it was,
// when `utf16` holds a surrogate that is not one of a pair, which no UTF-8 can stand for. Throws
// std::bad_alloc when memory runs out.
bool Utf16ToUtf8(const std::u16string &utf16, std::string *utf8);

#endif  // ZARN_APP_WIDE_ARGUMENTS_H_
