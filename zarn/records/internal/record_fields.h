// Internal to the record library: the one layout of every record of the game's files, as
// Fields(Io &, Record &) templates that name each member in file order with its conversion. A
// FieldReader runs them to decode a record and a FieldWriter to encode it (see record_codec.h);
// each record's size in the file is the size of its layout. Not installed.
#ifndef ZARN_RECORDS_INTERNAL_RECORD_FIELDS_H_
#define ZARN_RECORDS_INTERNAL_RECORD_FIELDS_H_

#include <cstdint>

#include "zarn/records/internal/record_codec.h"
#include "zarn/records/planet.h"
#include "zarn/records/ship.h"
#include "zarn/records/static_data.h"
#include "zarn/strings/xstring.h"

namespace zarn {
namespace internal {

// Consecutive fields of one conversion, in the order given.
template <class Io, class... Members>
ZARN_RECORD_LAYOUT void Words(Io &io, Members &...members) {
  (io.Word(members), ...);
}
template <class Io, class... Members>
ZARN_RECORD_LAYOUT void Shorts(Io &io, Members &...members) {
  (io.Short(members), ...);
}
template <class Io, class... Members>
ZARN_RECORD_LAYOUT void Longs(Io &io, Members &...members) {
  (io.Long(members), ...);
}
template <class Io, class... Members>
ZARN_RECORD_LAYOUT void Amounts16(Io &io, Members &...members) {
  (io.Amount16(members), ...);
}

// pdata.hst.
template <class Io>
ZARN_RECORD_LAYOUT void Fields(Io &io, Planet &planet) {
  Words(io, planet.word0, planet.number);
  io.Text(3, planet.fc);
  Words(io, planet.word7, planet.word9, planet.word11);
  // The file keeps kind 6 before kind 5, and kind 1 last.
  Cargo &cargo = planet.cargo;
  Longs(io, cargo.amount0, cargo.amount2, cargo.amount3, cargo.amount4, cargo.amount6,
        cargo.amount5, cargo.amount1);
  Resources &resources = planet.resources;
  Longs(io, resources.amount0, resources.amount2, resources.amount3, resources.amount4);
  Resources &resources2 = planet.resources2;
  Amounts16(io, resources2.amount0, resources2.amount2, resources2.amount3, resources2.amount4);
  Words(io, planet.word65, planet.word67);
  Shorts(io, planet.short69, planet.short71);
  io.Word(planet.word73);
  io.Long(planet.long75);
  io.Word(planet.word79);
  io.HundredLess(planet.word81);
  io.Word(planet.word83);
}

// The second and third cargo of a ship, which have no amount1 and keep kind 6 before kind 5.
template <class Io>
ZARN_RECORD_LAYOUT void ShipCargoFields(Io &io, Cargo &cargo) {
  Amounts16(io, cargo.amount0, cargo.amount2, cargo.amount3, cargo.amount4, cargo.amount6,
            cargo.amount5);
}

// ship.hst: every amount of a ship is 16 bits in the file.
template <class Io>
ZARN_RECORD_LAYOUT void Fields(Io &io, Ship &ship) {
  Words(io, ship.word0, ship.owner);
  io.Text(3, ship.fc);
  io.Word(ship.word7);
  Shorts(io, ship.short9, ship.short11);
  Words(io, ship.word13, ship.word15, ship.engineType, ship.hullType, ship.beamType, ship.beamCount,
        ship.word25, ship.torpedoType, ship.word29, ship.launcherCount, ship.word33, ship.word35,
        ship.word37, ship.word39, ship.word41);
  io.Amount16(ship.cargo.amount6);  // ahead of the name
  io.Text(20, ship.name);
  Amounts16(io, ship.cargo.amount0, ship.cargo.amount2, ship.cargo.amount3, ship.cargo.amount4,
            ship.cargo.amount5);
  ShipCargoFields(io, ship.cargo2);
  io.Word(ship.word87);
  ShipCargoFields(io, ship.cargo3);
  Words(io, ship.word101, ship.word103);
  io.Amount16(ship.cargo.amount1);  // the record's last field
}

// The cost of an engine, a beam or a torpedo: amount1 first, then the minerals.
template <class Io>
ZARN_RECORD_LAYOUT void CostFields(Io &io, BuildAmount &cost) {
  Amounts16(io, cost.amount1, cost.amount2, cost.amount3, cost.amount4);
}

// hullspec.dat.
template <class Io>
ZARN_RECORD_LAYOUT void Fields(Io &io, HullSpec &hull) {
  io.Text(30, hull.name);
  Words(io, hull.word30, hull.word32);
  Amounts16(io, hull.cost.amount2, hull.cost.amount3, hull.cost.amount4);
  Words(io, hull.word40, hull.word42, hull.word44, hull.word46, hull.word48, hull.word50,
        hull.word52, hull.word54, hull.word56);
  // Unlike the other three files, the hull keeps the cost's amount1 behind everything else.
  io.Amount16(hull.cost.amount1);
}

// engspec.dat.
template <class Io>
ZARN_RECORD_LAYOUT void Fields(Io &io, EngineSpec &engine) {
  io.Text(20, engine.name);
  CostFields(io, engine.cost);
  io.Word(engine.word28);
  for (int w = 1; w <= 9; ++w) {
    io.DWord(engine.dwords30[w]);
  }
}

// beamspec.dat.
template <class Io>
ZARN_RECORD_LAYOUT void Fields(Io &io, BeamSpec &beam) {
  io.Text(20, beam.name);
  CostFields(io, beam.cost);
  Words(io, beam.word28, beam.word30, beam.word32, beam.word34);
}

// torpspec.dat.
template <class Io>
ZARN_RECORD_LAYOUT void Fields(Io &io, TorpSpec &torp) {
  io.Text(20, torp.name);
  io.Word(torp.word20);
  CostFields(io, torp.cost);
  Words(io, torp.word30, torp.word32, torp.word34, torp.word36);
}

// xyplan.dat.
template <class Io>
ZARN_RECORD_LAYOUT void Fields(Io &io, PlanetCoords &coords) {
  Words(io, coords.x, coords.y, coords.extra);
}

// planet.nm: a record is the name alone.
template <class Io>
ZARN_RECORD_LAYOUT void Fields(Io &io, XString &name) {
  io.Text(kPlanetNameWidth, name);
}

// truehull.dat: one slot is a word, and a row its kTrueHullSlotCount slots, into elements
// 1..kTrueHullSlotCount of the row's table.
template <class Io>
ZARN_RECORD_LAYOUT void Fields(Io &io, uint16_t &slot) {
  io.Word(slot);
}
struct TrueHullRow {
  uint16_t *slots;  // kTrueHullSlotCount + 1 elements, not owned
};
template <class Io>
ZARN_RECORD_LAYOUT void Fields(Io &io, TrueHullRow &row) {
  for (int s = 1; s <= kTrueHullSlotCount; ++s) {
    Fields(io, row.slots[s]);
  }
}

}  // namespace internal
}  // namespace zarn

#endif  // ZARN_RECORDS_INTERNAL_RECORD_FIELDS_H_
