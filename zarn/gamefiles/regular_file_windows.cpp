// The system's calls of the game-file library on Windows (see internal/file_system.h). Every path
// reaches the system through its wide calls, in the form of WindowsPath.
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "zarn/gamefiles/internal/file_system.h"
#include "zarn/gamefiles/internal/unicode.h"
#include "zarn/gamefiles/internal/windows_path.h"

namespace zarn {
namespace internal {

// Windows takes "/" as well, but "\\" is its own separator, as it was on DOS.
const char kPathSeparator[] = "\\";

// A directory cannot be locked here: the lock is on the log, which cannot be deleted while open.
const bool kLocksDirectories = false;

// Every path stands as given: no directory is held, as a directory open here could not be
// renamed, and the lock lives in the log, which cannot be deleted.
const int kNoDirectory = -1;
const bool kHoldsDirectories = false;

// No flag keeps a link from being followed: the entry is looked at instead (LookAtEntry).
const OpenFlags kOpenFlags = {
    _O_BINARY | _O_NOINHERIT, _O_RDONLY, _O_RDWR, _O_WRONLY, _O_CREAT | _O_EXCL, 0,
};

// The system's own file system on Windows: no state, only the system's calls.
class WindowsFileSystem final : public FileSystem {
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
WindowsFileSystem system_file_system;

}  // namespace

FileSystem &FileSystem::System() {
  return system_file_system;
}

namespace {

HANDLE HandleOf(int descriptor) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION &information) {
  FileIdentity identity;
  identity.device = information.dwVolumeSerialNumber;
  identity.file =
      static_cast<uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
  return identity;
}

bool IdentifyHandle(HANDLE handle, FileIdentity *identity) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) {
    return false;
  }
  *identity = IdentityOf(information);
  return true;
}

// errno for what GetFileAttributesExW could not look at.
int LookError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EINVAL;
  }
}

// The errno of a failed read, write, flush, look at a handle or lock, as the POSIX calls would
// give it, so that a game's status tells the same on either system: a full disk is ENOSPC there.
int TransferError(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_TOO_LARGE:
      return EFBIG;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_ACCESS_DENIED:
    case ERROR_LOCK_VIOLATION:  // a range another process has locked
      return EACCES;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
      return ENOMEM;
    default:
      return EIO;
  }
}

// Windows locks are mandatory for the bytes they cover: one byte far beyond any data is locked,
// so that others may still read the file while it is held.
OVERLAPPED LockedPlace() {
  OVERLAPPED place = {};
  place.OffsetHigh = 0x40000000;
  return place;
}

}  // namespace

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

namespace {

// The C runtime's _wstat64 refuses a path with a '?' in it, as every path of the \\?\ form has:
// the attributes tell all that is asked of a path here, whether it names a directory or a file,
// and whether the entry is a reparse point. Their look does not follow a reparse point.
bool LookAtAttributes(const char *path, DWORD *attributes) {
  std::wstring wide;
  if (!WindowsPath(path, &wide)) {
    return false;
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
    errno = LookError(GetLastError());
    return false;
  }
  *attributes = data.dwFileAttributes;
  return true;
}

EntryKind KindOf(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::kDirectory : EntryKind::kRegular;
}

}  // namespace

int WindowsFileSystem::HoldDirectory(const char *, bool *readable) {
  *readable = false;
  errno = ENOSYS;
  return -1;
}

bool WindowsFileSystem::LookAtPath(int, const char *path, EntryKind *kind) {
  DWORD attributes = 0;
  if (!LookAtAttributes(path, &attributes)) {
    return false;
  }
  *kind = KindOf(attributes);
  return true;
}

bool WindowsFileSystem::LookAtEntry(int, const char *path, EntryKind *kind, bool *link) {
  DWORD attributes = 0;
  if (!LookAtAttributes(path, &attributes)) {
    return false;
  }
  *link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (!*link) {
    *kind = KindOf(attributes);
  }
  return true;
}

bool WindowsFileSystem::LookAtDescriptor(int descriptor, EntryKind *kind) {
  struct _stat64 status;
  if (_fstat64(descriptor, &status) != 0) {
    return false;
  }
  switch (status.st_mode & _S_IFMT) {
    case _S_IFREG:
      // The C runtime calls a console or a pipe a character device, but check the handle itself.
      *kind = GetFileType(HandleOf(descriptor)) == FILE_TYPE_DISK ? EntryKind::kRegular
                                                                  : EntryKind::kOther;
      break;
    case _S_IFDIR:
      *kind = EntryKind::kDirectory;
      break;
    default:
      *kind = EntryKind::kOther;
      break;
  }
  return true;
}

int WindowsFileSystem::OpenPath(int, const char *path, int flags) {
  std::wstring wide;
  if (!WindowsPath(path, &wide)) {
    return -1;
  }
  return _wopen(wide.c_str(), flags, _S_IREAD | _S_IWRITE);
}

