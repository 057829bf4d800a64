// Fuzz target: pdata.hst and ship.hst of any length and content, their records decoded and
// encoded again in memory, and now and then the files themselves loaded and written back whole.
//
// Invariant, in memory, for every record 1 to 500 of each file (DecodePlanet/DecodeShip of the
// bytes the file has for it, EncodePlanet/EncodeShip of the result):
//   - a record that lies wholly in the file is encoded byte for byte as it was, except that its
//     text fields are re-encoded (cut at the first NUL, trailing white space removed, padded with
//     spaces); in a record cut by the end of the file, every field that lies wholly before the end
//     is reproduced the same way, and every other field, as every field of a record beyond the
//     end, holds the codec's end-of-file value: an integer whose missing bytes count as -1 in the
//     sum of its bytes (0xFF, then 0xFE, when it has none), a text of the bytes present;
//   - decoding the encoded record gives every integer member and both texts exactly as the first
//     decoding did;
//   - rewriting the record's FC in one pass (RewritePlanetFC/RewriteShipFC, as a table writes a
//     change) gives exactly the encoding of the decoded record with that FC.
// A record is decoded from the very end of a heap block of its size, and encoded into a block of
// exactly the record's size, so ASan catches a byte read beyond the file or written beyond the
// record; UBSan watches the rest.
//
// Invariant through the files, for one input in kFileRound (chosen by a hash of the input, so a
// saved input takes the same path again): after LoadPlanets/LoadShips and WritePlanet/WriteShip of
// records 1 to 500 (each write succeeds),
//   - every record loaded is the record decoded in memory from the same bytes, and the file holds
//     exactly what the in-memory encoding gives: its old bytes, with records 1 to 500 replaced by
//     their encodings (zero bytes fill what a short file lacked before record 1);
//   - so the file is exactly max(its old length, 2 + 500 x record size) bytes long: it never grows
//     beyond the end of the last record written; its leading bytes and every byte beyond record
//     500 are as they were; every record is reproduced as above (checked from the file's bytes
//     alone as well, by the same rule);
//   - loading again gives every record exactly as written;
//   - a Game's tables, loaded from the same bytes beforehand, give each record's FC (in place) as
//     the loader's, and each record decoded as the loader's.
// The rest of the inputs stay in memory: a thousand file rewrites cost tens of times what the
// decoding and encoding do, and only the loaders and writers touch a file. The seeds named
// files-* are the others with their last byte chosen so that they take this path too (see
// fuzz_support::OneIn).
//
// Input: fewer than 4 bytes are both files as they are. Otherwise the first two bytes are the
// planet file's length and the next two the ship file's (little-endian, so lengths beyond 500
// records are reachable); the rest is split in half, and each file is its half repeated to its
// length (NUL bytes when its half is empty). The records of such a file repeat: two records that
// lie wholly in it at the same offset modulo the length of its half hold the same bytes, and every
// record beyond its end has none; in memory, each such set is decoded once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "testing/game_layout.h"
#include "zarn/gamefiles/game_directory.h"
#include "zarn/records/game.h"
#include "zarn/records/internal/record_codec.h"
#include "zarn/records/planet.h"
#include "zarn/records/ship.h"

using zarn::Planet;
using zarn::Ship;

