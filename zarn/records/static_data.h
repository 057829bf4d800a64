// The game's static data files: the component specifications (hullspec.dat, engspec.dat,
// beamspec.dat, torpspec.dat), the hull table truehull.dat and the planet map files xyplan.dat
// and planet.nm.
//
// Records are numbered from 1; record n of a file of R-byte records starts at (n - 1) * R. Each
// call opens its file with the current-directory fallback (see OpenGameFile) and closes it before
// returning. Reads past the end of a file are not detected: such fields hold the codec's
// end-of-file values. A read that fails, though, makes every reader return null (errno EIO), as
// for a file that cannot be opened. Everything returned is new and belongs to the caller: single
// objects are released with delete, tables with delete[]. Element 0 of every table is never filled.
//
// Threads: one call at a time; the game directory the files are read from is program-wide.
// A program that works on several games, or on several threads, holds a Game (game.h) per game
// instead, whose calls read its own directory and options. With a no-memory handler that throws
// installed (xstring.h), a call here may throw std::bad_alloc, every file it opened closed.
#ifndef ZARN_RECORDS_STATIC_DATA_H_
#define ZARN_RECORDS_STATIC_DATA_H_

#include <cstdint>

#include "zarn/records/amounts.h"
#include "zarn/records/planet.h"
#include "zarn/strings/xstring.h"

namespace zarn {

// Valid record numbers of the specification files, 1..count; their tables have count + 1
// elements.
constexpr int kHullSpecCount = 120;
constexpr int kEngineSpecCount = 9;
constexpr int kBeamSpecCount = 10;
constexpr int kTorpSpecCount = 10;
// Slots of one truehull.dat row, 1..kTrueHullSlotCount.
constexpr int kTrueHullSlotCount = 20;
// Bytes of one planet.nm name.
constexpr int kPlanetNameWidth = 20;

// hullspec.dat: 60-byte records, numbers 1..120.
class HullSpec {
 public:
  XString name;  // 30 bytes
  uint16_t word30 = 0;
  uint16_t word32 = 0;
  BuildAmount cost;  // minerals at 34..39, amount1 at 58 (the record's last field)
  uint16_t word40 = 0;
  uint16_t word42 = 0;
  uint16_t word44 = 0;
  uint16_t word46 = 0;
  uint16_t word48 = 0;
  uint16_t word50 = 0;
  uint16_t word52 = 0;
  uint16_t word54 = 0;
  uint16_t word56 = 0;
};

// engspec.dat: 66-byte records, numbers 1..9.
class EngineSpec {
 public:
  XString name;  // 20 bytes
  BuildAmount cost;
  uint16_t word28 = 0;
  uint32_t dwords30[10] = {};  // elements 1..9 from the file; element 0 is never filled
};

// beamspec.dat: 36-byte records, numbers 1..10.
class BeamSpec {
 public:
  XString name;  // 20 bytes
  BuildAmount cost;
  uint16_t word28 = 0;
  uint16_t word30 = 0;
  uint16_t word32 = 0;
  uint16_t word34 = 0;
};

// torpspec.dat: 38-byte records, numbers 1..10.
class TorpSpec {
 public:
  XString name;  // 20 bytes
  uint16_t word20 = 0;
  BuildAmount cost;
  uint16_t word30 = 0;
  uint16_t word32 = 0;
  uint16_t word34 = 0;
  uint16_t word36 = 0;
};

// xyplan.dat: 500 records of 6 bytes.
struct PlanetCoords {
  uint16_t x = 0;
  uint16_t y = 0;
  uint16_t extra = 0;
};

// Null when the file cannot be opened, the number is invalid or a read fails (errno EIO).
HullSpec *ReadHullSpec(int number);
EngineSpec *ReadEngineSpec(int number);
BeamSpec *ReadBeamSpec(int number);
TorpSpec *ReadTorpSpec(int number);

// Tables of 121, 10, 11 and 11 elements; null when the file cannot be opened or a read of it
// fails (errno EIO).
HullSpec *LoadHullSpecs();
EngineSpec *LoadEngineSpecs();
BeamSpec *LoadBeamSpecs();
TorpSpec *LoadTorpSpecs();

// truehull.dat: rows of 20 16-bit slots. Null when the file cannot be opened, the slot is not in
// 1..20, the row is below 1 or a read fails (errno EIO). A row is 21 values, element s being
// slot s.
uint16_t *ReadTrueHullSlot(int slot, int row);
uint16_t *LoadTrueHullRow(int row);

// Planet numbers 1..500. Null when the file cannot be opened, the number is invalid or a read
// fails (errno EIO).
PlanetCoords *ReadPlanetCoords(int number);
PlanetCoords *LoadPlanetCoords();  // 501 elements
XString *ReadPlanetName(int number);
XString *LoadPlanetNames();  // 501 elements, element 0 empty

// Write one entry in place, opening the file for update (copied first from the current directory
// when the game directory lacks it or holds it empty). False when the file cannot be opened, the
// number is invalid, a write fails or closing the file fails.
[[nodiscard]] bool WritePlanetCoords(int number, const PlanetCoords &coords);
[[nodiscard]] bool WritePlanetName(int number, const XString &name);

}  // namespace zarn

#endif  // ZARN_RECORDS_STATIC_DATA_H_
