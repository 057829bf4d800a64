// Planets of pdata.hst: 2 leading bytes, then 500 records of 85 bytes; planet n starts at
// 85 * (n - 1) + 2. Nothing beyond record 500 is read or written.
//
// Every call opens pdata.hst in the game directory itself and closes it before returning, except
// the writes through a GameFileUpdate, which keep it open between them.
//
// Threads: one call at a time; EnrichPlanets, like the game directory, is program-wide, unguarded.
// A program that works on several games, or on several threads, holds a Game (game.h) per game
// instead, whose calls read its own directory and options. With a no-memory handler that throws
// installed (xstring.h), a call here may throw std::bad_alloc, every file it opened closed.
#ifndef ZARN_RECORDS_PLANET_H_
#define ZARN_RECORDS_PLANET_H_

#include <cstdint>

#include "zarn/gamefiles/game_file_update.h"
#include "zarn/records/amounts.h"
#include "zarn/strings/xstring.h"

namespace zarn {

// Planets are numbered 1..kPlanetCount.
constexpr int kPlanetCount = 500;

struct PlanetPosition {
  uint16_t x = 0;
  uint16_t y = 0;
};

class Planet {
 public:
  PlanetPosition position;  // from xyplan.dat, only while EnrichPlanets is on
  XString name;             // from planet.nm, only while EnrichPlanets is on
  uint16_t word0 = 0;
  uint16_t number = 0;
  XString fc;
  uint16_t word7 = 0;
  uint16_t word9 = 0;
  uint16_t word11 = 0;
  Cargo cargo;
  Resources resources;
  Resources resources2;  // 16 bits each in the file
  uint16_t word65 = 0;
  uint16_t word67 = 0;
  int16_t short69 = 0;
  int16_t short71 = 0;
  uint16_t word73 = 0;
  int32_t long75 = 0;
  uint16_t word79 = 0;
  uint16_t word81 = 0;  // stored in the file as 100 - word81
  uint16_t word83 = 0;
};

// When on, the loaders also fill position and name from xyplan.dat and planet.nm. Off in the
// program.
extern bool EnrichPlanets;

// A new array of 501 planets (element n is planet n, element 0 is never loaded), or null when
// pdata.hst cannot be opened (errno ENOMEM when memory for its stream ran out) or a read of it
// fails (errno EIO). A short file still yields every record, from end-of-file values. The caller
// releases the array with delete[]. Throws std::bad_alloc when the array, or memory the load
// needs on the way, cannot be allocated (every file is closed again and nothing is kept).
Planet *LoadPlanets();
// The same, and with an array it has bound `update`, an update of pdata.hst, to the file read
// (see GameFileUpdate::Bind), so that the planets can be written back into that file only; after
// a failed read `update` is bound to no file, and writes nothing.
Planet *LoadPlanets(GameFileUpdate *update);

// A new planet the caller deletes, or null when pdata.hst cannot be opened, number is not in
// 1..500 or a read of the file fails (errno EIO).
Planet *ReadPlanet(int number);

// Rewrites the whole record `number` (1..500) from `planet`. False when the file cannot be opened,
// the number is invalid (the file is then untouched), the record cannot be written (a prefix of
// it may then be in the file) or closing the file fails. The record leaves in one write.
[[nodiscard]] bool WritePlanet(int number, const Planet &planet);
// The same through `update`, an update of pdata.hst, which is opened at its first write and stays
// open: the record leaves in one positioned write. False when the number is invalid (nothing is
// written) or the update cannot open or write the file (see GameFileUpdate).
[[nodiscard]] bool WritePlanet(GameFileUpdate &update, int number, const Planet &planet);

}  // namespace zarn

#endif  // ZARN_RECORDS_PLANET_H_