bool WindowsFileSystem::MakeBlocking(int, int) {
  return true;  // no open here waits, nor does any read or write of a file
}

int WindowsFileSystem::OpenDirectory(int, const char *) {
  errno = ENOSYS;
  return -1;
}

bool WindowsFileSystem::MayBeSpelledOtherwise(int, const char *) {
  return false;
}

bool WindowsFileSystem::FindCaseVariant(int, const char *, const char *, XString *) {
  errno = ENOENT;
  return false;
}

FILE *WindowsFileSystem::OpenStream(int descriptor, const char *mode) {
  return _fdopen(descriptor, mode);
}

int WindowsFileSystem::DuplicateDescriptor(int descriptor) {
  return _dup(descriptor);
}

bool WindowsFileSystem::IdentifyPath(int, const char *path, FileIdentity *identity) {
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
    errno = LookError(GetLastError());
    return false;
  }
  const bool known = IdentifyHandle(handle, identity);
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (!known) {
    errno = TransferError(error);
  }
  return known;
}

bool WindowsFileSystem::DescribeDescriptor(int descriptor, FileFacts *facts) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(HandleOf(descriptor), &information)) {
    errno = TransferError(GetLastError());
    return false;
  }
  facts->identity = IdentityOf(information);
  facts->size = static_cast<int64_t>(static_cast<uint64_t>(information.nFileSizeHigh) << 32 |
                                     information.nFileSizeLow);
  facts->names = information.nNumberOfLinks;
  // A console or a pipe has no such information; a disk file that is no directory is regular.
  facts->regular = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                   GetFileType(HandleOf(descriptor)) == FILE_TYPE_DISK;
  return true;
}

namespace {

// What one call of the C runtime's _read or _write moved, by the convention of file_system.h.
bool Moved(int moved, size_t *count) {
  *count = moved > 0 ? static_cast<size_t>(moved) : 0;
  return moved >= 0;
}

DWORD Chunk(size_t size) {
  return size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
}

OVERLAPPED PlaceAt(int64_t offset) {
  OVERLAPPED place = {};
  place.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
  place.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return place;
}

}  // namespace

bool WindowsFileSystem::ReadSome(int descriptor, char *bytes, size_t size, size_t *count) {
  return Moved(_read(descriptor, bytes, Chunk(size)), count);
}

bool WindowsFileSystem::WriteSome(int descriptor, const char *bytes, size_t size, size_t *count) {
  return Moved(_write(descriptor, bytes, Chunk(size)), count);
}

bool WindowsFileSystem::ReadOnceAt(int descriptor, int64_t offset, char *bytes, size_t size,
                                   size_t *count) {
  OVERLAPPED place = PlaceAt(offset);
  DWORD moved = 0;
  *count = 0;
  if (ReadFile(HandleOf(descriptor), bytes, Chunk(size), &moved, &place) != 0) {
    *count = moved;
    return true;
  }
  // A read that starts at or beyond the end of the file fails with this instead of reading 0.
  const DWORD error = GetLastError();
  if (error == ERROR_HANDLE_EOF) {
    return true;
  }
  errno = TransferError(error);
  return false;
}

bool WindowsFileSystem::WriteOnceAt(int descriptor, int64_t offset, const char *bytes, size_t size,
                                    size_t *count) {
  OVERLAPPED place = PlaceAt(offset);
  DWORD moved = 0;
  const bool wrote = WriteFile(HandleOf(descriptor), bytes, Chunk(size), &moved, &place) != 0;
  *count = moved;
  if (!wrote) {
    errno = TransferError(GetLastError());
  }
  return wrote;
}

bool WindowsFileSystem::SetFileLength(int descriptor, int64_t length) {
  return _chsize_s(descriptor, length) == 0;
}

bool WindowsFileSystem::FlushToDevice(int descriptor) {
  if (FlushFileBuffers(HandleOf(descriptor)) != 0) {
    return true;
  }
  errno = TransferError(GetLastError());  // the game's status carries errno
  return false;
}

bool WindowsFileSystem::CloseDescriptor(int descriptor) {
  return _close(descriptor) == 0;
}

LockTry WindowsFileSystem::TryLockFile(int descriptor) {
  OVERLAPPED place = LockedPlace();
  if (LockFileEx(HandleOf(descriptor), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                 &place)) {
    return LockTry::kTaken;
  }
  const DWORD error = GetLastError();
  switch (error) {
    case ERROR_LOCK_VIOLATION:
      return LockTry::kBusy;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return LockTry::kUnsupported;
    default:
      errno = TransferError(error);
      return LockTry::kFailed;
  }
}

bool WindowsFileSystem::UnlockFile(int descriptor) {
  OVERLAPPED place = LockedPlace();
  if (UnlockFileEx(HandleOf(descriptor), 0, 1, 0, &place) != 0) {
    return true;
  }
  errno = TransferError(GetLastError());
  return false;
}

}  // namespace internal
}  // namespace zarn
