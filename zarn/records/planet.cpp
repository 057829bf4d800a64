/*
 * Loads, reads and rewrites the planet records of pdata.hst, by giving the generic record
 * templates this file's layout, codec functions and enrichment. The public functions at the end
 * pass the program-wide directory, and for reads the EnrichPlanets switch, to the internal ones,
 * then turn a Status into a pointer or a bool. A full load takes map data from whole tables by
 * position, while a single read looks it up by the record's own number.
 */
#include "zarn/records/planet.h"

#include <memory>

#include "zarn/gamefiles/internal/game_files.h"
#include "zarn/records/internal/record_codec.h"
#include "zarn/records/internal/record_fields.h"
#include "zarn/records/internal/record_file.h"
#include "zarn/records/internal/record_readers.h"
#include "zarn/records/static_data.h"

namespace zarn {

// Read afresh at each public load or read, so a change affects later calls only.
bool EnrichPlanets = false;

namespace internal {

namespace {

// The map entries of one planet, looked up by the record's own number field.
void EnrichFromMapEntries(const GameFiles &files, Planet &planet) {
  // An entry that cannot be read leaves its members as they were; neither lookup fails the planet
  // read.
  std::unique_ptr<PlanetCoords> coords;
  if (ReadEntry(files, kPlanetCoordsFile, planet.number, &coords).ok()) {
    planet.position.x = coords->x;
    planet.position.y = coords->y;
  }
  std::unique_ptr<XString> name;
  if (ReadEntry(files, kPlanetNameFile, planet.number, &name).ok()) {
    planet.name = *name;
  }
}

}  // namespace

// Element 7 gets coords[7] and names[7] even if its number field says 9, where a single read would
// look up entry 9.
void MapTables::operator()(Planet &planet, int n) const {
  if (coords != nullptr) {
    planet.position.x = coords[n].x;
    planet.position.y = coords[n].y;
  }
  if (names != nullptr) {
    planet.name = names[n];
  }
}

MapTables LoadMapTables(const GameFiles &files) {
  // Either may be missing, and its members are then left as constructed.
  MapTables tables;
  // The status can be dropped because a failed load stores nothing: the pointer stays null, which
  // MapTables tests before use.
  static_cast<void>(LoadTable(files, kPlanetCoordsFile, &tables.coords));
  static_cast<void>(LoadTable(files, kPlanetNameFile, &tables.names));
  return tables;
}

// Compiled here, beside the loader, so that the reader and writer stay in registers and every
// field's offset is worked out at compile time.
void DecodePlanet(const char *bytes, size_t size, Planet *planet) {
  // `size` is what the file had of the record, down to 0 for one past its end.
  Decode(bytes, size, *planet);
}

void EncodePlanet(const Planet &planet, char *bytes) {
  Encode(planet, bytes);
}

void RewritePlanetFC(const char *bytes, size_t size, std::string_view fc, char *out) {
  Rewrite(bytes, size, kPlanetRecordSize, &Planet::fc, fc, out);
}

Status LoadPlanetsIn(const GameFiles &files, bool enrich, GameFileUpdate *update,
                     std::unique_ptr<Planet[]> *planets) {
  // Without enrichment the empty MapTables has two null pointers, so applying it to each planet
  // changes nothing.
  return LoadRecords<Planet, kPlanetRecordSize, DecodePlanet>(
      files, kPlanetFile, update,
      [&files, enrich] { return enrich ? LoadMapTables(files) : MapTables(); }, planets);
}

Status ReadPlanetIn(const GameFiles &files, bool enrich, int number,
                    std::unique_ptr<Planet> *planet) {
  // Enrichment runs before the stream is checked for read errors, so a failed read discards an
  // already enriched planet.
  return ReadRecord<Planet, kPlanetRecordSize, DecodePlanet>(
      files, kPlanetFile, number,
      [&files, enrich](Planet &read) {
        if (enrich) {
          EnrichFromMapEntries(files, read);
        }
      },
      planet);
}

}  // namespace internal

Planet *LoadPlanets(GameFileUpdate *update) {
  std::unique_ptr<Planet[]> planets;
  return internal::Legacy(
      internal::LoadPlanetsIn(internal::DefaultGameFiles(), EnrichPlanets, update, &planets),
      planets);
}

Planet *LoadPlanets() {
  return LoadPlanets(static_cast<GameFileUpdate *>(nullptr));
}

Planet *ReadPlanet(int number) {
  std::unique_ptr<Planet> planet;
  return internal::Legacy(
      internal::ReadPlanetIn(internal::DefaultGameFiles(), EnrichPlanets, number, &planet), planet);
}

bool WritePlanet(GameFileUpdate &update, int number, const Planet &planet) {
  // Planet 3, for example, goes to offset 2 + 85 * 2 = 172.
  return internal::WriteEncoded<Planet, internal::kPlanetRecordSize, internal::EncodePlanet>(
             update, internal::kPlanetFile, number, planet)
      .ok();
}

bool WritePlanet(int number, const Planet &planet) {
  return internal::RewriteEncoded<Planet, internal::kPlanetRecordSize, internal::EncodePlanet>(
             internal::DefaultGameFiles(), internal::kPlanetFile, number, planet)
      .ok();
}

}  // namespace zarn
