// Internal to the game-file library: opening only regular files, telling files apart, locking
// and positioned writes, on POSIX and on Windows alike. Not installed.
//
// Descriptors are those of the C library (POSIX, or the Windows C runtime's), so that a stream
// can be put on them with fdopen.
//
// Paths are bytes on POSIX. On Windows they are UTF-8, the form the command line is held in, and
// reach the system only here, through its wide (UTF-16) calls, so that any name can be used, not
// only those of the ANSI code page; a path that is no UTF-8 names nothing there (EILSEQ).
#ifndef ZARN_GAMEFILES_INTERNAL_REGULAR_FILE_H_
#define ZARN_GAMEFILES_INTERNAL_REGULAR_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "zarn/gamefiles/game_file_update.h"

namespace zarn {
namespace internal {

enum class OpenFor {
  kRead,    // read only
  kUpdate,  // read and write in place
  kCreate,  // write only; a path that names nothing is created
  kOwn,     // as kCreate, but never through a symbolic link (nor a Windows reparse point)
};

// Opens `path` only when it names a regular file, following symbolic links; for kCreate it may
// also name nothing, and the file is then created, but never through a dangling link. Nothing
// that could block is done: the entry is looked at before the open, the open does not wait (a
// FIFO put in its place meanwhile is not waited for), and the opened file is looked at again.
// Nothing is truncated. kOwn opens the entry itself only: a link in its place, dangling or not,
// is refused before the open, and the open itself does not follow one put there meanwhile.
// Returns a descriptor the caller closes, or -1 with errno set: ENOENT when nothing (or a
// dangling link) is there, EISDIR for a directory, EINVAL for a FIFO, device or socket, EEXIST
// when kCreate found a dangling link, ELOOP when kOwn found a link.
int OpenRegularFile(const char *path, OpenFor purpose);

// The UTF-16 form of the UTF-8 text `utf8`, in which Windows' wide calls take a path. Strict: an
// overlong form, an encoded surrogate, a value above U+10FFFF, a cut-off sequence or a stray
// byte is no UTF-8. Returns false, leaving *utf16 as it was, when `utf8` is null (errno EINVAL)
// or no UTF-8 (EILSEQ), or memory runs out (ENOMEM).
bool Utf8ToUtf16(const char *utf8, std::u16string *utf16);

#ifdef _WIN32
// The form in which `path` (UTF-8) goes to the wide calls: its UTF-16 form, or, when that or the
// full path it stands for is MAX_PATH characters or more, the full path in the form that begins
// with \\?\ (or \\?\UNC for a share), which those calls take up to 32767 characters long
// without the system's long-path setting. That form is made from the system's own full path
// (GetFullPathNameW), in which "/", "." and ".." are resolved just as a plain open resolves them,
// so it names the same file. A path in that form already, or whose full path is no drive or share
// path (a device), is left as it is. Returns false as Utf8ToUtf16 does, *wide left as it was.
bool WindowsPath(const char *path, std::wstring *wide);
#endif

// Whether the open file has no other name than the one it was opened by: a link count of at
// most 1 (nNumberOfLinks on Windows). False with errno EMLINK when it has more names, false too
// when the count cannot be told.
bool HasOneName(int descriptor);

// A stream on the descriptor, with the fopen mode `mode`; the descriptor then belongs to the
// stream. Returns null (the descriptor closed) when no stream can be had.
FILE *StreamOnDescriptor(int descriptor, const char *mode);

// A second descriptor of the same open file, or -1.
int DuplicateDescriptor(int descriptor);

// The identity of the open file. False when the system cannot tell it.
bool IdentifyDescriptor(int descriptor, FileIdentity *identity);
// The identity of the file that `path` names, following links. False when it names none.
bool IdentifyPath(const char *path, FileIdentity *identity);

// What one try at a lock found.
enum class LockTry {
  kTaken,        // the descriptor holds the lock now
  kBusy,         // another open file holds it; nothing was changed
  kUnsupported,  // the file system has no such locks: nothing is locked
  kFailed,       // errno says why
};

// Tries once, without waiting, to take an exclusive advisory lock on the open file: an flock on
// POSIX (a directory can be locked too), a LockFileEx lock on one byte far beyond any data on
// Windows. The lock goes with UnlockFile or with the descriptor's last close.
LockTry TryLockFile(int descriptor);

// Lets go of the lock that TryLockFile took. False when the system reports a failure.
bool UnlockFile(int descriptor);

#ifndef _WIN32
// Opens the directory `path` itself, read only and not inherited by programs run later, so that
// it can be locked. Never opens anything but a directory (nothing that could block); -1 with
// errno set (ENOTDIR for anything else) when it cannot.
int OpenDirectory(const char *path);
#endif

// Cuts the file to `length` bytes (0 by default). False on failure or a negative length.
bool TruncateFile(int descriptor, int64_t length = 0);

// Writes all `size` bytes at `offset` with positioned writes: one, unless the system writes
// fewer bytes than asked, when the rest follows in another. False when a write fails or writes
// nothing. `landed`, unless null, receives how many of the bytes reached the file, also on
// failure: a prefix of them, which may have changed the file.
bool WriteAt(int descriptor, int64_t offset, const char *bytes, size_t size,
             size_t *landed = nullptr);

// Hands what has been written to the file on to its device (fdatasync; FlushFileBuffers on
// Windows) and waits for it. False when the system reports a failure: what was written may then
// not be on the device.
bool FlushToDevice(int descriptor);

// Whether the open file still has a name in some directory (POSIX: st_nlink > 0; Windows: its
// link count). False also when the system cannot tell.
bool StillLinked(int descriptor);

// The size of the open file, or -1 when it cannot be told.
int64_t FileSize(int descriptor);

// Closes the descriptor. False when the close reports a failure.
bool CloseDescriptor(int descriptor);

// Copies the regular file `from` into `to` (created when absent, else cut to 0 bytes first),
// both opened by the rules of OpenRegularFile. Nothing is copied when either is not a regular
// file or both name the same file. Returns whether the whole file was copied.
bool CopyRegularFile(const char *from, const char *to);

// Defined with the game directory (game_directory.cpp): opens `name` of the game directory as
// OpenGameFile does, but gives the descriptor. -1 when it cannot be opened.
int OpenGameDescriptor(const char *name, bool fallback, char mode);

}  // namespace internal
}  // namespace zarn

#endif  // ZARN_GAMEFILES_INTERNAL_REGULAR_FILE_H_
