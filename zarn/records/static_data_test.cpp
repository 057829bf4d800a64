/*
 * Tests the readers and writers of the static data files against files built byte by byte in
 * temporary directories. A fixture points the program-wide game directory at a fresh directory
 * before a test body runs; the body then writes a file, calls the library and compares the result
 * with the bytes it wrote. The four specification files share one typed test, driven by a table
 * entry and a field list for each record type. Hull table, planet files, fallback, read errors and
 * failed writes have tests of their own. The last test opens no file and checks that the field
 * layouts add up to the record sizes.
 */
#include "zarn/records/static_data.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testing/record_values.h"
#include "testing/test_support.h"
#include "zarn/gamefiles/game_directory.h"
#include "zarn/records/internal/record_codec.h"
#include "zarn/records/internal/record_fields.h"
#include "zarn/records/internal/record_file.h"
#include "zarn/records/record_kinds_test.h"

using zarn::BeamSpec;
using zarn::EngineSpec;
using zarn::HullSpec;
using zarn::LoadBeamSpecs;
using zarn::LoadEngineSpecs;
using zarn::LoadHullSpecs;
using zarn::LoadPlanetCoords;
using zarn::LoadPlanetNames;
using zarn::LoadTorpSpecs;
using zarn::LoadTrueHullRow;
using zarn::PlanetCoords;
using zarn::ReadBeamSpec;
using zarn::ReadEngineSpec;
using zarn::ReadHullSpec;
using zarn::ReadPlanetCoords;
using zarn::ReadPlanetName;
using zarn::ReadTorpSpec;
using zarn::ReadTrueHullSlot;
using zarn::SetGameDirectory;
using zarn::TorpSpec;
using zarn::WritePlanetCoords;
using zarn::WritePlanetName;
using zarn::XString;

namespace {

using testing_support::FileExists;
using testing_support::FirstDifference;
using testing_support::GetU16;
using testing_support::kEndOfFileWord;
using testing_support::PutU16;
using testing_support::PutU32;
using testing_support::RandomBytes;
using testing_support::ReadFileBytes;
using testing_support::ScopedCurrentDir;
using testing_support::TempDir;
using testing_support::Text;
using testing_support::V16;
using testing_support::V32;
using testing_support::WriteFileBytes;

// Serves two purposes below: FirstDifference yields it when two texts are equal, and the hull
// table cases use it for a slot that must give no value.
constexpr size_t npos = std::string::npos;

// `count` records of random bytes with `record` as record `number`.
std::string FileWithRecord(int count, size_t size, int number, const std::string &record) {
  // The neighbouring records are random filler, so a read at a wrong offset gets bytes that do not
  // match the expected fields.
  std::string bytes = RandomBytes(count * size, static_cast<uint32_t>(size));
  // `record` must be exactly `size` bytes long, or everything behind it shifts. Record 120 of 60
  // bytes starts at 119 * 60 = 7140 and ends at 7200, the end of a 120-record file.
  bytes.replace((number - 1) * size, size, record);
  return bytes;
}

class StaticDataTest : public ::testing::Test {
 protected:
  // The game directory is program-wide and still names the previous test's directory, so it has to
  // be set again before each test of this fixture.
  void SetUp() override { SetGameDirectory(game_.path().c_str()); }

