#include "zarn/gamefiles/game_files.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "zarn/gamefiles/internal/game_files.h"
#include "zarn/gamefiles/internal/regular_file.h"

namespace zarn {

namespace {

using internal::kNoDirectory;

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

// A directory whose names are looked up: one held, or one named by its path (null: the current
// directory).
struct Directory {
  internal::FileSystem *fs = nullptr;  // through which every call is made
  int held = kNoDirectory;             // the descriptor of the directory held, else kNoDirectory
  bool listable = true;        // whether it may be looked through for a name in another case
  const char *path = nullptr;  // the directory as given, where its names are joined to it
  int unreachable = 0;         // the errno of a directory to be held that could not be opened
};

Directory DirectoryOf(const GameFiles &files) {
  Directory directory;
  directory.fs = &files.file_system();
  directory.path = files.directory();
  if (const internal::HeldDirectory *held = internal::GameFilesAccess::Held(files)) {
    directory.held = held->descriptor >= 0 ? held->descriptor : kNoDirectory;
    directory.listable = held->readable;
    directory.unreachable = held->descriptor >= 0 ? 0 : held->error;
  }
  return directory;
}

// The current directory, as the fallback of `files` finds it.
Directory CurrentDirectoryOf(const GameFiles &files) {
  Directory directory;
  directory.fs = &files.file_system();
  return directory;
}

// Whether names can be looked up in the directory at all; errno says why not.
bool Reachable(const Directory &directory) {
  if (directory.unreachable != 0) {
    errno = directory.unreachable;
    return false;
  }
  if (directory.held == kNoDirectory && Unnamed(directory.path)) {
    errno = ENOENT;
    return false;
  }
  return true;
}

// `name` of a directory as the system is given it: relative to the directory held, else joined
// to the directory's path.
class Named {
 public:
  Named(const Directory &directory, const char *name,
        const char *separator = internal::kPathSeparator)
      : directory_(directory.held), path_(name) {
    if (directory.held == kNoDirectory && directory.path != nullptr) {
      joined_ = JoinPath(directory.path, name, separator);
      path_ = joined_;
    }
  }
  Named(const Named &) = delete;
  Named &operator=(const Named &) = delete;

  int directory() const { return directory_; }
  const char *path() const { return path_; }

