#include "zarn/records/planet.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <memory>
#include <string>

#include "testing/game_layout.h"
#include "testing/record_values.h"
#include "testing/test_support.h"
#include "zarn/gamefiles/game_directory.h"
#include "zarn/records/static_data.h"

using zarn::EnrichPlanets;
using zarn::GameFileUpdate;
using zarn::LoadPlanets;
using zarn::Planet;
using zarn::ReadPlanet;
using zarn::SetGameDirectory;
using zarn::WritePlanet;

namespace {

using testing_support::FirstDifference;
using testing_support::GetU16;
using testing_support::kFCOffset;
using testing_support::kPlanetFileSize;
using testing_support::kPlanetSize;
using testing_support::PlanetOffset;
using testing_support::PutU16;
using testing_support::PutU32;
using testing_support::RandomBytes;
using testing_support::ReadFileBytes;
using testing_support::ReencodedTextField;
using testing_support::ScopedCurrentDir;
using testing_support::ScopedSwitchOn;
using testing_support::TempDir;
using testing_support::Text;
using testing_support::V16;
using testing_support::V32;
using testing_support::WriteFileBytes;

constexpr size_t npos = std::string::npos;

int32_t S32(size_t offset) {
  return static_cast<int32_t>(V32(offset));
}

std::string HandBuiltRecord() {
  std::string record(kPlanetSize, '\0');
  for (size_t offset : {0, 2, 7, 9, 11, 57, 59, 61, 63, 65, 67, 73, 79, 83}) {
    PutU16(record, offset, V16(offset));
  }
  record.replace(kFCOffset, 3, "AB ");
  for (size_t offset = 13; offset <= 53; offset += 4) {
    PutU32(record, offset, V32(offset));
  }
  PutU16(record, 69, static_cast<uint16_t>(-69));
  PutU16(record, 71, static_cast<uint16_t>(-71));
  PutU32(record, 75, V32(75));
  PutU16(record, 81, 30);  // word81 reads as 100 - 30
  return record;
}

void ExpectHandBuiltPlanet(const Planet &planet) {
  EXPECT_EQ(planet.word0, V16(0));
  EXPECT_EQ(planet.number, V16(2));
  EXPECT_EQ(Text(planet.fc), "AB");
  EXPECT_EQ(planet.word7, V16(7));
  EXPECT_EQ(planet.word9, V16(9));
  EXPECT_EQ(planet.word11, V16(11));
  EXPECT_EQ(planet.cargo.amount0, S32(13));
  EXPECT_EQ(planet.cargo.amount2, S32(17));
  EXPECT_EQ(planet.cargo.amount3, S32(21));
  EXPECT_EQ(planet.cargo.amount4, S32(25));
  EXPECT_EQ(planet.cargo.amount6, S32(29));
  EXPECT_EQ(planet.cargo.amount5, S32(33));
  EXPECT_EQ(planet.cargo.amount1, S32(37));
  EXPECT_EQ(planet.resources.amount0, S32(41));
  EXPECT_EQ(planet.resources.amount2, S32(45));
  EXPECT_EQ(planet.resources.amount3, S32(49));
  EXPECT_EQ(planet.resources.amount4, S32(53));
  EXPECT_EQ(planet.resources2.amount0, V16(57));  // widened without sign
  EXPECT_EQ(planet.resources2.amount2, V16(59));
  EXPECT_EQ(planet.resources2.amount3, V16(61));
  EXPECT_EQ(planet.resources2.amount4, V16(63));
  EXPECT_EQ(planet.word65, V16(65));
  EXPECT_EQ(planet.word67, V16(67));
  EXPECT_EQ(planet.short69, -69);
  EXPECT_EQ(planet.short71, -71);
  EXPECT_EQ(planet.word73, V16(73));
  EXPECT_EQ(planet.long75, S32(75));
  EXPECT_EQ(planet.word79, V16(79));
  EXPECT_EQ(planet.word81, 70);
  EXPECT_EQ(planet.word83, V16(83));
  // Filled only by the enrichment, which is off.
  EXPECT_EQ(planet.position.x, 0);
  EXPECT_EQ(planet.position.y, 0);
  EXPECT_EQ(Text(planet.name), "");
}

class PlanetFileTest : public ::testing::Test {
 protected:
  void SetUp() override { SetGameDirectory(game_.path().c_str()); }

  std::string PlanetFile() const { return game_.File("pdata.hst"); }

