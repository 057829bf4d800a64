// A game directory as one object: its files and lock, the tables of its planets and ships as the
// bytes read from pdata.hst and ship.hst, and its static data files. A program may hold as many
// Games as it likes, several on one directory too; nothing of one is shared with another (but a
// file system handed to both), and nothing is program-wide: a Game reads its options only, never
// EnrichPlanets or EnrichShips.
//
// Every call returns a Status: on failure it says what failed in which file, and whatever the
// call was to store is left as it was (but a record that memory runs out in may be left part
// filled). No call prints, ends the program or throws for a file's
// failure, and memory that runs out is kNoMemory, except inside XString, which by default ends
// the program with its report (see xstring.h): a host that must never be ended installs a
// no-memory handler that throws std::bad_alloc (SetNoMemoryHandler), which every Game call
// turns into kNoMemory. What a call hands out belongs to the caller.
//
// Threads: distinct Games may be used from distinct threads with no locking (unless they share a
// file system that keeps state: see GameOptions::file_system); one Game is for one thread at a
// time. (Two Games on one directory share the files on disk as two programs would:
// the game's lock, Lock, is how runs on it take turns.)
#ifndef ZARN_RECORDS_GAME_H_
#define ZARN_RECORDS_GAME_H_

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>

#include "zarn/gamefiles/game_files.h"
#include "zarn/gamefiles/status.h"
#include "zarn/records/planet.h"
#include "zarn/records/record_table.h"
#include "zarn/records/ship.h"
#include "zarn/records/static_data.h"
#include "zarn/strings/xstring.h"

namespace zarn {

namespace internal {
struct MapTables;
struct SpecTables;
}  // namespace internal

struct GameOptions {
  // What EnrichPlanets and EnrichShips say for the program-wide functions: planets read with
  // their coordinates and names from xyplan.dat and planet.nm, ships with copies of their hull,
  // engine, beam and torpedo specifications.
  bool enrich_planets = false;
  bool enrich_ships = false;
  // Whether the static data files may be taken from the current directory when the game
  // directory lacks them, and copied from there before a map file is written (as the
  // program-wide functions do). Off, every file is the game directory's own.
  bool current_directory_fallback = false;
  // The file system through which the Game's files make their calls to the system (GameFiles):
  // null, the system's own. The log's writes, flushes and cuts (WriteStreamFile and its kind, on
  // a stream of the caller's) go to the system's own whatever is set here. Internal to zarn and
  // its tests, which hand a faulty one over here; the Game shares it with its files for as long
  // as they live. One that keeps state (the tests' faulty one counts calls) is for one thread at
  // a time, so Games that share it are too.
  std::shared_ptr<internal::FileSystem> file_system;
};

class Game {
 public:
  // A game on `directory` (as given; UTF-8 on Windows) with `options`. On POSIX it opens the
  // directory itself, once (GameFiles::HoldDirectory), and keeps to that directory from then on,
  // whatever is renamed or repointed later; a directory that cannot be opened then (a missing
  // one, say) stays none for the Game, whose calls fail as in a missing directory. The files are
  // opened by the calls that need them. On success stores the new Game, which the caller owns, in
  // *game; on failure (kInvalidArgument for a null directory, kNoMemory) stores null.
  static Status Open(const char *directory, const GameOptions &options,
                     std::unique_ptr<Game> *game);

  ~Game();
  Game(const Game &) = delete;
  Game &operator=(const Game &) = delete;

  const GameFiles &files() const { return files_; }
  const GameOptions &options() const { return options_; }

  // Tries once, without waiting, to take the game's lock as a run that changes nothing takes it
  // (GameLock::TryTakeWithLog, Log::kIfThere): the directory's where it allows one, and the log
  // `log`'s where there is one (on Windows, where the lock lives in the log, it is created if
  // missing, never cut). kBusy when another run, in this process or another, holds either;
  // kNotFound or kIOError when the directory cannot be opened or a lock fails, kNoMemory when the
  // system had no memory for it. OK also where the file system has no locks. Held until Unlock or
  // the Game's end.
  Status Lock(const char *log = "zarn.log");
  // The same as a run that writes the game takes it (Log::kHeld): the log is held open under the
  // lock, created when missing (never cut), and locked, for CreateLog to cut and write; kRefused
  // or kNotFound also when it is a link, has a second name or cannot be created.
  Status LockForRun(const char *log = "zarn.log");
  void Unlock();
  bool locked() const;

