#include "zarn/records/planet.h"

#include <cstdio>

#include "zarn/gamefiles/field_codec.h"
#include "zarn/records/internal/record_file.h"
#include "zarn/records/static_data.h"

namespace zarn {

bool EnrichPlanets = false;

namespace {

using internal::kPlanetFile;

// The file stores 100 - word81; the same subtraction turns it back, modulo 65,536 either way.
uint16_t Hundred(uint16_t value) {
  return static_cast<uint16_t>(100 - value);
}

void ReadRecord(FILE *file, Planet &planet) {
  planet.word0 = ReadWord(file);
  planet.number = ReadWord(file);
  planet.fc = ReadText(file, 3);
  planet.word7 = ReadWord(file);
  planet.word9 = ReadWord(file);
  planet.word11 = ReadWord(file);
  planet.cargo.amount0 = static_cast<int32_t>(ReadDWord(file));
  planet.cargo.amount2 = static_cast<int32_t>(ReadDWord(file));
  planet.cargo.amount3 = static_cast<int32_t>(ReadDWord(file));
  planet.cargo.amount4 = static_cast<int32_t>(ReadDWord(file));
  // The file keeps kind 6 before kind 5, and kind 1 last.
  planet.cargo.amount6 = static_cast<int32_t>(ReadDWord(file));
  planet.cargo.amount5 = static_cast<int32_t>(ReadDWord(file));
  planet.cargo.amount1 = static_cast<int32_t>(ReadDWord(file));
  planet.resources.amount0 = static_cast<int32_t>(ReadDWord(file));
  planet.resources.amount2 = static_cast<int32_t>(ReadDWord(file));
  planet.resources.amount3 = static_cast<int32_t>(ReadDWord(file));
  planet.resources.amount4 = static_cast<int32_t>(ReadDWord(file));
  // 16 bits in the file, widened without sign.
  planet.resources2.amount0 = ReadWord(file);
  planet.resources2.amount2 = ReadWord(file);
  planet.resources2.amount3 = ReadWord(file);
  planet.resources2.amount4 = ReadWord(file);
  planet.word65 = ReadWord(file);
  planet.word67 = ReadWord(file);
  planet.short69 = ReadShort(file);
  planet.short71 = ReadShort(file);
  planet.word73 = ReadWord(file);
  planet.long75 = static_cast<int32_t>(ReadDWord(file));
  planet.word79 = ReadWord(file);
  planet.word81 = Hundred(ReadWord(file));
  planet.word83 = ReadWord(file);
}

uint16_t Low16(int32_t amount) {
  return static_cast<uint16_t>(static_cast<uint32_t>(amount) & 0xFFFFu);
}

// The fields in file order; stops at the first one that fails.
bool WriteFields(FILE *file, const Planet &planet) {
  return WriteWord(file, planet.word0) && WriteWord(file, planet.number) &&
         WriteText(file, 3, planet.fc) && WriteWord(file, planet.word7) &&
         WriteWord(file, planet.word9) && WriteWord(file, planet.word11) &&
         WriteDWord(file, static_cast<uint32_t>(planet.cargo.amount0)) &&
         WriteDWord(file, static_cast<uint32_t>(planet.cargo.amount2)) &&
         WriteDWord(file, static_cast<uint32_t>(planet.cargo.amount3)) &&
         WriteDWord(file, static_cast<uint32_t>(planet.cargo.amount4)) &&
         WriteDWord(file, static_cast<uint32_t>(planet.cargo.amount6)) &&
         WriteDWord(file, static_cast<uint32_t>(planet.cargo.amount5)) &&
         WriteDWord(file, static_cast<uint32_t>(planet.cargo.amount1)) &&
         WriteDWord(file, static_cast<uint32_t>(planet.resources.amount0)) &&
         WriteDWord(file, static_cast<uint32_t>(planet.resources.amount2)) &&
         WriteDWord(file, static_cast<uint32_t>(planet.resources.amount3)) &&
         WriteDWord(file, static_cast<uint32_t>(planet.resources.amount4)) &&
         WriteWord(file, Low16(planet.resources2.amount0)) &&
         WriteWord(file, Low16(planet.resources2.amount2)) &&
         WriteWord(file, Low16(planet.resources2.amount3)) &&
         WriteWord(file, Low16(planet.resources2.amount4)) && WriteWord(file, planet.word65) &&
         WriteWord(file, planet.word67) && WriteShort(file, planet.short69) &&
         WriteShort(file, planet.short71) && WriteWord(file, planet.word73) &&
         WriteDWord(file, static_cast<uint32_t>(planet.long75)) && WriteWord(file, planet.word79) &&
         WriteWord(file, Hundred(planet.word81)) && WriteWord(file, planet.word83);
}

// The map entries of one planet, looked up by the record's own number field.
void EnrichFromMapEntries(Planet &planet) {
  if (PlanetCoords *coords = ReadPlanetCoords(planet.number)) {
    planet.position.x = coords->x;
    planet.position.y = coords->y;
    delete coords;
  }
  if (XString *name = ReadPlanetName(planet.number)) {
    planet.name = *name;
    delete name;
  }
}

}  // namespace

Planet *LoadPlanets() {
  FILE *file = internal::OpenRecords(kPlanetFile);
  if (file == nullptr) {
    return nullptr;
  }
  Planet *planets = new Planet[kPlanetCount + 1];
  // Either table may be missing; its members are then left as constructed.
  PlanetCoords *coords = EnrichPlanets ? LoadPlanetCoords() : nullptr;
  XString *names = EnrichPlanets ? LoadPlanetNames() : nullptr;
  for (int n = 1; n <= kPlanetCount; ++n) {
    ReadRecord(file, planets[n]);
    // The tables are indexed by the position in the file, not by the number field.
    if (coords != nullptr) {
      planets[n].position.x = coords[n].x;
      planets[n].position.y = coords[n].y;
    }
    if (names != nullptr) {
      planets[n].name = names[n];
    }
  }
  delete[] coords;
  delete[] names;
  fclose(file);
  return planets;
}

Planet *ReadPlanet(int number) {
  FILE *file =
      internal::OpenRecord(kPlanetFile, kPlanetFile.Valid(number), kPlanetFile.Offset(number));
  if (file == nullptr) {
    return nullptr;
  }
  Planet *planet = new Planet;
  ReadRecord(file, *planet);
  if (EnrichPlanets) {
    EnrichFromMapEntries(*planet);
  }
  fclose(file);
  return planet;
}

bool WritePlanet(int number, const Planet &planet) {
  return internal::RewriteRecord(kPlanetFile, number,
                                 [&planet](FILE *fields) { return WriteFields(fields, planet); });
}

}  // namespace zarn
