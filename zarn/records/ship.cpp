#include "zarn/records/ship.h"

#include <memory>

#include "zarn/gamefiles/internal/game_files.h"
#include "zarn/records/internal/record_codec.h"
#include "zarn/records/internal/record_fields.h"
#include "zarn/records/internal/record_file.h"
#include "zarn/records/internal/record_readers.h"

namespace zarn {

bool EnrichShips = false;

namespace internal {

namespace {

// Copies entry `number` of a loaded table into `member`; a missing table or a number without an
// entry leaves the member as it is, so nothing is ever read outside a table.
template <typename Spec>
void CopyEntry(const std::unique_ptr<Spec[]> &table, int count, int number, Spec &member) {
  if (table != nullptr && number >= 1 && number <= count) {
    member = table[number];
  }
}

// Copies the record `number` of the layout's file, read singly, into `member`; a record that
// cannot be read leaves the member as it is.
template <typename Spec>
void CopyRecord(const GameFiles &files, const RecordLayout &layout, int number, Spec &member) {
  std::unique_ptr<Spec> record;
  if (ReadEntry(files, layout, number, &record).ok()) {
    member = *record;
  }
}

// The records for a ship read singly while its enrichment is on.
void EnrichFromSpecRecords(const GameFiles &files, Ship &ship) {
  CopyRecord(files, kHullSpecFile, ship.hullType, ship.hull);
  CopyRecord(files, kEngineSpecFile, ship.engineType, ship.engine);
  if (ship.beamCount != 0) {
    CopyRecord(files, kBeamSpecFile, ship.beamType, ship.beam);
  }
  if (ship.launcherCount != 0) {
    CopyRecord(files, kTorpSpecFile, ship.torpedoType, ship.torpedo);
  }
}

// The tables for a load while its enrichment is on.
struct LoadedSpecs {
  std::unique_ptr<const SpecTables> tables;

  void operator()(Ship &ship, int) const {
    if (tables != nullptr) {
      tables->Enrich(ship);
    }
  }
};

}  // namespace

void SpecTables::Enrich(Ship &ship) const {
  CopyEntry(hulls, kHullSpecCount, ship.hullType, ship.hull);
  CopyEntry(engines, kEngineSpecCount, ship.engineType, ship.engine);
  if (ship.beamCount != 0) {
    CopyEntry(beams, kBeamSpecCount, ship.beamType, ship.beam);
  }
  if (ship.launcherCount != 0) {
    CopyEntry(torps, kTorpSpecCount, ship.torpedoType, ship.torpedo);
  }
}

std::unique_ptr<const SpecTables> LoadSpecTables(const GameFiles &files) {
  // Each table that cannot be read stays missing; those loaded go again should a later one throw.
  std::unique_ptr<SpecTables> tables(new SpecTables);
  static_cast<void>(LoadTable(files, kHullSpecFile, &tables->hulls));
  static_cast<void>(LoadTable(files, kEngineSpecFile, &tables->engines));
  static_cast<void>(LoadTable(files, kBeamSpecFile, &tables->beams));
  static_cast<void>(LoadTable(files, kTorpSpecFile, &tables->torps));
  return tables;
}

// Compiled here, beside the loader, so that the reader and writer stay in registers and every
// field's offset is worked out at compile time.
void DecodeShip(const char *bytes, size_t size, Ship *ship) {
  Decode(bytes, size, *ship);
}

void EncodeShip(const Ship &ship, char *bytes) {
  Encode(ship, bytes);
}

void RewriteShipFC(const char *bytes, size_t size, std::string_view fc, char *out) {
  Rewrite(bytes, size, kShipRecordSize, &Ship::fc, fc, out);
}

Status LoadShipsIn(const GameFiles &files, bool enrich, GameFileUpdate *update,
                   std::unique_ptr<Ship[]> *ships) {
  // Loaded in the order hulls, engines, beams, torpedoes, and released after the last record.
  return LoadRecords<Ship, kShipRecordSize, DecodeShip>(
      files, kShipFile, update,
      [&files, enrich] { return LoadedSpecs{enrich ? LoadSpecTables(files) : nullptr}; }, ships);
}

Status ReadShipIn(const GameFiles &files, bool enrich, int number, std::unique_ptr<Ship> *ship) {
  return ReadRecord<Ship, kShipRecordSize, DecodeShip>(
      files, kShipFile, number,
      [&files, enrich](Ship &read) {
        if (enrich) {
          EnrichFromSpecRecords(files, read);
        }
      },
      ship);
}

}  // namespace internal

Ship *LoadShips(GameFileUpdate *update) {
  std::unique_ptr<Ship[]> ships;
  return internal::Legacy(
      internal::LoadShipsIn(internal::DefaultGameFiles(), EnrichShips, update, &ships), ships);
}

Ship *LoadShips() {
  return LoadShips(static_cast<GameFileUpdate *>(nullptr));
}

Ship *ReadShip(int number) {
  std::unique_ptr<Ship> ship;
  const Status status =
      internal::ReadShipIn(internal::DefaultGameFiles(), EnrichShips, number, &ship);
  if (status.ok() && ship->owner == 0) {
    return nullptr;  // the slot holds no ship
  }
  return internal::Legacy(status, ship);
}

bool WriteShip(GameFileUpdate &update, int number, const Ship &ship) {
  return internal::WriteEncoded<Ship, internal::kShipRecordSize, internal::EncodeShip>(
             update, internal::kShipFile, number, ship)
      .ok();
}

bool WriteShip(int number, const Ship &ship) {
  return internal::RewriteEncoded<Ship, internal::kShipRecordSize, internal::EncodeShip>(
             internal::DefaultGameFiles(), internal::kShipFile, number, ship)
      .ok();
}

}  // namespace zarn
