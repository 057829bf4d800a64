#include "zarn/records/game.h"

#include <cerrno>
#include <new>
#include <utility>

#include "zarn/records/internal/record_file.h"
#include "zarn/records/internal/record_readers.h"

namespace zarn {

namespace {

using internal::RecordLayout;

// A record of a static data file into *record (left as it was on failure).
template <typename Record>
Status ReadInto(const GameFiles &files, const RecordLayout &layout, int number, Record *record) {
  try {
    std::unique_ptr<Record> read;
    const Status status = internal::ReadEntry(files, layout, number, &read);
    if (status.ok()) {
      *record = *read;
    }
    return status;
  } catch (const std::bad_alloc &) {
    return Status::NoMemory(layout.name);
  }
}

template <typename Record>
Status LoadInto(const GameFiles &files, const RecordLayout &layout,
                std::unique_ptr<Record[]> *table) {
  try {
    return internal::LoadTable(files, layout, table);
  } catch (const std::bad_alloc &) {
    return Status::NoMemory(layout.name);
  }
}

}  // namespace

Game::Game(const char *directory, const GameOptions &options)
    : options_(options),
      files_(directory, options.current_directory_fallback),
      lock_(new GameLock),
      planets_(new PlanetTable(files_)),
      ships_(new ShipTable(files_)) {}

Game::~Game() = default;

Status Game::Open(const char *directory, const GameOptions &options, std::unique_ptr<Game> *game) {
  game->reset();
  if (directory == nullptr) {
    return Status::InvalidArgument("", "no game directory");
  }
  try {
    game->reset(new Game(directory, options));
  } catch (const std::bad_alloc &) {
    return Status::NoMemory("");
  }
  return Status();
}

Status Game::Lock(const char *log) {
  errno = 0;
  switch (lock_->TryTake(files_, log)) {
    case GameLock::Outcome::kTaken:
      return Status();
    case GameLock::Outcome::kBusy:
      return Status::Busy(log);
    case GameLock::Outcome::kFailed:
      break;
  }
  return Status::FromError(log, errno, "cannot be locked");
}

void Game::Unlock() {
  lock_->Release();
}

bool Game::locked() const {
  return lock_->held();
}

Status Game::LoadPlanets() {
  maps_.reset();
  Status status = planets_->Load();
  if (status.ok() && options_.enrich_planets) {
    try {
      maps_.reset(new internal::MapTables(internal::LoadMapTables(files_)));
    } catch (const std::bad_alloc &) {
      return Status::NoMemory(internal::kPlanetCoordsFile.name);
    }
  }
  return status;
}

Status Game::LoadShips() {
  specs_.reset();
  Status status = ships_->Load();
  if (status.ok() && options_.enrich_ships) {
    try {
      specs_ = internal::LoadSpecTables(files_);
    } catch (const std::bad_alloc &) {
      return Status::NoMemory(internal::kHullSpecFile.name);
    }
  }
  return status;
}

Status Game::ReadPlanet(int number, Planet *planet) const {
  Planet read;
  Status status = planets_->Read(number, &read);
  if (!status.ok()) {
    return status;
  }
  try {
    if (maps_ != nullptr) {
      (*maps_)(read, number);
    }
    *planet = read;
  } catch (const std::bad_alloc &) {
    return Status::NoMemory(planets_->file());
  }
  return Status();
}

Status Game::ReadShip(int number, Ship *ship) const {
  Ship read;
  Status status = ships_->Read(number, &read);
  if (!status.ok()) {
    return status;
  }
  try {
    if (specs_ != nullptr) {
      specs_->Enrich(read);
    }
    *ship = read;
  } catch (const std::bad_alloc &) {
    return Status::NoMemory(ships_->file());
  }
  return Status();
}

Status Game::WritePlanet(int number, const Planet &planet) {
  return planets_->Write(number, planet);
}

Status Game::WriteShip(int number, const Ship &ship) {
  return ships_->Write(number, ship);
}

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

Status Game::ReadTrueHullSlot(int slot, int row, uint16_t *value) const {
  try {
    std::unique_ptr<uint16_t> read;
    const Status status = internal::ReadTrueHullSlotIn(files_, slot, row, &read);
    if (status.ok()) {
      *value = *read;
    }
    return status;
  } catch (const std::bad_alloc &) {
    return Status::NoMemory(internal::kTrueHullFile.name);
  }
}

Status Game::LoadTrueHullRow(int row, std::unique_ptr<uint16_t[]> *slots) const {
  try {
    return internal::LoadTrueHullRowIn(files_, row, slots);
  } catch (const std::bad_alloc &) {
    return Status::NoMemory(internal::kTrueHullFile.name);
  }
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

Status Game::WritePlanetCoords(int number, const PlanetCoords &coords) {
  try {
    return internal::WritePlanetCoordsIn(files_, number, coords);
  } catch (const std::bad_alloc &) {
    return Status::NoMemory(internal::kPlanetCoordsFile.name);
  }
}

Status Game::WritePlanetName(int number, const XString &name) {
  try {
    return internal::WritePlanetNameIn(files_, number, name);
  } catch (const std::bad_alloc &) {
    return Status::NoMemory(internal::kPlanetNameFile.name);
  }
}

}  // namespace zarn