namespace {

using fuzz_support::Escaped;
using testing_support::FieldTextLength;
using testing_support::kFCWidth;
using testing_support::kHeaderSize;
using testing_support::kPlanetSize;
using testing_support::kRecords;
using testing_support::kShipNameWidth;
using testing_support::kShipSize;
using testing_support::RecordOffset;

// One input in this many goes through the files too.
constexpr uint32_t kFileRound = 64;

struct Field {
  size_t offset;
  size_t width;
  bool text;
};
// No record is longer than a ship.
constexpr size_t kWidestRecord = kShipSize;

// The fields of a record in file order; only their boundaries and kinds matter here.
std::vector<Field> Layout(const std::vector<std::pair<size_t, bool>> &widths, size_t record_size) {
  std::vector<Field> fields;
  size_t offset = 0;
  for (const auto &[width, text] : widths) {
    FUZZ_CHECK(
        !text || offset == testing_support::kFCOffset || offset == testing_support::kShipNameOffset,
        "a text field at %zu, where the game has none", offset);
    fields.push_back({offset, width, text});
    offset += width;
  }
  FUZZ_CHECK(offset == record_size && record_size <= kWidestRecord,
             "the layout covers %zu bytes of a %zu-byte record", offset, record_size);
  return fields;
}

std::vector<Field> PlanetLayout() {
  std::vector<std::pair<size_t, bool>> widths = {{2, false}, {2, false}, {kFCWidth, true}};
  for (int i = 0; i < 3; ++i) {  // 7..12
    widths.push_back({2, false});
  }
  for (int i = 0; i < 11; ++i) {  // cargo, resources: 13..56
    widths.push_back({4, false});
  }
  for (int i = 0; i < 9; ++i) {  // resources2 .. word73: 57..74
    widths.push_back({2, false});
  }
  widths.push_back({4, false});  // long75
  for (int i = 0; i < 3; ++i) {  // 79..84
    widths.push_back({2, false});
  }
  return Layout(widths, kPlanetSize);
}

std::vector<Field> ShipLayout() {
  std::vector<std::pair<size_t, bool>> widths = {{2, false}, {2, false}, {kFCWidth, true}};
  for (int i = 0; i < 19; ++i) {  // 7..44
    widths.push_back({2, false});
  }
  widths.push_back({kShipNameWidth, true});  // name: 45..64
  for (int i = 0; i < 21; ++i) {             // 65..106
    widths.push_back({2, false});
  }
  return Layout(widths, kShipSize);
}

std::string Tiled(const uint8_t *data, size_t size, size_t length) {
  std::string bytes;
  if (size == 0) {
    bytes.assign(length, '\0');
    return bytes;
  }
  bytes.reserve(length + size);
  while (bytes.size() < length) {
    bytes.append(reinterpret_cast<const char *>(data), size);
  }
  bytes.resize(length);
  return bytes;
}

#define SAME(member)                                                                             \
  FUZZ_CHECK(a.member == b.member, "%s %d: " #member " is %lld in the first, %lld in the other", \
             kind, n, static_cast<long long>(a.member), static_cast<long long>(b.member))

#define SAME_TEXT(member)                                                                          \
  FUZZ_CHECK(a.member == b.member, "%s %d: " #member " is %s in the first, %s in the other", kind, \
             n, Escaped(static_cast<const char *>(a.member)).c_str(),                              \
             Escaped(static_cast<const char *>(b.member)).c_str())

#define SAME_CARGO(cargo) \
  SAME(cargo.amount0);    \
  SAME(cargo.amount1);    \
  SAME(cargo.amount2);    \
  SAME(cargo.amount3);    \
  SAME(cargo.amount4);    \
  SAME(cargo.amount5);    \
  SAME(cargo.amount6)

#define SAME_RESOURCES(resources) \
  SAME(resources.amount0);        \
  SAME(resources.amount2);        \
  SAME(resources.amount3);        \
  SAME(resources.amount4)

void Compare(int n, const Planet &a, const Planet &b) {
  const char *kind = "planet";
  SAME(word0);
  SAME(number);
  SAME_TEXT(fc);
  SAME(word7);
  SAME(word9);
  SAME(word11);
  SAME_CARGO(cargo);
  SAME_RESOURCES(resources);
  SAME_RESOURCES(resources2);
  SAME(word65);
  SAME(word67);
  SAME(short69);
  SAME(short71);
  SAME(word73);
  SAME(long75);
  SAME(word79);
  SAME(word81);
  SAME(word83);
}

void Compare(int n, const Ship &a, const Ship &b) {
  const char *kind = "ship";
  SAME(word0);
  SAME(owner);
  SAME_TEXT(fc);
  SAME(word7);
  SAME(short9);
  SAME(short11);
  SAME(word13);
  SAME(word15);
  SAME(engineType);
  SAME(hullType);
  SAME(beamType);
  SAME(beamCount);
  SAME(word25);
  SAME(torpedoType);
  SAME(word29);
  SAME(launcherCount);
  SAME(word33);
  SAME(word35);
  SAME(word37);
  SAME(word39);
  SAME(word41);
  SAME_TEXT(name);
  SAME_CARGO(cargo);
  SAME_CARGO(cargo2);
  SAME(word87);
  SAME_CARGO(cargo3);
  SAME(word101);
  SAME(word103);
}

// What the game file of one kind of record is to this target: its name, its record and the
// library's ways with it, in memory and through the file.
template <typename Record>
struct RecordFile {
  const char *name;
  size_t record_size;
  std::vector<Field> layout;
  void (*decode)(const char *, size_t, Record *);
  void (*encode)(const Record &, char *);
  void (*rewrite)(const char *, size_t, std::string_view, char *);
  Record *(*load)();
  bool (*write)(int, const Record &);
  zarn::Status (zarn::Game::*load_table)();
  const zarn::RecordTableOf<Record> &(zarn::Game::*table)() const;
};

const RecordFile<Planet> &PlanetFile() {
  static const RecordFile<Planet> file = {"pdata.hst",
                                          kPlanetSize,
                                          PlanetLayout(),
                                          zarn::internal::DecodePlanet,
                                          zarn::internal::EncodePlanet,
                                          zarn::internal::RewritePlanetFC,
                                          zarn::LoadPlanets,
                                          zarn::WritePlanet,
                                          &zarn::Game::LoadPlanets,
                                          &zarn::Game::planets};
  return file;
}

const RecordFile<Ship> &ShipFile() {
  static const RecordFile<Ship> file = {"ship.hst",
                                        kShipSize,
                                        ShipLayout(),
                                        zarn::internal::DecodeShip,
                                        zarn::internal::EncodeShip,
                                        zarn::internal::RewriteShipFC,
                                        zarn::LoadShips,
                                        zarn::WriteShip,
                                        &zarn::Game::LoadShips,
                                        &zarn::Game::ships};
  return file;
}

// Where record n starts in a file of `length` bytes, and how many of its bytes the file has.
struct Place {
  size_t start;
  size_t present;
};

template <typename Record>
Place PlaceOf(const RecordFile<Record> &file, size_t length, int n) {
  const size_t start = RecordOffset(file.record_size, n);
  if (start >= length) {
    return {start, 0};
  }
  return {start, length - start < file.record_size ? length - start : file.record_size};
}

// The bytes that field `field` must be encoded as, into `expected`, from the `available` of its
// bytes at `bytes` that the file has: all of them, or fewer when the file ends inside or before
// the field. A text field holds its text as those bytes read (up to the first NUL, a missing byte
// counting as NUL, trailing white space removed), padded with spaces. An integer field holds the
// value read: the sum of its bytes times 256^i, each missing byte counting as -1, so a field
// wholly present keeps its bytes and one wholly past the end becomes 0xFF, then 0xFE.
void ExpectedField(const Field &field, const char *bytes, size_t available, char *expected) {
  if (field.text) {
    const size_t length = FieldTextLength(bytes, available);
    std::copy(bytes, bytes + length, expected);
    std::fill(expected + length, expected + field.width, ' ');
    return;
  }
  uint64_t sum = 0;  // modulo 2^64, of which the field keeps its low bytes
  for (size_t i = 0; i < field.width; ++i) {
    const uint64_t byte = i < available ? static_cast<unsigned char>(bytes[i]) : UINT64_MAX;
    sum += byte << (8 * i);
  }
  for (size_t i = 0; i < field.width; ++i) {
    expected[i] = static_cast<char>(sum >> (8 * i));
  }
}

// How many of the field's bytes lie in the `present` bytes of its record.
size_t Available(const Field &field, size_t present) {
  const size_t left = present > field.offset ? present - field.offset : 0;
  return left < field.width ? left : field.width;
}

// Judges `encoded` (the record_size bytes that record n became) against its `present` old bytes,
// field by field.
template <typename Record>
void CheckEncoding(const RecordFile<Record> &file, int n, const char *old, size_t present,
                   const char *encoded) {
  // The whole record as it must be: first its old bytes, which every integer field wholly present
  // keeps, then every other field worked out; one comparison judges it.
  char expected[kWidestRecord];
  std::copy(old, old + present, expected);
  for (const Field &field : file.layout) {
    const size_t available = Available(field, present);
    if (field.text || available < field.width) {
      ExpectedField(field, available > 0 ? old + field.offset : old, available,
                    expected + field.offset);
    }
  }
  if (memcmp(encoded, expected, file.record_size) == 0) {
    return;
  }
  for (const Field &field : file.layout) {
    const size_t available = Available(field, present);
    const char *bytes = available > 0 ? old + field.offset : old;
    FUZZ_CHECK(memcmp(encoded + field.offset, expected + field.offset, field.width) == 0,
               "%s record %d, field at %zu: %s (%zu of %zu bytes) was encoded as %s, expected %s",
               file.name, n, field.offset, Escaped(std::string(bytes, available)).c_str(),
               available, field.width,
               Escaped(std::string(encoded + field.offset, field.width)).c_str(),
               Escaped(std::string(expected + field.offset, field.width)).c_str());
  }
}

// Record n decoded from its `present` bytes at `old`, encoded and decoded again, into `first` and
// `again`. Both are reused from record to record: a decoding that left a member as it was would
// show in the encoding, which must reproduce the old bytes.
template <typename Record>
void RoundTrip(const RecordFile<Record> &file, int n, const char *old, size_t present,
               Record *first, Record *again) {
  // The record's bytes end a heap block, and its encoding fills one exactly.
  static char *const in = new char[file.record_size];
  static char *const out = new char[file.record_size];
  char *bytes = in + file.record_size - present;
  std::copy(old, old + present, bytes);
  file.decode(bytes, present, first);
  file.encode(*first, out);
  CheckEncoding(file, n, old, present, out);
  file.decode(out, file.record_size, again);
  Compare(n, *first, *again);
  // A change of FC as a table makes it, against the decoded record given that FC and encoded.
  static char *const rewritten = new char[file.record_size];
  file.rewrite(bytes, present, "123", rewritten);
  first->fc = "123";
  file.encode(*first, out);
  FUZZ_CHECK(memcmp(rewritten, out, file.record_size) == 0,
             "%s record %d: rewritten with a new FC as %s, encoded with it as %s", file.name, n,
             Escaped(std::string(rewritten, file.record_size)).c_str(),
             Escaped(std::string(out, file.record_size)).c_str());
}

// The in-memory round trip of every distinct record of the file; `period` is the length of the
// half its bytes repeat (0 when they are all NUL).
template <typename Record>
void CheckInMemory(const RecordFile<Record> &file, const std::string &bytes, size_t period) {
  std::vector<bool> seen(period > 0 ? period : 1);
  bool beyond_seen = false;
  static Record first;
  static Record again;
  for (int n = 1; n <= kRecords; ++n) {
    const Place place = PlaceOf(file, bytes.size(), n);
    if (place.present == 0) {
      if (beyond_seen) {
        continue;
      }
      beyond_seen = true;
    } else if (place.present == file.record_size) {
      const size_t phase = period > 0 ? place.start % period : 0;
      if (seen[phase]) {
        continue;
      }
      seen[phase] = true;
    }
    RoundTrip(file, n, bytes.data() + (place.present > 0 ? place.start : 0), place.present, &first,
              &again);
  }
}

// The whole file loaded and written back, against the in-memory encoding and the rule.
template <typename Record>
void CheckThroughFile(const RecordFile<Record> &file, const std::string &before) {
  const std::string path = fuzz_support::ScratchDirectory() + "/" + file.name;
  fuzz_support::WriteFile(path, before);
  const std::unique_ptr<Record[]> loaded(file.load());
  FUZZ_CHECK(loaded != nullptr, "loading %s of %zu bytes failed", file.name, before.size());
  std::unique_ptr<zarn::Game> game;
  FUZZ_CHECK(
      zarn::Game::Open(fuzz_support::ScratchDirectory().c_str(), zarn::GameOptions(), &game).ok(),
      "cannot open the game");
  FUZZ_CHECK(((*game).*file.load_table)().ok(), "a Game cannot load %s of %zu bytes", file.name,
             before.size());
  const zarn::RecordTableOf<Record> &table = ((*game).*file.table)();
  for (int n = 1; n <= kRecords; ++n) {
    Record decoded;
    FUZZ_CHECK(table.Read(n, &decoded).ok(), "%s record %d cannot be read from its table",
               file.name, n);
    Compare(n, loaded[n], decoded);
    const std::string fc(table.FC(n));
    FUZZ_CHECK(fc == static_cast<const char *>(loaded[n].fc),
               "%s record %d: its table's FC is %s, the loader's %s", file.name, n,
               Escaped(fc).c_str(), Escaped(static_cast<const char *>(loaded[n].fc)).c_str());
  }
  game.reset();
  const size_t end_of_records = RecordOffset(file.record_size, kRecords + 1);
  std::string expected = before;
  if (expected.size() < end_of_records) {
    expected.resize(end_of_records, '\0');
  }
  for (int n = 1; n <= kRecords; ++n) {
    const Place place = PlaceOf(file, before.size(), n);
    Record decoded;
    file.decode(before.data() + (place.present > 0 ? place.start : 0), place.present, &decoded);
    Compare(n, decoded, loaded[n]);
    FUZZ_CHECK(file.write(n, loaded[n]), "writing %s record %d failed", file.name, n);
    file.encode(loaded[n], &expected[place.start]);
  }
  const std::string after = fuzz_support::ReadFile(path);
  FUZZ_CHECK(after.size() == expected.size(), "%s of %zu bytes is %zu bytes after the write-back",
             file.name, before.size(), after.size());
  FUZZ_CHECK(after == expected,
             "%s of %zu bytes is not its records' encoding after the write-back, from byte %zu on",
             file.name, before.size(), testing_support::FirstDifference(after, expected));
  const size_t lead = before.size() < kHeaderSize ? before.size() : kHeaderSize;
  FUZZ_CHECK(after.compare(0, lead, before, 0, lead) == 0, "%s: the leading bytes changed",
             file.name);
  if (before.size() > end_of_records) {
    FUZZ_CHECK(after.compare(end_of_records, std::string::npos, before, end_of_records) == 0,
               "%s: bytes beyond record %d changed", file.name, kRecords);
  }
  const std::unique_ptr<Record[]> reloaded(file.load());
  FUZZ_CHECK(reloaded != nullptr, "reloading %s failed", file.name);
  for (int n = 1; n <= kRecords; ++n) {
    const Place place = PlaceOf(file, before.size(), n);
    CheckEncoding(file, n, before.data() + (place.present > 0 ? place.start : 0), place.present,
                  after.data() + place.start);
    Compare(n, loaded[n], reloaded[n]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  zarn::SetGameDirectory(fuzz_support::ScratchDirectory().c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string planet_bytes;
  std::string ship_bytes;
  size_t planet_period = 0;
  size_t ship_period = 0;
  if (size < 4) {
    planet_bytes.assign(reinterpret_cast<const char *>(data), size);
    ship_bytes = planet_bytes;
    // No record lies wholly in so short a file, so nothing repeats.
  } else {
    const size_t planet_length = data[0] | data[1] << 8;
    const size_t ship_length = data[2] | data[3] << 8;
    const uint8_t *rest = data + 4;
    planet_period = (size - 4) / 2;
    ship_period = size - 4 - planet_period;
    planet_bytes = Tiled(rest, planet_period, planet_length);
    ship_bytes = Tiled(rest + planet_period, ship_period, ship_length);
  }
  CheckInMemory(PlanetFile(), planet_bytes, planet_period);
  CheckInMemory(ShipFile(), ship_bytes, ship_period);
  if (fuzz_support::OneIn(kFileRound, data, size)) {
    CheckThroughFile(PlanetFile(), planet_bytes);
    CheckThroughFile(ShipFile(), ship_bytes);
  }
  return 0;
}