 private:
  int directory_;
  const char *path_;
  XString joined_;
};

// An entry spelled like `name` in another case, where the directory may be looked through.
bool FindVariant(const Directory &directory, const char *name, XString *variant) {
  if (!directory.listable) {
    errno = ENOENT;  // names are looked up exactly where no listing can be had
    return false;
  }
  return directory.fs->FindCaseVariant(directory.held, directory.path, name, variant);
}

// The entry that the lookup rule finds for `name`: the exact entry when there is one, else the
// first variant by case, else `name` itself.
const char *EntryFor(const Directory &directory, const char *name, XString *variant) {
  if (Reachable(directory)) {
    const Named exact(directory, name);
    if (directory.fs->MayBeSpelledOtherwise(exact.directory(), exact.path()) &&
        FindVariant(directory, name, variant)) {
      return *variant;
    }
  }
  return name;
}

// Opens the regular file found for `name` in the directory, joined to a path by `separator`. The
// exact name is tried first so that the common case costs a single open and no directory
// listing.
int OpenByLookup(const Directory &directory, const char *name, internal::OpenFor purpose,
                 const char *separator = internal::kPathSeparator) {
  if (!Reachable(directory)) {
    return -1;
  }
  {
    const Named exact(directory, name, separator);
    const int descriptor =
        internal::OpenRegularFile(*directory.fs, exact.directory(), exact.path(), purpose);
    if (descriptor >= 0 || errno != ENOENT) {
      return descriptor;
    }
  }
  XString variant;
  if (!FindVariant(directory, name, &variant)) {
    return -1;
  }
  const Named found(directory, variant, separator);
  return internal::OpenRegularFile(*directory.fs, found.directory(), found.path(), purpose);
}

bool IdentifyInDirectory(const Directory &directory, const char *name, FileIdentity *identity) {
  if (!Reachable(directory)) {
    return false;
  }
  // An entry of exactly that name is what the lookup finds: one look at it is enough, and only
  // a name that names nothing is looked up again by case.
  const Named exact(directory, name);
  if (directory.fs->IdentifyPath(exact.directory(), exact.path(), identity)) {
    return true;
  }
  XString variant;
  if (!directory.fs->MayBeSpelledOtherwise(exact.directory(), exact.path()) ||
      !FindVariant(directory, name, &variant)) {
    return false;
  }
  const Named found(directory, variant);
  return directory.fs->IdentifyPath(found.directory(), found.path(), identity);
}

bool MissingOrEmpty(const Directory &directory, const char *name) {
  const int descriptor = OpenByLookup(directory, name, internal::OpenFor::kRead);
  if (descriptor < 0) {
    return true;
  }
  // A size that cannot be told (-1) counts as present: only a size of exactly 0 asks for a copy.
  internal::FileFacts facts;
  directory.fs->DescribeDescriptor(descriptor, &facts);
  directory.fs->CloseDescriptor(descriptor);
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
    : GameFiles(directory, current_directory_fallback, nullptr) {}

GameFiles::GameFiles(const char *directory, bool current_directory_fallback,
                     std::shared_ptr<internal::FileSystem> file_system)
    : fallback_(current_directory_fallback), file_system_(std::move(file_system)) {
  if (file_system_ == nullptr) {
    // Owned by no one: the system's lives as long as the program, and the pointer costs no count.
    file_system_ = std::shared_ptr<internal::FileSystem>(std::shared_ptr<internal::FileSystem>(),
                                                         &internal::FileSystem::System());
  }
  directory_ = directory;
}

Status GameFiles::HoldDirectory() {
  if (!internal::kHoldsDirectories || held_ != nullptr) {
    return Status();
  }
  try {
    std::shared_ptr<internal::HeldDirectory> held = std::make_shared<internal::HeldDirectory>();
    held->file_system = file_system_;
    if (Unnamed(directory_) || static_cast<const char *>(directory_) == nullptr) {
      held->error = ENOENT;
    } else {
      held->descriptor = file_system_->HoldDirectory(directory_, &held->readable);
      held->error = held->descriptor >= 0 ? 0 : errno;
    }
    held_ = held;
    return held->descriptor >= 0 ? Status()
                                 : Status::FromError("", held->error, "cannot be opened");
  } catch (const std::bad_alloc &) {
    return Status::NoMemory("");
  }
}

bool GameFiles::holds_directory() const {
  return held_ != nullptr && held_->descriptor >= 0;
}

XString GameFiles::Resolve(const char *name) const {
  if (held_ == nullptr) {
    return internal::ResolveIn(*file_system_, directory_, name);
  }
  XString variant;
  return JoinPath(directory_, EntryFor(DirectoryOf(*this), name, &variant));
}

bool GameFiles::Probe(const char *name) const {
  // The probe has always been written with "/", unlike the game paths.
  const int probe = OpenByLookup(DirectoryOf(*this), name, internal::OpenFor::kRead, "/");
  if (probe < 0) {
    return false;
  }
  file_system_->CloseDescriptor(probe);
  return true;
}

namespace internal {

HeldDirectory::~HeldDirectory() {
  if (descriptor >= 0) {
    file_system->CloseDescriptor(descriptor);
  }
}

XString ResolveIn(FileSystem &fs, const char *directory, const char *name) {
  XString path = JoinPath(directory, name);
  // The empty directory names none, so nothing is looked up in the root either.
  XString variant;
  if (!Unnamed(directory) && fs.MayBeSpelledOtherwise(kNoDirectory, path) &&
      fs.FindCaseVariant(kNoDirectory, directory, name, &variant)) {
    return JoinPath(directory, variant);
  }
  return path;
}

bool IdentifyIn(const GameFiles &files, const char *name, FileIdentity *identity) {
  return IdentifyInDirectory(DirectoryOf(files), name, identity);
}

int OpenToCreate(const GameFiles &files, const char *name) {
  const Directory directory = DirectoryOf(files);
  if (name == nullptr || !Reachable(directory)) {
    if (name == nullptr) {
      errno = ENOENT;
    }
    return -1;
  }
  // Creating needs the entry looked up first, or a second file differing only in case would
  // appear beside an existing one. The file is cut, so it must be the directory's own: a link
  // would cut whatever it leads to, inside the game or out of it.
  XString variant;
  const Named entry(directory, EntryFor(directory, name, &variant));
  return OpenRegularFile(*directory.fs, entry.directory(), entry.path(), OpenFor::kOwn);
}

int OpenExistingOwn(const GameFiles &files, const char *name) {
  const Directory directory = DirectoryOf(files);
  if (!Reachable(directory)) {
    return -1;
  }
  XString variant;
  const Named entry(directory, EntryFor(directory, name, &variant));
  return OpenRegularFile(*directory.fs, entry.directory(), entry.path(), OpenFor::kReadOwn);
}

int MakeOwnFile(const GameFiles &files, int descriptor, std::initializer_list<const char *> others,
                const FileIdentity *known) {
  // A second name (a hard link) may belong to any file of the game, or of another game, which the
  // others below cannot all name.
  FileSystem &fs = files.file_system();
  FileIdentity created;
  bool usable = true;
  if (known != nullptr) {
    created = *known;
  } else {
    usable = HasOneName(fs, descriptor, &created);
  }
  try {
    for (const char *other : others) {
      FileIdentity identity;
      if (usable && other != nullptr && IdentifyIn(files, other, &identity) &&
          identity == created) {
        usable = false;
        errno = EEXIST;
      }
    }
  } catch (...) {
    Abandon(fs, descriptor);
    throw;
  }
  if (!usable || !TruncateFile(fs, descriptor)) {
    return Abandon(fs, descriptor);
  }
  return descriptor;
}

int CreateDescriptor(const GameFiles &files, const char *name,
                     std::initializer_list<const char *> others) {
  const int descriptor = OpenToCreate(files, name);
  return descriptor < 0 ? -1 : MakeOwnFile(files, descriptor, others);
}

int OpenDescriptorIn(const GameFiles &files, const char *name, bool fallback, char mode) {
  if (name == nullptr) {
    errno = EINVAL;
    return -1;
  }
  const Directory directory = DirectoryOf(files);
  fallback = fallback && files.current_directory_fallback();
  switch (mode) {
    case 'w':
      // No command interpreter is involved in the copy, so nothing in the names or the
      // directory is ever interpreted. A failed copy is deliberately ignored: it shows in the
      // open that follows. A new copy is made with the default permissions, writable, whatever
      // those of the source (often a read-only file of the game's own installation): otherwise
      // the update that follows, and every later one, would fail.
      if (fallback && Reachable(directory) && MissingOrEmpty(directory, name)) {
        XString from_variant;
        XString to_variant;
        const Directory current = CurrentDirectoryOf(files);
        const Named from(current, EntryFor(current, name, &from_variant));
        const Named to(directory, EntryFor(directory, name, &to_variant));
        CopyRegularFile(*directory.fs, from.directory(), from.path(), to.directory(), to.path());
      }
      return OpenByLookup(directory, name, OpenFor::kUpdate);
    case 'o':
      return CreateDescriptor(files, name, {});
    case 'r': {
      int descriptor = OpenByLookup(directory, name, OpenFor::kRead);
      if (descriptor < 0 && fallback) {
        descriptor = OpenByLookup(CurrentDirectoryOf(files), name, OpenFor::kRead);
      }
      return descriptor;
    }
    default:
      return OpenByLookup(directory, name, OpenFor::kRead);
  }
}

int OpenDirectoryOf(const GameFiles &files) {
  const Directory directory = DirectoryOf(files);
  if (!Reachable(directory)) {
    return -1;
  }
  if (directory.held == kNoDirectory) {
    return directory.fs->OpenDirectory(kNoDirectory, directory.path);
  }
  if (!directory.listable) {
    errno = EACCES;  // held for its names alone: it could not be opened for reading either
    return -1;
  }
  // A description of its own, so that two locks on one held directory exclude each other.
  return directory.fs->OpenDirectory(directory.held, ".");
}

FILE *StreamIn(const GameFiles &files, const char *name, bool fallback, char mode) {
  const int descriptor = OpenDescriptorIn(files, name, fallback, mode);
  return descriptor < 0 ? nullptr
                        : StreamOnDescriptor(files.file_system(), descriptor, StreamMode(mode));
}

FILE *CreateStreamIn(const GameFiles &files, const char *name,
                     std::initializer_list<const char *> others) {
  const int descriptor = CreateDescriptor(files, name, others);
  return descriptor < 0 ? nullptr : StreamOnDescriptor(files.file_system(), descriptor, "wb");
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
    if (name != nullptr && internal::IdentifyIn(*this, name, identity)) {
      return Status();
    }
  } catch (const std::bad_alloc &) {
    return Status::NoMemory(name);
  }
  return Status::NotFound(name, ENOENT, "names no file");
}

Status GameFiles::Which(int descriptor, std::initializer_list<const char *> names,
                        XString *entry) const {
  internal::FileFacts facts;
  // No name of a directory leads to anything but a regular file: nothing else is looked up.
  if (!file_system_->DescribeDescriptor(descriptor, &facts) || !facts.regular) {
    return Status::NotFound("", ENOENT, "is no file of the game");
  }
  const Directory directory = DirectoryOf(*this);
  for (const char *name : names) {
    try {
      FileIdentity identity;
      if (name == nullptr || !IdentifyInDirectory(directory, name, &identity) ||
          identity != facts.identity) {
        continue;
      }
      XString variant;
      *entry = EntryFor(directory, name, &variant);
      return Status();
    } catch (const std::bad_alloc &) {
      return Status::NoMemory(name);
    }
  }
  return Status::NotFound("", ENOENT, "is no file of the game");
}

GameLock::Outcome GameLock::LockDirectory(const GameFiles &files, bool unreadable_ok) {
  // The held directory's own descriptor where no other lock has it: no open, no close.
  const std::shared_ptr<const internal::HeldDirectory> held =
      internal::GameFilesAccess::Shared(files);
  bool taken = false;
  const bool lent = held != nullptr && held->descriptor >= 0 && held->readable &&
                    held->lent.compare_exchange_strong(taken, true);
  const int directory = lent ? held->descriptor : internal::OpenDirectoryOf(files);
  if (directory < 0) {
    // One that may be searched but not read cannot be locked: the log's lock is the run's.
    return unreadable_ok && errno == EACCES ? Outcome::kTaken : Outcome::kFailed;
  }
  auto let_go = [&] {
    const int error = errno;
    if (lent) {
      held->lent = false;
    } else {
      file_system_->CloseDescriptor(directory);
    }
    errno = error;
  };
  switch (file_system_->TryLockFile(directory)) {
    case internal::LockTry::kTaken:
      descriptor_ = directory;
      if (lent) {
        lent_ = held;
      }
      return Outcome::kTaken;
    case internal::LockTry::kUnsupported:
      let_go();
      return Outcome::kTaken;
    case internal::LockTry::kBusy:
      let_go();
      return Outcome::kBusy;
    case internal::LockTry::kFailed:
      break;
  }
  let_go();
  return Outcome::kFailed;
}

GameLock::Outcome GameLock::TryTake(const GameFiles &files, const char *log) {
  if (held()) {
    return Outcome::kTaken;
  }
  file_system_ = internal::GameFilesAccess::SharedFileSystem(files);
  if (internal::kLocksDirectories) {
    return LockDirectory(files, false);
  }
  const int descriptor = internal::OpenToCreate(files, log);
  if (descriptor < 0) {
    return Outcome::kFailed;
  }
  switch (file_system_->TryLockFile(descriptor)) {
    case internal::LockTry::kTaken:
      descriptor_ = descriptor;
      return Outcome::kTaken;
    case internal::LockTry::kUnsupported:
      file_system_->CloseDescriptor(descriptor);
      return Outcome::kTaken;
    case internal::LockTry::kBusy:
      file_system_->CloseDescriptor(descriptor);
      return Outcome::kBusy;
    case internal::LockTry::kFailed:
      break;
  }
  internal::Abandon(*file_system_, descriptor);
  return Outcome::kFailed;
}

GameLock::Outcome GameLock::TryTake(const char *log) {
  return TryTake(internal::DefaultGameFiles(), log);
}

GameLock::Outcome GameLock::TryTakeWithLog(const GameFiles &files, const char *log, Log use) {
  if (held()) {
    return Outcome::kTaken;
  }
  file_system_ = internal::GameFilesAccess::SharedFileSystem(files);
  if (internal::kLocksDirectories) {
    const Outcome directory = LockDirectory(files, true);
    if (directory != Outcome::kTaken) {
      return directory;
    }
  }
  // Where the lock lives in the log (Windows), the log is always the one a run makes.
  const bool holds = use == Log::kHeld || !internal::kLocksDirectories;
  int opened = -1;
  try {
    opened = holds ? internal::OpenToCreate(files, log) : internal::OpenExistingOwn(files, log);
  } catch (...) {
    Release();
    throw;
  }
  if (opened < 0 && (holds || errno == ENOMEM)) {
    const int error = errno;
    Release();
    errno = error;
    return Outcome::kFailed;
  }
  if (opened < 0) {
    return Outcome::kTaken;  // no log to lock, and none is made
  }
  // A second name could be another game's log, whose run would then hold this one off; it is
  // refused before it is locked, as GameFiles::Create would refuse it.
  if (holds && !internal::HasOneName(*file_system_, opened, &log_identity_)) {
    internal::Abandon(*file_system_, opened);
    const int error = errno;
    Release();
    errno = error;
    return Outcome::kFailed;
  }
  switch (file_system_->TryLockFile(opened)) {
    case internal::LockTry::kTaken:
      log_locked_ = true;
      break;
    case internal::LockTry::kUnsupported:
      break;
    case internal::LockTry::kBusy:
      file_system_->CloseDescriptor(opened);
      Release();
      return Outcome::kBusy;
    case internal::LockTry::kFailed: {
      internal::Abandon(*file_system_, opened);
      const int error = errno;
      Release();
      errno = error;
      return Outcome::kFailed;
    }
  }
  if (holds || log_locked_) {
    log_ = opened;
    log_held_ = holds;
  } else {
    file_system_->CloseDescriptor(opened);
  }
  return Outcome::kTaken;
}

Status GameLock::CreateLog(const GameFiles &files, const char *log,
                           std::initializer_list<const char *> others, FILE **stream) {
  *stream = nullptr;
  // A log only locked, opened for reading (Log::kIfThere), is no log to write.
  if (log_ < 0 || !log_held_) {
    return files.Create(log, others, stream);
  }
  // From here on the descriptor is the stream's, or closed: either way no more the lock's to let
  // go of. Its lock stays with it.
  const int descriptor = log_;
  log_ = -1;
  log_held_ = false;
  int made = -1;
  try {
    made = internal::MakeOwnFile(files, descriptor, others, &log_identity_);
  } catch (const std::bad_alloc &) {
    log_locked_ = false;
    return Status::NoMemory(log);
  }
  if (made < 0) {
    log_locked_ = false;
    return OpenFailure(log);
  }
  *stream = internal::StreamOnDescriptor(*file_system_, made, "wb");
  if (*stream == nullptr) {
    log_locked_ = false;
    return OpenFailure(log);
  }
  return Status();
}

void GameLock::Release() {
  if (descriptor_ >= 0) {
    // Closing lets go as well; unlocking first frees the lock at once where closing may lag.
    file_system_->UnlockFile(descriptor_);
    if (lent_ != nullptr) {
      lent_->lent = false;
      lent_.reset();
    } else {
      file_system_->CloseDescriptor(descriptor_);
    }
    descriptor_ = -1;
  }
  if (log_ >= 0) {
    if (log_locked_) {
      file_system_->UnlockFile(log_);
    }
    file_system_->CloseDescriptor(log_);
    log_ = -1;
  }
  log_held_ = false;
  log_locked_ = false;
}

}  // namespace zarn
