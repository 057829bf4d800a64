#include "zarn/gamefiles/internal/regular_file.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

namespace zarn {
namespace internal {

namespace {

// errno for an entry that is there but is no regular file.
int NotRegularError(EntryKind kind) {
  return kind == EntryKind::kDirectory ? EISDIR : EINVAL;
}

// The open file is regular: what was looked at before the open may have been swapped for
// something else since.
bool OpenedRegular(FileSystem &fs, int descriptor) {
  EntryKind kind = EntryKind::kOther;
  if (!fs.LookAtDescriptor(descriptor, &kind)) {
    return false;
  }
  if (kind != EntryKind::kRegular) {
    errno = NotRegularError(kind);
    return false;
  }
  return true;
}

int FlagsFor(OpenFor purpose, bool create) {
  const OpenFlags &flags = kOpenFlags;
  const int created = create ? flags.create_new : 0;
  switch (purpose) {
    case OpenFor::kUpdate:
      return flags.always | flags.read_write;
    case OpenFor::kCreate:
      return flags.always | flags.write_only | created;
    case OpenFor::kOwn:
      return flags.always | flags.write_only | flags.no_follow | created;
    case OpenFor::kReadOwn:
      return flags.always | flags.read_only | flags.no_follow;
    case OpenFor::kRead:
      break;
  }
  return flags.always | flags.read_only;
}

}  // namespace

int Abandon(FileSystem &fs, int descriptor) {
  const int error = errno;
  fs.CloseDescriptor(descriptor);
  errno = error;
  return -1;
}

int OpenRegularFile(FileSystem &fs, int directory, const char *path, OpenFor purpose) {
  // A file that another process creates between the look and the open (a second run making
  // zarn.log) is looked at once more, and then opened as the existing file it now is. An entry
  // that still looks missing is a dangling link, which the exclusive create refuses.
  const bool creates = purpose == OpenFor::kCreate || purpose == OpenFor::kOwn;
  int descriptor = -1;
  int flags = 0;
  for (int look = 1;; ++look) {
    EntryKind kind = EntryKind::kOther;
    bool create = false;
    // The entry itself, for kOwn: what is no link is the very file that following it would
    // find, so the one look tells both.
    bool link = false;
    const bool own = purpose == OpenFor::kOwn || purpose == OpenFor::kReadOwn;
    const bool looked =
        own ? fs.LookAtEntry(directory, path, &kind, &link) : fs.LookAtPath(directory, path, &kind);
    if (looked && link) {
      errno = ELOOP;
      return -1;
    }
    if (!looked) {
      if (errno != ENOENT || !creates) {
        return -1;
      }
      create = true;
    } else if (kind != EntryKind::kRegular) {
      errno = NotRegularError(kind);
      return -1;
    }
    flags = FlagsFor(purpose, create);
    descriptor = fs.OpenPath(directory, path, flags);
    if (descriptor >= 0) {
      break;
    }
    if (!create || errno != EEXIST || look == 2) {
      return -1;
    }
  }
  // The open did not wait; reads and writes of a regular file do anyway, but nothing here is
  // meant to see EAGAIN.
  if (!OpenedRegular(fs, descriptor) || !fs.MakeBlocking(descriptor, flags)) {
    return Abandon(fs, descriptor);
  }
  return descriptor;
}

FILE *StreamOnDescriptor(FileSystem &fs, int descriptor, const char *mode) {
  FILE *stream = fs.OpenStream(descriptor, mode);
  if (stream == nullptr) {
    Abandon(fs, descriptor);
  }
  return stream;
}

bool IdentifyDescriptor(FileSystem &fs, int descriptor, FileIdentity *identity) {
  FileFacts facts;
  if (!fs.DescribeDescriptor(descriptor, &facts)) {
    return false;
  }
  *identity = facts.identity;
  return true;
}

bool HasOneName(FileSystem &fs, int descriptor, FileIdentity *identity) {
  FileFacts facts;
  if (!fs.DescribeDescriptor(descriptor, &facts)) {
    return false;
  }
  if (identity != nullptr) {
    *identity = facts.identity;
  }
  // 0 is a file whose one name was removed after the open: it is still no other file's.
  if (facts.names > 1) {
    errno = EMLINK;
    return false;
  }
  return true;
}

bool StillLinked(FileSystem &fs, int descriptor) {
  FileFacts facts;
  return fs.DescribeDescriptor(descriptor, &facts) && facts.names > 0;
}

bool TruncateFile(FileSystem &fs, int descriptor, int64_t length) {
  return length >= 0 && fs.SetFileLength(descriptor, length);
}

int64_t ReadAt(FileSystem &fs, int descriptor, int64_t offset, char *bytes, size_t size) {
  if (offset < 0) {
    errno = EINVAL;
    return -1;
  }
  int64_t through = 0;
  while (size > 0) {
    size_t count = 0;
    if (!fs.ReadOnceAt(descriptor, offset + through, bytes, size, &count)) {
      return -1;
    }
    if (count == 0) {
      break;  // the end of the file
    }
    bytes += count;
    size -= count;
    through += static_cast<int64_t>(count);
  }
  return through;
}

bool WriteAt(FileSystem &fs, int descriptor, int64_t offset, const char *bytes, size_t size,
             size_t *landed) {
  size_t placeholder = 0;
  size_t &through = landed != nullptr ? *landed : placeholder;
  through = 0;
  if (offset < 0) {
    errno = EINVAL;
    return false;
  }
  while (size > 0) {
    size_t written = 0;
    const bool wrote = fs.WriteOnceAt(descriptor, offset, bytes, size, &written);
    through += written;
    if (!wrote) {
      return false;
    }
    if (written == 0) {
      errno = EIO;  // a write that moves nothing and tells no error would be tried for ever
      return false;
    }
    bytes += written;
    size -= written;
    offset += static_cast<int64_t>(written);
  }
  return true;
}

bool CopyRegularFile(FileSystem &fs, int from_directory, const char *from, int to_directory,
                     const char *to) {
  const int source = OpenRegularFile(fs, from_directory, from, OpenFor::kRead);
  if (source < 0) {
    return false;
  }
  const int target = OpenRegularFile(fs, to_directory, to, OpenFor::kCreate);
  if (target < 0) {
    fs.CloseDescriptor(source);
    return false;
  }
  FileIdentity source_identity;
  FileIdentity target_identity;
  // A file copied onto itself would be emptied by the truncation.
  bool copied = IdentifyDescriptor(fs, source, &source_identity) &&
                IdentifyDescriptor(fs, target, &target_identity) &&
                source_identity != target_identity && TruncateFile(fs, target);
  char block[8192];
  for (int64_t offset = 0; copied;) {
    size_t count = 0;
    const bool read = fs.ReadSome(source, block, sizeof block, &count);
    if (!read || count == 0) {
      copied = read;  // the whole file when its end is reached
      break;
    }
    copied = WriteAt(fs, target, offset, block, count);
    offset += static_cast<int64_t>(count);
  }
  copied = fs.CloseDescriptor(target) && copied;
  fs.CloseDescriptor(source);
  return copied;
}

}  // namespace internal
}  // namespace zarn
