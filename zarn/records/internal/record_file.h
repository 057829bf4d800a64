// Internal to the record library: the layouts of the game's record files, and reading and
// rewriting fixed-size records of such a file in a game directory. Not installed.
//
// Every call here works on the directory of the GameFiles it is given: the program-wide
// functions hand it the program-wide directory, a Game its own. Failures come back as a Status;
// the program-wide functions turn that into null or false with errno as they document. Where
// memory runs out, std::bad_alloc leaves a call with every file it opened closed and nothing
// kept.
#ifndef ZARN_RECORDS_INTERNAL_RECORD_FILE_H_
#define ZARN_RECORDS_INTERNAL_RECORD_FILE_H_

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "zarn/gamefiles/game_file_update.h"
#include "zarn/gamefiles/game_files.h"
#include "zarn/gamefiles/status.h"

namespace zarn {
namespace internal {

// A file of fixed-size records numbered from 1: `header` bytes that belong to no record, then
// record n at header + size * (n - 1). Every reader and writer of a record file takes its name,
// size, count and offsets from here, and nowhere else.
struct RecordLayout {
  const char *name;
  int64_t header;
  int64_t size;
  int count;      // valid numbers are 1..count; 0 for a file without an upper bound
  bool fallback;  // looked for in the current directory too (see GameFiles::Open)

