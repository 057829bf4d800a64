// Internal to the record library: the layouts of the game's record files, and reading and
// rewriting one fixed-size record of such a file in place. Not installed.
#ifndef ZARN_RECORDS_INTERNAL_RECORD_FILE_H_
#define ZARN_RECORDS_INTERNAL_RECORD_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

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
// stream, which the caller closes, or null when the file cannot be opened or the entry is not
// valid.
FILE *OpenRecord(const RecordLayout &layout, bool valid, int64_t offset);

// Opens the layout's file for reading at its first record, for a loader that reads the records
// one after another. Returns the stream, which the caller closes, or null when the file cannot be
// opened.
FILE *OpenRecords(const RecordLayout &layout);

// Opens the layout's file for update (OpenGameFile mode 'w') and, when `number` is valid,
// rewrites that whole record. The file is opened even for an invalid number and then closed
// untouched.
//
// `write_fields` puts the record's fields, in file order, through the field codec into a stream
// in memory; the assembled record then goes to the file in a single write, so that a run killed
// part way never leaves a record half written, and a record costs one open, seek, write and
// close. Returns false when the file cannot be opened, the number is not valid, a field fails or
// does not make exactly one record's bytes, or the seek, the write or the close fails (the file
// then holds the record as it was or a prefix of the new one).
bool RewriteRecord(const RecordLayout &layout, int number,
                   const std::function<bool(FILE *)> &write_fields);

}  // namespace internal
}  // namespace zarn

#endif  // ZARN_RECORDS_INTERNAL_RECORD_FILE_H_
