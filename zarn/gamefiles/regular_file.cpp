#include "zarn/gamefiles/internal/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

namespace zarn {
namespace internal {

namespace {

#ifdef _WIN32
// What the system's calls take a path in: see WindowsPath.
using SystemChar = wchar_t;
using FileStatus = struct _stat64;
// The C runtime's _wstat64 refuses a path with a '?' in it, as every path of the \\?\ form has:
// the attributes tell all that is asked of a path here, whether it names a directory or a file.
int StatusOfPath(const wchar_t *path, FileStatus *status) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) {
    switch (GetLastError()) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_INVALID_NAME:
      case ERROR_INVALID_DRIVE:
      case ERROR_BAD_NETPATH:
      case ERROR_BAD_NET_NAME:
      case ERROR_FILENAME_EXCED_RANGE:
        errno = ENOENT;
        break;
      case ERROR_ACCESS_DENIED:
      case ERROR_SHARING_VIOLATION:
        errno = EACCES;
        break;
      case ERROR_NOT_ENOUGH_MEMORY:
      case ERROR_OUTOFMEMORY:
        errno = ENOMEM;
        break;
      default:
        errno = EINVAL;
        break;
    }
    return -1;
  }
  memset(status, 0, sizeof *status);
  status->st_mode = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? _S_IFDIR : _S_IFREG;
  return 0;
}
int StatusOfDescriptor(int descriptor, FileStatus *status) {
  return _fstat64(descriptor, status);
}
HANDLE HandleOf(int descriptor) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}
// A symbolic link, junction or other reparse point is the Windows form of a link: the entry
// itself is looked at, as lstat would.
bool IsLinkEntry(const wchar_t *path) {
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}
int OpenPath(const wchar_t *path, int flags) {
  return _wopen(path, flags, _S_IREAD | _S_IWRITE);
}
#else
// Offsets of records and of the lock must not be cut to 32 bits (see the 32-bit build flags).
static_assert(sizeof(off_t) >= 8, "off_t must have 64 bits");
using SystemChar = char;
using FileStatus = struct stat;
int StatusOfPath(const char *path, FileStatus *status) {
  return stat(path, status);
}
int StatusOfDescriptor(int descriptor, FileStatus *status) {
  return fstat(descriptor, status);
}
bool IsLinkEntry(const char *path) {
  struct stat entry;
  return lstat(path, &entry) == 0 && S_ISLNK(entry.st_mode);
}
int OpenPath(const char *path, int flags) {
  return open(path, flags, 0666);
}
#endif

bool IsRegular(const FileStatus &status) {
  return (status.st_mode & S_IFMT) == S_IFREG;
}

// errno for an entry that is there but is no regular file.
int NotRegularError(const FileStatus &status) {
  return (status.st_mode & S_IFMT) == S_IFDIR ? EISDIR : EINVAL;
}

// The open file is regular: what stat saw may have been swapped for something else since.
bool OpenedRegular(int descriptor) {
  FileStatus status;
  if (StatusOfDescriptor(descriptor, &status) != 0) {
    return false;
  }
  if (!IsRegular(status)) {
    errno = NotRegularError(status);
    return false;
  }
#ifdef _WIN32
  // The C runtime calls a console or a pipe a character device, but check the handle itself.
  if (GetFileType(HandleOf(descriptor)) != FILE_TYPE_DISK) {
    errno = EINVAL;
    return false;
  }
#endif
  return true;
}

#ifdef _WIN32
const int kEveryOpen = _O_BINARY | _O_NOINHERIT;
const int kReadOnly = _O_RDONLY;
const int kReadWrite = _O_RDWR;
const int kWriteOnly = _O_WRONLY;
const int kCreateNew = _O_CREAT | _O_EXCL;
const int kNoFollow = 0;  // the entry was looked at instead
#else
// O_NONBLOCK: opening a FIFO would otherwise wait for its other end. O_EXCL: a dangling
// symbolic link fails with EEXIST instead of having its target created.
const int kEveryOpen = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
const int kReadOnly = O_RDONLY;
const int kReadWrite = O_RDWR;
const int kWriteOnly = O_WRONLY;
const int kCreateNew = O_CREAT | O_EXCL;
// A link put in the entry's place after it was looked at is refused by the open itself.
const int kNoFollow = O_NOFOLLOW;
#endif

