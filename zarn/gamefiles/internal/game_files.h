// Internal to the game-file library: the calls behind GameFiles and the program-wide functions
// of game_directory.h, in the C library's terms (a descriptor or stream, or -1 or null with errno
// set), and the program-wide game directory's object. Not installed.
//
// Each may throw std::bad_alloc where a path cannot be had and a no-memory handler that throws
// is installed (see xstring.h); nothing is then left open.
#ifndef ZARN_GAMEFILES_INTERNAL_GAME_FILES_H_
#define ZARN_GAMEFILES_INTERNAL_GAME_FILES_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>

#include "zarn/gamefiles/file_identity.h"
#include "zarn/gamefiles/game_files.h"
#include "zarn/gamefiles/internal/file_system.h"
#include "zarn/strings/xstring.h"

namespace zarn {
namespace internal {

// The directory that GameFiles::HoldDirectory opened, closed when the last object that shares it
// goes.
struct HeldDirectory {
  // That of the GameFiles that opened it, which closes it: shared, as a copy of those GameFiles
  // assigned another file system may hold the directory longer than the file system's last owner.
  std::shared_ptr<FileSystem> file_system;
  int descriptor = -1;    // -1 when the open failed
  bool readable = false;  // whether it may be listed (the lookup by case), and locked
  int error = 0;          // errno of the failed open
  // Whether a GameLock locks the directory through this very descriptor, which costs no open
  // of its own; any other lock on it opens a description of its own, so that the two exclude
  // each other as any two locks do.
  mutable std::atomic<bool> lent{false};

  HeldDirectory() = default;
  ~HeldDirectory();
  HeldDirectory(const HeldDirectory &) = delete;
  HeldDirectory &operator=(const HeldDirectory &) = delete;
};

// What of a GameFiles the calls below need besides its public face.
struct GameFilesAccess {
  // The directory held, or null where its names are joined to its path.
  static const HeldDirectory *Held(const GameFiles &files) { return files.held_.get(); }
  static std::shared_ptr<const HeldDirectory> Shared(const GameFiles &files) { return files.held_; }
  static std::shared_ptr<FileSystem> SharedFileSystem(const GameFiles &files) {
    return files.file_system_;
  }
};

// The program-wide game directory of SetGameDirectory, with the current-directory fallback on.
// For one thread at a time, as every call that uses it.
GameFiles &DefaultGameFiles();

// The path of `name` in `directory` (null: the current one) by the lookup rule of game_files.h.
XString ResolveIn(FileSystem &fs, const char *directory, const char *name);

// The identity of the file (links followed) that `name` names in the directory of `files` by the
// lookup rule of game_files.h. False, *identity left as it was, when it names none.
bool IdentifyIn(const GameFiles &files, const char *name, FileIdentity *identity);

// The one open of a game file that is to be written from its start, for CreateDescriptor and for
// the game's lock, which holds the log, so that both take the same file by the same rules.
// Nothing is cut. -1 with errno when it cannot be opened or created.
int OpenToCreate(const GameFiles &files, const char *name);

// The checks of GameFiles::Create on `descriptor`, a file that OpenToCreate opened for `name`
// (one name only, none of `others`), and then its cut to 0 bytes. `known`, unless null, is the
// identity of the file, whose one name was looked at already. The descriptor, or -1 with errno
// (EEXIST for one of `others`, EMLINK for a second name), the descriptor then closed.
int MakeOwnFile(const GameFiles &files, int descriptor, std::initializer_list<const char *> others,
                const FileIdentity *known = nullptr);

// GameFiles::Create's descriptor, or -1 with errno (EEXIST for one of `others`, EMLINK for a
// second name, ELOOP for a link).
int CreateDescriptor(const GameFiles &files, const char *name,
                     std::initializer_list<const char *> others);

// The log of the game's lock where there is one of the directory's own (no link): a descriptor
// open for reading, or -1 with errno.
int OpenExistingOwn(const GameFiles &files, const char *name);

// GameFiles::OpenDescriptor's descriptor, or -1 with errno.
int OpenDescriptorIn(const GameFiles &files, const char *name, bool fallback, char mode);

// The directory of `files` opened as a file of its own, for its lock: -1 with errno (EACCES for
// a directory held that may not be read).
int OpenDirectoryOf(const GameFiles &files);

// ReadGameFileAt (game_directory.h) of a stream on a file of `files`, through their file system.
int64_t ReadGameFileIn(const GameFiles &files, FILE *stream, int64_t offset, char *bytes,
                       size_t size);

// The streams of GameFiles::Open and GameFiles::Create, or null with errno (ENOMEM when only the
// stream could not be had).
FILE *StreamIn(const GameFiles &files, const char *name, bool fallback, char mode);
FILE *CreateStreamIn(const GameFiles &files, const char *name,
                     std::initializer_list<const char *> others);

}  // namespace internal
}  // namespace zarn

#endif  // ZARN_GAMEFILES_INTERNAL_GAME_FILES_H_