  // The run's log, cut to 0 bytes, as a stream the caller closes: the very file that LockForRun
  // holds, whatever has taken its name since, by the rules and with the results of
  // GameFiles::Create(log, others); where the lock holds no log, GameFiles::Create itself. The
  // lock on the log goes with the stream, at its close.
  Status CreateLog(const char *log, std::initializer_list<const char *> others, FILE **stream);

  // Read pdata.hst or ship.hst into its table, in one read, binding the table's writes to the
  // very file read; with the enrichment asked for, the map or specification tables too (each
  // left out where its file cannot be read). A table loaded again forgets the earlier load. On
  // failure (kNotFound, kIOError for a read that failed, kNoMemory) the table holds nothing.
  Status LoadPlanets();
  Status LoadShips();

  PlanetTable &planets() { return *planets_; }
  const PlanetTable &planets() const { return *planets_; }
  ShipTable &ships() { return *ships_; }
  const ShipTable &ships() const { return *ships_; }

  // Record `number` from its table as LoadPlanets() or LoadShips() gives element `number`, with
  // the enrichment the options ask for. The table must be loaded (else kInvalidArgument).
  Status ReadPlanet(int number, Planet *planet) const;
  Status ReadShip(int number, Ship *ship) const;
  // The whole record `number` from `planet` or `ship` into its file (see RecordTable::WriteFC).
  Status WritePlanet(int number, const Planet &planet);
  Status WriteShip(int number, const Ship &ship);

  // Ends the work on pdata.hst and ship.hst (RecordTable::Finish of each): the first failure.
  Status Finish();

  // The static data files, with the current-directory fallback as the options say. Single
  // records and whole tables (element 0 never filled) as static_data.h reads them; a read past
  // the end of a file gives the codec's end-of-file values. kInvalidArgument for a number
  // outside the file's records.
  Status ReadHullSpec(int number, HullSpec *hull) const;
  Status ReadEngineSpec(int number, EngineSpec *engine) const;
  Status ReadBeamSpec(int number, BeamSpec *beam) const;
  Status ReadTorpSpec(int number, TorpSpec *torpedo) const;
  Status LoadHullSpecs(std::unique_ptr<HullSpec[]> *table) const;
  Status LoadEngineSpecs(std::unique_ptr<EngineSpec[]> *table) const;
  Status LoadBeamSpecs(std::unique_ptr<BeamSpec[]> *table) const;
  Status LoadTorpSpecs(std::unique_ptr<TorpSpec[]> *table) const;
  Status ReadTrueHullSlot(int slot, int row, uint16_t *value) const;
  Status LoadTrueHullRow(int row, std::unique_ptr<uint16_t[]> *slots) const;
  Status ReadPlanetCoords(int number, PlanetCoords *coords) const;
  Status LoadPlanetCoords(std::unique_ptr<PlanetCoords[]> *table) const;
  Status ReadPlanetName(int number, XString *name) const;
  Status LoadPlanetNames(std::unique_ptr<XString[]> *table) const;
  // One entry in place (kIOError also when the close fails).
  Status WritePlanetCoords(int number, const PlanetCoords &coords);
  Status WritePlanetName(int number, const XString &name);

 private:
  Game(const char *directory, const GameOptions &options);

  GameOptions options_;
  GameFiles files_;
  std::unique_ptr<GameLock> lock_;
  std::unique_ptr<PlanetTable> planets_;
  std::unique_ptr<ShipTable> ships_;
  std::unique_ptr<const internal::MapTables> maps_;    // for enriched planets
  std::unique_ptr<const internal::SpecTables> specs_;  // for enriched ships
};

}  // namespace zarn

#endif  // ZARN_RECORDS_GAME_H_
