#include "zarn/records/ship.h"

#include <cstdio>

#include "zarn/gamefiles/field_codec.h"
#include "zarn/records/internal/record_file.h"

namespace zarn {

bool EnrichShips = false;

namespace {

using internal::kShipFile;

// Every amount of a ship is 16 bits in the file, widened without sign.
void ReadRecord(FILE *file, Ship &ship) {
  ship.word0 = ReadWord(file);
  ship.owner = ReadWord(file);
  ship.fc = ReadText(file, 3);
  ship.word7 = ReadWord(file);
  ship.short9 = ReadShort(file);
  ship.short11 = ReadShort(file);
  ship.word13 = ReadWord(file);
  ship.word15 = ReadWord(file);
  ship.engineType = ReadWord(file);
  ship.hullType = ReadWord(file);
  ship.beamType = ReadWord(file);
  ship.beamCount = ReadWord(file);
  ship.word25 = ReadWord(file);
  ship.torpedoType = ReadWord(file);
  ship.word29 = ReadWord(file);
  ship.launcherCount = ReadWord(file);
  ship.word33 = ReadWord(file);
  ship.word35 = ReadWord(file);
  ship.word37 = ReadWord(file);
  ship.word39 = ReadWord(file);
  ship.word41 = ReadWord(file);
  ship.cargo.amount6 = ReadWord(file);  // ahead of the name
  ship.name = ReadText(file, 20);
  ship.cargo.amount0 = ReadWord(file);
  ship.cargo.amount2 = ReadWord(file);
  ship.cargo.amount3 = ReadWord(file);
  ship.cargo.amount4 = ReadWord(file);
  ship.cargo.amount5 = ReadWord(file);
  ship.cargo2.amount0 = ReadWord(file);
  ship.cargo2.amount2 = ReadWord(file);
  ship.cargo2.amount3 = ReadWord(file);
  ship.cargo2.amount4 = ReadWord(file);
  ship.cargo2.amount6 = ReadWord(file);
  ship.cargo2.amount5 = ReadWord(file);
  ship.word87 = ReadWord(file);
  ship.cargo3.amount0 = ReadWord(file);
  ship.cargo3.amount2 = ReadWord(file);
  ship.cargo3.amount3 = ReadWord(file);
  ship.cargo3.amount4 = ReadWord(file);
  ship.cargo3.amount6 = ReadWord(file);
  ship.cargo3.amount5 = ReadWord(file);
  ship.word101 = ReadWord(file);
  ship.word103 = ReadWord(file);
  ship.cargo.amount1 = ReadWord(file);  // the record's last field
}

bool WriteAmount(FILE *file, int32_t amount) {
  return WriteWord(file, static_cast<uint16_t>(static_cast<uint32_t>(amount) & 0xFFFFu));
}

// The fields in file order; stops at the first one that fails.
bool WriteFields(FILE *file, const Ship &ship) {
  return WriteWord(file, ship.word0) && WriteWord(file, ship.owner) &&
         WriteText(file, 3, ship.fc) && WriteWord(file, ship.word7) &&
         WriteShort(file, ship.short9) && WriteShort(file, ship.short11) &&
         WriteWord(file, ship.word13) && WriteWord(file, ship.word15) &&
         WriteWord(file, ship.engineType) && WriteWord(file, ship.hullType) &&
         WriteWord(file, ship.beamType) && WriteWord(file, ship.beamCount) &&
         WriteWord(file, ship.word25) && WriteWord(file, ship.torpedoType) &&
         WriteWord(file, ship.word29) && WriteWord(file, ship.launcherCount) &&
         WriteWord(file, ship.word33) && WriteWord(file, ship.word35) &&
         WriteWord(file, ship.word37) && WriteWord(file, ship.word39) &&
         WriteWord(file, ship.word41) && WriteAmount(file, ship.cargo.amount6) &&
         WriteText(file, 20, ship.name) && WriteAmount(file, ship.cargo.amount0) &&
         WriteAmount(file, ship.cargo.amount2) && WriteAmount(file, ship.cargo.amount3) &&
         WriteAmount(file, ship.cargo.amount4) && WriteAmount(file, ship.cargo.amount5) &&
         WriteAmount(file, ship.cargo2.amount0) && WriteAmount(file, ship.cargo2.amount2) &&
         WriteAmount(file, ship.cargo2.amount3) && WriteAmount(file, ship.cargo2.amount4) &&
         WriteAmount(file, ship.cargo2.amount6) && WriteAmount(file, ship.cargo2.amount5) &&
         WriteWord(file, ship.word87) && WriteAmount(file, ship.cargo3.amount0) &&
         WriteAmount(file, ship.cargo3.amount2) && WriteAmount(file, ship.cargo3.amount3) &&
         WriteAmount(file, ship.cargo3.amount4) && WriteAmount(file, ship.cargo3.amount6) &&
         WriteAmount(file, ship.cargo3.amount5) && WriteWord(file, ship.word101) &&
         WriteWord(file, ship.word103) && WriteAmount(file, ship.cargo.amount1);
}

// Copies entry `number` of a loaded table into `member`; a missing table or a number without an
// entry leaves the member as it is, so nothing is ever read outside a table.
template <typename Spec>
void CopyEntry(const Spec *table, int count, int number, Spec &member) {
  if (table != nullptr && number >= 1 && number <= count) {
    member = table[number];
  }
}

// Copies a record read singly into `member` and releases it; null leaves the member as it is.
template <typename Spec>
void TakeRecord(Spec *record, Spec &member) {
  if (record != nullptr) {
    member = *record;
    delete record;
  }
}

struct SpecTables {
  HullSpec *hulls = LoadHullSpecs();
  EngineSpec *engines = LoadEngineSpecs();
  BeamSpec *beams = LoadBeamSpecs();
  TorpSpec *torps = LoadTorpSpecs();

