#include "zarn/records/planet.h"

#include <cstdio>

#include "zarn/records/internal/record_codec.h"
#include "zarn/records/internal/record_file.h"
#include "zarn/records/static_data.h"

namespace zarn {

bool EnrichPlanets = false;

namespace {

using internal::FieldReader;
using internal::FieldWriter;
using internal::kPlanetFile;

// The file stores 100 - word81; the same subtraction turns it back, modulo 65,536 either way.
uint16_t Hundred(uint16_t value) {
  return static_cast<uint16_t>(100 - value);
}

// The reader is this function's own, so that the compiler can keep its place in a register and
// work out every field's offset.
void DecodeFields(const char *bytes, size_t size, Planet &planet) {
  FieldReader in(bytes, size);
  planet.word0 = in.Word();
  planet.number = in.Word();
  in.Text(3, planet.fc);
  planet.word7 = in.Word();
  planet.word9 = in.Word();
  planet.word11 = in.Word();
  planet.cargo.amount0 = static_cast<int32_t>(in.DWord());
  planet.cargo.amount2 = static_cast<int32_t>(in.DWord());
  planet.cargo.amount3 = static_cast<int32_t>(in.DWord());
  planet.cargo.amount4 = static_cast<int32_t>(in.DWord());
  // The file keeps kind 6 before kind 5, and kind 1 last.
  planet.cargo.amount6 = static_cast<int32_t>(in.DWord());
  planet.cargo.amount5 = static_cast<int32_t>(in.DWord());
  planet.cargo.amount1 = static_cast<int32_t>(in.DWord());
  planet.resources.amount0 = static_cast<int32_t>(in.DWord());
  planet.resources.amount2 = static_cast<int32_t>(in.DWord());
  planet.resources.amount3 = static_cast<int32_t>(in.DWord());
  planet.resources.amount4 = static_cast<int32_t>(in.DWord());
  // 16 bits in the file, widened without sign.
  planet.resources2.amount0 = in.Word();
  planet.resources2.amount2 = in.Word();
  planet.resources2.amount3 = in.Word();
  planet.resources2.amount4 = in.Word();
  planet.word65 = in.Word();
  planet.word67 = in.Word();
  planet.short69 = in.Short();
  planet.short71 = in.Short();
  planet.word73 = in.Word();
  planet.long75 = static_cast<int32_t>(in.DWord());
  planet.word79 = in.Word();
  planet.word81 = Hundred(in.Word());
  planet.word83 = in.Word();
}

uint16_t Low16(int32_t amount) {
  return static_cast<uint16_t>(static_cast<uint32_t>(amount) & 0xFFFFu);
}

// The fields in file order.
// As with DecodeFields, the writer is this function's own.
void EncodeFields(char *bytes, const Planet &planet) {
  FieldWriter out(bytes);
  out.Word(planet.word0);
  out.Word(planet.number);
  out.Text(3, planet.fc);
  out.Word(planet.word7);
  out.Word(planet.word9);
  out.Word(planet.word11);
  out.DWord(static_cast<uint32_t>(planet.cargo.amount0));
  out.DWord(static_cast<uint32_t>(planet.cargo.amount2));
  out.DWord(static_cast<uint32_t>(planet.cargo.amount3));
  out.DWord(static_cast<uint32_t>(planet.cargo.amount4));
  out.DWord(static_cast<uint32_t>(planet.cargo.amount6));
  out.DWord(static_cast<uint32_t>(planet.cargo.amount5));
  out.DWord(static_cast<uint32_t>(planet.cargo.amount1));
  out.DWord(static_cast<uint32_t>(planet.resources.amount0));
  out.DWord(static_cast<uint32_t>(planet.resources.amount2));
  out.DWord(static_cast<uint32_t>(planet.resources.amount3));
  out.DWord(static_cast<uint32_t>(planet.resources.amount4));
  out.Word(Low16(planet.resources2.amount0));
  out.Word(Low16(planet.resources2.amount2));
  out.Word(Low16(planet.resources2.amount3));
  out.Word(Low16(planet.resources2.amount4));
  out.Word(planet.word65);
  out.Word(planet.word67);
  out.Short(planet.short69);
  out.Short(planet.short71);
  out.Word(planet.word73);
  out.DWord(static_cast<uint32_t>(planet.long75));
  out.Word(planet.word79);
  out.Word(Hundred(planet.word81));
  out.Word(planet.word83);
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

namespace internal {

void DecodePlanet(const char *bytes, size_t size, Planet *planet) {
  DecodeFields(bytes, size, *planet);
}

void EncodePlanet(const Planet &planet, char *bytes) {
  EncodeFields(bytes, planet);
}

}  // namespace internal

Planet *LoadPlanets(GameFileUpdate *update) {
  Planet *planets = nullptr;
  FILE *file = internal::OpenForLoading(kPlanetFile, update, &planets);
  if (file == nullptr) {
    return nullptr;
  }
  // Either table may be missing; its members are then left as constructed.
  PlanetCoords *coords = EnrichPlanets ? LoadPlanetCoords() : nullptr;
  XString *names = EnrichPlanets ? LoadPlanetNames() : nullptr;
  char bytes[internal::kPlanetRecordSize];
  for (int n = 1; n <= kPlanetCount; ++n) {
    internal::DecodePlanet(bytes, internal::LoadRecordBytes(file, kPlanetFile, n, update, bytes),
                           &planets[n]);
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
  if (!internal::CloseAfterReading(file)) {
    delete[] planets;
    if (update != nullptr) {
      update->Bind(nullptr);  // nothing was loaded that could be written back
    }
    return internal::ReadFailed<Planet>();
  }
  return planets;
}

Planet *LoadPlanets() {
  return LoadPlanets(static_cast<GameFileUpdate *>(nullptr));
}

Planet *ReadPlanet(int number) {
  FILE *file =
      internal::OpenRecord(kPlanetFile, kPlanetFile.Valid(number), kPlanetFile.Offset(number));
  if (file == nullptr) {
    return nullptr;
  }
  Planet *planet = new Planet;
  char bytes[internal::kPlanetRecordSize];
  internal::DecodePlanet(bytes, internal::ReadRecordBytes(file, kPlanetFile, bytes), planet);
  if (EnrichPlanets) {
    EnrichFromMapEntries(*planet);
  }
  if (!internal::CloseAfterReading(file)) {
    delete planet;
    return internal::ReadFailed<Planet>();
  }
  return planet;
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
