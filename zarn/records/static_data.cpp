#include "zarn/records/static_data.h"

#include <cstdio>

#include "zarn/gamefiles/field_codec.h"
#include "zarn/records/internal/record_file.h"

namespace zarn {

namespace {

using internal::RecordLayout;

void ReadFields(FILE *file, HullSpec &hull) {
  hull.name = ReadText(file, 30);
  hull.word30 = ReadWord(file);
  hull.word32 = ReadWord(file);
  hull.cost.amount2 = ReadWord(file);
  hull.cost.amount3 = ReadWord(file);
  hull.cost.amount4 = ReadWord(file);
  hull.word40 = ReadWord(file);
  hull.word42 = ReadWord(file);
  hull.word44 = ReadWord(file);
  hull.word46 = ReadWord(file);
  hull.word48 = ReadWord(file);
  hull.word50 = ReadWord(file);
  hull.word52 = ReadWord(file);
  hull.word54 = ReadWord(file);
  hull.word56 = ReadWord(file);
  // Unlike the other three files, the hull keeps the cost's amount1 behind everything else.
  hull.cost.amount1 = ReadWord(file);
}

void ReadFields(FILE *file, EngineSpec &engine) {
  engine.name = ReadText(file, 20);
  engine.cost.amount1 = ReadWord(file);
  engine.cost.amount2 = ReadWord(file);
  engine.cost.amount3 = ReadWord(file);
  engine.cost.amount4 = ReadWord(file);
  engine.word28 = ReadWord(file);
  for (int w = 1; w <= 9; ++w) {
    engine.dwords30[w] = ReadDWord(file);
  }
}

void ReadFields(FILE *file, BeamSpec &beam) {
  beam.name = ReadText(file, 20);
  beam.cost.amount1 = ReadWord(file);
  beam.cost.amount2 = ReadWord(file);
  beam.cost.amount3 = ReadWord(file);
  beam.cost.amount4 = ReadWord(file);
  beam.word28 = ReadWord(file);
  beam.word30 = ReadWord(file);
  beam.word32 = ReadWord(file);
  beam.word34 = ReadWord(file);
}

void ReadFields(FILE *file, TorpSpec &torp) {
  torp.name = ReadText(file, 20);
  torp.word20 = ReadWord(file);
  torp.cost.amount1 = ReadWord(file);
  torp.cost.amount2 = ReadWord(file);
  torp.cost.amount3 = ReadWord(file);
  torp.cost.amount4 = ReadWord(file);
  torp.word30 = ReadWord(file);
  torp.word32 = ReadWord(file);
  torp.word34 = ReadWord(file);
  torp.word36 = ReadWord(file);
}

void ReadFields(FILE *file, PlanetCoords &coords) {
  coords.x = ReadWord(file);
  coords.y = ReadWord(file);
  coords.extra = ReadWord(file);
}

void ReadFields(FILE *file, XString &name) {
  name = ReadText(file, kPlanetNameWidth);
}

template <typename Record>
Record *ReadEntry(const RecordLayout &layout, int number) {
  FILE *file = internal::OpenRecord(layout, layout.Valid(number), layout.Offset(number));
  if (file == nullptr) {
    return nullptr;
  }
  Record *record = new Record;
  ReadFields(file, *record);
  if (!internal::CloseAfterReading(file)) {
    delete record;
    return internal::ReadFailed<Record>();
  }
  return record;
}

// The whole file into elements 1..count, read straight through; a short file is not noticed, a
// failed read is.
template <typename Record>
Record *LoadTable(const RecordLayout &layout) {
  Record *table = nullptr;
  FILE *file = internal::OpenForLoading(layout, nullptr, &table);
  if (file == nullptr) {
    return nullptr;
  }
  for (int i = 1; i <= layout.count; ++i) {
    ReadFields(file, table[i]);
  }
  if (!internal::CloseAfterReading(file)) {
    delete[] table;
    return internal::ReadFailed<Record>();
  }
  return table;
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
  FILE *file = internal::OpenRecord(
      rows, slot >= 1 && slot <= kTrueHullSlotCount && rows.Valid(row),
      rows.Offset(row) + rows.size / kTrueHullSlotCount * (static_cast<int64_t>(slot) - 1));
  if (file == nullptr) {
    return nullptr;
  }
  uint16_t *value = new uint16_t(ReadWord(file));
  if (!internal::CloseAfterReading(file)) {
    delete value;
    return internal::ReadFailed<uint16_t>();
  }
  return value;
}

uint16_t *LoadTrueHullRow(int row) {
  const RecordLayout &rows = internal::kTrueHullFile;
  FILE *file = internal::OpenRecord(rows, rows.Valid(row), rows.Offset(row));
  if (file == nullptr) {
    return nullptr;
  }
  uint16_t *values = new uint16_t[kTrueHullSlotCount + 1]();
  for (int s = 1; s <= kTrueHullSlotCount; ++s) {
    values[s] = ReadWord(file);
  }
  if (!internal::CloseAfterReading(file)) {
    delete[] values;
    return internal::ReadFailed<uint16_t>();
  }
  return values;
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
  EncodeWord(bytes, coords.x);
  EncodeWord(bytes + 2, coords.y);
  EncodeWord(bytes + 4, coords.extra);
  return internal::RewriteRecord(internal::kPlanetCoordsFile, number, bytes);
}

bool WritePlanetName(int number, const XString &name) {
  char bytes[kPlanetNameWidth];
  EncodeText(bytes, kPlanetNameWidth, name);
  return internal::RewriteRecord(internal::kPlanetNameFile, number, bytes);
}

}  // namespace zarn
