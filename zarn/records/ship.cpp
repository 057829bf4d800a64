#include "zarn/records/ship.h"

#include <memory>

#include "zarn/records/internal/record_codec.h"
#include "zarn/records/internal/record_fields.h"
#include "zarn/records/internal/record_file.h"

namespace zarn {

bool EnrichShips = false;

namespace {

using internal::kShipFile;

// Copies entry `number` of a loaded table into `member`; a missing table or a number without an
// entry leaves the member as it is, so nothing is ever read outside a table.
template <typename Spec>
void CopyEntry(const std::unique_ptr<Spec[]> &table, int count, int number, Spec &member) {
  if (table != nullptr && number >= 1 && number <= count) {
    member = table[number];
  }
}

// Copies a record read singly into `member` and releases it; null leaves the member as it is.
template <typename Spec>
void TakeRecord(Spec *record, Spec &member) {
  if (const std::unique_ptr<Spec> taken{record}) {
    member = *taken;
  }
}

// The tables are loaded in the order of the members; those loaded go again should a later one
// throw.
struct SpecTables {
  std::unique_ptr<HullSpec[]> hulls{LoadHullSpecs()};
  std::unique_ptr<EngineSpec[]> engines{LoadEngineSpecs()};
  std::unique_ptr<BeamSpec[]> beams{LoadBeamSpecs()};
  std::unique_ptr<TorpSpec[]> torps{LoadTorpSpecs()};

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

// The tables for a load while EnrichShips is on.
struct LoadedSpecs {
  std::unique_ptr<const SpecTables> tables;

  void operator()(Ship &ship, int) const {
    if (tables != nullptr) {
      tables->Enrich(ship);
    }
  }
};

// The records for a ship read singly while EnrichShips is on.
void EnrichFromSpecRecords(Ship &ship) {
  TakeRecord(ReadHullSpec(ship.hullType), ship.hull);
  TakeRecord(ReadEngineSpec(ship.engineType), ship.engine);
  if (ship.beamCount != 0) {
    TakeRecord(ReadBeamSpec(ship.beamType), ship.beam);
  }
  if (ship.launcherCount != 0) {
    TakeRecord(ReadTorpSpec(ship.torpedoType), ship.torpedo);
  }
}

}  // namespace

namespace internal {

// Compiled here, beside the loader, so that the reader and writer stay in registers and every
// field's offset is worked out at compile time.
void DecodeShip(const char *bytes, size_t size, Ship *ship) {
  Decode(bytes, size, *ship);
}

void EncodeShip(const Ship &ship, char *bytes) {
  Encode(ship, bytes);
}

}  // namespace internal

Ship *LoadShips(GameFileUpdate *update) {
  // Loaded in the order hulls, engines, beams, torpedoes, and released after the last record.
  return internal::LoadRecords<Ship, internal::kShipRecordSize, internal::DecodeShip>(
      kShipFile, update,
      [] { return LoadedSpecs{EnrichShips ? std::make_unique<const SpecTables>() : nullptr}; });
}

Ship *LoadShips() {
  return LoadShips(static_cast<GameFileUpdate *>(nullptr));
}

Ship *ReadShip(int number) {
  std::unique_ptr<Ship> ship =
      internal::ReadRecord<Ship, internal::kShipRecordSize, internal::DecodeShip>(
          kShipFile, number, [](Ship &read) {
            if (EnrichShips) {
              EnrichFromSpecRecords(read);
            }
          });
  return ship != nullptr && ship->owner != 0 ? ship.release() : nullptr;
}

bool WriteShip(GameFileUpdate &update, int number, const Ship &ship) {
  return internal::WriteEncoded<Ship, internal::kShipRecordSize, internal::EncodeShip>(
      update, kShipFile, number, ship);
}

bool WriteShip(int number, const Ship &ship) {
  return internal::RewriteEncoded<Ship, internal::kShipRecordSize, internal::EncodeShip>(
      kShipFile, number, ship);
}

}  // namespace zarn
