// compare_games GAMEDIR1 GAMEDIR2: prints the FC of every planet and every ship of two games side
// by side, each game open at once as a zarn::Game of its own:
//   planet 1 "ATT" "431"
//   ...
//   ship 500 "" ""
// Every failure comes back from the library as a Status, which is printed as it is.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "zarn/records/game.h"

namespace {

// The game on `directory`, its planets and ships loaded; null after printing why not.
std::unique_ptr<zarn::Game> OpenAndLoad(const char *directory) {
  std::unique_ptr<zarn::Game> game;
  zarn::Status status = zarn::Game::Open(directory, zarn::GameOptions(), &game);
  if (status.ok()) {
    status = game->LoadPlanets();
  }
  if (status.ok()) {
    status = game->LoadShips();
  }
  if (!status.ok()) {
    std::fprintf(stderr, "compare_games: %s: %s\n", directory, status.ToString().c_str());
    return nullptr;
  }
  return game;
}

void PrintSideBySide(const char *kind, const zarn::RecordTable &first,
                     const zarn::RecordTable &second) {
  for (int n = 1; n <= first.count(); ++n) {
    // A table's FC is a view into its bytes: printed with its length.
    const std::string_view a = first.FC(n);
    const std::string_view b = second.FC(n);
    std::printf("%s %d \"%.*s\" \"%.*s\"\n", kind, n, static_cast<int>(a.size()), a.data(),
                static_cast<int>(b.size()), b.data());
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: compare_games GAMEDIR1 GAMEDIR2\n");
    return 2;
  }
  const std::unique_ptr<zarn::Game> first = OpenAndLoad(argv[1]);
  const std::unique_ptr<zarn::Game> second = OpenAndLoad(argv[2]);
  if (first == nullptr || second == nullptr) {
    return 1;
  }
  PrintSideBySide("planet", first->planets(), second->planets());
  PrintSideBySide("ship", first->ships(), second->ships());
  return std::fflush(stdout) == 0 ? 0 : 1;
}
