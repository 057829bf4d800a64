// Internal to the record library: the readers and writers of every record file on the directory
// of a given GameFiles, with the enrichment asked for, for the program-wide functions (on the
// program-wide directory and switches) and for Game (on its own). Not installed.
//
// Each returns its Status and, on success only, stores what it read, which the caller owns.
// Where memory runs out, std::bad_alloc leaves a call with every file it opened closed and
// nothing kept.
#ifndef ZARN_RECORDS_INTERNAL_RECORD_READERS_H_
#define ZARN_RECORDS_INTERNAL_RECORD_READERS_H_

#include <cstdint>
#include <memory>

#include "zarn/gamefiles/game_file_update.h"
#include "zarn/gamefiles/game_files.h"
#include "zarn/gamefiles/status.h"
#include "zarn/records/internal/record_file.h"
#include "zarn/records/planet.h"
#include "zarn/records/ship.h"
#include "zarn/records/static_data.h"
#include "zarn/strings/xstring.h"

namespace zarn {
namespace internal {

// Static data: one entry of the layout's file, or the whole table of layout.count + 1 elements
// (element 0 never filled). Record is HullSpec, EngineSpec, BeamSpec, TorpSpec, PlanetCoords or
// XString (a planet name), each with its layout.
template <typename Record>
Status ReadEntry(const GameFiles &files, const RecordLayout &layout, int number,
                 std::unique_ptr<Record> *entry);
template <typename Record>
Status LoadTable(const GameFiles &files, const RecordLayout &layout,
                 std::unique_ptr<Record[]> *table);

Status ReadTrueHullSlotIn(const GameFiles &files, int slot, int row,
                          std::unique_ptr<uint16_t> *value);
Status LoadTrueHullRowIn(const GameFiles &files, int row, std::unique_ptr<uint16_t[]> *values);

// The map writers: the file is opened for update (copied from the current directory first where
// the files' fallback allows it and the game directory lacks it or holds it empty) before the
// number is looked at.
Status WritePlanetCoordsIn(const GameFiles &files, int number, const PlanetCoords &coords);
Status WritePlanetNameIn(const GameFiles &files, int number, const XString &name);

// The map tables of a planet load: coordinates and names, each missing where its file cannot be
// read. Applied to planet n by its place n in pdata.hst, not its number field.
struct MapTables {
  std::unique_ptr<PlanetCoords[]> coords;
  std::unique_ptr<XString[]> names;

  void operator()(Planet &planet, int n) const;
};
// Loads them, coordinates first, from the directory of `files`.
MapTables LoadMapTables(const GameFiles &files);

// The specification tables of a ship load, each missing where its file cannot be read.
struct SpecTables {
  std::unique_ptr<HullSpec[]> hulls;
  std::unique_ptr<EngineSpec[]> engines;
  std::unique_ptr<BeamSpec[]> beams;
  std::unique_ptr<TorpSpec[]> torps;

  // Copies the ship's hull and engine, and its beam and torpedo where it carries them; a missing
  // table or a type number without an entry leaves that member as it is.
  void Enrich(Ship &ship) const;
};
// Loads them in the order hulls, engines, beams, torpedoes.
std::unique_ptr<const SpecTables> LoadSpecTables(const GameFiles &files);

// The planets and ships of the directory of `files`, as LoadPlanets and LoadShips (and their
// single readers) give them, enriched when `enrich` says so; `update` as there.
Status LoadPlanetsIn(const GameFiles &files, bool enrich, GameFileUpdate *update,
                     std::unique_ptr<Planet[]> *planets);
Status ReadPlanetIn(const GameFiles &files, bool enrich, int number,
                    std::unique_ptr<Planet> *planet);
Status LoadShipsIn(const GameFiles &files, bool enrich, GameFileUpdate *update,
                   std::unique_ptr<Ship[]> *ships);
// The ship in slot `number` whatever its owner: ReadShip refuses a slot of owner 0 above this.
Status ReadShipIn(const GameFiles &files, bool enrich, int number, std::unique_ptr<Ship> *ship);

}  // namespace internal
}  // namespace zarn

#endif  // ZARN_RECORDS_INTERNAL_RECORD_READERS_H_
