// Writing records back into the very game file that was read.
//
// A file is told from another by its identity, not its name: a game file renamed, replaced or
// swapped for a link to another file between reading and writing has a new identity, while a
// second name (a hard or symbolic link) of the same file has the same.
#ifndef ZARN_GAMEFILES_GAME_FILE_UPDATE_H_
#define ZARN_GAMEFILES_GAME_FILE_UPDATE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace zarn {

// Which file of which file system: device and inode number (on Windows the volume serial number
// and the file index). A default one matches no file. A number is only unique while the file
// exists: a file made after another was deleted may get its number.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t file = 0;

  bool operator==(const FileIdentity &other) const {
    return device == other.device && file == other.file;
  }
  bool operator!=(const FileIdentity &other) const { return !(*this == other); }
};

// Updates in place of one file of the game directory through a single descriptor, opened as
// OpenGameFile(name, fallback, 'w') opens the file (an existing regular file, never created or
// truncated) at the first Open or WriteAt, and kept open until Close. `name` must outlive the
// object.
class GameFileUpdate {
 public:
  GameFileUpdate(const char *name, bool fallback);
  // Closes what is still open; a failure of that close goes unseen (see Close).
  ~GameFileUpdate();
  GameFileUpdate(const GameFileUpdate &) = delete;
  GameFileUpdate &operator=(const GameFileUpdate &) = delete;

  // Binds the update to the file that `read`, a stream on the file that was read, has open: the
  // file the update opens must then be that very file, or nothing is written to it. Until then the
  // update holds the file open (a descriptor of its own; `read` may be closed), so that no new
  // file can take its identity when it is deleted. False when it cannot be held; the update then
  // opens no file at all.
  bool Bind(FILE *read);

  // The identity of the file bound: a default one (matching no file) before Bind, and after a
  // Bind that could not hold the file.
  const FileIdentity &BoundFile() const { return loaded_; }

  // Opens the file unless it is open. False when it cannot be opened or is not the file bound
  // (it is then closed again untouched); a later call tries again.
  bool Open();

  // Writes the `size` bytes at `offset` of the file in one positioned write (opening it first if
  // need be), so that they never leave in pieces that a crash could tear apart. False when the
  // file cannot be opened, the offset is negative, or the write fails or is cut short (the file
  // may then hold a prefix of the bytes).
  bool WriteAt(int64_t offset, const char *bytes, size_t size);

  // Closes the file. False when the close reports a failure: what was written may then be lost.
  // True when nothing was open.
  bool Close();

 private:
  const char *name_;
  bool fallback_;
  bool bound_ = false;
  FileIdentity loaded_;  // of the file bound
  int held_ = -1;        // the file bound, until the update has it open itself
  int descriptor_ = -1;
};

}  // namespace zarn

#endif  // ZARN_GAMEFILES_GAME_FILE_UPDATE_H_
