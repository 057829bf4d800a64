// The system's calls of the game-file library on POSIX (see internal/platform.h).
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "zarn/gamefiles/internal/platform.h"

namespace zarn {
namespace internal {

// Offsets of records and of the lock must not be cut to 32 bits (see the 32-bit build flags).
static_assert(sizeof(off_t) >= 8, "off_t must have 64 bits");

const char kPathSeparator[] = "/";

// A directory can be locked here, so no one who may merely read the log can hold the lock.
const bool kLocksDirectories = true;

// O_NONBLOCK: opening a FIFO would otherwise wait for its other end. O_EXCL: a dangling symbolic
// link fails with EEXIST instead of having its target created. O_NOFOLLOW: a link put in the
// entry's place after it was looked at is refused by the open itself.
const OpenFlags kOpenFlags = {
    O_NONBLOCK | O_NOCTTY | O_CLOEXEC, O_RDONLY, O_RDWR, O_WRONLY, O_CREAT | O_EXCL, O_NOFOLLOW,
};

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

}  // namespace

bool LookAtPath(const char *path, EntryKind *kind) {
  struct stat status;
  if (stat(path, &status) != 0) {
    return false;
  }
  *kind = KindOf(status);
  return true;
}

bool LookAtEntry(const char *path, EntryKind *kind, bool *link) {
  struct stat entry;
  if (lstat(path, &entry) != 0) {
    return false;
  }
  *link = S_ISLNK(entry.st_mode);
  *kind = KindOf(entry);
  return true;
}

bool LookAtDescriptor(int descriptor, EntryKind *kind) {
  struct stat status;
  if (fstat(descriptor, &status) != 0) {
    return false;
  }
  *kind = KindOf(status);
  return true;
}

int OpenPath(const char *path, int flags) {
  return open(path, flags, 0666);
}

bool MakeBlocking(int descriptor, int flags) {
  // F_SETFL changes only the status flags (O_NONBLOCK among them); the access mode and the
  // creation flags in `flags` are ignored, as they are in what F_GETFL would give.
  return fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != -1;
}

int OpenDirectory(const char *path) {
  // O_DIRECTORY refuses anything else before it is opened, so a FIFO is never waited for.
  return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

bool MayBeSpelledOtherwise(const char *path) {
  struct stat status;
  return lstat(path, &status) != 0 && errno == ENOENT;
}

bool FindCaseVariant(const char *directory, const char *name, XString *variant) {
  errno = ENOENT;
  if (strchr(name, '/') != nullptr) {
    return false;
  }
  // Listing directory + "/" rather than the directory itself is listing what a game path joined
  // to it names.
  XString listed(directory == nullptr ? "." : directory);
  if (directory != nullptr) {
    listed += kPathSeparator;
  }
  // Closed however the scan ends, a copy of a name that runs out of memory and throws included.
  const std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(listed), closedir);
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

FILE *OpenStream(int descriptor, const char *mode) {
  return fdopen(descriptor, mode);
}

int DuplicateDescriptor(int descriptor) {
  return fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
}

bool IdentifyPath(const char *path, FileIdentity *identity) {
  struct stat status;
  return stat(path, &status) == 0 && IdentifyStatus(status, identity);
}

bool DescribeDescriptor(int descriptor, FileFacts *facts) {
  struct stat status;
  if (fstat(descriptor, &status) != 0) {
    return false;
  }
  IdentifyStatus(status, &facts->identity);
  facts->size = static_cast<int64_t>(status.st_size);
  facts->names = static_cast<uint64_t>(status.st_nlink);
  return true;
}

long ReadSome(int descriptor, char *bytes, size_t size) {
  for (;;) {
    const ssize_t count = read(descriptor, bytes, size);
    if (count >= 0 || errno != EINTR) {
      return static_cast<long>(count);
    }
  }
}

long WriteSome(int descriptor, const char *bytes, size_t size) {
  for (;;) {
    const ssize_t count = write(descriptor, bytes, size);
    if (count >= 0 || errno != EINTR) {
      return static_cast<long>(count);
    }
  }
}

int64_t ReadOnceAt(int descriptor, int64_t offset, char *bytes, size_t size) {
  for (;;) {
    const ssize_t count = pread(descriptor, bytes, size, static_cast<off_t>(offset));
    if (count >= 0 || errno != EINTR) {
      return static_cast<int64_t>(count);
    }
  }
}

bool WriteOnceAt(int descriptor, int64_t offset, const char *bytes, size_t size, size_t *written) {
  *written = 0;
  for (;;) {
    const ssize_t count = pwrite(descriptor, bytes, size, static_cast<off_t>(offset));
    if (count >= 0) {
      *written = static_cast<size_t>(count);
      return true;
    }
    if (errno != EINTR) {
      return false;
    }
  }
}

bool SetFileLength(int descriptor, int64_t length) {
  for (;;) {
    if (ftruncate(descriptor, static_cast<off_t>(length)) == 0) {
      return true;
    }
    if (errno != EINTR) {
      return false;
    }
  }
}

bool FlushToDevice(int descriptor) {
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

bool CloseDescriptor(int descriptor) {
  return close(descriptor) == 0;
}

LockTry TryLockFile(int descriptor) {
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

bool UnlockFile(int descriptor) {
  return flock(descriptor, LOCK_UN) == 0;
}

}  // namespace internal
}  // namespace zarn