int OpenFlags(OpenFor purpose, bool create) {
  switch (purpose) {
    case OpenFor::kUpdate:
      return kEveryOpen | kReadWrite;
    case OpenFor::kCreate:
      return kEveryOpen | kWriteOnly | (create ? kCreateNew : 0);
    case OpenFor::kOwn:
      return kEveryOpen | kWriteOnly | kNoFollow | (create ? kCreateNew : 0);
    case OpenFor::kRead:
      break;
  }
  return kEveryOpen | kReadOnly;
}

#ifdef _WIN32
bool IdentifyHandle(HANDLE handle, FileIdentity *identity) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) {
    return false;
  }
  identity->device = information.dwVolumeSerialNumber;
  identity->file =
      static_cast<uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
  return true;
}
#else
bool IdentifyStatus(const FileStatus &status, FileIdentity *identity) {
  identity->device = static_cast<uint64_t>(status.st_dev);
  identity->file = static_cast<uint64_t>(status.st_ino);
  return true;
}
#endif

// Reads up to `size` bytes; the count, 0 at the end, or -1.
long ReadSome(int descriptor, char *bytes, size_t size) {
#ifdef _WIN32
  return _read(descriptor, bytes, static_cast<unsigned>(size));
#else
  for (;;) {
    const ssize_t count = read(descriptor, bytes, size);
    if (count >= 0 || errno != EINTR) {
      return static_cast<long>(count);
    }
  }
#endif
}

}  // namespace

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

