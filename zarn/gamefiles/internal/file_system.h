// Internal to the game-file library: every call it makes to the system, as one interface,
// FileSystem, with one implementation per system, in regular_file_posix.cpp or
// regular_file_windows.cpp (a build compiles exactly one of them, whose implementation is the
// default of every GameFiles). What to make of their results is decided once, above them, in
// regular_file.cpp and game_files.cpp. Not installed.
//
// Descriptors are those of the C library (POSIX, or the Windows C runtime's), so that a stream
// can be put on them with fdopen.
//
// Paths are bytes on POSIX. On Windows they are UTF-8, the form the command line is held in, and
// reach the system only here, through its wide (UTF-16) calls in the form of WindowsPath
// (windows_path.h), so that any name can be used, not only those of the ANSI code page; a path that
// is no UTF-8 names nothing there (EILSEQ).
//
// Every call that takes a path takes the directory it is relative to as well: a descriptor that
// HoldDirectory gave (POSIX: the *at calls, which walk only the name given), or kNoDirectory for a
// path that stands as given, a relative one from the current directory. Windows holds no
// directory: every path there stands as given, and its calls take kNoDirectory only.
//
// The system's own implementation keeps no state, so any thread may make its calls (errno is each
// thread's); two threads working on one descriptor must take turns. Another may keep state (the
// faulty one of the tests counts calls) and is then for one thread at a time.
#ifndef ZARN_GAMEFILES_INTERNAL_FILE_SYSTEM_H_
#define ZARN_GAMEFILES_INTERNAL_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "zarn/gamefiles/file_identity.h"
#include "zarn/strings/xstring.h"

namespace zarn {
namespace internal {

// "/" on POSIX; "\\" on Windows, which takes "/" as well, but "\\" is its own, as it was on DOS.
extern const char kPathSeparator[];

// Whether the game's lock is taken on the game directory itself (OpenDirectory; POSIX) or, where
// a directory cannot be locked (Windows), on the log.
extern const bool kLocksDirectories;

// The directory of a path that stands as given: AT_FDCWD on POSIX, -1 on Windows.
extern const int kNoDirectory;

// Whether a directory can be held (HoldDirectory): POSIX, not Windows.
extern const bool kHoldsDirectories;

// What an entry or an open file is, as far as the game files care.
enum class EntryKind {
  kRegular,
  kDirectory,
  kOther,  // a FIFO, device or socket (on Windows also a console or pipe)
};

// The C library's open flags, by what they do, for OpenPath.
struct OpenFlags {
  int always;  // every open: binary, not inherited, and (POSIX) not waiting for a FIFO
  int read_only;
  int read_write;
  int write_only;
  int create_new;  // create, and fail with EEXIST when an entry (a dangling link too) is there
  int no_follow;   // refuse a link in the entry's place (0 where the entry is looked at instead)
};
extern const OpenFlags kOpenFlags;

// What one look at an open file tells: its identity, its size, how many names it has in its file
// system (st_nlink; nNumberOfLinks on Windows), 0 once its last was removed, and whether it is a
// regular file (on Windows: a file on a disk, not a directory).
struct FileFacts {
  FileIdentity identity;
  int64_t size = -1;
  uint64_t names = 0;
  bool regular = false;
};

// What one try at a lock found.
enum class LockTry {
  kTaken,        // the descriptor holds the lock now
  kBusy,         // another open file holds it; nothing was changed
  kUnsupported,  // the file system has no such locks: nothing is locked
  kFailed,       // errno says why
};

// The system's calls, as one interface: FileSystem::System() is the system's own, built for
// (PosixFileSystem or WindowsFileSystem, in the seam file of the build), and any other, a faulty
// one of the tests say, wraps it and hands out the very descriptors it gives.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The system's own file system, which every GameFiles uses unless given another. It lives as
  // long as the program.
  static FileSystem &System();

  // Opens the directory `path` to be held, so that later calls name its files relative to it: read
  // only where the directory may be read (*readable true), else, where it may only be searched, for
  // the lookups of names alone (O_PATH on Linux, O_SEARCH where there is one; *readable false), as
  // no listing can be had of it then. The whole path is given to one open; where it is too long for
  // that (ENAMETOOLONG), the directory is reached from one component to the next, so that a path of
  // any length can be held. Never opens anything but a directory, and is not inherited by programs
  // run later. Returns a descriptor the caller closes, or -1 with errno set (ENOSYS on Windows).
  virtual int HoldDirectory(const char *path, bool *readable) = 0;

  // What `path` in `directory` names, links followed on POSIX (ENOENT for a dangling one); Windows
  // looks at the entry itself, a reparse point not followed. False with errno set (ENOENT when
  // nothing is there) when it cannot be told.
  virtual bool LookAtPath(int directory, const char *path, EntryKind *kind) = 0;

  // What the entry `path` in `directory` itself is, a link not followed: *link tells whether it is
  // a symbolic link (on Windows a reparse point: a symbolic link, junction or the like), and unless
  // it is one, *kind what it is. One lstat on POSIX, one look at the attributes on Windows. False
  // with errno set (ENOENT when there is no entry at all) when it cannot be told.
  virtual bool LookAtEntry(int directory, const char *path, EntryKind *kind, bool *link) = 0;

