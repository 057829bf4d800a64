// Writing records back into the very game file that was read.
//
// A file is told from another by its identity, not its name: a game file renamed, replaced or
// swapped for a link to another file between reading and writing has a new identity, while a
// second name (a hard or symbolic link) of the same file has the same.
#ifndef ZARN_GAMEFILES_GAME_FILE_UPDATE_H_
#define ZARN_GAMEFILES_GAME_FILE_UPDATE_H_

#include <cstddef>
#include <cstdint>

namespace zarn {

// Which file of which file system: device and inode number (on Windows the volume serial number
// and the file index). A default one matches no file.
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
  // Updates of the file that was read, whose identity is `loaded`: the file opened must be that
  // very file, or nothing is written to it.
  GameFileUpdate(const char *name, const FileIdentity &loaded);
  // Closes the file if it is still open; a failure of that close goes unseen (see Close).
  ~GameFileUpdate();
  GameFileUpdate(const GameFileUpdate &) = delete;
  GameFileUpdate &operator=(const GameFileUpdate &) = delete;

  // Opens the file unless it is open. False when it cannot be opened or is not the file loaded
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
  bool check_;
  FileIdentity loaded_;
  int descriptor_ = -1;
};

}  // namespace zarn

#endif  // ZARN_GAMEFILES_GAME_FILE_UPDATE_H_