  bool Valid(int number) const { return number >= 1 && (count == 0 || number <= count); }
  // Formed in 64 bits, so that no number, valid or not, overflows where long has 32 bits.
  int64_t Offset(int number) const { return header + size * (static_cast<int64_t>(number) - 1); }
};

// The sizes of the static data records, which their layouts (internal/record_fields.h) fill.
constexpr int64_t kHullSpecRecordSize = 60;
constexpr int64_t kEngineSpecRecordSize = 66;
constexpr int64_t kBeamSpecRecordSize = 36;
constexpr int64_t kTorpSpecRecordSize = 38;
constexpr int64_t kTrueHullSlotSize = 2;        // a row is kTrueHullSlotCount of them
constexpr int64_t kPlanetCoordsRecordSize = 6;  // x, y and a third word

// A stream the record library has opened, closed when its holder goes, however that goes. A
// public function hands on no stream: every one is closed before it returns or throws.
struct StreamCloser {
  void operator()(FILE *file) const { fclose(file); }
};
using Stream = std::unique_ptr<FILE, StreamCloser>;

extern const RecordLayout kPlanetFile;        // pdata.hst
extern const RecordLayout kShipFile;          // ship.hst
extern const RecordLayout kHullSpecFile;      // hullspec.dat
extern const RecordLayout kEngineSpecFile;    // engspec.dat
extern const RecordLayout kBeamSpecFile;      // beamspec.dat
extern const RecordLayout kTorpSpecFile;      // torpspec.dat
extern const RecordLayout kTrueHullFile;      // truehull.dat: rows of slots, no last row
extern const RecordLayout kPlanetCoordsFile;  // xyplan.dat
extern const RecordLayout kPlanetNameFile;    // planet.nm

// What a program-wide function returns for a failed call: null, with errno as the status says
// (EIO for a failed read, ENOMEM for a stream that could not be had, the open's own otherwise;
// an invalid number leaves errno as it was).
template <typename Result>
Result *Legacy(const Status &status, Result *result) {
  if (!status.ok()) {
    if (status.error() != 0) {
      errno = status.error();
    }
    return nullptr;
  }
  return result;
}
// `result` is taken by reference, so that the call filling it runs before it is read whatever
// the order in which a call's arguments are evaluated.
template <typename Result>
Result *Legacy(const Status &status, std::unique_ptr<Result> &result) {
  return Legacy(status, result.release());
}
template <typename Result>
Result *Legacy(const Status &status, std::unique_ptr<Result[]> &result) {
  return Legacy(status, result.release());
}

// The failure of a read of the layout's file.
Status ReadFailure(const RecordLayout &layout);

// Opens the layout's file for reading (mode 'r') and seeks to `offset`. The file is opened even
// when the entry is not `valid`, and then closed again (kInvalidArgument). An offset that the
// stream cannot seek to lies beyond any file it can read: the stream is then left at the end of
// the file, so that reads give end-of-file values, as for any record past the end.
Status OpenRecord(const GameFiles &files, const RecordLayout &layout, bool valid, int64_t offset,
                  Stream *file);

// Opens the layout's file for reading at its first record, for a loader that reads the records
// one after another.
Status OpenRecords(const GameFiles &files, const RecordLayout &layout, Stream *file);

// The bytes of all layout.count records of the stream's file, read in one go through the file
// system of `files`, whose file it is (as ReadGameFileAt reads):
// as many as the file has of them, fewer where it ends early. False when a read fails (`bytes`
// then holds nothing). Throws std::bad_alloc when there is no room for them.
bool ReadAllRecordBytes(const GameFiles &files, FILE *file, const RecordLayout &layout,
                        std::vector<char> *bytes);

// How many bytes of record `number` (from 1) lie in the `read` bytes that ReadAllRecordBytes
// gave: layout.size, fewer for the record that the file cuts short, 0 for those beyond it.
size_t RecordBytesIn(size_t read, const RecordLayout &layout, int number);

// Reads the next record of the layout from the stream into `bytes`, which has room for
// layout.size bytes. Returns how many the file had: fewer at its end (see FieldReader), and
// after a read error (the stream's error indicator, which stays set; nothing more is read then).
size_t ReadRecordBytes(FILE *file, const RecordLayout &layout, char *bytes);
// The same for `size` bytes, for a reader whose records are not the layout's (a hull table slot).
size_t ReadRecordBytes(FILE *file, size_t size, char *bytes);

// Closes a stream that a reader has read its records from. OK when every read succeeded, some
// perhaps at the end of the file; ReadFailure when one of them failed (the stream's error
// indicator): the reader then releases what it read.
Status CloseAfterReading(const RecordLayout &layout, Stream file);

// Record `number` of `size` bytes decoded from the bytes of a whole file's records (as
// ReadAllRecordBytes gives them) into *record: a record that the file cuts short is decoded from
// a copy with room for the whole record, as every field's place must lie inside the bytes handed
// over, read or not; one beyond the file's end from none at all.
template <typename Record, size_t size, void (*decode)(const char *, size_t, Record *)>
void DecodeFrom(const std::vector<char> &bytes, const RecordLayout &layout, int number,
                Record *record) {
  char cut[size];
  const size_t had = RecordBytesIn(bytes.size(), layout, number);
  const char *at = had > 0 ? &bytes[size * static_cast<size_t>(number - 1)] : cut;
  if (had > 0 && had < size) {
    std::copy(at, at + had, cut);
    at = cut;
  }
  decode(at, had, record);
}

// Opens the layout's file (mode 'r') for a loader of all its records and binds `update` (unless
// null) to the file opened (see GameFileUpdate::Bind; when it cannot hold the file, it writes
// nothing, so no record is lost).
Status OpenForLoading(const GameFiles &files, const RecordLayout &layout, GameFileUpdate *update,
                      Stream *file);

// Reads the bytes of all records of the file that OpenForLoading opened (ReadAllRecordBytes);
// after a failed read `update` (unless null) is bound to no file, since nothing was loaded that
// could be written back.
Status ReadForLoading(const GameFiles &files, const RecordLayout &layout, FILE *file,
                      GameFileUpdate *update, std::vector<char> *bytes);

// The loader of all layout.count records of `size` bytes each: opens the file (OpenForLoading),
// allocates the table of count + 1 records, makes the enrichment with make_enrichment() (which
// may load other files), reads the records' bytes (ReadForLoading), decodes record n with
// `decode` and hands it to enrichment(record, n), lets the enrichment go, hands the bytes read,
// the file's own, to `update` (unless null) to keep for putting back after a write that fails
// (GameFileUpdate::Remember), and closes the file. On success *records is the table (element 0
// never loaded).
template <typename Record, size_t size, void (*decode)(const char *, size_t, Record *),
          typename MakeEnrichment>
Status LoadRecords(const GameFiles &files, const RecordLayout &layout, GameFileUpdate *update,
                   MakeEnrichment make_enrichment, std::unique_ptr<Record[]> *records) {
  Stream file;
  Status status = OpenForLoading(files, layout, update, &file);
  if (!status.ok()) {
    return status;
  }
  std::unique_ptr<Record[]> table(new Record[layout.count + 1]);
  std::vector<char> bytes;
  {
    const auto enrichment = make_enrichment();
    status = ReadForLoading(files, layout, file.get(), update, &bytes);
    if (!status.ok()) {
      return status;
    }
    for (int n = 1; n <= layout.count; ++n) {
      DecodeFrom<Record, size, decode>(bytes, layout, n, &table[n]);
      enrichment(table[n], n);
    }
  }
  if (update != nullptr) {
    update->Remember(layout.header, std::move(bytes));
  }
  *records = std::move(table);
  return Status();
}

// The reader of the one record `number` of `size` bytes: decodes it with `decode` and hands it to
// enrich(record) while the file is still open.
template <typename Record, size_t size, void (*decode)(const char *, size_t, Record *),
          typename Enrich>
Status ReadRecord(const GameFiles &files, const RecordLayout &layout, int number, Enrich enrich,
                  std::unique_ptr<Record> *result) {
  Stream file;
  Status status = OpenRecord(files, layout, layout.Valid(number), layout.Offset(number), &file);
  if (!status.ok()) {
    return status;
  }
  std::unique_ptr<Record> record(new Record);
  char bytes[size];
  decode(bytes, ReadRecordBytes(file.get(), layout, bytes), record.get());
  enrich(*record);
  status = CloseAfterReading(layout, std::move(file));
  if (status.ok()) {
    *result = std::move(record);
  }
  return status;
}

// The one record writer: when `number` is valid, writes the record's layout.size `bytes` at its
// place through `update`, an update of the layout's file, in one positioned write, so that a run
// killed part way never leaves a record half written. kInvalidArgument when the number is not
// valid (nothing is written); kIOError when the file cannot be opened or written (it then holds
// the record as it was, or a prefix of the new one where putting it back failed).
Status WriteRecord(GameFileUpdate &update, const RecordLayout &layout, int number,
                   const char *bytes);

// WriteRecord through an update of its own, which opens the layout's file (mode 'w') even for an
// invalid number, and closes it again. kIOError also when the close fails.
Status RewriteRecord(const GameFiles &files, const RecordLayout &layout, int number,
                     const char *bytes);

// WriteRecord and RewriteRecord of `record`, encoded with `encode` into its `size` bytes.
template <typename Record, size_t size, void (*encode)(const Record &, char *)>
Status WriteEncoded(GameFileUpdate &update, const RecordLayout &layout, int number,
                    const Record &record) {
  char bytes[size];
  encode(record, bytes);
  return WriteRecord(update, layout, number, bytes);
}
template <typename Record, size_t size, void (*encode)(const Record &, char *)>
Status RewriteEncoded(const GameFiles &files, const RecordLayout &layout, int number,
                      const Record &record) {
  char bytes[size];
  encode(record, bytes);
  return RewriteRecord(files, layout, number, bytes);
}

}  // namespace internal
}  // namespace zarn

#endif  // ZARN_RECORDS_INTERNAL_RECORD_FILE_H_
