// Internal to the game-file library: opening only regular files, telling files apart, locking
// and positioned writes, by the same rules on every system, over the system's calls of
// file_system.h, through the FileSystem each is given. Not installed.
//
// As the calls of file_system.h, these keep no state of their own: any thread may make them, but
// two threads working on one descriptor or one file must take turns.
#ifndef ZARN_GAMEFILES_INTERNAL_REGULAR_FILE_H_
#define ZARN_GAMEFILES_INTERNAL_REGULAR_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "zarn/gamefiles/internal/file_system.h"

namespace zarn {
namespace internal {

enum class OpenFor {
  kRead,     // read only
  kUpdate,   // read and write in place
  kCreate,   // write only; a path that names nothing is created
  kOwn,      // as kCreate, but never through a symbolic link (nor a Windows reparse point)
  kReadOwn,  // as kRead, but never through a symbolic link (nor a Windows reparse point)
};

// Opens `path` in `directory` (see file_system.h) only when it names a regular file, following
// symbolic links; for kCreate it may also name nothing, and the file is then created, but never
// through a dangling link. Nothing that could block is done: the entry is looked at before the
// open, the open does not wait (a FIFO put in its place meanwhile is not waited for), and the
// opened file is looked at again. Nothing is truncated. kOwn and kReadOwn open the entry itself
// only: a link in its place, dangling or not, is refused before the open, and the open itself
// does not follow one put there meanwhile. Returns a descriptor the caller closes, or -1 with
// errno set: ENOENT when nothing (or a dangling link) is there, EISDIR for a directory, EINVAL
// for a FIFO, device or socket, EEXIST when kCreate found a dangling link, ELOOP when kOwn or
// kReadOwn found a link.
int OpenRegularFile(FileSystem &fs, int directory, const char *path, OpenFor purpose);
inline int OpenRegularFile(FileSystem &fs, const char *path, OpenFor purpose) {
  return OpenRegularFile(fs, kNoDirectory, path, purpose);
}

// Closes the descriptor of a failed open or step, keeping the errno that tells why it failed.
// Returns -1, the failed open's own value.
int Abandon(FileSystem &fs, int descriptor);

// The identity of the open file, from the one look of DescribeDescriptor. False, errno set, when
// the system cannot tell it.
bool IdentifyDescriptor(FileSystem &fs, int descriptor, FileIdentity *identity);

// Whether the open file has no other name than the one it was opened by: a link count of at
// most 1 (nNumberOfLinks on Windows). False with errno EMLINK when it has more names, false too
// when the count cannot be told. The same look gives the file's identity into *identity (unless
// null), also when it has more names.
bool HasOneName(FileSystem &fs, int descriptor, FileIdentity *identity = nullptr);

// Whether the open file still has a name in some directory (a link count above 0). False also
// when the system cannot tell.
bool StillLinked(FileSystem &fs, int descriptor);

// A stream on the descriptor, with the fopen mode `mode`; the descriptor then belongs to the
// stream. Returns null (the descriptor closed) when no stream can be had.
FILE *StreamOnDescriptor(FileSystem &fs, int descriptor, const char *mode);

// Cuts the file to `length` bytes (0 by default). False on failure or a negative length.
bool TruncateFile(FileSystem &fs, int descriptor, int64_t length = 0);

// Reads up to `size` bytes at `offset` into `bytes` with positioned reads: one when the file holds
// them all, more only when the system reads fewer than asked or the file ends. Returns how many
// it read, fewer than `size` only where the file ends; -1 with errno set when a read fails or the
// offset is negative (what was read before that failure counts for nothing).
int64_t ReadAt(FileSystem &fs, int descriptor, int64_t offset, char *bytes, size_t size);

// Writes all `size` bytes at `offset` with positioned writes: one, unless the system writes
// fewer bytes than asked, when the rest follows in another. False with errno set when a write
// fails, writes nothing (EIO) or the offset is negative (EINVAL). `landed`, unless null, receives
// how many of the bytes reached the file, also on failure: a prefix of them, which may have changed
// the file.
bool WriteAt(FileSystem &fs, int descriptor, int64_t offset, const char *bytes, size_t size,
             size_t *landed = nullptr);

// Copies the regular file `from` in `from_directory` into `to` in `to_directory` (created when
// absent, else cut to 0 bytes first), both opened by the rules of OpenRegularFile. Nothing is
// copied when either is not a regular file or both name the same file. Returns whether the whole
// file was copied.
bool CopyRegularFile(FileSystem &fs, int from_directory, const char *from, int to_directory,
                     const char *to);

}  // namespace internal
}  // namespace zarn

#endif  // ZARN_GAMEFILES_INTERNAL_REGULAR_FILE_H_