#ifdef _WIN32
bool WindowsPath(const char *path, std::wstring *wide) {
  std::u16string units;
  if (!Utf8ToUtf16(path, &units)) {
    return false;
  }
  try {
    std::wstring plain(units.begin(), units.end());
    const std::wstring long_form = L"\\\\?\\";
    if (plain.compare(0, long_form.size(), long_form) == 0) {
      wide->swap(plain);
      return true;
    }
    // The size asked for counts the terminating NUL; the length given back does not.
    std::wstring full(MAX_PATH, L'\0');
    DWORD length =
        GetFullPathNameW(plain.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    if (length >= full.size()) {
      full.resize(length);
      length = GetFullPathNameW(plain.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    }
    const bool fits = plain.size() < MAX_PATH && length < MAX_PATH;
    if (length == 0 || length >= full.size() || fits) {
      wide->swap(plain);  // a plain open takes it, or can do no better with it
      return true;
    }
    full.resize(length);
    const bool drive =
        length >= 3 &&
        ((full[0] >= L'A' && full[0] <= L'Z') || (full[0] >= L'a' && full[0] <= L'z')) &&
        full[1] == L':' && full[2] == L'\\';
    const bool share =
        length >= 3 && full[0] == L'\\' && full[1] == L'\\' && full[2] != L'?' && full[2] != L'.';
    if (drive) {
      *wide = long_form + full;
    } else if (share) {
      *wide = long_form + L"UNC" + full.substr(1);
    } else {
      wide->swap(plain);
    }
  } catch (const std::bad_alloc &) {
    errno = ENOMEM;
    return false;
  }
  return true;
}
#endif

int OpenRegularFile(const char *path, OpenFor purpose) {
  // A file that another process creates between the look and the open (a second run making
  // zarn.log) is looked at once more, and then opened as the existing file it now is. An entry
  // that still looks missing is a dangling link, which the exclusive create refuses.
  const bool creates = purpose == OpenFor::kCreate || purpose == OpenFor::kOwn;
#ifdef _WIN32
  std::wstring wide;
  if (!WindowsPath(path, &wide)) {
    return -1;
  }
  const SystemChar *system_path = wide.c_str();
#else
  const SystemChar *system_path = path;
#endif
  int descriptor = -1;
  for (int look = 1;; ++look) {
    FileStatus entry;
    bool create = false;
    if (purpose == OpenFor::kOwn && IsLinkEntry(system_path)) {
      errno = ELOOP;
      return -1;
    }
    if (StatusOfPath(system_path, &entry) != 0) {
      if (errno != ENOENT || !creates) {
        return -1;
      }
      create = true;
    } else if (!IsRegular(entry)) {
      errno = NotRegularError(entry);
      return -1;
    }
    descriptor = OpenPath(system_path, OpenFlags(purpose, create));
    if (descriptor >= 0) {
      break;
    }
    if (!create || errno != EEXIST || look == 2) {
      return -1;
    }
  }
  if (!OpenedRegular(descriptor)) {
    const int error = errno;
    CloseDescriptor(descriptor);
    errno = error;
    return -1;
  }
#ifndef _WIN32
  // The open did not wait; reads and writes of a regular file do anyway, but nothing here is
  // meant to see EAGAIN.
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags == -1 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    const int error = errno;
    CloseDescriptor(descriptor);
    errno = error;
    return -1;
  }
#endif
  return descriptor;
}

FILE *StreamOnDescriptor(int descriptor, const char *mode) {
#ifdef _WIN32
  FILE *stream = _fdopen(descriptor, mode);
#else
  FILE *stream = fdopen(descriptor, mode);
#endif
  if (stream == nullptr) {
    const int error = errno;
    CloseDescriptor(descriptor);
    errno = error;
  }
  return stream;
}

int DuplicateDescriptor(int descriptor) {
#ifdef _WIN32
  return _dup(descriptor);
#else
  return fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
#endif
}

bool IdentifyDescriptor(int descriptor, FileIdentity *identity) {
#ifdef _WIN32
  return IdentifyHandle(HandleOf(descriptor), identity);
#else
  FileStatus status;
  return fstat(descriptor, &status) == 0 && IdentifyStatus(status, identity);
#endif
}

bool IdentifyPath(const char *path, FileIdentity *identity) {
#ifdef _WIN32
  // Access 0 opens any file for its attributes only, and shares everything, so nothing else
  // is disturbed; backup semantics let a directory be opened too.
  std::wstring wide;
  if (!WindowsPath(path, &wide)) {
    return false;
  }
  HANDLE handle =
      CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  const bool known = IdentifyHandle(handle, identity);
  CloseHandle(handle);
  return known;
#else
  FileStatus status;
  return stat(path, &status) == 0 && IdentifyStatus(status, identity);
#endif
}

#ifdef _WIN32
namespace {
// Windows locks are mandatory for the bytes they cover: one byte far beyond any data is locked,
// so that others may still read the file while it is held.
OVERLAPPED LockedPlace() {
  OVERLAPPED place = {};
  place.OffsetHigh = 0x40000000;
  return place;
}
}  // namespace
#endif

LockTry TryLockFile(int descriptor) {
#ifdef _WIN32
  OVERLAPPED place = LockedPlace();
  if (LockFileEx(HandleOf(descriptor), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                 &place)) {
    return LockTry::kTaken;
  }
  switch (GetLastError()) {
    case ERROR_LOCK_VIOLATION:
      return LockTry::kBusy;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return LockTry::kUnsupported;
    default:
      errno = EIO;
      return LockTry::kFailed;
  }
#else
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
#endif
}

bool UnlockFile(int descriptor) {
#ifdef _WIN32
  OVERLAPPED place = LockedPlace();
  return UnlockFileEx(HandleOf(descriptor), 0, 1, 0, &place) != 0;
#else
  return flock(descriptor, LOCK_UN) == 0;
#endif
}

#ifndef _WIN32
int OpenDirectory(const char *path) {
  // O_DIRECTORY refuses anything else before it is opened, so a FIFO is never waited for.
  return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}
#endif

bool TruncateFile(int descriptor, int64_t length) {
  if (length < 0) {
    return false;
  }
#ifdef _WIN32
  return _chsize_s(descriptor, length) == 0;
#else
  for (;;) {
    if (ftruncate(descriptor, static_cast<off_t>(length)) == 0) {
      return true;
    }
    if (errno != EINTR) {
      return false;
    }
  }
#endif
}

bool WriteAt(int descriptor, int64_t offset, const char *bytes, size_t size, size_t *landed) {
  size_t placeholder = 0;
  size_t &through = landed != nullptr ? *landed : placeholder;
  through = 0;
  if (offset < 0) {
    return false;
  }
  while (size > 0) {
#ifdef _WIN32
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    OVERLAPPED place = {};
    place.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
    place.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    DWORD written = 0;
    if (!WriteFile(HandleOf(descriptor), bytes, chunk, &written, &place)) {
      through += written;
      return false;
    }
#else
    const ssize_t written = pwrite(descriptor, bytes, size, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0) {
      return false;
    }
#endif
    if (written == 0) {
      return false;
    }
    through += static_cast<size_t>(written);
    bytes += written;
    size -= static_cast<size_t>(written);
    offset += static_cast<int64_t>(written);
  }
  return true;
}

namespace {

// How many names the open file has in its file system, 0 once its last was removed. False, errno
// set, when the system cannot tell.
bool NamesOf(int descriptor, uint64_t *names) {
#ifdef _WIN32
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(HandleOf(descriptor), &information)) {
    errno = EIO;
    return false;
  }
  *names = information.nNumberOfLinks;
#else
  FileStatus status;
  if (StatusOfDescriptor(descriptor, &status) != 0) {
    return false;
  }
  *names = static_cast<uint64_t>(status.st_nlink);
#endif
  return true;
}

}  // namespace

