// Planets: the layout of pdata.hst for the tests that it shares with ship.hst
// (record_kinds_test.h), and what a planet does beyond its record.
#include "zarn/records/planet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/game_layout.h"
#include "testing/record_values.h"
#include "testing/test_support.h"
#include "zarn/records/record_kinds_test.h"

namespace record_kinds {

// A planet record, in the order of pdata.hst.
template <>
void ListFields(const Planet &p, FieldList &f) {
  f.Words(p.word0, p.number);
  f.Text(p.fc, "AB ");
  f.Words(p.word7, p.word9, p.word11);
  // The cargo keeps kind 6 before kind 5, and kind 1 last.
  f.DWords(p.cargo.amount0, p.cargo.amount2, p.cargo.amount3, p.cargo.amount4, p.cargo.amount6,
           p.cargo.amount5, p.cargo.amount1);
  f.DWords(p.resources.amount0, p.resources.amount2, p.resources.amount3, p.resources.amount4);
  // The second resources in 16 bits each.
  f.Words(p.resources2.amount0, p.resources2.amount2, p.resources2.amount3, p.resources2.amount4,
          p.word65, p.word67);
  f.Shorts(p.short69, p.short71);
  f.Words(p.word73);
  f.DWords(p.long75);
  f.Words(p.word79);
  f.HundredLess(p.word81);
  f.Words(p.word83);
}

// The map enrichment alone fills these.
template <>
void SetUnstored(Planet &p) {
  p.position = {1, 2};
  p.name = "not stored";
}
template <>
std::vector<std::string> Unstored(const Planet &p) {
  return {std::to_string(p.position.x), std::to_string(p.position.y), Text(p.name)};
}

template <>
std::vector<EncodingCase<Planet>> Encodings() {
  return {{"16-bit amount keeps its low bits", [](Planet &p) { p.resources2.amount2 = 70000; }, 59,
           std::string("\x70\x11", 2)},  // 4,464
          {"word81 0 is stored as 100", [](Planet &p) { p.word81 = 0; }, 81,
           std::string("\x64\x00", 2)},
          {"word81 101 wraps", [](Planet &p) { p.word81 = 101; }, 81, "\xFF\xFF"},
          {"signed field", [](Planet &p) { p.short71 = -2; }, 71, "\xFE\xFF"},
          {"32-bit amount", [](Planet &p) { p.cargo.amount6 = -2; }, 29, "\xFE\xFF\xFF\xFF"}};
}

INSTANTIATE_TYPED_TEST_SUITE_P(Planets, RecordFileTest, Planet);

namespace {

// What a planet does beyond its record: the enrichment from the planet map files.
using PlanetFileTest = RecordFileTest<Planet>;

// Map files whose entry n holds the coordinates (n, 1000 + n) and the name "World n".
void WriteMapFiles(const std::string &coords_path, const std::string &names_path) {
  std::string coords(500 * 6, '\0');
  std::string names;
  for (int n = 1; n <= 500; ++n) {
    PutU16(coords, 6 * (n - 1), static_cast<uint16_t>(n));
    PutU16(coords, 6 * (n - 1) + 2, static_cast<uint16_t>(1000 + n));
    PutU16(coords, 6 * (n - 1) + 4, 0xABCD);
    std::string name = "World " + std::to_string(n);
    names += name + std::string(20 - name.size(), ' ');
  }
  if (!coords_path.empty()) {
    WriteFileBytes(coords_path, coords);
  }
  if (!names_path.empty()) {
    WriteFileBytes(names_path, names);
  }
}

// Planet 3's own number field says 7, planet 4's says 600, which has no map entry.
std::string PlanetsWithOddNumbers() {
  std::string bytes = RandomBytes(testing_support::kPlanetFileSize, 17);
  PutU16(bytes, testing_support::PlanetOffset(3) + 2, 7);
  PutU16(bytes, testing_support::PlanetOffset(4) + 2, 600);
  return bytes;
}

TEST_F(PlanetFileTest, EnrichmentTakesEntriesByPositionOnLoadAndByNumberOnRead) {
  WriteFileBytes(Path(), PlanetsWithOddNumbers());
  WriteMapFiles(game_.File("xyplan.dat"), game_.File("planet.nm"));
  {
    std::unique_ptr<Planet[]> plain = Load();
    ASSERT_NE(plain.get(), nullptr);
    EXPECT_EQ(plain[3].position.x, 0) << "the switch is off";
    EXPECT_EQ(Text(plain[3].name), "");
  }

  testing_support::ScopedSwitchOn enrich(zarn::EnrichPlanets);
  std::unique_ptr<Planet[]> planets = Load();
  ASSERT_NE(planets.get(), nullptr);
  struct Expected {
    int position;
    int entry;
  };
  for (Expected e : {Expected{1, 1}, Expected{3, 3}, Expected{4, 4}, Expected{500, 500}}) {
    SCOPED_TRACE(e.position);
    EXPECT_EQ(planets[e.position].position.x, e.entry);
    EXPECT_EQ(planets[e.position].position.y, 1000 + e.entry);
    EXPECT_EQ(Text(planets[e.position].name), "World " + std::to_string(e.entry));
  }

  std::unique_ptr<Planet> seven = Read(3);
  ASSERT_NE(seven.get(), nullptr);
  EXPECT_EQ(seven->position.x, 7);
  EXPECT_EQ(seven->position.y, 1007);
  EXPECT_EQ(Text(seven->name), "World 7");
  std::unique_ptr<Planet> unmapped = Read(4);
  ASSERT_NE(unmapped.get(), nullptr);
  EXPECT_EQ(unmapped->position.x, 0);
  EXPECT_EQ(unmapped->position.y, 0);
  EXPECT_EQ(Text(unmapped->name), "");
}

TEST_F(PlanetFileTest, EnrichmentUsesTheCurrentDirectoryAndSkipsAMissingFile) {
  TempDir current;
  WriteFileBytes(Path(), PlanetsWithOddNumbers());
  WriteMapFiles(current.File("xyplan.dat"), "");  // no planet.nm anywhere
  ScopedCurrentDir in(current.path());
  testing_support::ScopedSwitchOn enrich(zarn::EnrichPlanets);

  std::unique_ptr<Planet[]> planets = Load();
  ASSERT_NE(planets.get(), nullptr);
  EXPECT_EQ(planets[3].position.x, 3);
  EXPECT_EQ(planets[3].position.y, 1003);
  EXPECT_EQ(Text(planets[3].name), "");
  std::unique_ptr<Planet> seven = Read(3);
  ASSERT_NE(seven.get(), nullptr);
  EXPECT_EQ(seven->position.y, 1007);
  EXPECT_EQ(Text(seven->name), "");
}

}  // namespace
}  // namespace record_kinds
