// list_planets GAMEDIR: prints the number and the FC of every planet of a game directory.
#include <cstdio>

#include "zarn/gamefiles/game_directory.h"
#include "zarn/records/planet.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: list_planets GAMEDIR\n");
    return 2;
  }
  zarn::SetGameDirectory(argv[1]);
  zarn::Planet *planets = zarn::LoadPlanets();
  if (planets == nullptr) {
    std::fprintf(stderr, "list_planets: cannot open pdata.hst in %s\n", argv[1]);
    return 1;
  }
  for (int n = 1; n <= zarn::kPlanetCount; ++n) {
    std::printf("%d %s\n", n, static_cast<const char *>(planets[n].fc));
  }
  delete[] planets;
  return 0;
}
