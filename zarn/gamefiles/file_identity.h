// The identity of a file, by which the game-file library tells one file from another whatever
// names lead to it.
#ifndef ZARN_GAMEFILES_FILE_IDENTITY_H_
#define ZARN_GAMEFILES_FILE_IDENTITY_H_

#include <cstdint>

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

}  // namespace zarn

#endif  // ZARN_GAMEFILES_FILE_IDENTITY_H_
