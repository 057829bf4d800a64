#include "zarn/records/planet.h"

#include <cstdio>
#include <memory>

#include "zarn/records/internal/record_codec.h"
#include "zarn/records/internal/record_fields.h"
#include "zarn/records/internal/record_file.h"
#include "zarn/records/static_data.h"

namespace zarn {

bool EnrichPlanets = false;

namespace {

using internal::kPlanetFile;

// The map entries of one planet, looked up by the record's own number field.
void EnrichFromMapEntries(Planet &planet) {
  if (std::unique_ptr<PlanetCoords> coords{ReadPlanetCoords(planet.number)}) {
    planet.position.x = coords->x;
    planet.position.y = coords->y;
  }
  if (std::unique_ptr<XString> name{ReadPlanetName(planet.number)}) {
    planet.name = *name;
  }
}

}  // namespace

namespace internal {

// Compiled here, beside the loader, so that the reader and writer stay in registers and every
// field's offset is worked out at compile time.
void DecodePlanet(const char *bytes, size_t size, Planet *planet) {
  Decode(bytes, size, *planet);
}

void EncodePlanet(const Planet &planet, char *bytes) {
  Encode(planet, bytes);
}

}  // namespace internal

Planet *LoadPlanets(GameFileUpdate *update) {
  std::unique_ptr<Planet[]> planets;
  internal::Stream file = internal::OpenForLoading(kPlanetFile, update, planets);
  if (file == nullptr) {
    return nullptr;
  }
  // Either table may be missing; its members are then left as constructed.
  std::unique_ptr<PlanetCoords[]> coords{EnrichPlanets ? LoadPlanetCoords() : nullptr};
  std::unique_ptr<XString[]> names{EnrichPlanets ? LoadPlanetNames() : nullptr};
  char bytes[internal::kPlanetRecordSize];
  for (int n = 1; n <= kPlanetCount; ++n) {
    internal::DecodePlanet(
        bytes, internal::LoadRecordBytes(file.get(), kPlanetFile, n, update, bytes), &planets[n]);
    // The tables are indexed by the position in the file, not by the number field.
    if (coords != nullptr) {
      planets[n].position.x = coords[n].x;
      planets[n].position.y = coords[n].y;
    }
    if (names != nullptr) {
      planets[n].name = names[n];
    }
  }
  coords.reset();
  names.reset();
  if (!internal::CloseAfterReading(std::move(file))) {
    planets.reset();
    if (update != nullptr) {
      update->Bind(nullptr);  // nothing was loaded that could be written back
    }
    return internal::ReadFailed<Planet>();
  }
  return planets.release();
}

Planet *LoadPlanets() {
  return LoadPlanets(static_cast<GameFileUpdate *>(nullptr));
}

Planet *ReadPlanet(int number) {
  internal::Stream file =
      internal::OpenRecord(kPlanetFile, kPlanetFile.Valid(number), kPlanetFile.Offset(number));
  if (file == nullptr) {
    return nullptr;
  }
  std::unique_ptr<Planet> planet(new Planet);
  char bytes[internal::kPlanetRecordSize];
  internal::DecodePlanet(bytes, internal::ReadRecordBytes(file.get(), kPlanetFile, bytes),
                         planet.get());
  if (EnrichPlanets) {
    EnrichFromMapEntries(*planet);
  }
  if (!internal::CloseAfterReading(std::move(file))) {
    return internal::ReadFailed<Planet>();
  }
  return planet.release();
}

bool WritePlanet(GameFileUpdate &update, int number, const Planet &planet) {
  char bytes[internal::kPlanetRecordSize];
  internal::EncodePlanet(planet, bytes);
  return internal::WriteRecord(update, kPlanetFile, number, bytes);
}

bool WritePlanet(int number, const Planet &planet) {
  char bytes[internal::kPlanetRecordSize];
  internal::EncodePlanet(planet, bytes);
  return internal::RewriteRecord(kPlanetFile, number, bytes);
}

}  // namespace zarn
