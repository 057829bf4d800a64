// The files of one game directory: the directory as given, the lookup of a file by its bare name,
// its opening and the creation of the game's own file, the identity of files, and the game's lock.
//
// A game path is the directory as given, "/" ("\\" on Windows), then the name; nothing is
// normalised. An object that holds its directory (HoldDirectory; POSIX) finds its names relative
// to the directory it opened instead, wherever that directory has gone since; the directory as
// given then only names it in Resolve's paths. Names are looked up as DOS does on a case-sensitive
// file system: the exact name first and, when the directory has no entry of that name, the first
// entry (in byte order of names) that equals it with A-Z and a-z compared without regard to case.
// This holds for every lookup below. Windows ignores case itself, so no directory is scanned there.
//
// On Windows the directory is UTF-8, as zarn.exe holds its command line, and may name any folder,
// whatever the ANSI code page, and a path of any length.
//
// Only regular files are opened, symbolic links to them followed (but see Create). A directory,
// FIFO, device or socket in a file's place counts as a file that cannot be opened, and nothing is
// done that could block on one (no FIFO is ever opened). The empty directory "" names no
// directory: no file of it can be opened or created, and nothing falls back to the root.
//
// Nothing here prints anything. The calls that return a Status report every failure in it and
// neither throw nor end the program; the descriptors and streams they hand out belong to the
// caller, who closes them.
//
// Threads: a GameFiles object holds nothing but its directory, its setting and its file system,
// and none of its calls but HoldDirectory changes them, so any number of objects, one per game,
// may be used from any threads at once, and one object from several threads too once
// HoldDirectory, if it is called at all, has returned; the system's own file system keeps no
// state, and one that does (a test's) makes its objects one thread's at a time. The files
// themselves are shared as the system shares them: two calls working on one file must take turns.
#ifndef ZARN_GAMEFILES_GAME_FILES_H_
#define ZARN_GAMEFILES_GAME_FILES_H_

#include <cstdio>
#include <initializer_list>
#include <memory>

#include "zarn/gamefiles/file_identity.h"
#include "zarn/gamefiles/status.h"
#include "zarn/strings/xstring.h"

namespace zarn {

namespace internal {
struct HeldDirectory;
struct GameFilesAccess;
class FileSystem;
}  // namespace internal

class GameFiles {
 public:
  // A game directory as given (null: none yet, which names no directory, as "").
  // `current_directory_fallback`: whether an open that asks for the fallback (see Open) may take a
  // file from the current directory; off, every file is the game directory's own. Looks at nothing.
  // Throws std::bad_alloc when the copy of the directory's name cannot be had and a no-memory
  // handler that throws is installed (see xstring.h).
  explicit GameFiles(const char *directory, bool current_directory_fallback = false);
  // The same, with every call to the system made through `file_system` (null: the system's own,
  // as above), which the object and its copies share. Internal to zarn and its tests: the tests
  // hand a faulty file system over here.
  GameFiles(const char *directory, bool current_directory_fallback,
            std::shared_ptr<internal::FileSystem> file_system);

  // On POSIX: opens the directory now, once, and from then on looks up, opens, creates, checks
  // and locks every file of this object and of its copies relative to the directory opened (the
  // current-directory fallback stays the current directory's), so that a rename of the directory
  // or a link to it repointed later changes nothing, and a path of any length can be used. A
  // directory that may be searched but not read is held for its names alone: they are then looked
  // up exactly, without the lookup by case, and the directory cannot be locked (GameLock's
  // TryTakeWithLog locks the log alone there). On failure (kNotFound for a directory that is
  // missing or no directory, kIOError, kNoMemory) the object names no directory from then on:
  // every call fails as in a missing one, with the errno of the failed open. Once only: a second
  // call changes nothing and returns OK. On Windows, whose paths stay as given, nothing happens.
  Status HoldDirectory();
  // Whether HoldDirectory has opened the directory.
  bool holds_directory() const;

