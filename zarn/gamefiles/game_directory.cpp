#include "zarn/gamefiles/game_directory.h"

#include <cerrno>
#include <cstring>

#include "zarn/gamefiles/internal/game_directory.h"
#include "zarn/gamefiles/internal/regular_file.h"

namespace zarn {

namespace {

// Program-wide: constructed before main runs, released after exit is requested.
XString gameDirectory;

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

// No command interpreter is involved, so nothing in the names or the directory is ever
// interpreted, and nothing is printed. A failure is deliberately ignored: it shows in the open
// that follows. A new copy is made with the default permissions, writable, whatever those of
// the source (often a read-only file of the game's own installation): otherwise the update that
// follows, and every later one, would fail.
void CopyFromCurrentDirectory(const char *directory, const char *name) {
  if (!Unnamed(directory)) {
    internal::CopyRegularFile(ResolveGameFileName(nullptr, name),
                              ResolveGameFileName(directory, name));
  }
}

// The one open of a game file that is to be written from its start, for CreateGameFile and for
// the game's lock, which is taken on the log on Windows, so that both take the same file by the
// same rules. Nothing is cut. -1 with errno when it cannot be opened or created.
int OpenToCreate(const char *name) {
  const char *directory = gameDirectory;
  if (name == nullptr || Unnamed(directory)) {
    errno = ENOENT;
    return -1;
  }
  // Creating needs the entry looked up first, or a second file differing only in case would
  // appear beside an existing one. The file is cut, so it must be the directory's own: a link
  // would cut whatever it leads to, inside the game or out of it.
  return internal::OpenRegularFile(ResolveGameFileName(directory, name), internal::OpenFor::kOwn);
}

// Creates or reuses the game file for writing from its start; see CreateGameFile.
int CreateDescriptor(const char *name, std::initializer_list<const char *> others) {
  const int descriptor = OpenToCreate(name);
  if (descriptor < 0) {
    return -1;
  }
  // A second name (a hard link) may belong to any file of the game, or of another game, which the
  // others below cannot all name.
  FileIdentity created;
  bool usable = internal::HasOneName(descriptor, &created);
  for (const char *other : others) {
    FileIdentity identity;
    if (usable && other != nullptr &&
        internal::IdentifyGameFileName(gameDirectory, other, &identity) && identity == created) {
      usable = false;
      errno = EEXIST;
    }
  }
  if (!usable || !internal::TruncateFile(descriptor)) {
    return internal::Abandon(descriptor);
  }
  return descriptor;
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

}  // namespace

bool SetGameDirectory(const char *directory) {
  gameDirectory = directory;
  // The probe has always been written with "/", unlike the game paths.
  const int probe = OpenByLookup(gameDirectory, "gen.hst", internal::OpenFor::kRead, "/");
  if (probe < 0) {
    return false;
  }
  internal::CloseDescriptor(probe);
  return true;
}

const XString &GameDirectory() {
  return gameDirectory;
}

XString ResolveGameFileName(const char *directory, const char *name) {
  XString path = JoinPath(directory, name);
  // The empty directory names none, so nothing is looked up in the root either.
  XString variant;
  if (!Unnamed(directory) && internal::MayBeSpelledOtherwise(path) &&
      internal::FindCaseVariant(directory, name, &variant)) {
    return JoinPath(directory, variant);
  }
  return path;
}

namespace internal {

bool IdentifyGameFileName(const char *directory, const char *name, FileIdentity *identity) {
  // An entry of exactly that name is what the lookup finds: one look at it is enough, and only
  // a name that names nothing is looked up again by case.
  const XString exact = JoinPath(directory, name);
  if (IdentifyPath(exact, identity)) {
    return true;
  }
  const XString found = ResolveGameFileName(directory, name);
  return strcmp(found, exact) != 0 && IdentifyPath(found, identity);
}

int OpenGameDescriptor(const char *name, bool fallback, char mode) {
  if (name == nullptr) {
    errno = EINVAL;
    return -1;
  }
  const char *directory = gameDirectory;
  switch (mode) {
    case 'w':
      if (fallback && MissingOrEmpty(directory, name)) {
        CopyFromCurrentDirectory(directory, name);
      }
      return OpenByLookup(directory, name, OpenFor::kUpdate);
    case 'o':
      return CreateDescriptor(name, {});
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

}  // namespace internal

FILE *OpenGameFile(const char *name, bool fallback, char mode) {
  const int descriptor = internal::OpenGameDescriptor(name, fallback, mode);
  return descriptor < 0 ? nullptr : internal::StreamOnDescriptor(descriptor, StreamMode(mode));
}

bool IdentifyGameFile(FILE *stream, FileIdentity *identity) {
  return stream != nullptr && internal::IdentifyDescriptor(fileno(stream), identity);
}

int64_t ReadGameFileAt(FILE *stream, int64_t offset, char *bytes, size_t size) {
  if (stream == nullptr) {
    errno = EINVAL;
    return -1;
  }
  return internal::ReadAt(fileno(stream), offset, bytes, size);
}

FILE *CreateGameFile(const char *name, std::initializer_list<const char *> others) {
  const int descriptor = CreateDescriptor(name, others);
  return descriptor < 0 ? nullptr : internal::StreamOnDescriptor(descriptor, "wb");
}

GameLock::Outcome GameLock::TryTake(const char *log) {
  if (held()) {
    return Outcome::kTaken;
  }
  if (Unnamed(gameDirectory)) {
    errno = ENOENT;
    return Outcome::kFailed;
  }
  const int descriptor =
      internal::kLocksDirectories ? internal::OpenDirectory(gameDirectory) : OpenToCreate(log);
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

void GameLock::Release() {
  if (held()) {
    // Closing lets go as well; unlocking first frees the lock at once where closing may lag.
    internal::UnlockFile(descriptor_);
    internal::CloseDescriptor(descriptor_);
    descriptor_ = -1;
  }
}

}  // namespace zarn