  // What the open file is. False with errno set when it cannot be told.
  virtual bool LookAtDescriptor(int descriptor, EntryKind *kind) = 0;

  // Opens `path` in `directory` with `flags` (of kOpenFlags); a new file gets the default
  // permissions. Looks at nothing first. Returns a descriptor the caller closes, or -1 with errno
  // set.
  virtual int OpenPath(int directory, const char *path, int flags) = 0;

  // Lets reads and writes of a descriptor that OpenPath opened with `flags` without waiting wait
  // again, as those of a regular file do anyway, so that none of them sees EAGAIN: the flags say
  // what the descriptor's status is, so nothing is asked first. False with errno set on failure.
  virtual bool MakeBlocking(int descriptor, int flags) = 0;

  // Opens the directory `path` in `directory` itself (`path` "." for a directory held), read only
  // and not inherited by programs run later, as a file of its own, so that it can be locked. Never
  // opens anything but a directory (nothing that could block); -1 with errno set (ENOTDIR for
  // anything else, EACCES for one that may not be read) when it cannot. Windows opens no directory
  // (ENOSYS): see kLocksDirectories.
  virtual int OpenDirectory(int directory, const char *path) = 0;

  // When `path` in `directory` names no entry at all, itself looked at (a dangling link is an
  // entry), its name may be spelled otherwise in its directory: whether FindCaseVariant is to be
  // asked. Always false on Windows, without looking: its file systems find every spelling of a name
  // themselves.
  virtual bool MayBeSpelledOtherwise(int directory, const char *path) = 0;

  // Looks through a directory for an entry spelled like `name` with A-Z and a-z in another case,
  // and gives the first in byte order of names: the directory `held` where it is one (a descriptor
  // of HoldDirectory that may be read), else the directory named `path` (null: the current one).
  // False when there is none, or when an entry of exactly that name exists (it wins over every
  // variant, even when it could not be opened); errno is then ENOENT, or ENOMEM when the directory
  // could not be listed for want of memory. Always false (ENOENT) on Windows, without looking: see
  // MayBeSpelledOtherwise.
  virtual bool FindCaseVariant(int held, const char *path, const char *name, XString *variant) = 0;

  // A stream on the descriptor with the fopen mode `mode` (fdopen), which owns the descriptor from
  // then on: fclose closes both. Null with errno set when none can be had; the descriptor is then
  // still the caller's.
  virtual FILE *OpenStream(int descriptor, const char *mode) = 0;

  // A second descriptor of the same open file, which the caller closes, or -1 with errno set.
  virtual int DuplicateDescriptor(int descriptor) = 0;

  // The identity of the file that `path` in `directory` names, following links. False with errno
  // set (ENOENT when it names none) when it cannot be told.
  virtual bool IdentifyPath(int directory, const char *path, FileIdentity *identity) = 0;

  // All of FileFacts in one call to the system (fstat; GetFileInformationByHandle on Windows).
  // False, errno set and *facts left as it was, when the system cannot tell.
  virtual bool DescribeDescriptor(int descriptor, FileFacts *facts) = 0;

  // The four reads and writes below answer alike: true with *count the number of bytes moved,
  // which may be fewer than `size` (0 for a read at or beyond the end of the file); false with
  // errno set when the call fails, *count then what of a write reached the file all the same
  // (Windows may tell some), 0 for a read. Windows never moves more than 1 GiB at once.

  // Reads up to `size` bytes at the descriptor's position.
  virtual bool ReadSome(int descriptor, char *bytes, size_t size, size_t *count) = 0;

  // Writes up to `size` bytes at the descriptor's position.
  virtual bool WriteSome(int descriptor, const char *bytes, size_t size, size_t *count) = 0;

  // One positioned read of up to `size` bytes at `offset` into `bytes`. The descriptor's position
  // is not to be counted on afterwards (POSIX leaves it, Windows moves it).
  virtual bool ReadOnceAt(int descriptor, int64_t offset, char *bytes, size_t size,
                          size_t *count) = 0;

  // One positioned write of `bytes` at `offset`.
  virtual bool WriteOnceAt(int descriptor, int64_t offset, const char *bytes, size_t size,
                           size_t *count) = 0;

  // Sets the open file's length to `length` (0 or more) bytes. False with errno set on failure.
  virtual bool SetFileLength(int descriptor, int64_t length) = 0;

  // Hands what has been written to the file on to its device (fdatasync; FlushFileBuffers on
  // Windows) and waits for it. False with errno set when the system reports a failure: what was
  // written may then not be on the device.
  virtual bool FlushToDevice(int descriptor) = 0;

  // Closes the descriptor. False with errno set when the close reports a failure.
  virtual bool CloseDescriptor(int descriptor) = 0;

  // Tries once, without waiting, to take an exclusive advisory lock on the open file: an flock on
  // POSIX (a directory can be locked too), a LockFileEx lock on one byte far beyond any data on
  // Windows. The lock goes with UnlockFile or with the descriptor's last close.
  virtual LockTry TryLockFile(int descriptor) = 0;

  // Lets go of the lock that TryLockFile took. False with errno set when the system reports a
  // failure.
  virtual bool UnlockFile(int descriptor) = 0;
};

}  // namespace internal
}  // namespace zarn

#endif  // ZARN_GAMEFILES_INTERNAL_FILE_SYSTEM_H_
