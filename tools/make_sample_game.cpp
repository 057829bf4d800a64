// make_sample_game DIR: writes a small made-up game into DIR (created when missing) for trying
// zarn out: full-size pdata.hst and ship.hst written through the record writers, an empty
// gen.hst, and a zarn.ini listing a few codes. Existing files of those names are replaced.
//
// The game is the same on every run, so that the demo shows the same changes each time.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "zarn/gamefiles/game_directory.h"
#include "zarn/records/planet.h"
#include "zarn/records/ship.h"

using zarn::Planet;
using zarn::SetGameDirectory;
using zarn::Ship;
using zarn::WritePlanet;
using zarn::WriteShip;
using zarn::XString;

using zarn::kPlanetCount;
using zarn::kShipCount;

namespace {

// A small fixed-seed generator, so the sample does not depend on the C library's rand().
class SampleRandom {
 public:
  uint32_t Next() {
    state_ = state_ * 1103515245u + 12345u;
    return state_ >> 8;
  }
  uint16_t Below(uint32_t limit) { return static_cast<uint16_t>(Next() % limit); }

 private:
  uint32_t state_ = 20000731u;
};

// A few FCs the codes in zarn.ini hit, and a few near misses they must not.
const char *const kPlanetFCs[] = {"ATT", "NUK", "AT",  "att", "",    "X",   "XY1", "NU",
                                  "A",   "bum", "bum", "123", "N K", "ATX", "NUKE"};
const char *const kShipFCs[] = {"NUK", "ATT", "",    "bum", "X 7", "nuk", "AT", "XXX",
                                "777", "GSA", "ATT", "N",   "bu",  "xy",  "NUK"};
const char *const kShipNames[] = {"Lady Royale",      "Scout",  "Cargo Runner", "Iron Fist",
                                  "Medium Freighter", "Nebula", "Outrider",     "Dark Wing"};
const char kCodeList[] = "ATT\r\nNUK\r\nX\r\nbum\r\n";

bool WriteRawFile(const std::string &path, const std::string &bytes) {
  FILE *file = fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return fclose(file) == 0 && written;
}

// Ordinary FCs begin with a letter that no code of the sample list begins with.
XString SampleFC(SampleRandom &random) {
  static const char kFirst[] = "BCDEFGHJKLMPQRSTUVWYZ";
  char letters[4] = {kFirst[random.Below(sizeof kFirst - 1)],
                     static_cast<char>('A' + random.Below(26)),
                     static_cast<char>('0' + random.Below(10)), '\0'};
  return XString(letters);
}

bool WritePlanets(SampleRandom &random) {
  const size_t special = sizeof kPlanetFCs / sizeof kPlanetFCs[0];
  for (int n = 1; n <= kPlanetCount; ++n) {
    Planet planet;
    planet.number = static_cast<uint16_t>(n);
    planet.word0 = random.Below(12);
    planet.fc = n % 30 == 1 ? XString(kPlanetFCs[(n / 30) % special]) : SampleFC(random);
    planet.cargo.amount0 = static_cast<int32_t>(random.Below(50000));
    planet.cargo.amount2 = static_cast<int32_t>(random.Below(3000));
    planet.cargo.amount3 = static_cast<int32_t>(random.Below(3000));
    planet.cargo.amount4 = static_cast<int32_t>(random.Below(3000));
    planet.resources.amount2 = static_cast<int32_t>(random.Below(10000));
    planet.resources2.amount2 = static_cast<int32_t>(random.Below(100));
    planet.short69 = static_cast<int16_t>(random.Below(200)) - 100;
    planet.long75 = static_cast<int32_t>(random.Next() % 100000);
    planet.word81 = random.Below(101);
    if (!WritePlanet(n, planet)) {
      return false;
    }
  }
  return true;
}

bool WriteShips(SampleRandom &random) {
  const size_t special = sizeof kShipFCs / sizeof kShipFCs[0];
  const size_t names = sizeof kShipNames / sizeof kShipNames[0];
  for (int n = 1; n <= kShipCount; ++n) {
    Ship ship;
    ship.word0 = static_cast<uint16_t>(n);
    const bool in_use = n <= 300;
    ship.owner = in_use ? static_cast<uint16_t>(1 + random.Below(11)) : 0;
    if (in_use) {
      ship.fc = n % 20 == 2 ? XString(kShipFCs[(n / 20) % special]) : SampleFC(random);
      ship.name = kShipNames[random.Below(static_cast<uint32_t>(names))];
      ship.hullType = static_cast<uint16_t>(1 + random.Below(105));
      ship.engineType = static_cast<uint16_t>(1 + random.Below(9));
      ship.short9 = static_cast<int16_t>(random.Below(2000)) - 1000;
      ship.cargo.amount1 = static_cast<int32_t>(random.Below(500));
      ship.cargo.amount6 = static_cast<int32_t>(random.Below(300));
    }
    if (!WriteShip(n, ship)) {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_sample_game DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  mkdir(dir.c_str(), 0755);
  SetGameDirectory(dir.c_str());

  // The writers update records in place in files that exist: each file starts empty, and the
  // writes in order grow it to full size, the leading bytes that belong to no record left zero.
  SampleRandom random;
  if (!WriteRawFile(dir + "/pdata.hst", "") || !WriteRawFile(dir + "/ship.hst", "") ||
      !WriteRawFile(dir + "/gen.hst", "") || !WriteRawFile(dir + "/zarn.ini", kCodeList) ||
      !WritePlanets(random) || !WriteShips(random)) {
    fprintf(stderr, "make_sample_game: cannot write the game in %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