  ~SpecTables() {
    delete[] hulls;
    delete[] engines;
    delete[] beams;
    delete[] torps;
  }

  void Enrich(Ship &ship) const {
    CopyEntry(hulls, kHullSpecCount, ship.hullType, ship.hull);
    CopyEntry(engines, kEngineSpecCount, ship.engineType, ship.engine);
    if (ship.beamCount != 0) {
      CopyEntry(beams, kBeamSpecCount, ship.beamType, ship.beam);
    }
    if (ship.launcherCount != 0) {
      CopyEntry(torps, kTorpSpecCount, ship.torpedoType, ship.torpedo);
    }
  }
};

}  // namespace

Ship *LoadShips() {
  FILE *file = internal::OpenRecords(kShipFile);
  if (file == nullptr) {
    return nullptr;
  }
  Ship *ships = new Ship[kShipCount + 1];
  // Loaded in the order hulls, engines, beams, torpedoes, and released after the last record.
  const SpecTables *tables = EnrichShips ? new SpecTables : nullptr;
  for (int n = 1; n <= kShipCount; ++n) {
    ReadRecord(file, ships[n]);
    if (tables != nullptr) {
      tables->Enrich(ships[n]);
    }
  }
  delete tables;
  fclose(file);
  return ships;
}

Ship *ReadShip(int number) {
  FILE *file = internal::OpenRecord(kShipFile, kShipFile.Valid(number), kShipFile.Offset(number));
  if (file == nullptr) {
    return nullptr;
  }
  Ship *ship = new Ship;
  ReadRecord(file, *ship);
  if (EnrichShips) {
    TakeRecord(ReadHullSpec(ship->hullType), ship->hull);
    TakeRecord(ReadEngineSpec(ship->engineType), ship->engine);
    if (ship->beamCount != 0) {
      TakeRecord(ReadBeamSpec(ship->beamType), ship->beam);
    }
    if (ship->launcherCount != 0) {
      TakeRecord(ReadTorpSpec(ship->torpedoType), ship->torpedo);
    }
  }
  if (ship->owner == 0) {
    delete ship;
    ship = nullptr;
  }
  fclose(file);
  return ship;
}

bool WriteShip(int number, const Ship &ship) {
  return internal::RewriteRecord(kShipFile, number,
                                 [&ship](FILE *fields) { return WriteFields(fields, ship); });
}

}  // namespace zarn