  // The directory as given.
  const XString &directory() const { return directory_; }
  bool current_directory_fallback() const { return fallback_; }
  // The file system through which every call to the system is made; it outlives the object.
  internal::FileSystem &file_system() const { return *file_system_; }

  // The path under which `name` is found by the lookup rule above: the existing entry when there
  // is one, else directory + separator + name. Throws std::bad_alloc as the constructor does.
  XString Resolve(const char *name) const;

  // Whether `name` is a regular file of the directory that can be opened for reading (the
  // program's probe of gen.hst). Joined to the directory with "/" on every system.
  bool Probe(const char *name) const;

  // Opens the file `name` of the directory. Modes: 'r' read, 'w' update in place (never
  // creates), 'o' create or truncate (as Create with no others), anything else read. With
  // `fallback`, and only where current_directory_fallback() is on, 'r' falls back to the current
  // directory when the game directory's file cannot be opened, and 'w' first copies the current
  // directory's file into the game directory when the game directory's is missing or empty (a
  // failed copy shows only as a failed or empty open; a new copy gets the default permissions).
  // On success *descriptor is one the caller closes; on failure it is -1 and the status says why.
  Status OpenDescriptor(const char *name, bool fallback, char mode, int *descriptor) const;
  // The same as a stream (fopen modes "rb", "rb+" and "wb"), which the caller closes; null on
  // failure (kNoMemory also when the stream itself cannot be had).
  Status Open(const char *name, bool fallback, char mode, FILE **stream) const;

  // Opens `name` for writing from its start: an existing regular file is reused and cut to 0
  // bytes, a missing one created. The file must be the directory's own: an entry found for
  // `name` that is a symbolic link (on Windows, a reparse point), dangling or not, is refused,
  // and so is a file with a second name (a link count above 1) and one that is the same file
  // (by identity, so through any link) as one of `others`, bare names looked up as above; all
  // before anything is cut. It takes no lock: runs that must not overlap hold the GameLock first.
  // On success *stream is one the caller closes; on failure it is null and the file, and
  // anything a link leads to, is left as it was, unless only the stream could not be had
  // (kNoMemory: the file has been cut).
  Status Create(const char *name, std::initializer_list<const char *> others, FILE **stream) const;

  // The identity of the file (links followed) that `name` names in the directory. kNotFound,
  // *identity left as it was, when it names none.
  Status Identify(const char *name, FileIdentity *identity) const;

  // Which of the files `names` of the directory, looked up as above and links followed, the open
  // file `descriptor` is, by identity (so through any name): the first of them that it is, in
  // *entry as its entry stands in the directory ("PDATA.HST" where that is how pdata.hst is
  // found). kNotFound, *entry left as it was, when it is none of them, and without a look at the
  // directory when it is no regular file (a console, pipe or device); kNoMemory when a lookup
  // ran out of memory.
  Status Which(int descriptor, std::initializer_list<const char *> names, XString *entry) const;

 private:
  // SetGameDirectory stores the program-wide game's directory in its object.
  friend bool SetGameDirectory(const char *directory);
  friend struct internal::GameFilesAccess;

  XString directory_;
  bool fallback_;
  std::shared_ptr<internal::FileSystem> file_system_;  // never null
  // The directory opened by HoldDirectory, shared with the copies; null until then.
  std::shared_ptr<const internal::HeldDirectory> held_;
};

// The one exclusive lock at which the runs on a game take turns, advisory, held from before the
// log is opened until the run is over. On POSIX it is an flock on the game directory itself, so
// that no one who may merely read the log can hold it, and deleting or replacing the log does not
// let a second run in. On Windows, where a directory cannot be locked, it is a lock on one byte
// far beyond the data of the log, which cannot be deleted while it is open. A file system without
// such locks has nothing locked, and the run goes on as before. Two locks on one directory
// exclude each other, in one process as in two.
//
// A run takes more (TryTakeWithLog): the directory's lock where the directory allows one, and an
// exclusive lock on its open log besides, so that runs that cannot lock the directory (of a user
// who may search it but not read it, or on a file system such as NFS, where flock refuses a
// directory) still take turns with every other run. Anyone who may read the log can take a lock
// on it too, and so hold such runs off for as long as a run waits.
class GameLock {
 public:
  enum class Outcome {
    kTaken,   // this object holds the lock, or the file system has no locks (nothing is held)
    kBusy,    // another holder has it: nothing was created or cut, nothing is held
    kFailed,  // the directory (on Windows the log) cannot be opened or locked; errno says why
  };
  // What the lock of a run does with the log (TryTakeWithLog).
  enum class Log {
    kIfThere,  // locks the log where the directory has one of its own, and creates none
    kHeld,     // holds the log open, created when missing (never cut), and locks it
  };

