#include "zarn/records/ship.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <iterator>
#include <memory>
#include <string>

#include "testing/game_layout.h"
#include "testing/record_values.h"
#include "testing/test_support.h"
#include "zarn/gamefiles/game_directory.h"

using zarn::EnrichShips;
using zarn::GameFileUpdate;
using zarn::LoadShips;
using zarn::ReadShip;
using zarn::SetGameDirectory;
using zarn::Ship;
using zarn::WriteShip;
using zarn::XString;

namespace {

using testing_support::FirstDifference;
using testing_support::GetU16;
using testing_support::kFCOffset;
using testing_support::kShipFileSize;
using testing_support::kShipNameOffset;
using testing_support::kShipSize;
using testing_support::PutU16;
using testing_support::RandomBytes;
using testing_support::ReadFileBytes;
using testing_support::ReencodedTextField;
using testing_support::ScopedCurrentDir;
using testing_support::ScopedSwitchOn;
using testing_support::ShipOffset;
using testing_support::TempDir;
using testing_support::Text;
using testing_support::V16;
using testing_support::WriteFileBytes;

constexpr size_t npos = std::string::npos;

// Field values that name their own offset, with the high bit set so that a lost sign or a
// swapped byte shows.

std::string HandBuiltRecord() {
  std::string record(kShipSize, '\0');
  PutU16(record, 0, V16(0));
  PutU16(record, 2, V16(2));
  for (size_t offset = 7; offset <= 43; offset += 2) {
    PutU16(record, offset, V16(offset));
  }
  for (size_t offset = 65; offset <= 105; offset += 2) {
    PutU16(record, offset, V16(offset));
  }
  record.replace(kFCOffset, 3, "XY ");
  PutU16(record, 9, static_cast<uint16_t>(-9));
  PutU16(record, 11, static_cast<uint16_t>(-11));
  record.replace(kShipNameOffset, 20, std::string("Hand Built\0\0\0\0\0\0\0\0\0\0", 20));
  return record;
}

void ExpectHandBuiltShip(const Ship &ship) {
  EXPECT_EQ(ship.word0, V16(0));
  EXPECT_EQ(ship.owner, V16(2));
  EXPECT_EQ(Text(ship.fc), "XY");
  EXPECT_EQ(ship.word7, V16(7));
  EXPECT_EQ(ship.short9, -9);
  EXPECT_EQ(ship.short11, -11);
  EXPECT_EQ(ship.word13, V16(13));
  EXPECT_EQ(ship.word15, V16(15));
  EXPECT_EQ(ship.engineType, V16(17));
  EXPECT_EQ(ship.hullType, V16(19));
  EXPECT_EQ(ship.beamType, V16(21));
  EXPECT_EQ(ship.beamCount, V16(23));
  EXPECT_EQ(ship.word25, V16(25));
  EXPECT_EQ(ship.torpedoType, V16(27));
  EXPECT_EQ(ship.word29, V16(29));
  EXPECT_EQ(ship.launcherCount, V16(31));
  EXPECT_EQ(ship.word33, V16(33));
  EXPECT_EQ(ship.word35, V16(35));
  EXPECT_EQ(ship.word37, V16(37));
  EXPECT_EQ(ship.word39, V16(39));
  EXPECT_EQ(ship.word41, V16(41));
  EXPECT_EQ(ship.cargo.amount6, V16(43));  // widened without sign
  EXPECT_EQ(Text(ship.name), "Hand Built");
  EXPECT_EQ(ship.cargo.amount0, V16(65));
  EXPECT_EQ(ship.cargo.amount2, V16(67));
  EXPECT_EQ(ship.cargo.amount3, V16(69));
  EXPECT_EQ(ship.cargo.amount4, V16(71));
  EXPECT_EQ(ship.cargo.amount5, V16(73));
  EXPECT_EQ(ship.cargo2.amount0, V16(75));
  EXPECT_EQ(ship.cargo2.amount2, V16(77));
  EXPECT_EQ(ship.cargo2.amount3, V16(79));
  EXPECT_EQ(ship.cargo2.amount4, V16(81));
  EXPECT_EQ(ship.cargo2.amount6, V16(83));
  EXPECT_EQ(ship.cargo2.amount5, V16(85));
  EXPECT_EQ(ship.word87, V16(87));
  EXPECT_EQ(ship.cargo3.amount0, V16(89));
  EXPECT_EQ(ship.cargo3.amount2, V16(91));
  EXPECT_EQ(ship.cargo3.amount3, V16(93));
  EXPECT_EQ(ship.cargo3.amount4, V16(95));
  EXPECT_EQ(ship.cargo3.amount6, V16(97));
  EXPECT_EQ(ship.cargo3.amount5, V16(99));
  EXPECT_EQ(ship.word101, V16(101));
  EXPECT_EQ(ship.word103, V16(103));
  EXPECT_EQ(ship.cargo.amount1, V16(105));
  // No field feeds these, and the component specifications come only from the enrichment, which is
  // off.
  EXPECT_EQ(ship.cargo2.amount1, 0);
  EXPECT_EQ(ship.cargo3.amount1, 0);
  EXPECT_EQ(Text(ship.hull.name), "");
  EXPECT_EQ(ship.engine.cost.amount1, 0);
}

class ShipFileTest : public ::testing::Test {
 protected:
  void SetUp() override { SetGameDirectory(game_.path().c_str()); }

