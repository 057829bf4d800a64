// Planets of pdata.hst: 2 leading bytes, then 500 records of 85 bytes; planet n starts at
// 85 * (n - 1) + 2. Nothing beyond record 500 is read or written.
//
// Every call opens pdata.hst in the game directory itself and closes it before returning.
#ifndef ZARN_RECORDS_PLANET_H_
#define ZARN_RECORDS_PLANET_H_

#include <cstdint>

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
// pdata.hst cannot be opened. A short file still yields every record, from end-of-file values.
// The caller releases the array with delete[].
Planet *LoadPlanets();

// A new planet the caller deletes, or null when pdata.hst cannot be opened or number is not in
// 1..500.
Planet *ReadPlanet(int number);

// Rewrites the whole record `number` (1..500) from `planet`. False when the file cannot be opened,
// the number is invalid (the file is then untouched), a field cannot be written (the fields
// before it stay written) or closing the file fails.
bool WritePlanet(int number, const Planet &planet);

}  // namespace zarn

#endif  // ZARN_RECORDS_PLANET_H_
