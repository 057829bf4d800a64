// The records of pdata.hst or ship.hst as the bytes read from the file, in one read: the truth of
// what the file holds, from which each record is decoded on demand and into which each write
// goes, so that a table never shows what its file does not hold. A Game (game.h) loads its
// tables; a copy of one (Copy) is bound to no file and changes in memory alone.
//
// The FC of a record is read in place, with the rule by which the loaders decode it (up to its
// first NUL, trailing white space removed) and no allocation. A write of record n rewrites the
// whole record, in one positioned write into the very file that was read, and keeps what the
// file held there to put it back should the write fail; the table changes only once the file
// has.
//
// Threads: a table is for one thread at a time, as the Game it belongs to.
#ifndef ZARN_RECORDS_RECORD_TABLE_H_
#define ZARN_RECORDS_RECORD_TABLE_H_

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "zarn/gamefiles/field_codec.h"
#include "zarn/gamefiles/file_identity.h"
#include "zarn/gamefiles/game_file_update.h"
#include "zarn/gamefiles/game_files.h"
#include "zarn/gamefiles/status.h"
#include "zarn/records/planet.h"
#include "zarn/records/ship.h"
#include "zarn/strings/attributes.h"

namespace zarn {

namespace internal {
struct RecordLayout;
}  // namespace internal

// What the tables of planets and ships share; PlanetTable and ShipTable add their records.
class RecordTable {
 public:
  virtual ~RecordTable();
  RecordTable(const RecordTable &) = delete;
  RecordTable &operator=(const RecordTable &) = delete;

  // The bare name of the table's file ("pdata.hst"), and the numbers of its records, 1..count().
  const char *file() const;
  int count() const;
  // Whether the table holds what a load read; a copy holds what its original held.
  bool loaded() const { return loaded_; }
  // Whether the table is a copy bound to no file (Copy).
  bool detached() const { return update_ == nullptr; }

  // The FC of record `number` as the loaders decode it, a view into the table that stays good
  // until the table is next loaded or written: "" for a number outside 1..count(), before a
  // load, and where the file ends before the field.
  ZARN_ALWAYS_INLINE std::string_view FC(int number) const {
    // Looked at for every record a scan passes, so worked out from the FC's own place, inline:
    // the field lies inside its record, and its text ends at the field's end or the file's.
    if (number < 1 || number > count_) {
      return std::string_view();
    }
    const std::vector<char> &bytes = data();
    const size_t field = record_size_ * static_cast<size_t>(number - 1) + fc_offset_;
    if (field >= bytes.size()) {
      return std::string_view();
    }
    const char *text = &bytes[field];
    if (bytes.size() - field < kFCWidth) {
      return std::string_view(
          text, DecodedTextLength(text, bytes.size() - field, static_cast<int>(kFCWidth)));
    }
    // The whole field is there, as it is in all but a record the file cuts short:
    // DecodedTextLength for its three bytes, spelled out.
    size_t length = text[0] == '\0' ? 0 : text[1] == '\0' ? 1 : text[2] == '\0' ? 2 : 3;
    while (length > 0 && IsWhiteSpace(static_cast<unsigned char>(text[length - 1]))) {
      --length;
    }
    return std::string_view(text, length);
  }

  // The bytes of record `number` as the file holds them: the record's size, fewer where the
  // file ends inside it, none beyond it or for a number outside 1..count(). Good as FC's view.
  std::string_view Bytes(int number) const;

  // Rewrites record `number` as it decodes, with `fc` (cut to the field's three bytes) as its FC:
  // the whole record is encoded again, so a ship's name that holds a NUL or ends in white space
  // other than spaces comes back cut and space-padded, as the loaders read it. One positioned
  // write; a copy changes in memory alone. kInvalidArgument for a number outside 1..count() or a
  // table not loaded (nothing is written); kIOError when the file cannot be opened or is no
  // longer the one read, or the write fails (the file then keeps the record as it was, unless
  // putting it back failed too); kNoMemory when memory runs out first (nothing is written).
  virtual Status WriteFC(int number, std::string_view fc) = 0;

