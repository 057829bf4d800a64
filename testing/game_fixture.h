// Byte fixtures of whole game files for the tests of the command.
//
// A fixture game has full-size pdata.hst and ship.hst of pseudo-random bytes in which every FC
// field holds a chosen text (or "%%%", which no test code matches) padded with spaces, and every
// ship name is printable and space-padded, so that a rewrite reproduces it byte for byte.
#ifndef ZARN_TESTING_GAME_FIXTURE_H_
#define ZARN_TESTING_GAME_FIXTURE_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

constexpr int kRecords = 500;
constexpr size_t kPlanetSize = 85;
constexpr size_t kShipSize = 107;
constexpr size_t kPlanetFileSize = 2 + kPlanetSize * kRecords;  // 42,502
constexpr size_t kShipFileSize = 2 + kShipSize * kRecords;      // 53,502
constexpr size_t kFCOffset = 4;                                 // in both kinds of record
constexpr size_t kShipNameOffset = 45;

inline size_t PlanetOffset(int n) {
  return kPlanetSize * (n - 1) + 2;
}
inline size_t ShipOffset(int n) {
  return kShipSize * (n - 1) + 2;
}

struct GameBytes {
  std::string planets;
  std::string ships;
};

// FCs by record number; records not listed get "%%%".
GameBytes MakeGameBytes(const std::map<int, std::string> &planet_fcs,
                        const std::map<int, std::string> &ship_fcs, uint32_t seed = 1);

// Writes pdata.hst, ship.hst and, unless null, zarn.ini into `dir`.
void WriteGame(const std::string &dir, const GameBytes &game, const char *code_list);

// Compares a game file before and after a run. Every record must be unchanged or differ only in
// its 3 FC bytes (and, for ships, in a name field that re-encodes), and a changed FC must be three
// digits from 100 to 999; any other difference fails the test. Returns the changed record numbers.
std::vector<int> ChangedRecords(const std::string &before, const std::string &after,
                                size_t record_size);

}  // namespace testing_support

#endif  // ZARN_TESTING_GAME_FIXTURE_H_
