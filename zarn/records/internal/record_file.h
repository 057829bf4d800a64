// Internal to the record library: the layouts of the game's record files, and reading and
// rewriting one fixed-size record of such a file in place. Not installed.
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

#include "zarn/gamefiles/game_directory.h"
#include "zarn/gamefiles/game_file_update.h"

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
  bool fallback;  // looked for in the current directory too (see OpenGameFile)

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

// Opens the layout's file for reading (OpenGameFile mode 'r') and seeks to `offset`. The file is
// opened even when the entry is not `valid`, and then closed again. An offset that the stream
// cannot seek to lies beyond any file it can read: the stream is then left at the end of the
// file, so that reads give end-of-file values, as for any record past the end. Returns the
// stream, or null when the file cannot be opened or the entry is not valid.
Stream OpenRecord(const RecordLayout &layout, bool valid, int64_t offset);

// Opens the layout's file for reading at its first record, for a loader that reads the records
// one after another. Returns the stream, or null when the file cannot be opened.
Stream OpenRecords(const RecordLayout &layout);

// Opens the layout's file (OpenGameFile mode 'r') for a loader of all layout.count records, which
// reads them with ReadGameFileAt, and binds `update` (unless null) to the file opened and
// allocates the loader's table of count + 1 records into `table`. Returns the stream, or null
// when the file cannot be opened (nothing is allocated then). Throws std::bad_alloc, the file
// closed again, when the table cannot be had.
template <typename Record>
Stream OpenForLoading(const RecordLayout &layout, GameFileUpdate *update,
                      std::unique_ptr<Record[]> &table) {
  Stream file(OpenGameFile(layout.name, layout.fallback, 'r'));
  if (file == nullptr) {
    return nullptr;
  }
  if (update != nullptr) {
    update->Bind(file.get());  // when it cannot hold the file, it writes nothing: no record is lost
  }
  table.reset(new Record[layout.count + 1]);
  return file;
}

// The bytes of all layout.count records of the stream's file, read in one go (ReadGameFileAt):
// as many as the file has of them, fewer where it ends early. False when a read fails (`bytes`
// then holds nothing). Throws std::bad_alloc when there is no room for them.
bool ReadAllRecordBytes(FILE *file, const RecordLayout &layout, std::vector<char> *bytes);

// How many bytes of record `number` (from 1) lie in the `read` bytes that ReadAllRecordBytes
// gave: layout.size, fewer for the record that the file cuts short, 0 for those beyond it.
size_t RecordBytesIn(size_t read, const RecordLayout &layout, int number);

// Reads the next record of the layout from the stream into `bytes`, which has room for
// layout.size bytes. Returns how many the file had: fewer at its end (see FieldReader), and
// after a read error (the stream's error indicator, which stays set; nothing more is read then).
size_t ReadRecordBytes(FILE *file, const RecordLayout &layout, char *bytes);
// The same for `size` bytes, for a reader whose records are not the layout's (a hull table slot).
size_t ReadRecordBytes(FILE *file, size_t size, char *bytes);

// Closes a stream that a reader has read its records from. True when every read succeeded, some
// perhaps at the end of the file; false when one of them failed (the stream's error indicator):
// the reader then releases what it read and returns ReadFailed().
[[nodiscard]] bool CloseAfterReading(Stream file);

// What a reader whose file could not be read returns: null, with errno EIO, as when the file
// cannot be opened, so that no caller takes what was read for the file's records.
template <typename Record>
Record *ReadFailed() {
  errno = EIO;
  return nullptr;
}

// The loader of all layout.count records of `size` bytes each: opens the file (OpenForLoading),
// makes the enrichment with make_enrichment() once it is open, reads the records' bytes
// (ReadAllRecordBytes), decodes record n with `decode` and hands it to enrichment(record, n),
// lets the enrichment go, hands the bytes read, the file's own, to `update` (unless null) to keep
// for putting back after a write that fails (GameFileUpdate::Remember), and closes the file.
// Returns the table (count + 1 records, element 0 never loaded), or null when the file cannot be
// opened or a read fails (ReadFailed; `update` is then bound to no file). Throws std::bad_alloc,
// nothing left allocated or open, when memory runs out.
template <typename Record, size_t size, void (*decode)(const char *, size_t, Record *),
          typename MakeEnrichment>