  GameLock() = default;
  ~GameLock() { Release(); }
  GameLock(const GameLock &) = delete;
  GameLock &operator=(const GameLock &) = delete;

  // Tries once, without waiting, to take the lock of the directory of `files`. `log` is the bare
  // name of the run's log, looked up as above; only Windows opens it (creating it when it is
  // missing, never cutting it), with the very rules by which GameFiles::Create opens it. Trying
  // again while the lock is held gives kTaken.
  [[nodiscard]] Outcome TryTake(const GameFiles &files, const char *log);
  // The same for the directory last stored by SetGameDirectory.
  [[nodiscard]] Outcome TryTake(const char *log);

  // The lock of a run, tried once without waiting: the lock of TryTake where the directory allows
  // one (on POSIX a directory that may be read, on a file system that locks directories), then an
  // exclusive lock on the open log `log`, by `use`: kHeld opens the log as GameFiles::Create
  // does (created when missing, never through a link, never with a second name, never cut) and
  // keeps it open for CreateLog, locked where the file system locks it; kIfThere locks the log
  // where there is one that is no link, and leaves it at that. On Windows, where the lock lives in
  // the log, the log is always held as for kHeld. kBusy when another holder has either lock
  // (nothing is then held); kFailed, nothing held, when the directory cannot be opened at all, a
  // log to be held cannot be opened or created or has a second name, or a lock fails otherwise
  // than for a file system without locks (errno says why: ENOMEM where the system had no memory
  // for it). Trying again while the lock is held gives kTaken.
  [[nodiscard]] Outcome TryTakeWithLog(const GameFiles &files, const char *log, Log use);

  // The log that TryTakeWithLog held, cut to 0 bytes and handed out as a stream, which the caller
  // closes, with the checks and results of GameFiles::Create(log, others): the very file locked,
  // whatever has taken its name since. Its lock then goes with the stream, at its close. Where no
  // log is held, GameFiles::Create(log, others) itself.
  Status CreateLog(const GameFiles &files, const char *log,
                   std::initializer_list<const char *> others, FILE **stream);

  // Lets go of the lock (nothing happens when none is held); the directory may then be another.
  // The lock on a log handed out by CreateLog stays with its stream.
  void Release();
  bool held() const { return descriptor_ >= 0 || log_locked_; }

 private:
  // Takes the directory's lock (POSIX): kTaken also where the file system has none, and, with
  // `unreadable_ok`, where the directory may not be read (nothing is then held).
  Outcome LockDirectory(const GameFiles &files, bool unreadable_ok);

  // That of the GameFiles last locked, through which the descriptors below were had.
  std::shared_ptr<internal::FileSystem> file_system_;
  int descriptor_ = -1;  // the locked directory, or the log on Windows (TryTake)
  // The directory held by the GameFiles locked, when descriptor_ is its own descriptor (which
  // the lock then does not close), kept open as long as the lock is held.
  std::shared_ptr<const internal::HeldDirectory> lent_;
  int log_ = -1;           // the log that TryTakeWithLog opened, until CreateLog hands it out
  bool log_held_ = false;  // log_ is held for the run (open for writing), not only locked
  bool log_locked_ = false;
  FileIdentity log_identity_;  // of log_, looked at with its one name when it was opened
};

}  // namespace zarn

#endif  // ZARN_GAMEFILES_GAME_FILES_H_
