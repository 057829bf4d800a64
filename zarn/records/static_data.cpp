#include "zarn/records/static_data.h"

#include <cstdio>

#include "zarn/gamefiles/field_codec.h"
#include "zarn/gamefiles/game_directory.h"
#include "zarn/records/record_file.h"

namespace zarn {

namespace {

// A file of `count` fixed-size records numbered from 1, with no header.
struct RecordFile {
  const char *name;
  int count;
  long size;
};

const RecordFile kHulls = {"hullspec.dat", 120, 60};
const RecordFile kEngines = {"engspec.dat", 9, 66};
const RecordFile kBeams = {"beamspec.dat", 10, 36};
const RecordFile kTorps = {"torpspec.dat", 10, 38};
const RecordFile kCoords = {"xyplan.dat", 500, 6};
const RecordFile kNames = {"planet.nm", 500, 20};

const char kTrueHullFile[] = "truehull.dat";
const int kSlotCount = 20;
const long kSlotSize = 2;
const long kRowSize = kSlotCount * kSlotSize;

// Offsets are formed in 64 bits, so that no number, valid or not, overflows them where long has
// 32; a row of truehull.dat may lie far beyond what a 32-bit offset reaches.
int64_t EntryOffset(int number, long size) {
  return (static_cast<int64_t>(number) - 1) * size;
}

bool ValidNumber(const RecordFile &kind, int number) {
  return number >= 1 && number <= kind.count;
}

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
  name = ReadText(file, static_cast<int>(kNames.size));
}

template <typename Record>
Record *ReadEntry(const RecordFile &kind, int number) {
  FILE *file =
      OpenRecord(kind.name, true, ValidNumber(kind, number), EntryOffset(number, kind.size));
  if (file == nullptr) {
    return nullptr;
  }
  Record *record = new Record;
  ReadFields(file, *record);
  fclose(file);
  return record;
}

// The whole file into elements 1..count, read straight through; a short file is not noticed.
template <typename Record>
Record *LoadTable(const RecordFile &kind) {
  FILE *file = OpenGameFile(kind.name, true, 'r');
  if (file == nullptr) {
    return nullptr;
  }
  Record *table = new Record[kind.count + 1];
  for (int i = 1; i <= kind.count; ++i) {
    ReadFields(file, table[i]);
  }
  fclose(file);
  return table;
}

}  // namespace

HullSpec *ReadHullSpec(int number) {
  return ReadEntry<HullSpec>(kHulls, number);
}

EngineSpec *ReadEngineSpec(int number) {
  return ReadEntry<EngineSpec>(kEngines, number);
}

BeamSpec *ReadBeamSpec(int number) {
  return ReadEntry<BeamSpec>(kBeams, number);
}

TorpSpec *ReadTorpSpec(int number) {
  return ReadEntry<TorpSpec>(kTorps, number);
}

HullSpec *LoadHullSpecs() {
  return LoadTable<HullSpec>(kHulls);
}

EngineSpec *LoadEngineSpecs() {
  return LoadTable<EngineSpec>(kEngines);
}

BeamSpec *LoadBeamSpecs() {
  return LoadTable<BeamSpec>(kBeams);
}

TorpSpec *LoadTorpSpecs() {
  return LoadTable<TorpSpec>(kTorps);
}

uint16_t *ReadTrueHullSlot(int slot, int row) {
  FILE *file = OpenRecord(kTrueHullFile, true, slot >= 1 && slot <= kSlotCount && row >= 1,
                          EntryOffset(row, kRowSize) + EntryOffset(slot, kSlotSize));
  if (file == nullptr) {
    return nullptr;
  }
  uint16_t *value = new uint16_t(ReadWord(file));
  fclose(file);
  return value;
}

uint16_t *LoadTrueHullRow(int row) {
  FILE *file = OpenRecord(kTrueHullFile, true, row >= 1, EntryOffset(row, kRowSize));
  if (file == nullptr) {
    return nullptr;
  }
  uint16_t *values = new uint16_t[kSlotCount + 1]();
  for (int s = 1; s <= kSlotCount; ++s) {
    values[s] = ReadWord(file);
  }
  fclose(file);
  return values;
}

PlanetCoords *ReadPlanetCoords(int number) {
  return ReadEntry<PlanetCoords>(kCoords, number);
}

PlanetCoords *LoadPlanetCoords() {
  return LoadTable<PlanetCoords>(kCoords);
}

XString *ReadPlanetName(int number) {
  return ReadEntry<XString>(kNames, number);
}

XString *LoadPlanetNames() {
  return LoadTable<XString>(kNames);
}

// The map files are opened for update before the number is looked at, so that even a rejected
// call has brought the file into the game directory.
bool WritePlanetCoords(int number, const PlanetCoords &coords) {
  return RewriteRecord(kCoords.name, true, ValidNumber(kCoords, number),
                       EntryOffset(number, kCoords.size), kCoords.size, [&coords](FILE *fields) {
                         return WriteWord(fields, coords.x) && WriteWord(fields, coords.y) &&
                                WriteWord(fields, coords.extra);
                       });
}

bool WritePlanetName(int number, const XString &name) {
  return RewriteRecord(
      kNames.name, true, ValidNumber(kNames, number), EntryOffset(number, kNames.size), kNames.size,
      [&name](FILE *fields) { return WriteText(fields, static_cast<int>(kNames.size), name); });
}

}  // namespace zarn
