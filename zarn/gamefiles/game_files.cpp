#include "zarn/gamefiles/game_files.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "zarn/gamefiles/internal/game_files.h"
#include "zarn/gamefiles/internal/regular_file.h"

namespace zarn {

namespace {

// directory + separator + name, or the bare name for the current directory (null).
XString JoinPath(const char *directory, const char *name,
                 const char *separator = internal::kPathSeparator) {
  if (directory == nullptr) {
    return XString(name);
  }
  XString path(directory);
  path += separator;
  path += name;
  return path;
}

// The empty directory would make every game path absolute ("/zarn.log"): it names no directory
// at all, so nothing in it can be opened or created.
bool Unnamed(const char *directory) {
  return directory != nullptr && *directory == '\0';
}

// Opens the regular file found for `name` in the directory (null: the current one), joined to it
// by `separator`. The exact path is tried first so that the common case costs a single open and
// no directory listing.
int OpenByLookup(const char *directory, const char *name, internal::OpenFor purpose,
                 const char *separator = internal::kPathSeparator) {
  if (Unnamed(directory)) {
    errno = ENOENT;
    return -1;
  }
  const int descriptor = internal::OpenRegularFile(JoinPath(directory, name, separator), purpose);
  if (descriptor >= 0 || errno != ENOENT) {
    return descriptor;
  }
  XString variant;
  if (!internal::FindCaseVariant(directory, name, &variant)) {
    return -1;
  }
  return internal::OpenRegularFile(JoinPath(directory, variant, separator), purpose);
}

bool MissingOrEmpty(const char *directory, const char *name) {
  const int descriptor = OpenByLookup(directory, name, internal::OpenFor::kRead);
  if (descriptor < 0) {
    return true;
  }
  // A size that cannot be told (-1) counts as present: only a size of exactly 0 asks for a copy.
  internal::FileFacts facts;
  internal::DescribeDescriptor(descriptor, &facts);
  internal::CloseDescriptor(descriptor);
  return facts.size == 0;
}

const char *StreamMode(char mode) {
  switch (mode) {
    case 'w':
      return "rb+";
    case 'o':
      return "wb";
    default:
      return "rb";
  }
}

// What the open of `name` tells when it failed with errno.
Status OpenFailure(const char *name) {
  return Status::FromError(name, errno, "cannot be opened");
}

}  // namespace

GameFiles::GameFiles(const char *directory, bool current_directory_fallback)
    : fallback_(current_directory_fallback) {
  directory_ = directory;
}

XString GameFiles::Resolve(const char *name) const {
  return internal::ResolveIn(directory_, name);
}

bool GameFiles::Probe(const char *name) const {
  // The probe has always been written with "/", unlike the game paths.
  const int probe = OpenByLookup(directory_, name, internal::OpenFor::kRead, "/");
  if (probe < 0) {
    return false;
  }
  internal::CloseDescriptor(probe);
  return true;
}

namespace internal {

XString ResolveIn(const char *directory, const char *name) {
  XString path = JoinPath(directory, name);
  // The empty directory names none, so nothing is looked up in the root either.
  XString variant;
  if (!Unnamed(directory) && MayBeSpelledOtherwise(path) &&
      FindCaseVariant(directory, name, &variant)) {
    return JoinPath(directory, variant);
  }
  return path;
}

bool IdentifyIn(const char *directory, const char *name, FileIdentity *identity) {
  // An entry of exactly that name is what the lookup finds: one look at it is enough, and only
  // a name that names nothing is looked up again by case.
  const XString exact = JoinPath(directory, name);
  if (IdentifyPath(exact, identity)) {
    return true;
  }
  const XString found = ResolveIn(directory, name);
  return strcmp(found, exact) != 0 && IdentifyPath(found, identity);
}

int OpenToCreate(const GameFiles &files, const char *name) {
  const char *directory = files.directory();
  if (name == nullptr || Unnamed(directory)) {
    errno = ENOENT;
    return -1;
  }
  // Creating needs the entry looked up first, or a second file differing only in case would
  // appear beside an existing one. The file is cut, so it must be the directory's own: a link
  // would cut whatever it leads to, inside the game or out of it.
  return OpenRegularFile(files.Resolve(name), OpenFor::kOwn);
}

int CreateDescriptor(const GameFiles &files, const char *name,
                     std::initializer_list<const char *> others) {
  const int descriptor = OpenToCreate(files, name);
  if (descriptor < 0) {
    return -1;
  }
  // A second name (a hard link) may belong to any file of the game, or of another game, which the
  // others below cannot all name.
  FileIdentity created;
  bool usable = HasOneName(descriptor, &created);
  try {
    for (const char *other : others) {
      FileIdentity identity;
      if (usable && other != nullptr && IdentifyIn(files.directory(), other, &identity) &&
          identity == created) {
        usable = false;
        errno = EEXIST;
      }
    }
  } catch (...) {
    Abandon(descriptor);
    throw;
  }
  if (!usable || !TruncateFile(descriptor)) {
    return Abandon(descriptor);
  }
  return descriptor;
}

int OpenDescriptorIn(const GameFiles &files, const char *name, bool fallback, char mode) {
  if (name == nullptr) {
    errno = EINVAL;
    return -1;
  }
  const char *directory = files.directory();
  fallback = fallback && files.current_directory_fallback();
  switch (mode) {
    case 'w':
      // No command interpreter is involved in the copy, so nothing in the names or the
      // directory is ever interpreted. A failed copy is deliberately ignored: it shows in the
      // open that follows. A new copy is made with the default permissions, writable, whatever
      // those of the source (often a read-only file of the game's own installation): otherwise
      // the update that follows, and every later one, would fail.
      if (fallback && !Unnamed(directory) && MissingOrEmpty(directory, name)) {
        CopyRegularFile(ResolveIn(nullptr, name), ResolveIn(directory, name));
      }
      return OpenByLookup(directory, name, OpenFor::kUpdate);
    case 'o':
      return CreateDescriptor(files, name, {});
    case 'r': {
      int descriptor = OpenByLookup(directory, name, OpenFor::kRead);
      if (descriptor < 0 && fallback) {
        descriptor = OpenByLookup(nullptr, name, OpenFor::kRead);
      }
      return descriptor;
    }
    default:
      return OpenByLookup(directory, name, OpenFor::kRead);
  }
}

FILE *StreamIn(const GameFiles &files, const char *name, bool fallback, char mode) {
  const int descriptor = OpenDescriptorIn(files, name, fallback, mode);
  return descriptor < 0 ? nullptr : StreamOnDescriptor(descriptor, StreamMode(mode));
}

FILE *CreateStreamIn(const GameFiles &files, const char *name,
                     std::initializer_list<const char *> others) {
  const int descriptor = CreateDescriptor(files, name, others);
  return descriptor < 0 ? nullptr : StreamOnDescriptor(descriptor, "wb");
}

}  // namespace internal

Status GameFiles::OpenDescriptor(const char *name, bool fallback, char mode,
                                 int *descriptor) const {
  *descriptor = -1;
  try {
    *descriptor = internal::OpenDescriptorIn(*this, name, fallback, mode);
  } catch (const std::bad_alloc &) {
    return Status::NoMemory(name);
  }
  return *descriptor >= 0 ? Status() : OpenFailure(name);
}

Status GameFiles::Open(const char *name, bool fallback, char mode, FILE **stream) const {
  *stream = nullptr;
  try {
    *stream = internal::StreamIn(*this, name, fallback, mode);
  } catch (const std::bad_alloc &) {
    return Status::NoMemory(name);
  }
  return *stream != nullptr ? Status() : OpenFailure(name);
}

Status GameFiles::Create(const char *name, std::initializer_list<const char *> others,
                         FILE **stream) const {
  *stream = nullptr;
  try {
    *stream = internal::CreateStreamIn(*this, name, others);
  } catch (const std::bad_alloc &) {
    return Status::NoMemory(name);
  }
  return *stream != nullptr ? Status() : OpenFailure(name);
}

Status GameFiles::Identify(const char *name, FileIdentity *identity) const {
  try {
    if (name != nullptr && internal::IdentifyIn(directory_, name, identity)) {
      return Status();
    }
  } catch (const std::bad_alloc &) {
    return Status::NoMemory(name);
  }
  return Status::NotFound(name, ENOENT, "names no file");
}

GameLock::Outcome GameLock::TryTake(const GameFiles &files, const char *log) {
  if (held()) {
    return Outcome::kTaken;
  }
  if (Unnamed(files.directory())) {
    errno = ENOENT;
    return Outcome::kFailed;
  }
  const int descriptor = internal::kLocksDirectories ? internal::OpenDirectory(files.directory())
                                                     : internal::OpenToCreate(files, log);
  if (descriptor < 0) {
    return Outcome::kFailed;
  }
  switch (internal::TryLockFile(descriptor)) {
    case internal::LockTry::kTaken:
      descriptor_ = descriptor;
      return Outcome::kTaken;
    case internal::LockTry::kUnsupported:
      internal::CloseDescriptor(descriptor);
      return Outcome::kTaken;
    case internal::LockTry::kBusy:
      internal::CloseDescriptor(descriptor);
      return Outcome::kBusy;
    case internal::LockTry::kFailed:
      break;
  }
  internal::Abandon(descriptor);
  return Outcome::kFailed;
}

GameLock::Outcome GameLock::TryTake(const char *log) {
  return TryTake(internal::DefaultGameFiles(), log);
}

void GameLock::Release() {
  if (held()) {
    // Closing lets go as well; unlocking first frees the lock at once where closing may lag.
    internal::UnlockFile(descriptor_);
    internal::CloseDescriptor(descriptor_);
    descriptor_ = -1;
  }
}

}  // namespace zarn
