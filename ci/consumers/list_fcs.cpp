// list_fcs GAMEDIR: prints "NUMBER FC" for every planet of the game directory, read one by one
// with zarn's library into a Planet of the program's own, beside a SetGameDirectory of its own.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "records/amounts.h"
#include "zarn/gamefiles/game_directory.h"
#include "zarn/records/planet.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: list_fcs GAMEDIR\n");
    return 2;
  }
  if (!SetGameDirectory(argv[1]) || std::strcmp(OwnGameDirectory(), argv[1]) != 0) {
    std::fprintf(stderr, "list_fcs: its own SetGameDirectory was not the one called\n");
    return 3;
  }
  zarn::SetGameDirectory(argv[1]);
  std::vector<Planet> listed;
  for (int number = 1; number <= zarn::kPlanetCount; ++number) {
    const std::unique_ptr<zarn::Planet> planet(zarn::ReadPlanet(number));
    if (!planet) {
      std::fprintf(stderr, "list_fcs: cannot read planet %d in %s\n", number, argv[1]);
      return 1;
    }
    listed.push_back({number, static_cast<const char *>(planet->fc)});
  }
  for (const Planet &planet : listed) {
    std::printf("%d %s\n", planet.number, planet.fc.c_str());
  }
  return 0;
}