  // Takes back the last write that succeeded, in the file and in the table: once only.
  // kInvalidArgument when there is none to take back; kIOError when the file cannot be put back.
  Status UndoLastWrite();

  // The record last written into the file (0: none yet), which a failed Finish is the failure of.
  int last_written() const { return last_written_; }

  // The identity of the file loaded; a default one (matching no file) before a load, for a copy,
  // and where the file could not be held for writing back (its writes then fail).
  const FileIdentity &identity() const;

  // Ends the work on the file: when anything was written, hands it on to the device and checks
  // that the file is still the one under its name; then closes it. OK for a copy and a file not
  // written. kIOError when the flush, the check or the close fails: the writes may then not be
  // in the game.
  Status Finish();

  // A copy of the table bound to no file, whose writes change the copy alone. Throws
  // std::bad_alloc when there is no memory for it.
  virtual std::unique_ptr<RecordTable> Copy() const = 0;

 protected:
  RecordTable(const GameFiles *files, const internal::RecordLayout &layout, size_t fc_offset);
  // A copy of `other`'s bytes, bound to no file.
  explicit RecordTable(const RecordTable *other);

  // Reads the file into the table, binding the writes to the very file read. On failure the
  // table holds nothing and writes nothing.
  Status Load();

  // Record `number`'s bytes, padded to the record's size as the decoders want them (bytes the
  // file lacks are given as none), into `record`, which has room for the record; the count of
  // bytes the file has of it.
  size_t CopyRecord(int number, char *record) const;

  // Writes the record's whole `bytes` as record `number` (see WriteFC).
  Status WriteBytes(int number, const char *bytes);

  const internal::RecordLayout &layout() const { return *layout_; }

 private:
  friend class Game;

  static constexpr size_t kFCWidth = 3;

  // The file's bytes from its first record on: those the update keeps for putting back a write
  // that fails, from the first record on (Load), which are the table's too, so that a table and
  // its file never part; or a copy's own.
  const std::vector<char> &data() const { return update_ != nullptr ? update_->kept() : bytes_; }
  // Makes a copy's bytes those of record `number` written as `bytes`, growing them as a file
  // grows (with the zeros a file reads in a gap); room was had before (Reserve).
  void Store(int number, const char *bytes);
  // Room for Store of record `number`.
  void Reserve(int number);

  const GameFiles *files_;
  const internal::RecordLayout *layout_;
  size_t record_size_;  // the layout's, and its count, at hand for FC
  int count_;
  size_t fc_offset_;
  bool loaded_ = false;
  std::vector<char> bytes_;                 // a copy's: the bytes of the table it was made from
  std::unique_ptr<GameFileUpdate> update_;  // null for a copy
  int last_written_ = 0;
  // What a copy's last write replaced, for UndoLastWrite: the record, its former bytes and the
  // copy's former size (undo_number_ 0: nothing to take back).
  int undo_number_ = 0;
  std::vector<char> undo_bytes_;
  size_t undo_size_ = 0;
};

// The records of one kind: Planet (pdata.hst) or Ship (ship.hst, every slot whatever its owner).
template <typename Record>
class RecordTableOf : public RecordTable {
 public:
  explicit RecordTableOf(const GameFiles &files);

  // Record `number` decoded from the table as LoadPlanets or LoadShips decodes it, without the
  // enrichment (Game::ReadPlanet and Game::ReadShip add it). kInvalidArgument for a number
  // outside 1..count() or a table not loaded; kNoMemory when a text cannot be had.
  Status Read(int number, Record *record) const;
  // Rewrites the whole record `number` from `record`, as WriteFC writes.
  Status Write(int number, const Record &record);

  Status WriteFC(int number, std::string_view fc) override;
  std::unique_ptr<RecordTable> Copy() const override;

 private:
  explicit RecordTableOf(const RecordTableOf *other) : RecordTable(other) {}
};

extern template class RecordTableOf<Planet>;
extern template class RecordTableOf<Ship>;
using PlanetTable = RecordTableOf<Planet>;
using ShipTable = RecordTableOf<Ship>;

}  // namespace zarn

#endif  // ZARN_RECORDS_RECORD_TABLE_H_