  TempDir game_;
};

// The component files (hulls, engines, beams, torpedoes), one kind of record each: its file and
// readers here, and its fields below, written down from the file format apart from the library's
// own layout.
template <typename Spec>
struct SpecFile {
  const char *name;
  int count;    // the last valid number
  size_t size;  // of one record
  // A result of `read` is released with delete, one of `load` with delete[]; either may be null.
  Spec *(*read)(int);
  Spec *(*load)();
};

// Declared without a general body: a record type that lacks a specialization of its own fails when
// the program is linked instead of running with wrong numbers.
template <typename Spec>
SpecFile<Spec> SpecFileOf();
template <>
SpecFile<HullSpec> SpecFileOf() {
  // Count and size are literals, not the library's constants, so a library that stops short of
  // record 120 fails the test instead of moving it along.
  return {"hullspec.dat", 120, 60, ReadHullSpec, LoadHullSpecs};
}
template <>
SpecFile<EngineSpec> SpecFileOf() {
  return {"engspec.dat", 9, 66, ReadEngineSpec, LoadEngineSpecs};
}
template <>
SpecFile<BeamSpec> SpecFileOf() {
  return {"beamspec.dat", 10, 36, ReadBeamSpec, LoadBeamSpecs};
}
template <>
SpecFile<TorpSpec> SpecFileOf() {
  return {"torpspec.dat", 10, 38, ReadTorpSpec, LoadTorpSpecs};
}

}  // namespace

