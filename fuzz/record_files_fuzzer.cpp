// Fuzz target: pdata.hst and ship.hst of any length and content, loaded and written back whole.
//
// Invariant: after LoadPlanets/LoadShips and WritePlanet/WriteShip of records 1 to 500 (each
// write succeeds),
//   - the file is exactly max(its old length, 2 + 500 x record size) bytes long: it never grows
//     beyond the end of the last record written;
//   - its leading bytes and every byte beyond record 500 are as they were;
//   - every record that lay wholly in the old file is byte for byte as it was, except that its
//     text fields are re-encoded (cut at the first NUL, trailing white space removed, padded with
//     spaces); in a record cut by the end of the old file, every field that lay wholly before the
//     end is reproduced the same way;
//   - loading again gives every record exactly as written: every integer member and both texts.
// ASan and UBSan watch every read the loaders make, of the file and of memory.
//
// Input: fewer than 4 bytes are both files as they are. Otherwise the first two bytes are the
// planet file's length and the next two the ship file's (little-endian, so lengths beyond 500
// records are reachable); the rest is split in half, and each file is its half repeated to its
// length (NUL bytes when its half is empty).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "testing/game_layout.h"
#include "zarn/gamefiles/game_directory.h"
#include "zarn/records/planet.h"
#include "zarn/records/ship.h"

using zarn::LoadPlanets;
using zarn::LoadShips;
using zarn::Planet;
using zarn::SetGameDirectory;
using zarn::Ship;
using zarn::WritePlanet;
using zarn::WriteShip;

namespace {

using fuzz_support::Escaped;
using testing_support::kFCWidth;
using testing_support::kHeaderSize;
using testing_support::kPlanetSize;
using testing_support::kRecords;
using testing_support::kShipNameWidth;
using testing_support::kShipSize;
using testing_support::RecordOffset;
using testing_support::ReencodedTextField;

struct Field {
  size_t offset;
  size_t width;
  bool text;
};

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
  FUZZ_CHECK(offset == record_size, "the layout covers %zu bytes of a %zu-byte record", offset,
             record_size);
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

void CheckFile(const char *name, const std::string &before, const std::string &after,
               size_t record_size, const std::vector<Field> &layout) {
  const size_t end_of_records = RecordOffset(record_size, kRecords + 1);
  const size_t expected_size = before.size() > end_of_records ? before.size() : end_of_records;
  FUZZ_CHECK(after.size() == expected_size, "%s of %zu bytes is %zu bytes after the write-back",
             name, before.size(), after.size());
  const size_t lead = before.size() < kHeaderSize ? before.size() : kHeaderSize;
  FUZZ_CHECK(after.compare(0, lead, before, 0, lead) == 0, "%s: the leading bytes changed", name);
  if (before.size() > end_of_records) {
    FUZZ_CHECK(after.compare(end_of_records, std::string::npos, before, end_of_records) == 0,
               "%s: bytes beyond record %d changed", name, kRecords);
  }
  // The record as it must have been written, built in place: the old bytes with the text
  // fields re-encoded. A record cut by the old end is checked field by field up to the cut.
  std::string expected;
  for (int n = 1; n <= kRecords; ++n) {
    const size_t start = RecordOffset(record_size, n);
    if (start >= before.size()) {
      break;
    }
    const size_t present =
        before.size() - start < record_size ? before.size() - start : record_size;
    expected.assign(before, start, present);
    size_t checked = 0;
    for (const Field &field : layout) {
      if (field.offset + field.width > present) {
        break;
      }
      if (field.text) {
        expected.replace(field.offset, field.width,
                         ReencodedTextField(expected.substr(field.offset, field.width)));
      }
      checked = field.offset + field.width;
    }
    if (after.compare(start, checked, expected, 0, checked) == 0) {
      continue;
    }
    for (const Field &field : layout) {
      const size_t at = start + field.offset;
      if (field.offset + field.width > checked) {
        break;
      }
      FUZZ_CHECK(after.compare(at, field.width, expected, field.offset, field.width) == 0,
                 "%s record %d, field at %zu: %s was written as %s", name, n, field.offset,
                 Escaped(before.substr(at, field.width)).c_str(),
                 Escaped(after.substr(at, field.width)).c_str());
    }
  }
}

#define SAME(member)                                                                          \
  FUZZ_CHECK(a.member == b.member, "%s %d: " #member " was written as %lld, reads back %lld", \
             kind, n, static_cast<long long>(a.member), static_cast<long long>(b.member))

#define SAME_TEXT(member)                                                                          \
  FUZZ_CHECK(a.member == b.member, "%s %d: " #member " was written as %s, reads back %s", kind, n, \
             Escaped(static_cast<const char *>(a.member)).c_str(),                                 \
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

void ComparePlanet(int n, const Planet &a, const Planet &b) {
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

void CompareShip(int n, const Ship &a, const Ship &b) {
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  SetGameDirectory(fuzz_support::ScratchDirectory().c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::vector<Field> planet_layout = PlanetLayout();
  static const std::vector<Field> ship_layout = ShipLayout();
  const std::string &dir = fuzz_support::ScratchDirectory();
  const std::string planet_path = dir + "/pdata.hst";
  const std::string ship_path = dir + "/ship.hst";

  std::string planet_bytes;
  std::string ship_bytes;
  if (size < 4) {
    planet_bytes.assign(reinterpret_cast<const char *>(data), size);
    ship_bytes = planet_bytes;
  } else {
    const size_t planet_length = data[0] | data[1] << 8;
    const size_t ship_length = data[2] | data[3] << 8;
    const uint8_t *rest = data + 4;
    const size_t half = (size - 4) / 2;
    planet_bytes = Tiled(rest, half, planet_length);
    ship_bytes = Tiled(rest + half, size - 4 - half, ship_length);
  }
  fuzz_support::WriteFile(planet_path, planet_bytes);
  fuzz_support::WriteFile(ship_path, ship_bytes);

  Planet *planets = LoadPlanets();
  FUZZ_CHECK(planets != nullptr, "LoadPlanets failed on a file of %zu bytes", planet_bytes.size());
  for (int n = 1; n <= kRecords; ++n) {
    FUZZ_CHECK(WritePlanet(n, planets[n]), "WritePlanet(%d) failed", n);
  }
  Ship *ships = LoadShips();
  FUZZ_CHECK(ships != nullptr, "LoadShips failed on a file of %zu bytes", ship_bytes.size());
  for (int n = 1; n <= kRecords; ++n) {
    FUZZ_CHECK(WriteShip(n, ships[n]), "WriteShip(%d) failed", n);
  }

  CheckFile("pdata.hst", planet_bytes, fuzz_support::ReadFile(planet_path), kPlanetSize,
            planet_layout);
  CheckFile("ship.hst", ship_bytes, fuzz_support::ReadFile(ship_path), kShipSize, ship_layout);

  Planet *reloaded_planets = LoadPlanets();
  Ship *reloaded_ships = LoadShips();
  FUZZ_CHECK(reloaded_planets != nullptr && reloaded_ships != nullptr, "reloading failed");
  for (int n = 1; n <= kRecords; ++n) {
    ComparePlanet(n, planets[n], reloaded_planets[n]);
    CompareShip(n, ships[n], reloaded_ships[n]);
  }
  delete[] planets;
  delete[] reloaded_planets;
  delete[] ships;
  delete[] reloaded_ships;
  return 0;
}
