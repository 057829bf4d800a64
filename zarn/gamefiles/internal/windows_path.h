// Internal to the game-file library, and to the Windows build alone, which defines it in
// regular_file_windows.cpp: the form in which a path reaches the system's wide calls. Not
// installed.
#ifndef ZARN_GAMEFILES_INTERNAL_WINDOWS_PATH_H_
#define ZARN_GAMEFILES_INTERNAL_WINDOWS_PATH_H_

#ifndef _WIN32
#error "windows_path.h is for the Windows build alone"
#endif

#include <string>

namespace zarn {
namespace internal {

// The form in which `path` (UTF-8) goes to the wide calls: its UTF-16 form, or, when that or the
// full path it stands for is MAX_PATH characters or more, the full path in the form that begins
// with \\?\ (or \\?\UNC for a share), which those calls take up to 32767 characters long
// without the system's long-path setting. That form is made from the system's own full path
// (GetFullPathNameW), in which "/", "." and ".." are resolved just as a plain open resolves them,
// so it names the same file. A path in that form already, or whose full path is no drive or share
// path (a device), is left as it is. Returns false as Utf8ToUtf16 does, *wide left as it was.
bool WindowsPath(const char *path, std::wstring *wide);

}  // namespace internal
}  // namespace zarn

#endif  // ZARN_GAMEFILES_INTERNAL_WINDOWS_PATH_H_