namespace record_kinds {

template <>
void ListFields(const HullSpec &h, FieldList &f) {
  f.Text(h.name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");  // fills the field: kept whole
  // The calls follow the order of the fields in the file: these four words lie at 30, 32, 34 and
  // 36, and the one after them at 38.
  f.Words(h.word30, h.word32, h.cost.amount2, h.cost.amount3);
  // The stored 0xFFFF has to come back as 65535, not as -1.
  f.WordStoring(0xFFFF, h.cost.amount4);  // widened without sign
  // Nine words at 40 to 56, which leaves offset 58 for the last field.
  f.Words(h.word40, h.word42, h.word44, h.word46, h.word48, h.word50, h.word52, h.word54, h.word56);
  // Unlike the other three files, the hull keeps the cost's amount1 behind everything else.
  f.WordStoring(300, h.cost.amount1);
}
template <>
void ListFields(const EngineSpec &e, FieldList &f) {
  // Exactly 20 bytes: ten characters, then two spaces, a tab and seven spaces, so the padding is
  // not made of spaces alone.
  f.Text(e.name, "Warp Drive  \t       ");
  f.Words(e.cost.amount1, e.cost.amount2, e.cost.amount3, e.cost.amount4, e.word28);
  // Element w lies at 30 + 4 * (w - 1); element 9 starts at 62 and ends with the record at 66. The
  // loop starts at 1 because element 0 has no place in the file.
  for (int w = 1; w <= 9; ++w) {
    f.UDWords(e.dwords30[w]);
  }
}
template <>
void ListFields(const BeamSpec &b, FieldList &f) {
  // The explicit length 11 keeps the bytes behind the zero byte, which a plain conversion from the
  // literal would drop. With nine more the field has its 20 bytes, and its text ends after "Laser"
  // although no padding follows.
  f.Text(b.name, std::string("Laser\0junch", 11) + std::string(9, 'x'));
  f.Words(b.cost.amount1, b.cost.amount2, b.cost.amount3, b.cost.amount4, b.word28, b.word30,
          b.word32, b.word34);
}
template <>
void ListFields(const TorpSpec &t, FieldList &f) {
  f.Text(t.name, "Mark 1 Photon       ");
  // Here a word precedes the cost, so the cost starts at 22 and not at 20 as in the engine and
  // beam records. The nine words run from 20 to 36 and end at 38.
  f.Words(t.word20, t.cost.amount1, t.cost.amount2, t.cost.amount3, t.cost.amount4, t.word30,
          t.word32, t.word34, t.word36);
}

// Element 0 of the engine's words, which no field fills.
template <>
std::vector<std::string> Unstored(const EngineSpec &e) {
  return {std::to_string(e.dwords30[0])};
}
template <>
std::vector<std::string> Unstored(const HullSpec &) {
  return {};
}
template <>
std::vector<std::string> Unstored(const BeamSpec &) {
  return {};
}
template <>
std::vector<std::string> Unstored(const TorpSpec &) {
  return {};
}

}  // namespace record_kinds

namespace {

template <typename Spec>
class SpecRecordTest : public StaticDataTest {};
using SpecKinds = ::testing::Types<HullSpec, EngineSpec, BeamSpec, TorpSpec>;
// Runs each TYPED_TEST of the suite once for every type in the list. A type added there also needs
// its SpecFileOf entry and its field list.
TYPED_TEST_SUITE(SpecRecordTest, SpecKinds);

// The hand-built record as the last of its file, read singly and in the table.
TYPED_TEST(SpecRecordTest, SingleReadAndTableFindEveryFieldAtItsOffset) {
  const SpecFile<TypeParam> file = SpecFileOf<TypeParam>();
  // The base class depends on the type parameter, so game_ is found only through `this->`.
  WriteFileBytes(this->game_.File(file.name),
                 FileWithRecord(file.count, file.size, file.count,
                                record_kinds::HandBuiltRecord<TypeParam>(file.size)));

  // The two pointer types differ on purpose: a single record must go with delete, a table with
  // delete[].
  std::unique_ptr<TypeParam> single(file.read(file.count));
  std::unique_ptr<TypeParam[]> table(file.load());
  ASSERT_NE(single.get(), nullptr);
  ASSERT_NE(table.get(), nullptr);
  // Using the last record also checks the table's size: element `count` exists only because the
  // table has count + 1 elements.
  for (const TypeParam *spec : {single.get(), &table[file.count]}) {
    SCOPED_TRACE(spec == single.get() ? "read singly" : "loaded");
    record_kinds::ExpectHandBuilt(*spec);
  }
  EXPECT_EQ(record_kinds::Members(table[0]), record_kinds::Members(TypeParam()))
      << "element 0 is never loaded";
}

// For every single-record reader: the numbers just outside its table, and its last number,
// against a file long enough for all of them.
TEST_F(StaticDataTest, SingleReadersRejectNumbersOutsideTheirTable) {
  struct Case {
    const char *file;
    int count;
    std::function<bool(int)> reads;  // true when a record came back
  };
  // Takes the record over and releases it, so the cases need only the yes or no. Deleting a null
  // pointer does nothing, hence no branch.
  auto reads = [](auto *record) {
    bool found = record != nullptr;
    delete record;
    return found;
  };
  const Case cases[] = {
      {"hullspec.dat", 120, [&](int n) { return reads(ReadHullSpec(n)); }},
      {"engspec.dat", 9, [&](int n) { return reads(ReadEngineSpec(n)); }},
      {"beamspec.dat", 10, [&](int n) { return reads(ReadBeamSpec(n)); }},
      {"torpspec.dat", 10, [&](int n) { return reads(ReadTorpSpec(n)); }},
      {"xyplan.dat", 500, [&](int n) { return reads(ReadPlanetCoords(n)); }},
      {"planet.nm", 500, [&](int n) { return reads(ReadPlanetName(n)); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    // Record count + 1 lies inside this file for all six kinds; the furthest, the 501st planet
    // name, ends at 10020. A null for it therefore comes from the number check and not from the
    // file.
    WriteFileBytes(game_.File(c.file), RandomBytes(70000, 31));
    EXPECT_TRUE(c.reads(1));
    EXPECT_TRUE(c.reads(c.count));
    // INT_MIN is there because number - 1 would overflow an int if the offset were worked out
    // before the check.
    for (int number : {0, c.count + 1, -1, INT_MIN, INT_MAX}) {
      EXPECT_FALSE(c.reads(number)) << number;
    }
  }
}

TEST_F(StaticDataTest, MissingFilesGiveNull) {
  TempDir current;
  // Moves to an empty directory, because the readers would otherwise fall back to whatever the
  // directory of the test run holds.
  ScopedCurrentDir in(current.path());
  EXPECT_EQ(ReadHullSpec(1), nullptr);
  EXPECT_EQ(ReadEngineSpec(1), nullptr);
  EXPECT_EQ(ReadBeamSpec(1), nullptr);
  EXPECT_EQ(ReadTorpSpec(1), nullptr);
  EXPECT_EQ(LoadHullSpecs(), nullptr);
  EXPECT_EQ(LoadEngineSpecs(), nullptr);
  EXPECT_EQ(LoadBeamSpecs(), nullptr);
  EXPECT_EQ(LoadTorpSpecs(), nullptr);
  EXPECT_EQ(ReadTrueHullSlot(1, 1), nullptr);
  EXPECT_EQ(LoadTrueHullRow(1), nullptr);
  EXPECT_EQ(ReadPlanetCoords(1), nullptr);
  EXPECT_EQ(LoadPlanetCoords(), nullptr);
  EXPECT_EQ(ReadPlanetName(1), nullptr);
  EXPECT_EQ(LoadPlanetNames(), nullptr);
  EXPECT_FALSE(WritePlanetCoords(1, PlanetCoords()));
  EXPECT_FALSE(WritePlanetName(1, "Nowhere"));
  // The failed writers must not have created their files either.
  EXPECT_TRUE(testing_support::ListDirectory(game_.path()).empty());
}

TEST_F(StaticDataTest, ReadersPreferTheGameDirectoryAndFallBackToTheCurrentOne) {
  TempDir current;
  std::string record(60, ' ');
  record.replace(0, 7, "Current");
  WriteFileBytes(current.File("hullspec.dat"), record);
  ScopedCurrentDir in(current.path());

  // The game directory has no hullspec.dat yet, so this record can come only from the current
  // directory.
  std::unique_ptr<HullSpec> fallback(ReadHullSpec(1));
  ASSERT_NE(fallback.get(), nullptr);
  EXPECT_EQ(Text(fallback->name), "Current");

  // The three spaces cover the rest of "Current". Replacing seven characters by four would shorten
  // the record to 57 bytes and shift all later fields.
  record.replace(0, 7, "Game   ");
  WriteFileBytes(game_.File("hullspec.dat"), record);
  // Both directories hold the file now, and the game directory's copy has to win, although the
  // previous call read the other one.
  std::unique_ptr<HullSpec[]> table(LoadHullSpecs());
  ASSERT_NE(table.get(), nullptr);
  EXPECT_EQ(Text(table[1].name), "Game");
}

TEST_F(StaticDataTest, ShortFileStillGivesAFullTable) {
  std::string record(60, '\0');
  record.replace(0, 5, "First");
  PutU16(record, 58, 7);
  WriteFileBytes(game_.File("hullspec.dat"), record);

  std::unique_ptr<HullSpec[]> table(LoadHullSpecs());
  // Record 120 would start at 7140, far behind the end of the 60-byte file, yet the reader must
  // return an object.
  std::unique_ptr<HullSpec> last(ReadHullSpec(120));
  ASSERT_NE(table.get(), nullptr);
  ASSERT_NE(last.get(), nullptr);
  EXPECT_EQ(Text(table[1].name), "First");
  EXPECT_EQ(table[1].cost.amount1, 7);
  // Element 2 is the nearest record past the end, starting right at byte 60; element 120 and the
  // single read are the farthest. Their words hold the end-of-file value while their names are
  // empty.
  for (const HullSpec *hull : {&table[2], &table[120], last.get()}) {
    EXPECT_EQ(Text(hull->name), "");
    EXPECT_EQ(hull->word30, kEndOfFileWord);
    EXPECT_EQ(hull->word56, kEndOfFileWord);
    EXPECT_EQ(hull->cost.amount2, kEndOfFileWord);
    EXPECT_EQ(hull->cost.amount1, kEndOfFileWord);
  }
}

// A file whose reads fail is not a short file: every reader gives null (errno EIO), as for a
// file that cannot be opened, and keeps no descriptor of it. /proc/self/mem passes for a regular
// file, and every read of it below 64 KiB fails, no process having anything mapped there.
TEST_F(StaticDataTest, ReadErrorGivesNullAsAnUnopenableFileDoes) {
#ifdef _WIN32
  GTEST_SKIP() << "no /proc/self/mem on Windows";
#else
  struct Case {
    const char *file;
    const char *reader;
    std::function<bool()> reads;  // true when something came back
  };
  auto one = [](auto *record) {
    bool found = record != nullptr;
    delete record;
    return found;
  };
  // Separate from `one` because tables must be released with delete[].
  auto table = [](auto *records) {
    bool found = records != nullptr;
    delete[] records;
    return found;
  };
  const Case cases[] = {
      {"hullspec.dat", "ReadHullSpec(120)", [&] { return one(ReadHullSpec(120)); }},
      {"hullspec.dat", "LoadHullSpecs", [&] { return table(LoadHullSpecs()); }},
      {"engspec.dat", "ReadEngineSpec(1)", [&] { return one(ReadEngineSpec(1)); }},
      {"engspec.dat", "LoadEngineSpecs", [&] { return table(LoadEngineSpecs()); }},
      {"beamspec.dat", "ReadBeamSpec(10)", [&] { return one(ReadBeamSpec(10)); }},
      {"beamspec.dat", "LoadBeamSpecs", [&] { return table(LoadBeamSpecs()); }},
      {"torpspec.dat", "ReadTorpSpec(5)", [&] { return one(ReadTorpSpec(5)); }},
      {"torpspec.dat", "LoadTorpSpecs", [&] { return table(LoadTorpSpecs()); }},
      {"truehull.dat", "ReadTrueHullSlot(20, 3)", [&] { return one(ReadTrueHullSlot(20, 3)); }},
      {"truehull.dat", "LoadTrueHullRow(2)", [&] { return table(LoadTrueHullRow(2)); }},
      {"xyplan.dat", "ReadPlanetCoords(500)", [&] { return one(ReadPlanetCoords(500)); }},
      {"xyplan.dat", "LoadPlanetCoords", [&] { return table(LoadPlanetCoords()); }},
      {"planet.nm", "ReadPlanetName(1)", [&] { return one(ReadPlanetName(1)); }},
      {"planet.nm", "LoadPlanetNames", [&] { return table(LoadPlanetNames()); }},
  };
  TempDir current;  // nothing to fall back to
  ScopedCurrentDir in(current.path());
  // Counted once the temporary directories are set up. A descriptor that the listing itself needs
  // is part of this count and of the later ones alike, so the two can be compared.
  const size_t descriptors = testing_support::ListDirectory("/proc/self/fd").size();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reader);
    const std::string path = game_.File(c.file);
    // First an ordinary file, to show that the reader works and that the null further down is due
    // to the failing reads. Its 10000 bytes reach the end of the longest file, 500 names of 20
    // bytes.
    WriteFileBytes(path, RandomBytes(10000, 33));
    EXPECT_TRUE(c.reads());
    // The file has to go first: symlink does not replace an existing path.
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(symlink("/proc/self/mem", path.c_str()), 0);
    // Cleared so that an EIO left over from the case before cannot pass for this one's.
    errno = 0;
    EXPECT_FALSE(c.reads());
    EXPECT_EQ(errno, EIO);
    // The failing path must have closed the file it opened, or the count would be one higher.
    EXPECT_EQ(testing_support::ListDirectory("/proc/self/fd").size(), descriptors);
    ASSERT_EQ(unlink(path.c_str()), 0);
  }
#endif
}

TEST_F(StaticDataTest, HullTableSlotsAndRows) {
  const std::string bytes = RandomBytes(3 * 40, 32);
  WriteFileBytes(game_.File("truehull.dat"), bytes);
  struct Case {
    int slot, row;
    size_t offset;  // npos: no value
  };
  // The offset is 40 * (row - 1) + 2 * (slot - 1): slot 20 of row 3 gives 80 + 38 = 118, the last
  // value of the 120-byte file. Slot 21 of row 1 would land on 40, the first slot of row 2, so it
  // must be refused and not read.
  const Case cases[] = {{1, 1, 0},     {1, 2, 40},        {20, 1, 38},  {20, 3, 118},
                        {21, 1, npos}, {0, 1, npos},      {1, 0, npos}, {1, -1, npos},
                        {-1, 1, npos}, {INT_MAX, 1, npos}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << " row " << c.row);
    std::unique_ptr<uint16_t> value(ReadTrueHullSlot(c.slot, c.row));
    if (c.offset == npos) {
      EXPECT_EQ(value.get(), nullptr);
    } else {
      ASSERT_NE(value.get(), nullptr);
      EXPECT_EQ(*value, GetU16(bytes, c.offset));
    }
  }