  std::string ShipFile() const { return game_.File("ship.hst"); }

  std::unique_ptr<Ship[]> Load() { return std::unique_ptr<Ship[]>(LoadShips()); }

  TempDir game_;
};

TEST_F(ShipFileTest, LoadAndReadFindEveryFieldAtItsOffset) {
  std::string bytes = RandomBytes(kShipFileSize, 21);
  bytes.replace(ShipOffset(2), kShipSize, HandBuiltRecord());
  bytes.replace(ShipOffset(500), kShipSize, HandBuiltRecord());
  WriteFileBytes(ShipFile(), bytes);

  std::unique_ptr<Ship[]> ships = Load();
  ASSERT_NE(ships.get(), nullptr);
  EXPECT_EQ(ships[1].word0, GetU16(bytes, 2));
  EXPECT_EQ(ships[1].owner, GetU16(bytes, 4));
  {
    SCOPED_TRACE("ship 2");
    ExpectHandBuiltShip(ships[2]);
  }
  {
    SCOPED_TRACE("ship 500");
    ExpectHandBuiltShip(ships[500]);
  }
  EXPECT_EQ(ships[0].owner, 0);
  EXPECT_EQ(Text(ships[0].fc), "");

  std::unique_ptr<Ship> single(ReadShip(500));
  ASSERT_NE(single.get(), nullptr);
  SCOPED_TRACE("ReadShip(500)");
  ExpectHandBuiltShip(*single);
}

TEST_F(ShipFileTest, WriteStoresEveryFieldAtItsOffsetAndNothingElse) {
  std::string fixture = RandomBytes(kShipFileSize, 22);
  fixture.replace(ShipOffset(1), kShipSize, HandBuiltRecord());
  WriteFileBytes(ShipFile(), fixture);
  std::unique_ptr<Ship> ship(ReadShip(1));
  ASSERT_NE(ship.get(), nullptr);
  ship->cargo2.amount1 = 0x1234;  // belong to no field
  ship->cargo3.amount1 = 0x5678;
  ship->hull.name = "not stored";

  std::string before = RandomBytes(kShipFileSize, 23);
  WriteFileBytes(ShipFile(), before);
  EXPECT_TRUE(WriteShip(3, *ship));
  std::string expected = before;
  // The name's NUL padding comes back as spaces.
  expected.replace(ShipOffset(3), kShipSize, HandBuiltRecord());
  expected.replace(ShipOffset(3) + kShipNameOffset, 20, "Hand Built          ");
  EXPECT_EQ(FirstDifference(ReadFileBytes(ShipFile()), expected), npos);
}

TEST_F(ShipFileTest, WriteEncodesMemberValuesAsTheFileStoresThem) {
  WriteFileBytes(ShipFile(), std::string(kShipFileSize, '\0'));
  struct Case {
    const char *what;
    void (*set)(Ship &);
    size_t offset;
    std::string bytes;
  };
  const Case cases[] = {
      {"amount keeps its low 16 bits", [](Ship &s) { s.cargo.amount5 = 65537; }, 73,
       std::string("\x01\x00", 2)},
      {"negative amount", [](Ship &s) { s.cargo3.amount6 = -2; }, 97, "\xFE\xFF"},
      {"signed field", [](Ship &s) { s.short11 = -2; }, 11, "\xFE\xFF"},
      {"long fc is cut", [](Ship &s) { s.fc = "ABCD"; }, kFCOffset, "ABC"},
      {"long name is cut", [](Ship &s) { s.name = "A name of twenty-five ch"; }, kShipNameOffset,
       "A name of twenty-fiv"},
      {"short name is padded", [](Ship &s) { s.name = "Scout"; }, kShipNameOffset,
       "Scout               "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Ship ship;
    c.set(ship);
    ASSERT_TRUE(WriteShip(7, ship));
    EXPECT_EQ(ReadFileBytes(ShipFile()).substr(ShipOffset(7) + c.offset, c.bytes.size()), c.bytes);
  }
}

TEST_F(ShipFileTest, RoundTripKeepsEveryByteButReencodedTextFields) {
  const std::string input = RandomBytes(kShipFileSize, 24);
  WriteFileBytes(ShipFile(), input);
  std::unique_ptr<Ship[]> ships = Load();
  ASSERT_NE(ships.get(), nullptr);
  for (int n = 1; n <= 500; ++n) {
    ASSERT_TRUE(WriteShip(n, ships[n])) << n;
  }

  std::string expected = input;
  for (int n = 1; n <= 500; ++n) {
    for (size_t field : {ShipOffset(n) + kFCOffset, ShipOffset(n) + kShipNameOffset}) {
      size_t width = field == ShipOffset(n) + kFCOffset ? 3 : 20;
      expected.replace(field, width, ReencodedTextField(input.substr(field, width)));
    }
  }
  ASSERT_NE(expected, input) << "the random file should hold text fields that re-encode";
  EXPECT_EQ(FirstDifference(ReadFileBytes(ShipFile()), expected), npos);

  ships[222].fc = "Q7!";
  ASSERT_TRUE(WriteShip(222, ships[222]));
  expected.replace(ShipOffset(222) + kFCOffset, 3, "Q7!");
  EXPECT_EQ(FirstDifference(ReadFileBytes(ShipFile()), expected), npos);
}

TEST_F(ShipFileTest, ShortFileYieldsEndOfFileValues) {
  WriteFileBytes(ShipFile(), "\x01\x02");
  std::unique_ptr<Ship[]> ships = Load();
  ASSERT_NE(ships.get(), nullptr);
  std::unique_ptr<Ship> single(ReadShip(500));  // an owner of 0xFEFF is an owner
  ASSERT_NE(single.get(), nullptr);
  for (const Ship *ship : {&ships[1], &ships[500], single.get()}) {
    EXPECT_EQ(ship->owner, 0xFEFF);
    EXPECT_EQ(Text(ship->fc), "");
    EXPECT_EQ(Text(ship->name), "");
    EXPECT_EQ(ship->short9, -257);
    EXPECT_EQ(ship->cargo.amount1, 0xFEFF);
    EXPECT_EQ(ship->cargo3.amount5, 0xFEFF);
  }
}

TEST_F(ShipFileTest, EmptySlotIsLoadedButNotRead) {
  std::string bytes = RandomBytes(kShipFileSize, 25);
  PutU16(bytes, ShipOffset(5) + 2, 0);
  WriteFileBytes(ShipFile(), bytes);
  std::unique_ptr<Ship[]> ships = Load();
  ASSERT_NE(ships.get(), nullptr);
  EXPECT_EQ(ships[5].owner, 0);
  EXPECT_EQ(ships[5].word0, GetU16(bytes, ShipOffset(5)));
  EXPECT_EQ(ships[5].word103, GetU16(bytes, ShipOffset(5) + 103));
  EXPECT_EQ(ReadShip(5), nullptr);
}

TEST_F(ShipFileTest, InvalidNumbersAreRejectedAndLeaveTheFileUnchanged) {
  const std::string bytes = RandomBytes(kShipFileSize, 26);
  WriteFileBytes(ShipFile(), bytes);
  Ship ship;
  ship.owner = 1;
  ship.fc = "ZZZ";
  for (int number : {0, 501, -1, -106, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(ReadShip(number), nullptr);
    EXPECT_FALSE(WriteShip(number, ship));
    GameFileUpdate update("ship.hst", false);
    EXPECT_FALSE(WriteShip(update, number, ship));
    EXPECT_EQ(FirstDifference(ReadFileBytes(ShipFile()), bytes), npos);
  }
}

TEST_F(ShipFileTest, WritesThroughAnUpdateReachOnlyTheFileLoaded) {
  std::string bytes = RandomBytes(kShipFileSize, 27);
  bytes.replace(ShipOffset(9) + kShipNameOffset, 20, "Nine                ");
  WriteFileBytes(ShipFile(), bytes);
  GameFileUpdate update("ship.hst", false);
  std::unique_ptr<Ship[]> ships(LoadShips(&update));
  ASSERT_NE(ships, nullptr);
  ships[9].fc = "789";
  EXPECT_TRUE(WriteShip(update, 9, ships[9]));
  EXPECT_TRUE(update.Close());
  bytes.replace(ShipOffset(9) + kFCOffset, 3, "789");
  EXPECT_EQ(FirstDifference(ReadFileBytes(ShipFile()), bytes), npos);

  GameFileUpdate stale("ship.hst", false);
  ships.reset(LoadShips(&stale));
#ifdef _WIN32
  EXPECT_NE(unlink(ShipFile().c_str()), 0);  // a file held open cannot be deleted there
  EXPECT_TRUE(WriteShip(stale, 9, ships[9]));
#else
  ASSERT_EQ(unlink(ShipFile().c_str()), 0);
  WriteFileBytes(ShipFile(), "new");
  EXPECT_FALSE(WriteShip(stale, 9, ships[9]));
  EXPECT_EQ(ReadFileBytes(ShipFile()), "new");
#endif
}

TEST_F(ShipFileTest, OnlyTheGameDirectorysFileIsUsed) {
  TempDir current;
  const std::string bytes = RandomBytes(kShipFileSize, 27);
  WriteFileBytes(current.File("ship.hst"), bytes);
  ScopedCurrentDir in(current.path());

  EXPECT_EQ(LoadShips(), nullptr);
  EXPECT_EQ(ReadShip(1), nullptr);
  EXPECT_FALSE(WriteShip(1, Ship()));
  EXPECT_FALSE(testing_support::FileExists(ShipFile()));
  EXPECT_EQ(ReadFileBytes(current.File("ship.hst")), bytes);
}

// A file size limit before record 400 makes the kernel refuse its write, as a full disk would.
TEST_F(ShipFileTest, WriteFailsWhenTheRecordCannotReachTheDisk) {
#ifdef _WIN32
  GTEST_SKIP() << "no file size limit on Windows";
#else
  const std::string bytes = RandomBytes(ShipOffset(400), 19);
  WriteFileBytes(ShipFile(), bytes);
  testing_support::ScopedFileSizeLimit limit(ShipOffset(400));
  EXPECT_TRUE(WriteShip(1, Ship()));
  EXPECT_FALSE(WriteShip(400, Ship()));
  EXPECT_EQ(ReadFileBytes(ShipFile()).size(), bytes.size());
#endif
}

// Specification files in `dir` whose record k carries k in its name and in its last field, so
// that a copy of the wrong record or of only part of one shows.
void WriteSpecFiles(const TempDir &dir, const std::string &omitted = "") {
  struct Kind {
    const char *file;
    const char *name;
    int count;
    size_t size;
    size_t name_width;
  };
  const Kind kinds[] = {{"hullspec.dat", "Hull", 120, 60, 30},
                        {"engspec.dat", "Engine", 9, 66, 20},
                        {"beamspec.dat", "Beam", 10, 36, 20},
                        {"torpspec.dat", "Torp", 10, 38, 20}};
  for (const Kind &kind : kinds) {
    if (kind.file == omitted) {
      continue;
    }
    std::string bytes = RandomBytes(kind.count * kind.size, 28);
    for (int k = 1; k <= kind.count; ++k) {
      size_t record = (k - 1) * kind.size;
      std::string name = std::string(kind.name) + " " + std::to_string(k);
      bytes.replace(record, kind.name_width,
                    name + std::string(kind.name_width - name.size(), ' '));
      PutU16(bytes, record + kind.size - 2, static_cast<uint16_t>(1000 + k));
    }
    WriteFileBytes(dir.File(kind.file), bytes);
  }
}

struct Fit {
  uint16_t hull, engine, beam, beamCount, torpedo, launcherCount;
  int hull_entry, engine_entry, beam_entry, torpedo_entry;  // 0: left as constructed
};

// Last fields: the hull's cost amount1, the high half of the engine's dwords30[9], the beam's
// word34, the torpedo's word36.
void ExpectFit(const Ship &ship, const Fit &fit) {
  auto expect = [](const XString &name, int32_t last, const char *kind, int entry) {
    if (entry == 0) {
      EXPECT_EQ(Text(name), "") << kind;
      EXPECT_EQ(last, 0) << kind;
    } else {
      EXPECT_EQ(Text(name), std::string(kind) + " " + std::to_string(entry));
      EXPECT_EQ(last, 1000 + entry) << kind;
    }
  };
  expect(ship.hull.name, ship.hull.cost.amount1, "Hull", fit.hull_entry);
  expect(ship.engine.name, static_cast<int32_t>(ship.engine.dwords30[9] >> 16), "Engine",
         fit.engine_entry);
  expect(ship.beam.name, ship.beam.word34, "Beam", fit.beam_entry);
  expect(ship.torpedo.name, ship.torpedo.word36, "Torp", fit.torpedo_entry);
}

const Fit kFits[] = {
    {5, 3, 2, 1, 4, 2, 5, 3, 2, 4},          // everything fitted
    {1, 1, 2, 0, 4, 0, 1, 1, 0, 0},          // no beams, no launchers
    {120, 9, 10, 1, 10, 1, 120, 9, 10, 10},  // the last entry of every table
    {0, 0, 0, 1, 0, 1, 0, 0, 0, 0},          // element 0 holds no record
    {121, 10, 11, 1, 11, 1, 0, 0, 0, 0},     // just beyond every table
    {65535, 65535, 65535, 1, 65535, 1, 0, 0, 0, 0},
};

std::string ShipsWithFits() {
  std::string bytes = RandomBytes(kShipFileSize, 29);
  int n = 1;
  for (const Fit &fit : kFits) {
    size_t record = ShipOffset(n++);
    PutU16(bytes, record + 2, 1);  // owner
    PutU16(bytes, record + 17, fit.engine);
    PutU16(bytes, record + 19, fit.hull);
    PutU16(bytes, record + 21, fit.beam);
    PutU16(bytes, record + 23, fit.beamCount);
    PutU16(bytes, record + 27, fit.torpedo);
    PutU16(bytes, record + 31, fit.launcherCount);
  }
  return bytes;
}

TEST_F(ShipFileTest, EnrichmentCopiesTheFittedSpecificationsOnLoadAndRead) {
  WriteFileBytes(ShipFile(), ShipsWithFits());
  WriteSpecFiles(game_);
  {
    std::unique_ptr<Ship[]> plain = Load();
    ASSERT_NE(plain.get(), nullptr);
    SCOPED_TRACE("switch off");
    ExpectFit(plain[1], Fit{0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  }

  ScopedSwitchOn enrich(EnrichShips);
  std::unique_ptr<Ship[]> ships = Load();
  ASSERT_NE(ships.get(), nullptr);
  for (int n = 1; n <= static_cast<int>(std::size(kFits)); ++n) {
    SCOPED_TRACE(n);
    ExpectFit(ships[n], kFits[n - 1]);
    std::unique_ptr<Ship> single(ReadShip(n));
    ASSERT_NE(single.get(), nullptr);
    ExpectFit(*single, kFits[n - 1]);
  }
}

TEST_F(ShipFileTest, EnrichmentUsesTheCurrentDirectoryAndSkipsAMissingTable) {
  TempDir current;
  WriteFileBytes(ShipFile(), ShipsWithFits());
  WriteSpecFiles(current, "beamspec.dat");  // no beam table anywhere
  ScopedCurrentDir in(current.path());
  ScopedSwitchOn enrich(EnrichShips);

  std::unique_ptr<Ship[]> ships = Load();
  ASSERT_NE(ships.get(), nullptr);
  ExpectFit(ships[1], Fit{5, 3, 2, 1, 4, 2, 5, 3, 0, 4});
  std::unique_ptr<Ship> single(ReadShip(1));
  ASSERT_NE(single.get(), nullptr);
  ExpectFit(*single, Fit{5, 3, 2, 1, 4, 2, 5, 3, 0, 4});
}

}  // namespace
