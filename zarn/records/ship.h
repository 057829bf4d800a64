// Ships of ship.hst: 2 leading bytes, then 500 records of 107 bytes; ship n starts at
// 107 * (n - 1) + 2. Nothing beyond record 500 is read or written. Every amount is 16 bits in the
// file: it is widened on reading and written as its low 16 bits.
//
// Every call opens ship.hst in the game directory itself and closes it before returning, except
// the writes through a GameFileUpdate, which keep it open between them.
//
// Threads: one call at a time; EnrichShips, like the game directory, is program-wide, unguarded.
// A program that works on several games, or on several threads, holds a Game (game.h) per game
// instead, whose calls read its own directory and options. With a no-memory handler that throws
// installed (xstring.h), a call here may throw std::bad_alloc, every file it opened closed.
#ifndef ZARN_RECORDS_SHIP_H_
#define ZARN_RECORDS_SHIP_H_

#include <cstdint>

#include "zarn/gamefiles/game_file_update.h"
#include "zarn/records/amounts.h"
#include "zarn/records/static_data.h"
#include "zarn/strings/xstring.h"

namespace zarn {

// Ship slots are numbered 1..kShipCount.
constexpr int kShipCount = 500;

class Ship {
 public:
  uint16_t word0 = 0;
  uint16_t owner = 0;  // 0: the slot holds no ship
  XString fc;
  uint16_t word7 = 0;
  int16_t short9 = 0;
  int16_t short11 = 0;
  uint16_t word13 = 0;
  uint16_t word15 = 0;
  uint16_t engineType = 0;
  uint16_t hullType = 0;
  uint16_t beamType = 0;
  uint16_t beamCount = 0;
  uint16_t word25 = 0;
  uint16_t torpedoType = 0;
  uint16_t word29 = 0;
  uint16_t launcherCount = 0;
  uint16_t word33 = 0;
  uint16_t word35 = 0;
  uint16_t word37 = 0;
  uint16_t word39 = 0;
  uint16_t word41 = 0;
  XString name;  // 20 bytes
  Cargo cargo;   // all seven kinds
  Cargo cargo2;  // amount1 belongs to no field
  uint16_t word87 = 0;
  Cargo cargo3;  // amount1 belongs to no field
  uint16_t word101 = 0;
  uint16_t word103 = 0;
  // Copies of the ship's component specifications, only while EnrichShips is on.
  HullSpec hull;
  EngineSpec engine;
  BeamSpec beam;
  TorpSpec torpedo;
};

// When on, the loaders also copy each ship's hull, engine, beam and torpedo specifications into
// it. Off in the program. A table or record that cannot be read, or a type number of 0 or beyond
// its table, leaves that member as constructed.
extern bool EnrichShips;

// A new array of 501 ships (element n is slot n whatever its owner, element 0 is never loaded),
// or null when ship.hst cannot be opened (errno ENOMEM when memory for its stream ran out) or a
// read of it fails (errno EIO). A short file still yields every record, from end-of-file values.
// The caller releases the array with delete[]. Throws std::bad_alloc when the array, or memory
// the load needs on the way, cannot be allocated (every file is closed again and nothing is kept).
Ship *LoadShips();
// The same, and with an array it has bound `update`, an update of ship.hst, to the file read (see
// GameFileUpdate::Bind), so that the ships can be written back into that file only; after a
// failed read `update` is bound to no file, and writes nothing.
Ship *LoadShips(GameFileUpdate *update);

// A new ship the caller deletes, or null when ship.hst cannot be opened, number is not in 1..500,
// a read of the file fails (errno EIO) or the record's owner is 0.
Ship *ReadShip(int number);

// Rewrites the whole record `number` (1..500) from `ship`. False when the file cannot be opened,
// the number is invalid (the file is then untouched), the record cannot be written (a prefix of
// it may then be in the file) or closing the file fails. The record leaves in one write.
[[nodiscard]] bool WriteShip(int number, const Ship &ship);
// The same through `update`, an update of ship.hst, which is opened at its first write and stays
// open: the record leaves in one positioned write. False when the number is invalid (nothing is
// written) or the update cannot open or write the file (see GameFileUpdate).
[[nodiscard]] bool WriteShip(GameFileUpdate &update, int number, const Ship &ship);

}  // namespace zarn

#endif  // ZARN_RECORDS_SHIP_H_