  std::unique_ptr<uint16_t[]> row(LoadTrueHullRow(3));
  ASSERT_NE(row.get(), nullptr);
  for (int s = 1; s <= 20; ++s) {
    // Two rows of 40 bytes precede row 3. Element 0 is left out of the loop because it is never
    // filled.
    EXPECT_EQ(row[s], GetU16(bytes, 80 + 2 * (s - 1))) << s;
  }
  std::unique_ptr<uint16_t[]> past_end(LoadTrueHullRow(4));  // not detected
  ASSERT_NE(past_end.get(), nullptr);
  EXPECT_EQ(past_end[1], kEndOfFileWord);
  EXPECT_EQ(past_end[20], kEndOfFileWord);
  // Rows whose offset needs more than 32 bits lie past the end too, whatever the width of long.
  std::unique_ptr<uint16_t[]> far_row(LoadTrueHullRow(107374184));
  ASSERT_NE(far_row.get(), nullptr);
  // The row starts at 107374183 * 40 = 4294967320, which is 2^32 + 24. An offset cut to 32 bits
  // would be 24 and yield real values from the first rows instead of the end-of-file value.
  EXPECT_EQ(far_row[1], kEndOfFileWord);
  EXPECT_EQ(far_row[13], kEndOfFileWord);
  // Row 60000000 starts at 2399999960, which fits an unsigned 32-bit number but not a signed one;
  // INT_MAX needs more than 32 bits either way.
  for (int far : {60000000, INT_MAX}) {
    std::unique_ptr<uint16_t> slot(ReadTrueHullSlot(1, far));
    ASSERT_NE(slot.get(), nullptr) << far;
    EXPECT_EQ(*slot, kEndOfFileWord) << far;
  }
  // Rows have a lower limit but no upper one: row 0 gives null where a row far past the end gives
  // a filled table.
  EXPECT_EQ(LoadTrueHullRow(0), nullptr);
  EXPECT_EQ(LoadTrueHullRow(INT_MIN), nullptr);
}

TEST_F(StaticDataTest, CoordinatesAndNamesByPlanet) {
  const std::string coords = RandomBytes(500 * 6, 33);
  std::string names;
  for (int n = 1; n <= 500; ++n) {
    std::string name = "Planet " + std::to_string(n);
    // Odd planets are padded with spaces and even ones with zero bytes; both have to read back as
    // the bare name.
    names += name + std::string(20 - name.size(), n % 2 ? ' ' : '\0');
  }
  // Name 2 occupies bytes 20 to 39 completely, with no terminator, so a reader that ignores the
  // width would run on into name 3.
  names.replace(20, 20, "Twenty Characters Ok");
  names.replace(40, 20, "Tabbed\t\t    \r\n      ");
  WriteFileBytes(game_.File("xyplan.dat"), coords);
  WriteFileBytes(game_.File("planet.nm"), names);

  std::unique_ptr<PlanetCoords[]> coord_table(LoadPlanetCoords());
  std::unique_ptr<XString[]> name_table(LoadPlanetNames());
  ASSERT_NE(coord_table.get(), nullptr);
  ASSERT_NE(name_table.get(), nullptr);
  EXPECT_EQ(Text(name_table[0]), "");
  EXPECT_EQ(Text(name_table[2]), "Twenty Characters Ok");
  EXPECT_EQ(Text(name_table[3]), "Tabbed");
  // First and last entry plus two between them, with both kinds of padding among them.
  for (int n : {1, 250, 499, 500}) {
    SCOPED_TRACE(n);
    std::unique_ptr<PlanetCoords> entry(ReadPlanetCoords(n));
    std::unique_ptr<XString> name(ReadPlanetName(n));
    ASSERT_NE(entry.get(), nullptr);
    ASSERT_NE(name.get(), nullptr);
    for (const PlanetCoords *c : {entry.get(), &coord_table[n]}) {
      EXPECT_EQ(c->x, GetU16(coords, 6 * (n - 1)));
      EXPECT_EQ(c->y, GetU16(coords, 6 * (n - 1) + 2));
      EXPECT_EQ(c->extra, GetU16(coords, 6 * (n - 1) + 4));
    }
    EXPECT_EQ(Text(*name), "Planet " + std::to_string(n));
    EXPECT_EQ(Text(name_table[n]), Text(*name));
  }
}

TEST_F(StaticDataTest, WritersChangeOnlyTheirEntry) {
  const std::string coords = RandomBytes(500 * 6, 34);
  const std::string names = RandomBytes(500 * 20, 35);
  WriteFileBytes(game_.File("xyplan.dat"), coords);
  WriteFileBytes(game_.File("planet.nm"), names);

  PlanetCoords c;
  // None of the six bytes is zero, which the expected text below relies on: it is a C string
  // literal and would be cut at a zero byte.
  c.x = 0x1234;
  c.y = 0xFEDC;
  c.extra = 0x8001;
  EXPECT_TRUE(WritePlanetCoords(500, c));
  std::string expected_coords = coords;
  // Low byte first, so 0x1234 is stored as 34 12. Entry 500 starts at 6 * 499 = 2994 and is the
  // last in the file.
  expected_coords.replace(6 * 499, 6, "\x34\x12\xDC\xFE\x01\x80");
  EXPECT_EQ(FirstDifference(ReadFileBytes(game_.File("xyplan.dat")), expected_coords), npos);

  EXPECT_TRUE(WritePlanetName(2, "A name well beyond twenty characters"));
  EXPECT_TRUE(WritePlanetName(3, "Short"));
  std::string expected_names = names;
  // The long name is cut to its first 20 characters, and the short one is filled up with spaces,
  // not zero bytes.
  expected_names.replace(20, 20, "A name well beyond t");
  expected_names.replace(40, 20, "Short               ");
  EXPECT_EQ(FirstDifference(ReadFileBytes(game_.File("planet.nm")), expected_names), npos);

  for (int number : {0, 501, -1, INT_MIN}) {
    SCOPED_TRACE(number);
    EXPECT_FALSE(WritePlanetCoords(number, c));
    EXPECT_FALSE(WritePlanetName(number, "Rejected"));
  }
  // Compared again after the refused numbers, which must not have touched either file.
  EXPECT_EQ(FirstDifference(ReadFileBytes(game_.File("xyplan.dat")), expected_coords), npos);
  EXPECT_EQ(FirstDifference(ReadFileBytes(game_.File("planet.nm")), expected_names), npos);
}

// A file the game directory lacks, or holds empty, is brought over from the current directory
// before anything is checked, so that even a rejected write leaves the copy behind.
TEST_F(StaticDataTest, WritersCopyTheCurrentDirectorysFileIntoTheGameDirectory) {
  TempDir current;
  const std::string coords = RandomBytes(500 * 6, 36);
  const std::string names = RandomBytes(500 * 20, 37);
  WriteFileBytes(current.File("xyplan.dat"), coords);
  WriteFileBytes(current.File("planet.nm"), names);
  // Covers both reasons for copying: planet.nm exists but is empty, while xyplan.dat is missing.
  WriteFileBytes(game_.File("planet.nm"), "");
  ScopedCurrentDir in(current.path());

  // Number 0 is refused, but the copy has been made by then.
  EXPECT_FALSE(WritePlanetCoords(0, PlanetCoords()));
  EXPECT_EQ(FirstDifference(ReadFileBytes(game_.File("xyplan.dat")), coords), npos);

  EXPECT_TRUE(WritePlanetName(1, "Copied"));
  std::string expected = names;
  expected.replace(0, 20, "Copied              ");
  EXPECT_EQ(FirstDifference(ReadFileBytes(game_.File("planet.nm")), expected), npos);
  // The write went to the copy only; the source keeps its old first name.
  EXPECT_EQ(ReadFileBytes(current.File("planet.nm")), names);
}

// Each file is as long as its first entry; the size limit lets neither grow beyond it.
TEST_F(StaticDataTest, WritersFailWhenTheEntryCannotReachTheDisk) {
#ifdef _WIN32
  GTEST_SKIP() << "no file size limit on Windows";
#else
  TempDir current;  // nothing to copy from
  ScopedCurrentDir in(current.path());
  WriteFileBytes(game_.File("xyplan.dat"), "123456");
  WriteFileBytes(game_.File("planet.nm"), "Old name            ");
  testing_support::ScopedFileSizeLimit limit(20);
  // Entry 5 would start at byte 24 and name 2 at byte 20, both outside the 20 bytes allowed.
  // Output may be buffered, so such a failure can show up as late as the flush or the close, and
  // must still turn the result false.
  EXPECT_FALSE(WritePlanetCoords(5, PlanetCoords()));
  EXPECT_FALSE(WritePlanetName(2, "Lost"));
  // Name 1 fits into bytes 0 to 19, which shows that the limit alone does not make every write
  // fail.
  EXPECT_TRUE(WritePlanetName(1, "Kept"));
  EXPECT_EQ(ReadFileBytes(game_.File("xyplan.dat")), "123456");
  EXPECT_EQ(ReadFileBytes(game_.File("planet.nm")), "Kept                ");
#endif
}

// Each record's layout, the one list of fields that its reads and writes run, fills exactly the
// record of its file, decoding and encoding alike.
TEST(RecordLayoutTest, EveryLayoutFillsItsRecord) {
  struct Case {
    const char *record;
    size_t (*layout_size)(char *bytes, bool encoding);
    int64_t record_size;
  };
  // The argument serves only to name the type. The inner lambda captures nothing, so the unary
  // plus can turn it into the plain function pointer that Case holds.
  auto size_of = [](auto record) {
    return +[](char *bytes, bool encoding) {
      decltype(record) value{};
      return encoding ? zarn::internal::Encode(value, bytes)
                      : zarn::internal::Decode(bytes, 0, value);
    };
  };
  using namespace zarn::internal;
  const Case cases[] = {
      {"planet", size_of(zarn::Planet()), kPlanetFile.size},
      {"ship", size_of(zarn::Ship()), kShipFile.size},
      {"hull", size_of(HullSpec()), kHullSpecFile.size},
      {"engine", size_of(EngineSpec()), kEngineSpecFile.size},
      {"beam", size_of(BeamSpec()), kBeamSpecFile.size},
      {"torpedo", size_of(TorpSpec()), kTorpSpecFile.size},
      {"hull table slot", size_of(uint16_t()), kTrueHullSlotSize},
      {"planet coordinates", size_of(PlanetCoords()), kPlanetCoordsFile.size},
      {"planet name", size_of(XString()), kPlanetNameFile.size},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.record);
    // Encode and Decode are given no buffer length, so this room must stay larger than the largest
    // record in the table.
    std::vector<char> bytes(1024);
    EXPECT_EQ(static_cast<int64_t>(c.layout_size(bytes.data(), true)), c.record_size);
    EXPECT_EQ(static_cast<int64_t>(c.layout_size(bytes.data(), false)), c.record_size);
  }
  // A TrueHullRow only points at its values, so it needs storage from outside and cannot go
  // through size_of, whose value-initialized object would have none. The 21 elements include the
  // unused element 0; the encoded row is still 20 * 2 = 40 bytes.
  std::vector<uint16_t> slots(zarn::kTrueHullSlotCount + 1);
  TrueHullRow row = {slots.data()};
  std::vector<char> bytes(1024);
  EXPECT_EQ(static_cast<int64_t>(Encode(row, bytes.data())), kTrueHullFile.size);
}

}  // namespace
