/*
 * Holds the records of one file as raw bytes, decodes a record when it is asked for, and turns
 * each change into a whole encoded record before storing it. The templates at the end convert
 * between records and bytes through Kind, while RecordTable below them moves the bytes. Whether
 * update_ is set decides the path: with it, bytes, writes and undo belong to the update and its
 * file; without it, the table is a copy working on bytes_ and the undo fields. Reads and writes
 * are refused until Load has succeeded, and Finish ends the work on the file.
 */
#include "zarn/records/record_table.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "zarn/gamefiles/field_codec.h"
#include "zarn/records/internal/record_codec.h"
#include "zarn/records/internal/record_fields.h"
#include "zarn/records/internal/record_file.h"

namespace zarn {

namespace {

using internal::RecordLayout;

// Where each kind of record lives and how it is decoded and encoded.
template <typename Record>
struct Kind;
template <>
struct Kind<Planet> {
  // Sizes the stack buffers below, so it must equal the size in Layout(): WriteBytes takes the
  // layout's size from a buffer of this length.
  static constexpr size_t kSize = internal::kPlanetRecordSize;
  static const RecordLayout &Layout() { return internal::kPlanetFile; }
  static void Decode(const char *bytes, size_t size, Planet *planet) {
    internal::DecodePlanet(bytes, size, planet);
  }
  static void Encode(const Planet &planet, char *bytes) { internal::EncodePlanet(planet, bytes); }
  static void RewriteFC(const char *bytes, size_t size, std::string_view fc, char *out) {
    internal::RewritePlanetFC(bytes, size, fc, out);
  }
};
template <>
struct Kind<Ship> {
  static constexpr size_t kSize = internal::kShipRecordSize;
  static const RecordLayout &Layout() { return internal::kShipFile; }
  static void Decode(const char *bytes, size_t size, Ship *ship) {
    internal::DecodeShip(bytes, size, ship);
  }
  static void Encode(const Ship &ship, char *bytes) { internal::EncodeShip(ship, bytes); }
  static void RewriteFC(const char *bytes, size_t size, std::string_view fc, char *out) {
    internal::RewriteShipFC(bytes, size, fc, out);
  }
};

// The place of the FC in a record of the kind, from its layout, worked out once.
template <typename Record>
size_t FCOffset() {
  static const internal::FieldPlace place = internal::PlaceOf(&Record::fc);
  return place.offset;
}

size_t Size(const RecordLayout &layout) {
  return static_cast<size_t>(layout.size);
}

// Where record `number` (valid) begins among the bytes of the table.
size_t Start(const RecordLayout &layout, int number) {
  // Counted from the first record, without the file's header: ship 3, at 107 bytes a record,
  // starts at 214 here but at 216 in the file.
  return Size(layout) * static_cast<size_t>(number - 1);
}

}  // namespace

RecordTable::RecordTable(const GameFiles *files, const RecordLayout &layout, size_t fc_offset)
    : files_(files),
      layout_(&layout),
      record_size_(Size(layout)),
      count_(layout.count),
      fc_offset_(fc_offset) {
  update_.reset(new GameFileUpdate(*files, layout.name, layout.fallback));
}

// Takes the bytes through data(), so a copy of a copy works too. update_ stays null, which marks
// the copy, and the undo fields start empty: a write made to the original cannot be taken back
// here.
RecordTable::RecordTable(const RecordTable *other)
    : files_(other->files_),
      layout_(other->layout_),
      record_size_(other->record_size_),
      count_(other->count_),
      fc_offset_(other->fc_offset_),
      loaded_(other->loaded_),
      bytes_(other->data()),
      last_written_(other->last_written_) {}

RecordTable::~RecordTable() = default;

const char *RecordTable::file() const {
  return layout_->name;
}

int RecordTable::count() const {
  return count_;
}

const FileIdentity &RecordTable::identity() const {
  static const FileIdentity kNone;
  return update_ != nullptr ? update_->BoundFile() : kNone;
}

std::string_view RecordTable::Bytes(int number) const {
  if (!layout_->Valid(number)) {
    return std::string_view();
  }
  const std::vector<char> &bytes = data();
  // With 250 bytes of 107-byte records, record 3 has 250 - 214 = 36 bytes and record 4 none. The
  // zero case must not index bytes, since Start may lie past the end.
  const size_t had = internal::RecordBytesIn(bytes.size(), *layout_, number);
  return had == 0 ? std::string_view() : std::string_view(&bytes[Start(*layout_, number)], had);
}

size_t RecordTable::CopyRecord(int number, char *record) const {
  const std::string_view had = Bytes(number);
  // Only the bytes present are copied; the rest of the buffer stays as the caller left it, so the
  // returned count must go to the decoder with it.
  std::copy(had.begin(), had.end(), record);
  return had.size();
}

Status RecordTable::Load() {
  // Cleared before the first step that can fail, so that after a failed reload reads and writes
  // are refused.
  loaded_ = false;
  undo_number_ = 0;
  last_written_ = 0;
  internal::Stream file;
  try {
    Status status = internal::OpenForLoading(*files_, *layout_, update_.get(), &file);
    if (!status.ok()) {
      return status;
    }
    std::vector<char> bytes;
    status = internal::ReadForLoading(*files_, *layout_, file.get(), update_.get(), &bytes);
    if (!status.ok()) {
      return status;
    }
    update_->Remember(layout_->header, std::move(bytes));
  } catch (const std::bad_alloc &) {
    update_->Bind(nullptr);  // nothing was loaded that could be written back
    return Status::NoMemory(layout_->name);
  }
  loaded_ = true;
  return Status();
}
// All the memory Store needs is had here, so running out of it leaves the copy and its undo state
// unchanged.
void RecordTable::Reserve(int number) {
  const size_t end = Start(*layout_, number) + Size(*layout_);
  if (bytes_.capacity() < end) {
    bytes_.reserve(end);
  }
  undo_bytes_.reserve(Size(*layout_));
}

void RecordTable::Store(int number, const char *bytes) {
  const size_t start = Start(*layout_, number);
  const size_t end = start + Size(*layout_);
  // The former size and bytes are saved before the resize and the overwrite destroy them. Writing
  // record 3 into 250 bytes of 107-byte records saves 36 bytes and the size 250, then grows the
  // table to 321.
  undo_number_ = number;
  undo_size_ = bytes_.size();
  const std::string_view former = Bytes(number);
  undo_bytes_.assign(former.begin(), former.end());
  if (bytes_.size() < end) {
    bytes_.resize(end, '\0');
  }
  std::copy(bytes, bytes + Size(*layout_), bytes_.begin() + static_cast<std::ptrdiff_t>(start));
}

Status RecordTable::WriteBytes(int number, const char *bytes) {
  if (!loaded_ || !layout_->Valid(number)) {
    return Status::InvalidArgument(layout_->name, loaded_ ? "no such record" : "not loaded");
  }
  try {
    if (update_ == nullptr) {
      Reserve(number);
      Store(number, bytes);
      return Status();
    }
    // The update keeps what the write replaces and what it wrote (the table's bytes), the memory
    // for both had before the file is written.
    errno = 0;
    if (!update_->WriteAt(layout_->Offset(number), bytes, record_size_)) {
      return Status::IOError(layout_->name, errno, "cannot be written");
    }
    last_written_ = number;
    return Status();
  } catch (const std::bad_alloc &) {
    return Status::NoMemory(layout_->name);
  }
}
Status RecordTable::UndoLastWrite() {
  if (update_ != nullptr) {
    errno = 0;
    if (!update_->UndoLastWrite()) {
      // errno was cleared before the call, so a failure that leaves it 0 means there was no write
      // to undo, not that the file failed.
      return errno == 0 ? Status::InvalidArgument(layout_->name, "no write to take back")
                        : Status::IOError(layout_->name, errno, "cannot be put back");
    }
    return Status();
  }
  if (undo_number_ == 0) {
    return Status::InvalidArgument(layout_->name, "no write to take back");
  }
  // Shrinking and overwriting within the room had: nothing here allocates.
  std::copy(undo_bytes_.begin(), undo_bytes_.end(),
            bytes_.begin() + static_cast<std::ptrdiff_t>(Start(*layout_, undo_number_)));
  // Shrinks only after the copy: a record that lay wholly beyond the old end starts at a position
  // that would no longer exist in bytes_.
  bytes_.resize(undo_size_);
  undo_number_ = 0;
  return Status();
}
Status RecordTable::Finish() {
  if (update_ == nullptr) {
    return Status();
  }
  errno = 0;
  const bool finished = update_->Finish();
  // Saved because Close, which runs even after a failed Finish, may change errno; the earlier
  // failure is the one reported.
  const int finish_error = errno;
  errno = 0;
  const bool closed = update_->Close();
  if (!finished) {
    return Status::IOError(layout_->name, finish_error,
                           "cannot be flushed, or is no longer the file under its name");
  }
  if (!closed) {
    return Status::IOError(layout_->name, errno, "cannot be closed");
  }
  return Status();
}

// The table keeps pointers to files and to the layout, so both must outlive it.
template <typename Record>
RecordTableOf<Record>::RecordTableOf(const GameFiles &files)
    : RecordTable(&files, Kind<Record>::Layout(), FCOffset<Record>()) {}

template <typename Record>
Status RecordTableOf<Record>::Read(int number, Record *record) const {
  if (!loaded() || !layout().Valid(number)) {
    return Status::InvalidArgument(file(), loaded() ? "no such record" : "not loaded");
  }
  char bytes[Kind<Record>::kSize];
  try {
    Kind<Record>::Decode(bytes, CopyRecord(number, bytes), record);
  } catch (const std::bad_alloc &) {
    return Status::NoMemory(file());
  }
  return Status();
}

template <typename Record>
Status RecordTableOf<Record>::Write(int number, const Record &record) {
  char bytes[Kind<Record>::kSize];
  Kind<Record>::Encode(record, bytes);
  return WriteBytes(number, bytes);
}

template <typename Record>
Status RecordTableOf<Record>::WriteFC(int number, std::string_view fc) {
  // Checked before Bytes is called, which gives an empty view for a bad number, just as for a
  // record beyond the file's end.
  if (!loaded() || !layout().Valid(number)) {
    return Status::InvalidArgument(file(), loaded() ? "no such record" : "not loaded");
  }
  // Decoded, given the FC and encoded again in one pass over the record's own bytes (see
  // FieldRewriter): the same bytes as Read, an assignment to fc and Write, but without the
  // record's texts, each a block of its own, which the command would pay for at every change.
  char rewritten[Kind<Record>::kSize];
  const std::string_view record = Bytes(number);
  // A complete record is rewritten straight from the table's bytes into a separate buffer, so the
  // table stays unchanged until WriteBytes.
  if (record.size() == Kind<Record>::kSize) {
    Kind<Record>::RewriteFC(record.data(), record.size(), fc, rewritten);
  } else {
    // Every field's place must lie inside the bytes handed over, read or not.
    char cut[Kind<Record>::kSize];
    Kind<Record>::RewriteFC(cut, CopyRecord(number, cut), fc, rewritten);
  }
  return WriteBytes(number, rewritten);
}

template <typename Record>
std::unique_ptr<RecordTable> RecordTableOf<Record>::Copy() const {
  // The copying constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<RecordTable>(new RecordTableOf(this));
}

// The member templates are defined only in this file, so another kind of record needs its own Kind
// and an instantiation here.
template class RecordTableOf<Planet>;
template class RecordTableOf<Ship>;

}  // namespace zarn
