/*
 * Puts one game directory behind calls that return a Status. Record reads and writes go through
 * planets_ and ships_, which LoadPlanets and LoadShips fill first, while the static data calls go
 * straight to files_ and need no load. Work that may allocate here mostly runs inside Guarded, the
 * one place where std::bad_alloc becomes kNoMemory. The loads also build maps_ and specs_ when the
 * options ask for them, and ReadPlanet and ReadShip later apply these to each record they hand
 * out.
 */
#include "zarn/records/game.h"

#include <cerrno>
#include <new>
#include <utility>

#include "zarn/records/internal/record_file.h"
#include "zarn/records/internal/record_readers.h"

namespace zarn {

namespace {

using internal::RecordLayout;

// The status of `call`, or kNoMemory for `file` when memory runs out in it.
template <typename Call>
Status Guarded(const char *file, Call call) {
  // Only std::bad_alloc is caught; another exception would pass through to the caller. `call` runs
  // before Guarded returns, so the lambdas below may capture locals by reference.
  try {
    return call();
  } catch (const std::bad_alloc &) {
    return Status::NoMemory(file);
  }
}

// What `read` reads into a new value, given to *value (left as it was on failure).
template <typename Value, typename Read>
Status ReadValue(const char *file, Value *value, Read read) {
  return Guarded(file, [value, &read] {
    std::unique_ptr<Value> got;
    const Status status = read(&got);
    // An OK status must come with a value in `got`, which is dereferenced unchecked. The copy
    // stays inside Guarded because copying an XString may itself run out of memory.
    if (status.ok()) {
      *value = *got;
    }
    return status;
  });
}

// A record of a static data file into *record, and a whole file into its table.
template <typename Record>
Status ReadInto(const GameFiles &files, const RecordLayout &layout, int number, Record *record) {
  return ReadValue(layout.name, record, [&](std::unique_ptr<Record> *got) {
    return internal::ReadEntry(files, layout, number, got);
  });
}

template <typename Record>
Status LoadInto(const GameFiles &files, const RecordLayout &layout,
                std::unique_ptr<Record[]> *table) {
  return Guarded(layout.name, [&] { return internal::LoadTable(files, layout, table); });
}

}  // namespace

// files_ must be built before the two tables, which take it in their constructors; the order of
// the members in the class decides this, not the order of this list.
Game::Game(const char *directory, const GameOptions &options)
    : options_(options),
      files_(directory, options.current_directory_fallback, options.file_system),
      lock_(new GameLock),
      planets_(new PlanetTable(files_)),
      ships_(new ShipTable(files_)) {
  // A directory that cannot be held is one in which every later call fails, as it would by path.
  if (files_.HoldDirectory().IsNoMemory()) {
    // A constructor has no Status to return, so the shortage is thrown for the Guarded in Open to
    // turn into kNoMemory. The members built so far are destroyed on the way out.
    throw std::bad_alloc();
  }
}

// Defined here because the header only declares MapTables and SpecTables, and deleting them needs
// their full types. Members go in reverse order, so the tables are destroyed before lock_ and
// files_.
Game::~Game() = default;

Status Game::Open(const char *directory, const GameOptions &options, std::unique_ptr<Game> *game) {
  // Clearing first makes every failure below leave null, but it also ends a Game the pointer
  // already held, even when the new one cannot be opened.
  game->reset();
  if (directory == nullptr) {
    return Status::InvalidArgument("", "no game directory");
  }
  return Guarded("", [&] {
    game->reset(new Game(directory, options));
    return Status();
  });
}

namespace {

// Reads errno for kFailed, so nothing that may change errno can come between the lock attempt and
// this call.
Status LockStatus(GameLock::Outcome outcome, const char *log) {
  switch (outcome) {
    case GameLock::Outcome::kTaken:
      return Status();
    case GameLock::Outcome::kBusy:
      return Status::Busy(log);
    case GameLock::Outcome::kFailed:
      break;
  }
  return Status::FromError(log, errno, "cannot be locked");
}

}  // namespace

Status Game::Lock(const char *log) {
  // Without this, a failure that sets no errno would be reported with the error of some earlier,
  // unrelated call.
  errno = 0;
  return Guarded(log, [&] {
    return LockStatus(lock_->TryTakeWithLog(files_, log, GameLock::Log::kIfThere), log);
  });
}

Status Game::LockForRun(const char *log) {
  errno = 0;
  return Guarded(log, [&] {
    return LockStatus(lock_->TryTakeWithLog(files_, log, GameLock::Log::kHeld), log);
  });
}

Status Game::CreateLog(const char *log, std::initializer_list<const char *> others, FILE **stream) {
  return lock_->CreateLog(files_, log, others, stream);
}

void Game::Unlock() {
  lock_->Release();
}

bool Game::locked() const {
  return lock_->held();
}

Status Game::LoadPlanets() {
  // Dropped before the load, so that a load that fails, or one without enrichment, cannot leave
  // old map data to be applied to new records.
  maps_.reset();
  Status status = planets_->Load();
  if (status.ok() && options_.enrich_planets) {
    status = Guarded(internal::kPlanetCoordsFile.name, [this] {
      maps_.reset(new internal::MapTables(internal::LoadMapTables(files_)));
      // OK whatever LoadMapTables found: only memory running out changes the status here.
      return Status();
    });
  }
  return status;
}

Status Game::LoadShips() {
  specs_.reset();
  Status status = ships_->Load();
  if (status.ok() && options_.enrich_ships) {
    status = Guarded(internal::kHullSpecFile.name, [this] {
      specs_ = internal::LoadSpecTables(files_);
      return Status();
    });
  }
  return status;
}

Status Game::ReadPlanet(int number, Planet *planet) const {
  return Guarded(planets_->file(), [&] {
    Planet read;
    const Status status = planets_->Read(number, &read);
    if (status.ok()) {
      // The options are not asked again: a null maps_ means no enrichment. It is applied to the
      // local copy, so *planet is assigned only once the record is complete.
      if (maps_ != nullptr) {
        (*maps_)(read, number);
      }
      *planet = read;
    }
    return status;
  });
}

Status Game::ReadShip(int number, Ship *ship) const {
  return Guarded(ships_->file(), [&] {
    Ship read;
    const Status status = ships_->Read(number, &read);
    if (status.ok()) {
      if (specs_ != nullptr) {
        specs_->Enrich(read);
      }
      *ship = read;
    }
    return status;
  });
}

Status Game::WritePlanet(int number, const Planet &planet) {
  return planets_->Write(number, planet);
}

Status Game::WriteShip(int number, const Ship &ship) {
  return ships_->Write(number, ship);
}

// Both tables are finished before either result is looked at, so a failure on the planets does not
// leave the ships unfinished. If both fail, only the planets' status is returned.
Status Game::Finish() {
  const Status planets = planets_->Finish();
  const Status ships = ships_->Finish();
  return planets.ok() ? ships : planets;
}

Status Game::ReadHullSpec(int number, HullSpec *hull) const {
  return ReadInto(files_, internal::kHullSpecFile, number, hull);
}

Status Game::ReadEngineSpec(int number, EngineSpec *engine) const {
  return ReadInto(files_, internal::kEngineSpecFile, number, engine);
}

Status Game::ReadBeamSpec(int number, BeamSpec *beam) const {
  return ReadInto(files_, internal::kBeamSpecFile, number, beam);
}

Status Game::ReadTorpSpec(int number, TorpSpec *torpedo) const {
  return ReadInto(files_, internal::kTorpSpecFile, number, torpedo);
}

Status Game::LoadHullSpecs(std::unique_ptr<HullSpec[]> *table) const {
  return LoadInto(files_, internal::kHullSpecFile, table);
}

Status Game::LoadEngineSpecs(std::unique_ptr<EngineSpec[]> *table) const {
  return LoadInto(files_, internal::kEngineSpecFile, table);
}

Status Game::LoadBeamSpecs(std::unique_ptr<BeamSpec[]> *table) const {
  return LoadInto(files_, internal::kBeamSpecFile, table);
}

Status Game::LoadTorpSpecs(std::unique_ptr<TorpSpec[]> *table) const {
  return LoadInto(files_, internal::kTorpSpecFile, table);
}

// Calls ReadValue directly because an entry here is found by slot and row, where ReadInto passes a
// single number.
Status Game::ReadTrueHullSlot(int slot, int row, uint16_t *value) const {
  return ReadValue(internal::kTrueHullFile.name, value, [&](std::unique_ptr<uint16_t> *got) {
    return internal::ReadTrueHullSlotIn(files_, slot, row, got);
  });
}

Status Game::LoadTrueHullRow(int row, std::unique_ptr<uint16_t[]> *slots) const {
  return Guarded(internal::kTrueHullFile.name,
                 [&] { return internal::LoadTrueHullRowIn(files_, row, slots); });
}

Status Game::ReadPlanetCoords(int number, PlanetCoords *coords) const {
  return ReadInto(files_, internal::kPlanetCoordsFile, number, coords);
}

Status Game::LoadPlanetCoords(std::unique_ptr<PlanetCoords[]> *table) const {
  return LoadInto(files_, internal::kPlanetCoordsFile, table);
}

Status Game::ReadPlanetName(int number, XString *name) const {
  return ReadInto(files_, internal::kPlanetNameFile, number, name);
}

Status Game::LoadPlanetNames(std::unique_ptr<XString[]> *table) const {
  return LoadInto(files_, internal::kPlanetNameFile, table);
}

// Writes through files_ alone and leaves maps_ as it is; LoadPlanets is what builds maps_ anew.
Status Game::WritePlanetCoords(int number, const PlanetCoords &coords) {
  return Guarded(internal::kPlanetCoordsFile.name,
                 [&] { return internal::WritePlanetCoordsIn(files_, number, coords); });
}

Status Game::WritePlanetName(int number, const XString &name) {
  return Guarded(internal::kPlanetNameFile.name,
                 [&] { return internal::WritePlanetNameIn(files_, number, name); });
}

}  // namespace zarn
