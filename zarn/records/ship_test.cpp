// Ships: the layout of ship.hst for the tests that it shares with pdata.hst
// (record_kinds_test.h), and what a ship does beyond its record.
#include "zarn/records/ship.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "testing/game_layout.h"
#include "testing/record_values.h"
#include "testing/test_support.h"
#include "zarn/records/record_kinds_test.h"

namespace record_kinds {

// A ship record, in the order of ship.hst: every amount in 16 bits. The first cargo's kind 6
// lies ahead of the name and its kind 1 ends the record; the other two cargoes keep kind 6
// before kind 5 and have no kind 1.
template <>
void ListFields(const Ship &s, FieldList &f) {
  f.Words(s.word0, s.owner);
  f.Text(s.fc, "XY ");
  f.Words(s.word7);
  f.Shorts(s.short9, s.short11);
  f.Words(s.word13, s.word15, s.engineType, s.hullType, s.beamType, s.beamCount, s.word25,
          s.torpedoType, s.word29, s.launcherCount, s.word33, s.word35, s.word37, s.word39,
          s.word41, s.cargo.amount6);
  // A name padded with NULs reads as its text, and is written back padded with spaces.
  f.Text(s.name, std::string("Hand Built\0\0\0\0\0\0\0\0\0\0", 20));
  f.Words(s.cargo.amount0, s.cargo.amount2, s.cargo.amount3, s.cargo.amount4, s.cargo.amount5);
  f.Words(s.cargo2.amount0, s.cargo2.amount2, s.cargo2.amount3, s.cargo2.amount4, s.cargo2.amount6,
          s.cargo2.amount5, s.word87);
  f.Words(s.cargo3.amount0, s.cargo3.amount2, s.cargo3.amount3, s.cargo3.amount4, s.cargo3.amount6,
          s.cargo3.amount5, s.word101, s.word103, s.cargo.amount1);
}

// Two amounts that belong to no field, and the component specifications, which the enrichment
// alone fills.
template <>
void SetUnstored(Ship &s) {
  s.cargo2.amount1 = 0x1234;
  s.cargo3.amount1 = 0x5678;
  s.hull.name = "not stored";
}
template <>
std::vector<std::string> Unstored(const Ship &s) {
  return {std::to_string(s.cargo2.amount1), std::to_string(s.cargo3.amount1), Text(s.hull.name),
          std::to_string(s.engine.cost.amount1)};
}

template <>
std::vector<EncodingCase<Ship>> Encodings() {
  return {{"amount keeps its low 16 bits", [](Ship &s) { s.cargo.amount5 = 65537; }, 73,
           std::string("\x01\x00", 2)},
          {"negative amount", [](Ship &s) { s.cargo3.amount6 = -2; }, 97, "\xFE\xFF"},
          {"signed field", [](Ship &s) { s.short11 = -2; }, 11, "\xFE\xFF"},
          {"long name is cut", [](Ship &s) { s.name = "A name of twenty-five ch"; },
           testing_support::kShipNameOffset, "A name of twenty-fiv"},
          {"short name is padded", [](Ship &s) { s.name = "Scout"; },
           testing_support::kShipNameOffset, "Scout               "}};
}

INSTANTIATE_TYPED_TEST_SUITE_P(Ships, RecordFileTest, Ship);

namespace {

// What a ship does beyond its record: an empty slot, and the enrichment from the component
// specification files.
using ShipFileTest = RecordFileTest<Ship>;

TEST_F(ShipFileTest, EmptySlotIsLoadedButNotRead) {
  std::string bytes = RandomBytes(FileSize(), 25);
  PutU16(bytes, Offset(5) + 2, 0);
  WriteFileBytes(Path(), bytes);
  std::unique_ptr<Ship[]> ships = Load();
  ASSERT_NE(ships.get(), nullptr);
  EXPECT_EQ(ships[5].owner, 0);
  EXPECT_EQ(ships[5].word0, GetU16(bytes, Offset(5)));
  EXPECT_EQ(ships[5].word103, GetU16(bytes, Offset(5) + 103));
  EXPECT_EQ(Read(5), nullptr);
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
  auto expect = [](const zarn::XString &name, int32_t last, const char *kind, int entry) {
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
  std::string bytes = RandomBytes(testing_support::kShipFileSize, 29);
  int n = 1;
  for (const Fit &fit : kFits) {
    size_t record = testing_support::ShipOffset(n++);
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
  WriteFileBytes(Path(), ShipsWithFits());
  WriteSpecFiles(game_);
  {
    std::unique_ptr<Ship[]> plain = Load();
    ASSERT_NE(plain.get(), nullptr);
    SCOPED_TRACE("switch off");
    ExpectFit(plain[1], Fit{0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  }

  testing_support::ScopedSwitchOn enrich(zarn::EnrichShips);
  std::unique_ptr<Ship[]> ships = Load();
  ASSERT_NE(ships.get(), nullptr);
  for (int n = 1; n <= static_cast<int>(std::size(kFits)); ++n) {
    SCOPED_TRACE(n);
    ExpectFit(ships[n], kFits[n - 1]);
    std::unique_ptr<Ship> single = Read(n);
    ASSERT_NE(single.get(), nullptr);
    ExpectFit(*single, kFits[n - 1]);
  }
}

TEST_F(ShipFileTest, EnrichmentUsesTheCurrentDirectoryAndSkipsAMissingTable) {
  TempDir current;
  WriteFileBytes(Path(), ShipsWithFits());
  WriteSpecFiles(current, "beamspec.dat");  // no beam table anywhere
  ScopedCurrentDir in(current.path());
  testing_support::ScopedSwitchOn enrich(zarn::EnrichShips);

  std::unique_ptr<Ship[]> ships = Load();
  ASSERT_NE(ships.get(), nullptr);
  ExpectFit(ships[1], Fit{5, 3, 2, 1, 4, 2, 5, 3, 0, 4});
  std::unique_ptr<Ship> single = Read(1);
  ASSERT_NE(single.get(), nullptr);
  ExpectFit(*single, Fit{5, 3, 2, 1, 4, 2, 5, 3, 0, 4});
}

}  // namespace
}  // namespace record_kinds
