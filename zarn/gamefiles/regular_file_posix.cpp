// The system's calls of the game-file library on POSIX (see internal/file_system.h).
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "zarn/gamefiles/internal/file_system.h"

namespace zarn {
namespace internal {

// Offsets of records and of the lock must not be cut to 32 bits (see the 32-bit build flags).
static_assert(sizeof(off_t) >= 8, "off_t must have 64 bits");

const char kPathSeparator[] = "/";

// A directory can be locked here, so no one who may merely read the log can hold the lock.
const bool kLocksDirectories = true;

const int kNoDirectory = AT_FDCWD;

const bool kHoldsDirectories = true;

// O_NONBLOCK: opening a FIFO would otherwise wait for its other end. O_EXCL: a dangling symbolic
// link fails with EEXIST instead of having its target created. O_NOFOLLOW: a link put in the
// entry's place after it was looked at is refused by the open itself.
const OpenFlags kOpenFlags = {
    O_NONBLOCK | O_NOCTTY | O_CLOEXEC, O_RDONLY, O_RDWR, O_WRONLY, O_CREAT | O_EXCL, O_NOFOLLOW,
};

// The system's own file system on POSIX: no state, only the system's calls.
class PosixFileSystem final : public FileSystem {
 public:
  int HoldDirectory(const char *path, bool *readable) override;
  bool LookAtPath(int directory, const char *path, EntryKind *kind) override;
  bool LookAtEntry(int directory, const char *path, EntryKind *kind, bool *link) override;
  bool LookAtDescriptor(int descriptor, EntryKind *kind) override;
  int OpenPath(int directory, const char *path, int flags) override;
  bool MakeBlocking(int descriptor, int flags) override;
  int OpenDirectory(int directory, const char *path) override;
  bool MayBeSpelledOtherwise(int directory, const char *path) override;
  bool FindCaseVariant(int held, const char *path, const char *name, XString *variant) override;
  FILE *OpenStream(int descriptor, const char *mode) override;
  int DuplicateDescriptor(int descriptor) override;
  bool IdentifyPath(int directory, const char *path, FileIdentity *identity) override;
  bool DescribeDescriptor(int descriptor, FileFacts *facts) override;
  bool ReadSome(int descriptor, char *bytes, size_t size, size_t *count) override;
  bool WriteSome(int descriptor, const char *bytes, size_t size, size_t *count) override;
  bool ReadOnceAt(int descriptor, int64_t offset, char *bytes, size_t size, size_t *count) override;
  bool WriteOnceAt(int descriptor, int64_t offset, const char *bytes, size_t size,
                   size_t *count) override;
  bool SetFileLength(int descriptor, int64_t length) override;
  bool FlushToDevice(int descriptor) override;
  bool CloseDescriptor(int descriptor) override;
  LockTry TryLockFile(int descriptor) override;
  bool UnlockFile(int descriptor) override;
};

namespace {

// Constant-initialised (it has no state), so it is there before any of the program's code runs and
// System() comes to its address alone, with no guard: the log asks for it at every line.
PosixFileSystem system_file_system;

}  // namespace

FileSystem &FileSystem::System() {
  return system_file_system;
}

namespace {

EntryKind KindOf(const struct stat &status) {
  if (S_ISREG(status.st_mode)) {
    return EntryKind::kRegular;
  }
  return S_ISDIR(status.st_mode) ? EntryKind::kDirectory : EntryKind::kOther;
}

bool IdentifyStatus(const struct stat &status, FileIdentity *identity) {
  identity->device = static_cast<uint64_t>(status.st_dev);
  identity->file = static_cast<uint64_t>(status.st_ino);
  return true;
}

// A directory held for the lookups of names alone: one that may be searched but not read.
#if defined(O_PATH)
constexpr int kSearchOnly = O_PATH;
#elif defined(O_SEARCH)
constexpr int kSearchOnly = O_SEARCH;
#else
constexpr int kSearchOnly = 0;  // none: such a directory cannot be held
#endif

// O_DIRECTORY refuses anything else before it is opened, so a FIFO is never waited for.
constexpr int kReadDirectory = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
constexpr int kSearchDirectory = kSearchOnly | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// The directory `name` in `directory`, read only where it may be read, else for its lookups.
int OpenHeld(int directory, const char *name, bool *readable) {
  int held = openat(directory, name, kReadDirectory);
  *readable = held >= 0;
  if (held < 0 && errno == EACCES && kSearchOnly != 0) {
    held = openat(directory, name, kSearchDirectory);
    if (held < 0 && errno != ENOMEM) {
      errno = EACCES;
    }
  }
  return held;
}

// The path, too long for one open, walked from one component to the next: each on the way is
// opened for its lookups only, as the system's own walk needs no more of it.
int HoldComponentwise(const char *path, bool *readable) {
  int at = AT_FDCWD;
  if (*path == '/') {
    at = open("/", kSearchDirectory);
    if (at < 0) {
      return -1;
    }
  }
  char component[NAME_MAX + 1];
  const char *next = path;
  for (;;) {
    while (*next == '/') {
      ++next;
    }
    const char *end = strchr(next, '/');
    const size_t length = end != nullptr ? static_cast<size_t>(end - next) : strlen(next);
    const char *rest = next + length;
    while (*rest == '/') {
      ++rest;
    }
    if (length > NAME_MAX) {
      if (at != AT_FDCWD) {
        close(at);
      }
      errno = ENAMETOOLONG;
      return -1;
    }
    memcpy(component, next, length);
    component[length] = '\0';
    // The last component is the directory held; "a/b/" ends with b as well.
    const bool last = *rest == '\0';
    const int opened =
        last ? OpenHeld(at, component, readable) : openat(at, component, kSearchDirectory);
    if (at != AT_FDCWD) {
      const int error = errno;
      close(at);
      errno = error;
    }
    if (opened < 0 || last) {
      return opened;
    }
    at = opened;
    next = rest;
  }
}

}  // namespace

int PosixFileSystem::HoldDirectory(const char *path, bool *readable) {
  *readable = false;
  const int held = OpenHeld(AT_FDCWD, path, readable);
  if (held >= 0 || errno != ENAMETOOLONG) {
    return held;
  }
  return HoldComponentwise(path, readable);
}

bool PosixFileSystem::LookAtPath(int directory, const char *path, EntryKind *kind) {
  struct stat status;
  if (fstatat(directory, path, &status, 0) != 0) {
    return false;
  }
  *kind = KindOf(status);
  return true;
}

bool PosixFileSystem::LookAtEntry(int directory, const char *path, EntryKind *kind, bool *link) {
  struct stat entry;
  if (fstatat(directory, path, &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  *link = S_ISLNK(entry.st_mode);
  *kind = KindOf(entry);
  return true;
}

bool PosixFileSystem::LookAtDescriptor(int descriptor, EntryKind *kind) {
  struct stat status;
  if (fstat(descriptor, &status) != 0) {
    return false;
  }
  *kind = KindOf(status);
  return true;
}

int PosixFileSystem::OpenPath(int directory, const char *path, int flags) {
  return openat(directory, path, flags, 0666);
}

bool PosixFileSystem::MakeBlocking(int descriptor, int flags) {
  // F_SETFL changes only the status flags (O_NONBLOCK among them); the access mode and the
  // creation flags in `flags` are ignored, as they are in what F_GETFL would give.
  return fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != -1;
}

int PosixFileSystem::OpenDirectory(int directory, const char *path) {
  return openat(directory, path, kReadDirectory);
}

bool PosixFileSystem::MayBeSpelledOtherwise(int directory, const char *path) {
  struct stat status;
  return fstatat(directory, path, &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

namespace {

// The listing of the directory held, or else of the one named.
DIR *OpenListing(int held, const char *path) {
  if (held != kNoDirectory) {
    // A description of its own, read from its start; the held one stays as it is.
    const int listed = openat(held, ".", kReadDirectory);
    if (listed < 0) {
      return nullptr;
    }
    DIR *dir = fdopendir(listed);
    if (dir == nullptr) {
      const int error = errno;
      close(listed);
      errno = error;
    }
    return dir;
  }
  // Listing directory + "/" rather than the directory itself is listing what a game path joined
  // to it names.
  XString listed(path == nullptr ? "." : path);
  if (path != nullptr) {
    listed += kPathSeparator;
  }
  return opendir(listed);
}

}  // namespace

bool PosixFileSystem::FindCaseVariant(int held, const char *path, const char *name,
                                      XString *variant) {
  errno = ENOENT;
  if (strchr(name, '/') != nullptr) {
    return false;
  }
  // Closed however the scan ends, a copy of a name that runs out of memory and throws included.
  const std::unique_ptr<DIR, int (*)(DIR *)> dir(OpenListing(held, path), closedir);
  if (dir == nullptr) {
    if (errno != ENOMEM) {
      errno = ENOENT;
    }
    return false;
  }
  bool found = false;
  XString best;
  while (struct dirent *entry = readdir(dir.get())) {
    if (strcmp(entry->d_name, name) == 0) {
      found = false;
      break;
    }
    // Only A-Z and a-z fold, as they did on DOS; readdir's order is arbitrary, so the first
    // variant in byte order (strcmp compares bytes as unsigned) is chosen explicitly.
    if (TextCompareNoCase(entry->d_name, name) == 0 &&
        (!found || strcmp(entry->d_name, best) < 0)) {
      best = entry->d_name;
      found = true;
    }
  }
  if (found) {
    *variant = best;
  } else {
    errno = ENOENT;
  }
  return found;
}

FILE *PosixFileSystem::OpenStream(int descriptor, const char *mode) {
  return fdopen(descriptor, mode);
}

int PosixFileSystem::DuplicateDescriptor(int descriptor) {
  return fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
}

bool PosixFileSystem::IdentifyPath(int directory, const char *path, FileIdentity *identity) {
  struct stat status;
  return fstatat(directory, path, &status, 0) == 0 && IdentifyStatus(status, identity);
}

bool PosixFileSystem::DescribeDescriptor(int descriptor, FileFacts *facts) {
  struct stat status;
  if (fstat(descriptor, &status) != 0) {
    return false;
  }
  IdentifyStatus(status, &facts->identity);
  facts->size = static_cast<int64_t>(status.st_size);
  facts->names = static_cast<uint64_t>(status.st_nlink);
  facts->regular = S_ISREG(status.st_mode);
  return true;
}

namespace {

// What a read, write, pread or pwrite that returned `moved` comes to: the count, or false with
// errno set. Kept to plain code, as these run once per record and per log line.
inline bool Moved(ssize_t moved, size_t *count) {
  *count = moved < 0 ? 0 : static_cast<size_t>(moved);
  return moved >= 0;
}

}  // namespace

// Each call is made again when a signal interrupts it.

bool PosixFileSystem::ReadSome(int descriptor, char *bytes, size_t size, size_t *count) {
  ssize_t moved;
  do {
    moved = read(descriptor, bytes, size);
  } while (moved < 0 && errno == EINTR);
  return Moved(moved, count);
}

bool PosixFileSystem::WriteSome(int descriptor, const char *bytes, size_t size, size_t *count) {
  ssize_t moved;
  do {
    moved = write(descriptor, bytes, size);
  } while (moved < 0 && errno == EINTR);
  return Moved(moved, count);
}

bool PosixFileSystem::ReadOnceAt(int descriptor, int64_t offset, char *bytes, size_t size,
                                 size_t *count) {
  ssize_t moved;
  do {
    moved = pread(descriptor, bytes, size, static_cast<off_t>(offset));
  } while (moved < 0 && errno == EINTR);
  return Moved(moved, count);
}

bool PosixFileSystem::WriteOnceAt(int descriptor, int64_t offset, const char *bytes, size_t size,
                                  size_t *count) {
  ssize_t moved;
  do {
    moved = pwrite(descriptor, bytes, size, static_cast<off_t>(offset));
  } while (moved < 0 && errno == EINTR);
  return Moved(moved, count);
}

bool PosixFileSystem::SetFileLength(int descriptor, int64_t length) {
  for (;;) {
    if (ftruncate(descriptor, static_cast<off_t>(length)) == 0) {
      return true;
    }
    if (errno != EINTR) {
      return false;
    }
  }
}

bool PosixFileSystem::FlushToDevice(int descriptor) {
  for (;;) {
    // The file's data and what is needed to read it back; its times may follow later.
    if (fdatasync(descriptor) == 0) {
      return true;
    }
    if (errno != EINTR) {
      return false;
    }
  }
}

bool PosixFileSystem::CloseDescriptor(int descriptor) {
  return close(descriptor) == 0;
}

LockTry PosixFileSystem::TryLockFile(int descriptor) {
  for (;;) {
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
      return LockTry::kTaken;
    }
    if (errno == EWOULDBLOCK || errno == EAGAIN) {
      return LockTry::kBusy;
    }
    // EBADF: NFS emulates flock with byte-range locks, which refuse an exclusive lock on a
    // descriptor not open for writing, as a directory's always is.
    if (errno == EOPNOTSUPP || errno == ENOLCK || errno == EINVAL || errno == EBADF) {
      return LockTry::kUnsupported;
    }
    if (errno != EINTR) {
      return LockTry::kFailed;
    }
  }
}

bool PosixFileSystem::UnlockFile(int descriptor) {
  return flock(descriptor, LOCK_UN) == 0;
}

}  // namespace internal
}  // namespace zarn
