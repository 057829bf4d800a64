#include "zarn/records/ship.h"

#include <cstdio>

#include "zarn/records/internal/record_codec.h"
#include "zarn/records/internal/record_file.h"

namespace zarn {

bool EnrichShips = false;

namespace {

using internal::FieldReader;
using internal::FieldWriter;
using internal::kShipFile;

// Every amount of a ship is 16 bits in the file, widened without sign.
// The reader is this function's own, so that the compiler can keep its place in a register and
// work out every field's offset.
void DecodeFields(const char *bytes, size_t size, Ship &ship) {
  FieldReader in(bytes, size);
  ship.word0 = in.Word();
  ship.owner = in.Word();
  in.Text(3, ship.fc);
  ship.word7 = in.Word();
  ship.short9 = in.Short();
  ship.short11 = in.Short();
  ship.word13 = in.Word();
  ship.word15 = in.Word();
  ship.engineType = in.Word();
  ship.hullType = in.Word();
  ship.beamType = in.Word();
  ship.beamCount = in.Word();
  ship.word25 = in.Word();
  ship.torpedoType = in.Word();
  ship.word29 = in.Word();
  ship.launcherCount = in.Word();
  ship.word33 = in.Word();
  ship.word35 = in.Word();
  ship.word37 = in.Word();
  ship.word39 = in.Word();
  ship.word41 = in.Word();
  ship.cargo.amount6 = in.Word();  // ahead of the name
  in.Text(20, ship.name);
  ship.cargo.amount0 = in.Word();
  ship.cargo.amount2 = in.Word();
  ship.cargo.amount3 = in.Word();
  ship.cargo.amount4 = in.Word();
  ship.cargo.amount5 = in.Word();
  ship.cargo2.amount0 = in.Word();
  ship.cargo2.amount2 = in.Word();
  ship.cargo2.amount3 = in.Word();
  ship.cargo2.amount4 = in.Word();
  ship.cargo2.amount6 = in.Word();
  ship.cargo2.amount5 = in.Word();
  ship.word87 = in.Word();
  ship.cargo3.amount0 = in.Word();
  ship.cargo3.amount2 = in.Word();
  ship.cargo3.amount3 = in.Word();
  ship.cargo3.amount4 = in.Word();
  ship.cargo3.amount6 = in.Word();
  ship.cargo3.amount5 = in.Word();
  ship.word101 = in.Word();
  ship.word103 = in.Word();
  ship.cargo.amount1 = in.Word();  // the record's last field
}

void Amount(FieldWriter &out, int32_t amount) {
  out.Word(static_cast<uint16_t>(static_cast<uint32_t>(amount) & 0xFFFFu));
}

// The fields in file order.
// As with DecodeFields, the writer is this function's own.
void EncodeFields(char *bytes, const Ship &ship) {
  FieldWriter out(bytes);
  out.Word(ship.word0);
  out.Word(ship.owner);
  out.Text(3, ship.fc);
  out.Word(ship.word7);
  out.Short(ship.short9);
  out.Short(ship.short11);
  out.Word(ship.word13);
  out.Word(ship.word15);
  out.Word(ship.engineType);
  out.Word(ship.hullType);
  out.Word(ship.beamType);
  out.Word(ship.beamCount);
  out.Word(ship.word25);
  out.Word(ship.torpedoType);
  out.Word(ship.word29);
  out.Word(ship.launcherCount);
  out.Word(ship.word33);
  out.Word(ship.word35);
  out.Word(ship.word37);
  out.Word(ship.word39);
  out.Word(ship.word41);
  Amount(out, ship.cargo.amount6);
  out.Text(20, ship.name);
  Amount(out, ship.cargo.amount0);
  Amount(out, ship.cargo.amount2);
  Amount(out, ship.cargo.amount3);
  Amount(out, ship.cargo.amount4);
  Amount(out, ship.cargo.amount5);
  Amount(out, ship.cargo2.amount0);
  Amount(out, ship.cargo2.amount2);
  Amount(out, ship.cargo2.amount3);
  Amount(out, ship.cargo2.amount4);
  Amount(out, ship.cargo2.amount6);
  Amount(out, ship.cargo2.amount5);
  out.Word(ship.word87);
  Amount(out, ship.cargo3.amount0);
  Amount(out, ship.cargo3.amount2);
  Amount(out, ship.cargo3.amount3);
  Amount(out, ship.cargo3.amount4);
  Amount(out, ship.cargo3.amount6);
  Amount(out, ship.cargo3.amount5);
  out.Word(ship.word101);
  out.Word(ship.word103);
  Amount(out, ship.cargo.amount1);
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

namespace internal {

void DecodeShip(const char *bytes, size_t size, Ship *ship) {
  DecodeFields(bytes, size, *ship);
}

void EncodeShip(const Ship &ship, char *bytes) {
  EncodeFields(bytes, ship);
}

}  // namespace internal

Ship *LoadShips(GameFileUpdate *update) {
  Ship *ships = nullptr;
  FILE *file = internal::OpenForLoading(kShipFile, update, &ships);
  if (file == nullptr) {
    return nullptr;
  }
  // Loaded in the order hulls, engines, beams, torpedoes, and released after the last record.
  const SpecTables *tables = EnrichShips ? new SpecTables : nullptr;
  char bytes[internal::kShipRecordSize];
  for (int n = 1; n <= kShipCount; ++n) {
    internal::DecodeShip(bytes, internal::LoadRecordBytes(file, kShipFile, n, update, bytes),
                         &ships[n]);
    if (tables != nullptr) {
      tables->Enrich(ships[n]);
    }
  }
  delete tables;
  if (!internal::CloseAfterReading(file)) {
    delete[] ships;
    if (update != nullptr) {
      update->Bind(nullptr);  // nothing was loaded that could be written back
    }
    return internal::ReadFailed<Ship>();
  }
  return ships;
}

Ship *LoadShips() {
  return LoadShips(static_cast<GameFileUpdate *>(nullptr));
}

Ship *ReadShip(int number) {
  FILE *file = internal::OpenRecord(kShipFile, kShipFile.Valid(number), kShipFile.Offset(number));
  if (file == nullptr) {
    return nullptr;
  }
  Ship *ship = new Ship;
  char bytes[internal::kShipRecordSize];
  internal::DecodeShip(bytes, internal::ReadRecordBytes(file, kShipFile, bytes), ship);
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
  if (!internal::CloseAfterReading(file)) {
    delete ship;
    return internal::ReadFailed<Ship>();
  }
  if (ship->owner == 0) {
    delete ship;
    ship = nullptr;
  }
  return ship;
}

bool WriteShip(GameFileUpdate &update, int number, const Ship &ship) {
  char bytes[internal::kShipRecordSize];
  internal::EncodeShip(ship, bytes);
  return internal::WriteRecord(update, kShipFile, number, bytes);
}

bool WriteShip(int number, const Ship &ship) {
  char bytes[internal::kShipRecordSize];
  internal::EncodeShip(ship, bytes);
  return internal::RewriteRecord(kShipFile, number, bytes);
}

}  // namespace zarn
