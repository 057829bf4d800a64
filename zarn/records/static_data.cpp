/*
 * Reads and rewrites fixed-size numbered records in the game's static files, decoding them into
 * objects the caller owns. Each read follows one path: open the file at the record or at its
 * start, decode through the layout, close the stream, and hand the result over only if the close
 * reports success. The functions in the internal namespace take the game directory as a parameter
 * and return a Status. The program-wide functions at the end call them on the default directory
 * and reduce the outcome to a raw pointer or a bool.
 */
#include "zarn/records/static_data.h"

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "zarn/gamefiles/internal/game_files.h"
#include "zarn/records/internal/record_codec.h"
#include "zarn/records/internal/record_fields.h"
#include "zarn/records/internal/record_file.h"
#include "zarn/records/internal/record_readers.h"

namespace zarn {

namespace {

using internal::RecordLayout;

// `count` records of `size` bytes each, read one after another from the stream's position and
// decoded through their layout into records[0..count-1]. A file that ends gives the rest
// end-of-file values; a failed read reads nothing more and is left for CloseAfterReading to tell.
template <typename Record>
void ReadRecords(FILE *file, int64_t size, Record *records, int count) {
  // One buffer serves all the records, so each must be decoded before the next read overwrites it.
  std::vector<char> bytes(static_cast<size_t>(size));
  for (int i = 0; i < count; ++i) {
    // The read runs while the arguments are evaluated, so the buffer is filled before Decode
    // starts. Its result tells Decode how much of the buffer to believe, which keeps bytes left
    // from the previous record out of a short one.
    internal::Decode(bytes.data(), internal::ReadRecordBytes(file, bytes.size(), bytes.data()),
                     records[i]);
  }
}

// The record of `size` bytes at `offset` of the layout's file (see OpenRecord).
template <typename Record>
Status ReadRecordAt(const GameFiles &files, const RecordLayout &layout, bool valid, int64_t offset,
                    int64_t size, std::unique_ptr<Record> *entry) {
  internal::Stream file;
  Status status = internal::OpenRecord(files, layout, valid, offset, &file);
  if (!status.ok()) {
    return status;
  }
  // Decoding goes into a private record, so a failure leaves *entry as the caller had it.
  std::unique_ptr<Record> record(new Record());
  ReadRecords(file.get(), size, record.get(), 1);
  // A failed read shows up only here, so the status has to be checked after closing and before the
  // record is handed over.
  status = internal::CloseAfterReading(layout, std::move(file));
  if (status.ok()) {
    *entry = std::move(record);
  }
  return status;
}

// Looked up anew on each call rather than kept, so the functions below hold no directory of their
// own.
GameFiles &Default() {
  return internal::DefaultGameFiles();
}

}  // namespace

namespace internal {

// Fetches one numbered record. The offset is computed even for an invalid number; the flag passed
// beside it is what makes the open refuse.
template <typename Record>
Status ReadEntry(const GameFiles &files, const RecordLayout &layout, int number,
                 std::unique_ptr<Record> *entry) {
  // Engine 3, with 66-byte records, starts at (3 - 1) * 66 = 132 and covers bytes 132 to 197.
  return ReadRecordAt(files, layout, layout.Valid(number), layout.Offset(number), layout.size,
                      entry);
}

// The whole file into elements 1..count, read straight through; a short file is not noticed, a
// failed read is.
template <typename Record>
Status LoadTable(const GameFiles &files, const RecordLayout &layout,
                 std::unique_ptr<Record[]> *table) {
  Stream file;
  Status status = OpenRecords(files, layout, &file);
  if (!status.ok()) {
    return status;
  }
  // One element more than the file has records, so that a record's number is its index; element 0
  // stays as constructed.
  std::unique_ptr<Record[]> loaded(new Record[layout.count + 1]);
  // ReadRecords counts from 0, so handing it the address of element 1 puts record k into
  // loaded[k].
  ReadRecords(file.get(), layout.size, &loaded[1], layout.count);
  status = CloseAfterReading(layout, std::move(file));
  if (status.ok()) {
    *table = std::move(loaded);
  }
  return status;
}

// The records the layouts above stand for.
#define ZARN_STATIC_RECORD(Record)                                                \
  template Status ReadEntry<Record>(const GameFiles &, const RecordLayout &, int, \
                                    std::unique_ptr<Record> *);                   \
  template Status LoadTable<Record>(const GameFiles &, const RecordLayout &,      \
                                    std::unique_ptr<Record[]> *);
// The template bodies are in this source file, so other files can link only against the types
// instantiated here. A new record type needs its own line; XString stands for the planet names.
ZARN_STATIC_RECORD(HullSpec)
ZARN_STATIC_RECORD(EngineSpec)
ZARN_STATIC_RECORD(BeamSpec)
ZARN_STATIC_RECORD(TorpSpec)
ZARN_STATIC_RECORD(PlanetCoords)
ZARN_STATIC_RECORD(XString)
#undef ZARN_STATIC_RECORD

Status ReadTrueHullSlotIn(const GameFiles &files, int slot, int row,
                          std::unique_ptr<uint16_t> *value) {
  const RecordLayout &rows = kTrueHullFile;
  // Both numbers must be valid before anything is read. Slot 3 of row 2 lies at 40 + 2 * 2 = 44, a
  // row being 20 slots of 16 bits. Widening the slot before subtracting 1 keeps the arithmetic
  // from overflowing even for a slot that is then rejected.
  return ReadRecordAt(files, rows, slot >= 1 && slot <= kTrueHullSlotCount && rows.Valid(row),
                      rows.Offset(row) + kTrueHullSlotSize * (static_cast<int64_t>(slot) - 1),
                      kTrueHullSlotSize, value);
}

// Treats the whole row as one record, so its slots come from a single open and read.
Status LoadTrueHullRowIn(const GameFiles &files, int row, std::unique_ptr<uint16_t[]> *values) {
  const RecordLayout &rows = kTrueHullFile;
  Stream file;
  Status status = OpenRecord(files, rows, rows.Valid(row), rows.Offset(row), &file);
  if (!status.ok()) {
    return status;
  }
  // The trailing parentheses zero the array; without them element 0, which no slot fills, would be
  // indeterminate.
  std::unique_ptr<uint16_t[]> loaded(new uint16_t[kTrueHullSlotCount + 1]());
  // Only points at the array, which loaded still owns, so decoding into slots fills the values
  // that are handed over below.
  TrueHullRow slots = {loaded.get()};
  ReadRecords(file.get(), rows.size, &slots, 1);
  status = CloseAfterReading(rows, std::move(file));
  if (status.ok()) {
    *values = std::move(loaded);
  }
  return status;
}

// The map files are opened for update before the number is looked at, so that even a rejected
// call has brought the file into the game directory.
Status WritePlanetCoordsIn(const GameFiles &files, int number, const PlanetCoords &coords) {
  // Exactly one record wide, and encoded in full before the file is touched.
  char bytes[kPlanetCoordsRecordSize];
  Encode(coords, bytes);
  return RewriteRecord(files, kPlanetCoordsFile, number, bytes);
}

Status WritePlanetNameIn(const GameFiles &files, int number, const XString &name) {
  char bytes[kPlanetNameWidth];
  Encode(name, bytes);
  return RewriteRecord(files, kPlanetNameFile, number, bytes);
}

}  // namespace internal

// The program-wide functions: the calls above on the program-wide game directory.

HullSpec *ReadHullSpec(int number) {
  // Legacy must take the pointer by reference, since a unique_ptr cannot be copied. It therefore
  // sees what ReadEntry stored, whichever argument is evaluated first. The other wrappers rely on
  // the same thing.
  std::unique_ptr<HullSpec> entry;
  return internal::Legacy(internal::ReadEntry(Default(), internal::kHullSpecFile, number, &entry),
                          entry);
}

EngineSpec *ReadEngineSpec(int number) {
  std::unique_ptr<EngineSpec> entry;
  return internal::Legacy(internal::ReadEntry(Default(), internal::kEngineSpecFile, number, &entry),
                          entry);
}

BeamSpec *ReadBeamSpec(int number) {
  std::unique_ptr<BeamSpec> entry;
  return internal::Legacy(internal::ReadEntry(Default(), internal::kBeamSpecFile, number, &entry),
                          entry);
}

TorpSpec *ReadTorpSpec(int number) {
  std::unique_ptr<TorpSpec> entry;
  return internal::Legacy(internal::ReadEntry(Default(), internal::kTorpSpecFile, number, &entry),
                          entry);
}

HullSpec *LoadHullSpecs() {
  // The array form of unique_ptr matches the new[] in LoadTable and the delete[] the caller owes;
  // the single-record readers use the plain form.
  std::unique_ptr<HullSpec[]> table;
  return internal::Legacy(internal::LoadTable(Default(), internal::kHullSpecFile, &table), table);
}

EngineSpec *LoadEngineSpecs() {
  std::unique_ptr<EngineSpec[]> table;
  return internal::Legacy(internal::LoadTable(Default(), internal::kEngineSpecFile, &table), table);
}

BeamSpec *LoadBeamSpecs() {
  std::unique_ptr<BeamSpec[]> table;
  return internal::Legacy(internal::LoadTable(Default(), internal::kBeamSpecFile, &table), table);
}

TorpSpec *LoadTorpSpecs() {
  std::unique_ptr<TorpSpec[]> table;
  return internal::Legacy(internal::LoadTable(Default(), internal::kTorpSpecFile, &table), table);
}

uint16_t *ReadTrueHullSlot(int slot, int row) {
  // A single value, to be released with delete, unlike the row below, which needs delete[].
  std::unique_ptr<uint16_t> value;
  return internal::Legacy(internal::ReadTrueHullSlotIn(Default(), slot, row, &value), value);
}

uint16_t *LoadTrueHullRow(int row) {
  std::unique_ptr<uint16_t[]> values;
  return internal::Legacy(internal::LoadTrueHullRowIn(Default(), row, &values), values);
}

PlanetCoords *ReadPlanetCoords(int number) {
  std::unique_ptr<PlanetCoords> entry;
  return internal::Legacy(
      internal::ReadEntry(Default(), internal::kPlanetCoordsFile, number, &entry), entry);
}

PlanetCoords *LoadPlanetCoords() {
  std::unique_ptr<PlanetCoords[]> table;
  return internal::Legacy(internal::LoadTable(Default(), internal::kPlanetCoordsFile, &table),
                          table);
}

XString *ReadPlanetName(int number) {
  std::unique_ptr<XString> entry;
  return internal::Legacy(internal::ReadEntry(Default(), internal::kPlanetNameFile, number, &entry),
                          entry);
}

XString *LoadPlanetNames() {
  std::unique_ptr<XString[]> table;
  return internal::Legacy(internal::LoadTable(Default(), internal::kPlanetNameFile, &table), table);
}

bool WritePlanetCoords(int number, const PlanetCoords &coords) {
  // Only success or failure survives here; a caller that needs the reason has to use the internal
  // call and its Status.
  return internal::WritePlanetCoordsIn(Default(), number, coords).ok();
}

bool WritePlanetName(int number, const XString &name) {
  return internal::WritePlanetNameIn(Default(), number, name).ok();
}

}  // namespace zarn