bool HasOneName(int descriptor) {
  uint64_t names = 0;
  if (!NamesOf(descriptor, &names)) {
    return false;
  }
  // 0 is a file whose one name was removed after the open: it is still no other file's.
  if (names > 1) {
    errno = EMLINK;
    return false;
  }
  return true;
}

bool FlushToDevice(int descriptor) {
#ifdef _WIN32
  return FlushFileBuffers(HandleOf(descriptor)) != 0;
#else
  for (;;) {
    // The file's data and what is needed to read it back; its times may follow later.
    if (fdatasync(descriptor) == 0) {
      return true;
    }
    if (errno != EINTR) {
      return false;
    }
  }
#endif
}

bool StillLinked(int descriptor) {
  uint64_t names = 0;
  return NamesOf(descriptor, &names) && names > 0;
}

int64_t FileSize(int descriptor) {
  FileStatus status;
  return StatusOfDescriptor(descriptor, &status) == 0 ? static_cast<int64_t>(status.st_size) : -1;
}

bool CloseDescriptor(int descriptor) {
#ifdef _WIN32
  return _close(descriptor) == 0;
#else
  return close(descriptor) == 0;
#endif
}

bool CopyRegularFile(const char *from, const char *to) {
  const int source = OpenRegularFile(from, OpenFor::kRead);
  if (source < 0) {
    return false;
  }
  const int target = OpenRegularFile(to, OpenFor::kCreate);
  if (target < 0) {
    CloseDescriptor(source);
    return false;
  }
  FileIdentity source_identity;
  FileIdentity target_identity;
  // A file copied onto itself would be emptied by the truncation.
  bool copied = IdentifyDescriptor(source, &source_identity) &&
                IdentifyDescriptor(target, &target_identity) &&
                source_identity != target_identity && TruncateFile(target);
  char block[8192];
  for (int64_t offset = 0; copied;) {
    const long count = ReadSome(source, block, sizeof block);
    if (count <= 0) {
      copied = count == 0;
      break;
    }
    copied = WriteAt(target, offset, block, static_cast<size_t>(count));
    offset += count;
  }
  copied = CloseDescriptor(target) && copied;
  CloseDescriptor(source);
  return copied;
}

}  // namespace internal
}  // namespace zarn
