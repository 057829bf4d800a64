// Writing records back into the very game file that was read.
//
// A file is told from another by its identity, not its name: a game file renamed, replaced or
// swapped for a link to another file between reading and writing has a new identity, while a
// second name (a hard or symbolic link) of the same file has the same.
//
// Threads: an update is for one thread at a time. One made on a GameFiles object opens and checks
// its file in that object's directory, so updates of distinct games may be used from distinct
// threads at once; one made without opens and checks it in the program-wide game directory
// (game_directory.h), for one thread at a time as that directory. FlushStreamToDevice and
// CutStreamFile only need the stream to be no other thread's meanwhile.
#ifndef ZARN_GAMEFILES_GAME_FILE_UPDATE_H_
#define ZARN_GAMEFILES_GAME_FILE_UPDATE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "zarn/gamefiles/file_identity.h"
#include "zarn/gamefiles/game_files.h"

namespace zarn {

// Updates in place of one file of a game directory through a single descriptor, opened as
// GameFiles::Open(name, fallback, 'w') opens the file (an existing regular file, never created or
// truncated) at the first Open or WriteAt, and kept open until Close. `name`, and the GameFiles
// the update is made on, must outlive the object.
//
// A write is whole or not made: the update keeps the bytes the file held where it writes (as
// read, handed over with Remember, and as last written by the update itself), and when a write
// fails or is cut short it puts back those of them that the write had already changed, and cuts
// away what the write had added beyond the file's end. Only where that putting back fails itself
// can a record be left part old and part new.
class GameFileUpdate {
 public:
  // An update of `name` of the directory of `files`.
  GameFileUpdate(const GameFiles &files, const char *name, bool fallback);
  // An update of `name` of the program-wide game directory (SetGameDirectory).
  GameFileUpdate(const char *name, bool fallback);
  // Closes what is still open; a failure of that close goes unseen (see Close).
  ~GameFileUpdate();
  GameFileUpdate(const GameFileUpdate &) = delete;
  GameFileUpdate &operator=(const GameFileUpdate &) = delete;

  // Binds the update to the file that `read`, a stream on the file that was read, has open: the
  // file the update opens must then be that very file, or nothing is written to it. Until then the
  // update holds the file open (a descriptor of its own; `read` may be closed), so that no new
  // file can take its identity when it is deleted. False when it cannot be held; the update then
  // opens no file at all. Forgets the bytes remembered before. A file still open from before that
  // is not the one bound now is written no more: Open and WriteAt fail until Close.
  bool Bind(FILE *read);

  // The identity of the file bound: a default one (matching no file) before Bind, and after a
  // Bind that could not hold the file.
  const FileIdentity &BoundFile() const { return loaded_; }

  // Keeps `size` bytes that the file bound holds at `offset`, as they were read from it, for
  // putting back. Bytes are kept in one run: those that do not follow on the ones kept before are
  // not kept. Throws std::bad_alloc when there is no memory for them.
  void Remember(int64_t offset, const char *bytes, size_t size);
  // The same for bytes read into a buffer of their own, which the update takes over without a
  // copy when it keeps nothing yet (`bytes` is then left empty).
  void Remember(int64_t offset, std::vector<char> &&bytes);

  // Opens the file unless it is open. False when it cannot be opened or is not the file bound
  // (it is then closed again untouched); a later call tries again.
  [[nodiscard]] bool Open();

  // Writes the `size` bytes at `offset` of the file in one positioned write (opening it first if
  // need be), so that they never leave in pieces that a crash could tear apart. False when the
  // file cannot be opened, the offset is negative, or the write fails or is cut short: the bytes
  // it changed are then put back as described above. Throws std::bad_alloc when there is no
  // memory to keep the bytes it replaces.
  [[nodiscard]] bool WriteAt(int64_t offset, const char *bytes, size_t size);

  // Takes back the last write that succeeded: puts back the bytes it replaced and cuts away what
  // it added beyond the file's end. Once only: false when there is no such write any more, or
  // the file cannot be written or cut.
  [[nodiscard]] bool UndoLastWrite();

  // Whether a write has succeeded since the file was opened.
  bool Written() const { return written_; }

  // The file's bytes as the update keeps them: kept() holds those from kept_offset() on, as read
  // (Remember) and as written since, a write beyond the file's end with the zeros the file reads
  // in the gap. Empty before Remember and after Bind. Good until the next call that writes.
  int64_t kept_offset() const { return kept_offset_; }
  const std::vector<char> &kept() const { return kept_; }

  // Before the end of the work on a file written: hands what was written on to the device and
  // checks that the file is still the one under its name (same identity, and still linked), so
  // that no change went to a file that was replaced or deleted meanwhile. True when nothing was
  // written; false when the flush fails or the file is no longer the one under its name.
  [[nodiscard]] bool Finish();

  // Closes the file. False when the close reports a failure: what was written may then be lost.
  // True when nothing was open.
  [[nodiscard]] bool Close();

 private:
  // Writes the kept bytes of [offset, end) back and cuts the file to `size` when end lies
  // beyond it. False when that fails.
  bool PutBack(int64_t offset, int64_t end, int64_t size);
  // Makes the kept bytes of the file what `bytes` says lies at `offset`.
  void Keep(int64_t offset, const char *bytes, size_t size);
  // Whether the bytes between `kept_end`, the end of the kept bytes, and a write beyond it are
  // known to be zeros: the file ends where the kept bytes do.
  bool GapReadsAsZeros(int64_t kept_end) const;

  const GameFiles *files_;
  const char *name_;
  bool fallback_;
  bool bound_ = false;
  FileIdentity loaded_;  // of the file bound
  int held_ = -1;        // the file bound, until the update has it open itself
  int descriptor_ = -1;
  FileIdentity opened_;  // of the file open
  bool written_ = false;

  // The file's bytes from kept_offset_ on, as far as they are known; and its size (-1: not known).
  int64_t kept_offset_ = 0;
  std::vector<char> kept_;
  int64_t size_ = -1;

  // What the last good write replaced, for UndoLastWrite: its offset, the bytes before it that
  // were kept, and the file's size before it.
  int64_t undo_offset_ = -1;  // -1: nothing to take back
  int64_t undo_end_ = -1;
  std::vector<char> undo_bytes_;
  int64_t undo_size_ = -1;
  // Room for what the next write replaces, taken over by undo_bytes_ when it lands (and the room
  // of the one before handed back), so that a run of writes allocates nothing after its first two.
  std::vector<char> replaced_;
};

// Hands what the stream has buffered on to its file and the file on to its device, waiting for
// it. False when either fails (the stream's error indicator is then set by the C library or not,
// as it goes).
[[nodiscard]] bool FlushStreamToDevice(FILE *stream);

// Cuts the file under `stream` back to its first `length` bytes, without writing what the stream
// may still buffer. False when the file cannot be cut.
[[nodiscard]] bool CutStreamFile(FILE *stream, int64_t length);

// Writes the `size` bytes straight to the file under `stream`, at its descriptor's position and
// past anything the stream buffers (a stream never written through itself has nothing there):
// one write of the system, more only where it takes fewer bytes than asked. False with errno set
// when a write fails or takes none (EIO); a prefix of the bytes may then be in the file.
[[nodiscard]] bool WriteStreamFile(FILE *stream, const char *bytes, size_t size);

}  // namespace zarn

#endif  // ZARN_GAMEFILES_GAME_FILE_UPDATE_H_