Record *LoadRecords(const RecordLayout &layout, GameFileUpdate *update,
                    MakeEnrichment make_enrichment) {
  std::unique_ptr<Record[]> records;
  Stream file = OpenForLoading(layout, update, records);
  if (file == nullptr) {
    return nullptr;
  }
  std::vector<char> bytes;
  {
    const auto enrichment = make_enrichment();
    if (!ReadAllRecordBytes(file.get(), layout, &bytes)) {
      if (update != nullptr) {
        update->Bind(nullptr);  // nothing was loaded that could be written back
      }
      return ReadFailed<Record>();
    }
    // A record that the file cuts short is decoded from a copy with room for the whole record,
    // as every field's place must lie inside the bytes handed over, read or not.
    char cut[size];
    for (int n = 1; n <= layout.count; ++n) {
      const size_t had = RecordBytesIn(bytes.size(), layout, n);
      const char *at = had > 0 ? &bytes[size * static_cast<size_t>(n - 1)] : cut;
      if (had > 0 && had < size) {
        std::copy(at, at + had, cut);
        at = cut;
      }
      decode(at, had, &records[n]);
      enrichment(records[n], n);
    }
  }
  if (update != nullptr) {
    update->Remember(layout.header, std::move(bytes));
  }
  return records.release();
}

// The reader of the one record `number` of `size` bytes: decodes it with `decode` and hands it to
// enrich(record) while the file is still open. Returns the record, or null when the file cannot
// be opened, the number is not valid or the read fails (ReadFailed).
template <typename Record, size_t size, void (*decode)(const char *, size_t, Record *),
          typename Enrich>
std::unique_ptr<Record> ReadRecord(const RecordLayout &layout, int number, Enrich enrich) {
  Stream file = OpenRecord(layout, layout.Valid(number), layout.Offset(number));
  if (file == nullptr) {
    return nullptr;
  }
  std::unique_ptr<Record> record(new Record);
  char bytes[size];
  decode(bytes, ReadRecordBytes(file.get(), layout, bytes), record.get());
  enrich(*record);
  if (!CloseAfterReading(std::move(file))) {
    record.reset();
    return std::unique_ptr<Record>(ReadFailed<Record>());
  }
  return record;
}

// The one record writer: when `number` is valid, writes the record's layout.size `bytes` at its
// place through `update`, an update of the layout's file, in one positioned write, so that a run
// killed part way never leaves a record half written. Returns false when the number is not valid
// (nothing is written) or the file cannot be opened or written (it then holds the record as it
// was or a prefix of the new one).
[[nodiscard]] bool WriteRecord(GameFileUpdate &update, const RecordLayout &layout, int number,
                               const char *bytes);

// WriteRecord through an update of its own, which opens the layout's file (OpenGameFile mode
// 'w') even for an invalid number, and closes it again. False also when the close fails.
[[nodiscard]] bool RewriteRecord(const RecordLayout &layout, int number, const char *bytes);

// WriteRecord and RewriteRecord of `record`, encoded with `encode` into its `size` bytes.
template <typename Record, size_t size, void (*encode)(const Record &, char *)>
[[nodiscard]] bool WriteEncoded(GameFileUpdate &update, const RecordLayout &layout, int number,
                                const Record &record) {
  char bytes[size];
  encode(record, bytes);
  return WriteRecord(update, layout, number, bytes);
}
template <typename Record, size_t size, void (*encode)(const Record &, char *)>
[[nodiscard]] bool RewriteEncoded(const RecordLayout &layout, int number, const Record &record) {
  char bytes[size];
  encode(record, bytes);
  return RewriteRecord(layout, number, bytes);
}

}  // namespace internal
}  // namespace zarn

#endif  // ZARN_RECORDS_INTERNAL_RECORD_FILE_H_