  // Element 0 of `planets` is never loaded; a planet read with ReadPlanet goes in on its own.
  std::unique_ptr<Planet[]> Load() { return std::unique_ptr<Planet[]>(LoadPlanets()); }

  TempDir game_;
};

TEST_F(PlanetFileTest, LoadAndReadFindEveryFieldAtItsOffset) {
  std::string bytes = RandomBytes(kPlanetFileSize, 11);
  bytes.replace(PlanetOffset(2), kPlanetSize, HandBuiltRecord());
  bytes.replace(PlanetOffset(500), kPlanetSize, HandBuiltRecord());
  WriteFileBytes(PlanetFile(), bytes);

  std::unique_ptr<Planet[]> planets = Load();
  ASSERT_NE(planets.get(), nullptr);
  EXPECT_EQ(planets[1].word0, GetU16(bytes, 2));
  EXPECT_EQ(planets[1].number, GetU16(bytes, 4));
  {
    SCOPED_TRACE("planet 2");
    ExpectHandBuiltPlanet(planets[2]);
  }
  {
    SCOPED_TRACE("planet 500");
    ExpectHandBuiltPlanet(planets[500]);
  }
  EXPECT_EQ(planets[0].number, 0);
  EXPECT_EQ(Text(planets[0].fc), "");

  std::unique_ptr<Planet> single(ReadPlanet(500));
  ASSERT_NE(single.get(), nullptr);
  SCOPED_TRACE("ReadPlanet(500)");
  ExpectHandBuiltPlanet(*single);
}

TEST_F(PlanetFileTest, WriteStoresEveryFieldAtItsOffset) {
  std::string fixture = RandomBytes(kPlanetFileSize, 12);
  fixture.replace(PlanetOffset(1), kPlanetSize, HandBuiltRecord());
  WriteFileBytes(PlanetFile(), fixture);
  std::unique_ptr<Planet> planet(ReadPlanet(1));
  ASSERT_NE(planet.get(), nullptr);

  std::string before = RandomBytes(kPlanetFileSize, 13);
  WriteFileBytes(PlanetFile(), before);
  EXPECT_TRUE(WritePlanet(3, *planet));
  std::string expected = before;
  expected.replace(PlanetOffset(3), kPlanetSize, HandBuiltRecord());
  EXPECT_EQ(FirstDifference(ReadFileBytes(PlanetFile()), expected), npos);
}

TEST_F(PlanetFileTest, WriteEncodesMemberValuesAsTheFileStoresThem) {
  WriteFileBytes(PlanetFile(), std::string(kPlanetFileSize, '\0'));
  struct Case {
    const char *what;
    void (*set)(Planet &);
    size_t offset;
    std::string bytes;
  };
  const Case cases[] = {
      {"short fc is padded", [](Planet &p) { p.fc = "A"; }, kFCOffset, "A  "},
      {"long fc is cut", [](Planet &p) { p.fc = "WXYZ"; }, kFCOffset, "WXY"},
      {"16-bit amount keeps its low bits", [](Planet &p) { p.resources2.amount2 = 70000; }, 59,
       std::string("\x70\x11", 2)},  // 4,464
      {"word81 0 is stored as 100", [](Planet &p) { p.word81 = 0; }, 81,
       std::string("\x64\x00", 2)},
      {"word81 101 wraps", [](Planet &p) { p.word81 = 101; }, 81, "\xFF\xFF"},
      {"signed field", [](Planet &p) { p.short71 = -2; }, 71, "\xFE\xFF"},
      {"32-bit amount", [](Planet &p) { p.cargo.amount6 = -2; }, 29, "\xFE\xFF\xFF\xFF"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Planet planet;
    c.set(planet);
    ASSERT_TRUE(WritePlanet(7, planet));
    EXPECT_EQ(ReadFileBytes(PlanetFile()).substr(PlanetOffset(7) + c.offset, c.bytes.size()),
              c.bytes);
  }
}

TEST_F(PlanetFileTest, RoundTripKeepsEveryByteButReencodedFCs) {
  const std::string input = RandomBytes(kPlanetFileSize, 14);
  WriteFileBytes(PlanetFile(), input);
  std::unique_ptr<Planet[]> planets = Load();
  ASSERT_NE(planets.get(), nullptr);
  for (int n = 1; n <= 500; ++n) {
    ASSERT_TRUE(WritePlanet(n, planets[n])) << n;
  }

  std::string expected = input;
  for (int n = 1; n <= 500; ++n) {
    size_t fc = PlanetOffset(n) + kFCOffset;
    expected.replace(fc, 3, ReencodedTextField(input.substr(fc, 3)));
  }
  ASSERT_NE(expected, input) << "the random file should hold FCs that re-encode";
  std::string after = ReadFileBytes(PlanetFile());
  EXPECT_EQ(FirstDifference(after, expected), npos);

  planets[137].fc = "Q7!";
  ASSERT_TRUE(WritePlanet(137, planets[137]));
  expected.replace(PlanetOffset(137) + kFCOffset, 3, "Q7!");
  EXPECT_EQ(FirstDifference(ReadFileBytes(PlanetFile()), expected), npos);
}

TEST_F(PlanetFileTest, ShortFileYieldsEndOfFileValues) {
  WriteFileBytes(PlanetFile(), "\x01\x02");
  std::unique_ptr<Planet[]> planets = Load();
  ASSERT_NE(planets.get(), nullptr);
  std::unique_ptr<Planet> single(ReadPlanet(500));
  ASSERT_NE(single.get(), nullptr);
  for (const Planet *planet : {&planets[1], &planets[500], single.get()}) {
    EXPECT_EQ(planet->word0, 0xFEFF);
    EXPECT_EQ(Text(planet->fc), "");
    EXPECT_EQ(planet->cargo.amount1, static_cast<int32_t>(0xFEFEFEFFu));
    EXPECT_EQ(planet->resources2.amount4, 0xFEFF);
    EXPECT_EQ(planet->short69, -257);
    EXPECT_EQ(planet->word81, 357);  // 100 - 0xFEFF, modulo 65,536
  }
}

TEST_F(PlanetFileTest, InvalidNumbersAreRejectedAndLeaveTheFileUnchanged) {
  const std::string bytes = RandomBytes(kPlanetFileSize, 15);
  WriteFileBytes(PlanetFile(), bytes);
  Planet planet;
  planet.fc = "ZZZ";
  for (int number : {0, 501, -1, -84, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(ReadPlanet(number), nullptr);
    EXPECT_FALSE(WritePlanet(number, planet));
    GameFileUpdate update("pdata.hst", false);
    EXPECT_FALSE(WritePlanet(update, number, planet));
    EXPECT_EQ(FirstDifference(ReadFileBytes(PlanetFile()), bytes), npos);
  }
}

// The loader tells which file it read; writes through an update of that file change their
// records only, and a file put in its place is never written.
TEST_F(PlanetFileTest, WritesThroughAnUpdateReachOnlyTheFileLoaded) {
  const std::string bytes = RandomBytes(kPlanetFileSize, 20);
  WriteFileBytes(PlanetFile(), bytes);
  GameFileUpdate update("pdata.hst", false);
  std::unique_ptr<Planet[]> planets(LoadPlanets(&update));
  ASSERT_NE(planets, nullptr);
  planets[3].fc = "123";
  planets[7].fc = "456";
  {
    EXPECT_TRUE(WritePlanet(update, 3, planets[3]));
    EXPECT_TRUE(WritePlanet(update, 7, planets[7]));
    EXPECT_TRUE(update.Close());
  }
  std::string expected = bytes;
  expected.replace(PlanetOffset(3) + kFCOffset, 3, "123");
  expected.replace(PlanetOffset(7) + kFCOffset, 3, "456");
  EXPECT_EQ(FirstDifference(ReadFileBytes(PlanetFile()), expected), npos);

  // Deleted and made anew: the new file would get the old one's inode number if the update did
  // not hold the old file until its first write. Windows does not let a file held open be
  // deleted at all, so the writes reach the file loaded there.
  GameFileUpdate stale("pdata.hst", false);
  planets.reset(LoadPlanets(&stale));
#ifdef _WIN32
  EXPECT_NE(unlink(PlanetFile().c_str()), 0);
  EXPECT_TRUE(WritePlanet(stale, 3, planets[3]));
#else
  ASSERT_EQ(unlink(PlanetFile().c_str()), 0);
  WriteFileBytes(PlanetFile(), bytes);
  EXPECT_FALSE(WritePlanet(stale, 3, planets[3]));
  EXPECT_EQ(FirstDifference(ReadFileBytes(PlanetFile()), bytes), npos);
#endif
}

TEST_F(PlanetFileTest, OnlyTheGameDirectorysFileIsUsed) {
  TempDir current;
  const std::string bytes = RandomBytes(kPlanetFileSize, 16);
  WriteFileBytes(current.File("pdata.hst"), bytes);
  ScopedCurrentDir in(current.path());

  EXPECT_EQ(LoadPlanets(), nullptr);
  EXPECT_EQ(ReadPlanet(1), nullptr);
  EXPECT_FALSE(WritePlanet(1, Planet()));
  EXPECT_FALSE(testing_support::FileExists(PlanetFile()));
  EXPECT_EQ(ReadFileBytes(current.File("pdata.hst")), bytes);
}

// A file size limit inside record 400 makes the kernel refuse its write, as a full disk would.
TEST_F(PlanetFileTest, WriteFailsWhenTheRecordCannotReachTheDisk) {
#ifdef _WIN32
  GTEST_SKIP() << "no file size limit on Windows";
#else
  const std::string bytes = RandomBytes(PlanetOffset(400) + 10, 18);
  WriteFileBytes(PlanetFile(), bytes);
  Planet planet;
  planet.fc = "ZZZ";
  testing_support::ScopedFileSizeLimit limit(PlanetOffset(400) + 10);
  EXPECT_TRUE(WritePlanet(399, planet));
  EXPECT_FALSE(WritePlanet(400, planet));
  const std::string after = ReadFileBytes(PlanetFile());
  EXPECT_EQ(after.substr(PlanetOffset(399) + kFCOffset, 3), "ZZZ");
  // The kernel takes the bytes below the limit: a prefix of the record lands, as on a full disk.
  EXPECT_EQ(after.size(), bytes.size());
  EXPECT_EQ(after.substr(PlanetOffset(400)), std::string("\0\0\0\0ZZZ\0\0\0", 10));
#endif
}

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
  std::string bytes = RandomBytes(kPlanetFileSize, 17);
  PutU16(bytes, PlanetOffset(3) + 2, 7);
  PutU16(bytes, PlanetOffset(4) + 2, 600);
  return bytes;
}

TEST_F(PlanetFileTest, EnrichmentTakesEntriesByPositionOnLoadAndByNumberOnRead) {
  WriteFileBytes(PlanetFile(), PlanetsWithOddNumbers());
  WriteMapFiles(game_.File("xyplan.dat"), game_.File("planet.nm"));
  {
    std::unique_ptr<Planet[]> plain = Load();
    ASSERT_NE(plain.get(), nullptr);
    EXPECT_EQ(plain[3].position.x, 0) << "the switch is off";
    EXPECT_EQ(Text(plain[3].name), "");
  }

  ScopedSwitchOn enrich(EnrichPlanets);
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

  std::unique_ptr<Planet> seven(ReadPlanet(3));
  ASSERT_NE(seven.get(), nullptr);
  EXPECT_EQ(seven->position.x, 7);
  EXPECT_EQ(seven->position.y, 1007);
  EXPECT_EQ(Text(seven->name), "World 7");
  std::unique_ptr<Planet> unmapped(ReadPlanet(4));
  ASSERT_NE(unmapped.get(), nullptr);
  EXPECT_EQ(unmapped->position.x, 0);
  EXPECT_EQ(unmapped->position.y, 0);
  EXPECT_EQ(Text(unmapped->name), "");
}

TEST_F(PlanetFileTest, EnrichmentUsesTheCurrentDirectoryAndSkipsAMissingFile) {
  TempDir current;
  WriteFileBytes(PlanetFile(), PlanetsWithOddNumbers());
  WriteMapFiles(current.File("xyplan.dat"), "");  // no planet.nm anywhere
  ScopedCurrentDir in(current.path());
  ScopedSwitchOn enrich(EnrichPlanets);

  std::unique_ptr<Planet[]> planets = Load();
  ASSERT_NE(planets.get(), nullptr);
  EXPECT_EQ(planets[3].position.x, 3);
  EXPECT_EQ(planets[3].position.y, 1003);
  EXPECT_EQ(Text(planets[3].name), "");
  std::unique_ptr<Planet> seven(ReadPlanet(3));
  ASSERT_NE(seven.get(), nullptr);
  EXPECT_EQ(seven->position.y, 1007);
  EXPECT_EQ(Text(seven->name), "");
}

}  // namespace
