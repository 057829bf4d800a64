#include "zarn/records/static_data.h"

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "zarn/records/internal/record_codec.h"
#include "zarn/records/internal/record_fields.h"
#include "zarn/records/internal/record_file.h"

namespace zarn {

namespace {

using internal::RecordLayout;

// `count` records of `size` bytes each, read one after another from the stream's position and
// decoded through their layout into records[0..count-1]. A file that ends gives the rest
// end-of-file values; a failed read reads nothing more and is left for CloseAfterReading to tell.
template <typename Record>
void ReadRecords(FILE *file, int64_t size, Record *records, int count) {
  std::vector<char> bytes(static_cast<size_t>(size));
  for (int i = 0; i < count; ++i) {
    internal::Decode(bytes.data(), internal::ReadRecordBytes(file, bytes.size(), bytes.data()),
                     records[i]);
  }
}

// The record of `size` bytes at `offset` of the layout's file (see OpenRecord): new, or null as
// the public readers say.
template <typename Record>
Record *ReadRecordAt(const RecordLayout &layout, bool valid, int64_t offset, int64_t size) {
  internal::Stream file = internal::OpenRecord(layout, valid, offset);
  if (file == nullptr) {
    return nullptr;
  }
  std::unique_ptr<Record> record(new Record());
  ReadRecords(file.get(), size, record.get(), 1);
  if (!internal::CloseAfterReading(std::move(file))) {
    return internal::ReadFailed<Record>();
  }
  return record.release();
}

template <typename Record>
Record *ReadEntry(const RecordLayout &layout, int number) {
  return ReadRecordAt<Record>(layout, layout.Valid(number), layout.Offset(number), layout.size);
}

// The whole file into elements 1..count, read straight through; a short file is not noticed, a
// failed read is.
template <typename Record>
Record *LoadTable(const RecordLayout &layout) {
  internal::Stream file = internal::OpenRecords(layout);
  if (file == nullptr) {
    return nullptr;
  }
  std::unique_ptr<Record[]> table(new Record[layout.count + 1]);
  ReadRecords(file.get(), layout.size, &table[1], layout.count);
  if (!internal::CloseAfterReading(std::move(file))) {
    return internal::ReadFailed<Record>();
  }
  return table.release();
}

}  // namespace

HullSpec *ReadHullSpec(int number) {
  return ReadEntry<HullSpec>(internal::kHullSpecFile, number);
}

EngineSpec *ReadEngineSpec(int number) {
  return ReadEntry<EngineSpec>(internal::kEngineSpecFile, number);
}

BeamSpec *ReadBeamSpec(int number) {
  return ReadEntry<BeamSpec>(internal::kBeamSpecFile, number);
}

TorpSpec *ReadTorpSpec(int number) {
  return ReadEntry<TorpSpec>(internal::kTorpSpecFile, number);
}

HullSpec *LoadHullSpecs() {
  return LoadTable<HullSpec>(internal::kHullSpecFile);
}

EngineSpec *LoadEngineSpecs() {
  return LoadTable<EngineSpec>(internal::kEngineSpecFile);
}

BeamSpec *LoadBeamSpecs() {
  return LoadTable<BeamSpec>(internal::kBeamSpecFile);
}

TorpSpec *LoadTorpSpecs() {
  return LoadTable<TorpSpec>(internal::kTorpSpecFile);
}

uint16_t *ReadTrueHullSlot(int slot, int row) {
  const RecordLayout &rows = internal::kTrueHullFile;
  return ReadRecordAt<uint16_t>(
      rows, slot >= 1 && slot <= kTrueHullSlotCount && rows.Valid(row),
      rows.Offset(row) + internal::kTrueHullSlotSize * (static_cast<int64_t>(slot) - 1),
      internal::kTrueHullSlotSize);
}

uint16_t *LoadTrueHullRow(int row) {
  const RecordLayout &rows = internal::kTrueHullFile;
  internal::Stream file = internal::OpenRecord(rows, rows.Valid(row), rows.Offset(row));
  if (file == nullptr) {
    return nullptr;
  }
  std::unique_ptr<uint16_t[]> values(new uint16_t[kTrueHullSlotCount + 1]());
  internal::TrueHullRow slots = {values.get()};
  ReadRecords(file.get(), rows.size, &slots, 1);
  if (!internal::CloseAfterReading(std::move(file))) {
    return internal::ReadFailed<uint16_t>();
  }
  return values.release();
}

PlanetCoords *ReadPlanetCoords(int number) {
  return ReadEntry<PlanetCoords>(internal::kPlanetCoordsFile, number);
}

PlanetCoords *LoadPlanetCoords() {
  return LoadTable<PlanetCoords>(internal::kPlanetCoordsFile);
}

XString *ReadPlanetName(int number) {
  return ReadEntry<XString>(internal::kPlanetNameFile, number);
}

XString *LoadPlanetNames() {
  return LoadTable<XString>(internal::kPlanetNameFile);
}

// The map files are opened for update before the number is looked at, so that even a rejected
// call has brought the file into the game directory.
bool WritePlanetCoords(int number, const PlanetCoords &coords) {
  char bytes[internal::kPlanetCoordsRecordSize];
  internal::Encode(coords, bytes);
  return internal::RewriteRecord(internal::kPlanetCoordsFile, number, bytes);
}

bool WritePlanetName(int number, const XString &name) {
  char bytes[kPlanetNameWidth];
  internal::Encode(name, bytes);
  return internal::RewriteRecord(internal::kPlanetNameFile, number, bytes);
}

}  // namespace zarn
