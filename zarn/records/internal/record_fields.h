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

// pdata.hst.
template <class Io>
ZARN_RECORD_LAYOUT void Fields(Io &io, Planet &planet) {
  io.Word(planet.word0);
  io.Word(planet.number);
  io.Text(3, planet.fc);
  io.Word(planet.word7);
  io.Word(planet.word9);
  io.Word(planet.word11);
  io.Long(planet.cargo.amount0);
  io.Long(planet.cargo.amount2);
  io.Long(planet.cargo.amount3);
  io.Long(planet.cargo.amount4);
  // The file keeps kind 6 before kind 5, and kind 1 last.
  io.Long(planet.cargo.amount6);
  io.Long(planet.cargo.amount5);
  io.Long(planet.cargo.amount1);
  io.Long(planet.resources.amount0);
  io.Long(planet.resources.amount2);
  io.Long(planet.resources.amount3);
  io.Long(planet.resources.amount4);
  io.Amount16(planet.resources2.amount0);
  io.Amount16(planet.resources2.amount2);
  io.Amount16(planet.resources2.amount3);
  io.Amount16(planet.resources2.amount4);
  io.Word(planet.word65);
  io.Word(planet.word67);
  io.Short(planet.short69);
  io.Short(planet.short71);
  io.Word(planet.word73);
  io.Long(planet.long75);
  io.Word(planet.word79);
  io.HundredLess(planet.word81);
  io.Word(planet.word83);
}

// The second and third cargo of a ship, which have no amount1.
template <class Io>
ZARN_RECORD_LAYOUT void ShipCargoFields(Io &io, Cargo &cargo) {
  io.Amount16(cargo.amount0);
  io.Amount16(cargo.amount2);
  io.Amount16(cargo.amount3);
  io.Amount16(cargo.amount4);
  io.Amount16(cargo.amount6);
  io.Amount16(cargo.amount5);
}

// ship.hst: every amount of a ship is 16 bits in the file.
template <class Io>
ZARN_RECORD_LAYOUT void Fields(Io &io, Ship &ship) {
  io.Word(ship.word0);
  io.Word(ship.owner);
  io.Text(3, ship.fc);
  io.Word(ship.word7);
  io.Short(ship.short9);
  io.Short(ship.short11);
  io.Word(ship.word13);
  io.Word(ship.word15);
  io.Word(ship.engineType);
  io.Word(ship.hullType);
  io.Word(ship.beamType);
  io.Word(ship.beamCount);
  io.Word(ship.word25);
  io.Word(ship.torpedoType);
  io.Word(ship.word29);
  io.Word(ship.launcherCount);
  io.Word(ship.word33);
  io.Word(ship.word35);
  io.Word(ship.word37);
  io.Word(ship.word39);
  io.Word(ship.word41);
  io.Amount16(ship.cargo.amount6);  // ahead of the name
  io.Text(20, ship.name);
  io.Amount16(ship.cargo.amount0);
  io.Amount16(ship.cargo.amount2);
  io.Amount16(ship.cargo.amount3);
  io.Amount16(ship.cargo.amount4);
  io.Amount16(ship.cargo.amount5);
  ShipCargoFields(io, ship.cargo2);
  io.Word(ship.word87);
  ShipCargoFields(io, ship.cargo3);
  io.Word(ship.word101);
  io.Word(ship.word103);
  io.Amount16(ship.cargo.amount1);  // the record's last field
}

// The cost of an engine, a beam or a torpedo: amount1 first, then the minerals.
template <class Io>
ZARN_RECORD_LAYOUT void CostFields(Io &io, BuildAmount &cost) {
  io.Amount16(cost.amount1);
  io.Amount16(cost.amount2);
  io.Amount16(cost.amount3);
  io.Amount16(cost.amount4);
}

// hullspec.dat.
template <class Io>
ZARN_RECORD_LAYOUT void Fields(Io &io, HullSpec &hull) {
  io.Text(30, hull.name);
  io.Word(hull.word30);
  io.Word(hull.word32);
  io.Amount16(hull.cost.amount2);
  io.Amount16(hull.cost.amount3);
  io.Amount16(hull.cost.amount4);
  for (uint16_t *word : {&hull.word40, &hull.word42, &hull.word44, &hull.word46, &hull.word48,
                         &hull.word50, &hull.word52, &hull.word54, &hull.word56}) {
    io.Word(*word);
  }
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
  io.Word(beam.word28);
  io.Word(beam.word30);
  io.Word(beam.word32);
  io.Word(beam.word34);
}

// torpspec.dat.
template <class Io>
ZARN_RECORD_LAYOUT void Fields(Io &io, TorpSpec &torp) {
  io.Text(20, torp.name);
  io.Word(torp.word20);
  CostFields(io, torp.cost);
  io.Word(torp.word30);
  io.Word(torp.word32);
  io.Word(torp.word34);
  io.Word(torp.word36);
}

// xyplan.dat.
template <class Io>
ZARN_RECORD_LAYOUT void Fields(Io &io, PlanetCoords &coords) {
  io.Word(coords.x);
  io.Word(coords.y);
  io.Word(coords.extra);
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
