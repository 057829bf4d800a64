#include "testing/game_fixture.h"

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace testing_support {

namespace {

void PutText(std::string &bytes, size_t offset, size_t width, const std::string &text) {
  std::string field = text.substr(0, width);
  field.resize(width, ' ');
  bytes.replace(offset, width, field);
}

bool IsNumberFC(const std::string &fc) {
  if (fc.size() != 3 || fc[0] < '1' || fc[0] > '9') {
    return false;
  }
  for (char c : fc) {
    if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

}  // namespace

GameBytes MakeGameBytes(const std::map<int, std::string> &planet_fcs,
                        const std::map<int, std::string> &ship_fcs, uint32_t seed) {
  GameBytes game{RandomBytes(kPlanetFileSize, seed), RandomBytes(kShipFileSize, seed + 1)};
  for (int n = 1; n <= kRecords; ++n) {
    auto planet = planet_fcs.find(n);
    PutText(game.planets, PlanetOffset(n) + kFCOffset, 3,
            planet == planet_fcs.end() ? "%%%" : planet->second);
    auto ship = ship_fcs.find(n);
    PutText(game.ships, ShipOffset(n) + kFCOffset, 3,
            ship == ship_fcs.end() ? "%%%" : ship->second);
    PutText(game.ships, ShipOffset(n) + kShipNameOffset, 20, "Ship " + std::to_string(n));
  }
  return game;
}

void WriteGame(const std::string &dir, const GameBytes &game, const char *code_list) {
  WriteFileBytes(dir + "/pdata.hst", game.planets);
  WriteFileBytes(dir + "/ship.hst", game.ships);
  if (code_list != nullptr) {
    WriteFileBytes(dir + "/zarn.ini", code_list);
  }
}

std::vector<int> ChangedRecords(const std::string &before, const std::string &after,
                                size_t record_size) {
  std::vector<int> changed;
  EXPECT_EQ(before.size(), after.size()) << "the file changed its length";
  if (before.size() != after.size() || before.size() < 2) {
    return changed;
  }
  EXPECT_EQ(before.substr(0, 2), after.substr(0, 2)) << "the leading bytes changed";
  const bool ship = record_size == kShipSize;
  for (int n = 1; 2 + record_size * n <= before.size(); ++n) {
    const size_t start = 2 + record_size * (n - 1);
    std::string old_record = before.substr(start, record_size);
    std::string new_record = after.substr(start, record_size);
    if (old_record == new_record) {
      continue;
    }
    const std::string fc = new_record.substr(kFCOffset, 3);
    EXPECT_TRUE(IsNumberFC(fc)) << "record " << n << " got the FC \"" << fc << "\"";
    old_record.replace(kFCOffset, 3, fc);
    if (ship) {
      old_record.replace(kShipNameOffset, 20,
                         ReencodedTextField(old_record.substr(kShipNameOffset, 20)));
    }
    EXPECT_EQ(old_record, new_record) << "record " << n << " changed outside its FC";
    changed.push_back(n);
  }
  // Bytes beyond the last whole record are never touched.
  const size_t tail = 2 + (before.size() - 2) / record_size * record_size;
  EXPECT_EQ(before.substr(tail), after.substr(tail)) << "bytes beyond the last record changed";
  return changed;
}

}  // namespace testing_support
