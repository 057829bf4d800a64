#include "zarn/records/planet.h"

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

// The map tables for a load, loaded coordinates first; either may be missing, and its members
// are then left as constructed. They are indexed by the position in the file, not by the number
// field.
struct MapTables {
  std::unique_ptr<PlanetCoords[]> coords;
  std::unique_ptr<XString[]> names;

  void operator()(Planet &planet, int n) const {
    if (coords != nullptr) {
      planet.position.x = coords[n].x;
      planet.position.y = coords[n].y;
    }
    if (names != nullptr) {
      planet.name = names[n];
    }
  }
};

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
  return internal::LoadRecords<Planet, internal::kPlanetRecordSize, internal::DecodePlanet>(
      kPlanetFile, update, [] {
        return EnrichPlanets ? MapTables{std::unique_ptr<PlanetCoords[]>(LoadPlanetCoords()),
                                         std::unique_ptr<XString[]>(LoadPlanetNames())}
                             : MapTables();
      });
}

Planet *LoadPlanets() {
  return LoadPlanets(static_cast<GameFileUpdate *>(nullptr));
}

Planet *ReadPlanet(int number) {
  return internal::ReadRecord<Planet, internal::kPlanetRecordSize, internal::DecodePlanet>(
             kPlanetFile, number,
             [](Planet &planet) {
               if (EnrichPlanets) {
                 EnrichFromMapEntries(planet);
               }
             })
      .release();
}

bool WritePlanet(GameFileUpdate &update, int number, const Planet &planet) {
  return internal::WriteEncoded<Planet, internal::kPlanetRecordSize, internal::EncodePlanet>(
      update, kPlanetFile, number, planet);
}

bool WritePlanet(int number, const Planet &planet) {
  return internal::RewriteEncoded<Planet, internal::kPlanetRecordSize, internal::EncodePlanet>(
      kPlanetFile, number, planet);
}

}  // namespace zarn
