// Games as objects: the tables against the program-wide loaders they stand beside, writes into
// the very file read, failures as statuses with nothing printed, and several games at once, on
// one thread and on several.
#include "zarn/records/game.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "testing/faulty_file_system.h"
#include "testing/game_layout.h"
#include "testing/record_values.h"
#include "testing/test_support.h"
#include "zarn/gamefiles/game_directory.h"
#include "zarn/records/internal/record_codec.h"
#include "zarn/records/planet.h"
#include "zarn/records/ship.h"

namespace {

using testing_support::FirstDifference;
using testing_support::GameBytes;
using testing_support::kPlanetFileSize;
using testing_support::kPlanetSize;
using testing_support::kShipFileSize;
using testing_support::kShipSize;
using testing_support::MakeGameBytes;
using testing_support::RandomBytes;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::Text;
using testing_support::WriteFileBytes;
using zarn::Game;
using zarn::GameOptions;
using zarn::Planet;
using zarn::Ship;
using zarn::Status;

std::unique_ptr<Game> OpenGame(const std::string &dir, const GameOptions &options = {}) {
  std::unique_ptr<Game> game;
  const Status status = Game::Open(dir.c_str(), options, &game);
  EXPECT_TRUE(status.ok()) << status.ToString();
  return game;
}

// What a record's fields hold, as the bytes its encoding gives, its texts as they decode.
std::string Encoded(const Planet &planet) {
  std::string bytes(kPlanetSize, '\0');
  zarn::internal::EncodePlanet(planet, &bytes[0]);
  return bytes + "|" + Text(planet.fc) + "|" + Text(planet.name);
}
std::string Encoded(const Ship &ship) {
  std::string bytes(kShipSize, '\0');
  zarn::internal::EncodeShip(ship, &bytes[0]);
  return bytes + "|" + Text(ship.fc) + "|" + Text(ship.name) + "|" + Text(ship.hull.name);
}

// Game files of random bytes with FCs and names that hold NULs, tabs and trailing spaces, as a
// game written by another program may.
GameBytes OddGame(uint32_t seed) {
  GameBytes game{RandomBytes(kPlanetFileSize, seed), RandomBytes(kShipFileSize, seed + 1)};
  const char *odd[] = {"A\0B", "AB ", "A\tB", "\0\0\0", "  A", "AB\t", "ABC", "x\r\n"};
  for (int n = 1; n <= testing_support::kRecords; ++n) {
    game.planets.replace(testing_support::PlanetOffset(n) + testing_support::kFCOffset, 3,
                         odd[n % 8], 3);
    game.ships.replace(testing_support::ShipOffset(n) + testing_support::kFCOffset, 3,
                       odd[(n + 3) % 8], 3);
  }
  return game;
}

// The tables read what the program-wide loaders read, record by record, for files cut short
// anywhere: inside the header, at a record's end, inside an FC, inside a ship's name.
TEST(GameTest, TablesAgreeWithTheLoaders) {
  const GameBytes full = OddGame(3);
  for (size_t cut : {size_t{0}, size_t{2}, kPlanetFileSize, testing_support::PlanetOffset(250) + 5,
                     testing_support::ShipOffset(250) + 50, testing_support::ShipOffset(1) + 4}) {
    SCOPED_TRACE(cut);
    TempDir dir;
    WriteFileBytes(dir.File("pdata.hst"), full.planets.substr(0, cut));
    WriteFileBytes(dir.File("ship.hst"), full.ships.substr(0, cut));
    zarn::SetGameDirectory(dir.path().c_str());
    std::unique_ptr<Planet[]> planets(zarn::LoadPlanets());
    std::unique_ptr<Ship[]> ships(zarn::LoadShips());
    ASSERT_NE(planets, nullptr);
    ASSERT_NE(ships, nullptr);
    std::unique_ptr<Game> game = OpenGame(dir.path());
    ASSERT_TRUE(game->LoadPlanets().ok());
    ASSERT_TRUE(game->LoadShips().ok());
    for (int n = 1; n <= testing_support::kRecords; ++n) {
      Planet planet;
      Ship ship;
      ASSERT_TRUE(game->ReadPlanet(n, &planet).ok());
      ASSERT_TRUE(game->ReadShip(n, &ship).ok());
      ASSERT_EQ(Encoded(planet), Encoded(planets[n])) << "planet " << n;
      ASSERT_EQ(Encoded(ship), Encoded(ships[n])) << "ship " << n;
      ASSERT_EQ(std::string(game->planets().FC(n)), Text(planets[n].fc)) << "planet " << n;
      ASSERT_EQ(std::string(game->ships().FC(n)), Text(ships[n].fc)) << "ship " << n;
    }
  }
}

// A record's FC rewritten in one pass gives exactly what decoding the record, setting its FC and
// encoding it again give: for any bytes (texts holding NULs and trailing white space), a record
// cut short anywhere, and an FC of any length.
TEST(RecordRewriteTest, IsDecodingSettingTheFCAndEncoding) {
  const char *odd_texts[] = {"A\0B", "AB ", "A\t\r", "   ", "ABC"};
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    std::string bytes = RandomBytes(kShipSize, seed);
    bytes.replace(testing_support::kFCOffset, 3, odd_texts[seed % 5], 3);
    bytes.replace(testing_support::kShipNameOffset, 3, odd_texts[(seed + 1) % 5], 3);
    for (size_t cut :
         {kShipSize, kPlanetSize, size_t{0}, size_t{5}, size_t{50}, seed % kShipSize}) {
      for (const char *fc : {"", "1", "12", "123", "1234", "A B"}) {
        SCOPED_TRACE(std::to_string(seed) + " " + std::to_string(cut) + " " + fc);
        const size_t planet_cut = cut < kPlanetSize ? cut : kPlanetSize;
        Planet planet;
        zarn::internal::DecodePlanet(bytes.data(), planet_cut, &planet);
        planet.fc = fc;
        std::string expected(kPlanetSize, '\0');
        zarn::internal::EncodePlanet(planet, &expected[0]);
        std::string rewritten(kPlanetSize, '\0');
        zarn::internal::RewritePlanetFC(bytes.data(), planet_cut, fc, &rewritten[0]);
        ASSERT_EQ(rewritten, expected);

        Ship ship;
        zarn::internal::DecodeShip(bytes.data(), cut, &ship);
        ship.fc = fc;
        expected.assign(kShipSize, '\0');
        zarn::internal::EncodeShip(ship, &expected[0]);
        rewritten.assign(kShipSize, '\0');
        zarn::internal::RewriteShipFC(bytes.data(), cut, fc, &rewritten[0]);
        ASSERT_EQ(rewritten, expected);
      }
    }
  }
}

// With its enrichment on, a Game gives what the loaders give with the switches on, whatever the
// switches say; its static data files come from the current directory only where it asks.
TEST(GameTest, EnrichmentAndFallbackFollowTheOptionsNotTheSwitches) {
  TempDir dir;
  TempDir current;
  const GameBytes bytes = OddGame(5);
  WriteFileBytes(dir.File("pdata.hst"), bytes.planets);
  WriteFileBytes(dir.File("ship.hst"), bytes.ships);
  WriteFileBytes(dir.File("xyplan.dat"), RandomBytes(3000, 6));
  WriteFileBytes(current.File("planet.nm"), RandomBytes(10000, 7));
  WriteFileBytes(dir.File("hullspec.dat"), RandomBytes(120 * 60, 8));
  testing_support::ScopedCurrentDir in_current(current.path());
  zarn::SetGameDirectory(dir.path().c_str());
  std::unique_ptr<Planet[]> enriched;
  std::unique_ptr<Ship[]> fitted;
  {
    testing_support::ScopedSwitchOn planets_on(zarn::EnrichPlanets);
    testing_support::ScopedSwitchOn ships_on(zarn::EnrichShips);
    enriched.reset(zarn::LoadPlanets());
    fitted.reset(zarn::LoadShips());
  }
  ASSERT_NE(enriched, nullptr);
  ASSERT_NE(fitted, nullptr);
  GameOptions options;
  options.enrich_planets = true;
  options.enrich_ships = true;
  options.current_directory_fallback = true;
  std::unique_ptr<Game> game = OpenGame(dir.path(), options);
  ASSERT_TRUE(game->LoadPlanets().ok());
  ASSERT_TRUE(game->LoadShips().ok());
  for (int n : {1, 2, 250, 500}) {
    Planet planet;
    Ship ship;
    ASSERT_TRUE(game->ReadPlanet(n, &planet).ok());
    ASSERT_TRUE(game->ReadShip(n, &ship).ok());
    EXPECT_EQ(Encoded(planet), Encoded(enriched[n])) << n;
    EXPECT_EQ(planet.position.x, enriched[n].position.x) << n;
    EXPECT_EQ(planet.position.y, enriched[n].position.y) << n;
    EXPECT_EQ(Encoded(ship), Encoded(fitted[n])) << n;
  }
  EXPECT_FALSE(Text(enriched[1].name).empty() && Text(enriched[2].name).empty());

  // Without the fallback planet.nm, which the game directory lacks, is not read.
  options.current_directory_fallback = false;
  std::unique_ptr<Game> own = OpenGame(dir.path(), options);
  ASSERT_TRUE(own->LoadPlanets().ok());
  zarn::XString name;
  EXPECT_TRUE(own->ReadPlanetName(1, &name).IsNotFound());
  EXPECT_TRUE(game->ReadPlanetName(1, &name).ok());
  for (int n : {1, 2, 250}) {
    Planet planet;
    ASSERT_TRUE(own->ReadPlanet(n, &planet).ok());
    EXPECT_EQ(Text(planet.name), "") << n;
    EXPECT_EQ(planet.position.x, enriched[n].position.x) << n;
  }
}

// A change of FC rewrites its one record, as a load, a change of fc and WritePlanet or WriteShip
// would, into the file read; the table shows it; taking it back restores file and table alike.
TEST(GameTest, WriteFCRewritesTheRecordAsTheWritersDo) {
  TempDir dir;
  TempDir twin;
  const GameBytes bytes = OddGame(11);
  for (const TempDir *d : {&dir, &twin}) {
    WriteFileBytes(d->File("pdata.hst"), bytes.planets);
    WriteFileBytes(d->File("ship.hst"), bytes.ships);
  }
  std::unique_ptr<Game> game = OpenGame(dir.path());
  ASSERT_TRUE(game->LoadPlanets().ok());
  ASSERT_TRUE(game->LoadShips().ok());
  ASSERT_TRUE(game->planets().WriteFC(7, "123").ok());
  ASSERT_TRUE(game->ships().WriteFC(9, "45678").ok());  // cut to three bytes
  EXPECT_EQ(game->planets().FC(7), "123");
  EXPECT_EQ(game->ships().FC(9), "456");
  EXPECT_EQ(game->ships().last_written(), 9);

  zarn::SetGameDirectory(twin.path().c_str());
  std::unique_ptr<Planet[]> planets(zarn::LoadPlanets());
  std::unique_ptr<Ship[]> ships(zarn::LoadShips());
  planets[7].fc = "123";
  ships[9].fc = "456";
  ASSERT_TRUE(zarn::WritePlanet(7, planets[7]));
  ASSERT_TRUE(zarn::WriteShip(9, ships[9]));
  const std::string written = ReadFileBytes(dir.File("ship.hst"));
  EXPECT_EQ(ReadFileBytes(dir.File("pdata.hst")), ReadFileBytes(twin.File("pdata.hst")));
  EXPECT_EQ(written, ReadFileBytes(twin.File("ship.hst")));
  EXPECT_EQ(std::string(game->ships().Bytes(9)),
            written.substr(testing_support::ShipOffset(9), kShipSize));

  ASSERT_TRUE(game->ships().UndoLastWrite().ok());
  EXPECT_EQ(ReadFileBytes(dir.File("ship.hst")), bytes.ships);
  EXPECT_EQ(std::string(game->ships().Bytes(9)),
            bytes.ships.substr(testing_support::ShipOffset(9), kShipSize));
  EXPECT_EQ(game->ships().UndoLastWrite().code(), Status::Code::kInvalidArgument);
  EXPECT_TRUE(game->Finish().ok());
}

// A record written beyond the end of a short file grows the file to that record's end, and the
// table with it, with the zeros the file reads in the gap.
TEST(GameTest, WriteBeyondAShortFileGrowsFileAndTable) {
  for (const std::string &leading : {std::string("\x01\x02", 2), std::string("\x01")}) {
    SCOPED_TRACE(leading.size());
    TempDir dir;
    WriteFileBytes(dir.File("pdata.hst"), leading);
    WriteFileBytes(dir.File("ship.hst"), std::string());
    std::unique_ptr<Game> game = OpenGame(dir.path());
    ASSERT_TRUE(game->LoadPlanets().ok());
    EXPECT_EQ(game->planets().FC(3), "");
    ASSERT_TRUE(game->planets().WriteFC(3, "777").ok());
    const std::string file = ReadFileBytes(dir.File("pdata.hst"));
    ASSERT_EQ(file.size(), testing_support::PlanetOffset(4));
    EXPECT_EQ(game->planets().FC(3), "777");
    EXPECT_EQ(std::string(game->planets().Bytes(1)), std::string(kPlanetSize, '\0'));
    EXPECT_EQ(std::string(game->planets().Bytes(3)), file.substr(testing_support::PlanetOffset(3)));
    EXPECT_EQ(game->planets().Bytes(4).size(), 0u);
    EXPECT_EQ(file.substr(0, testing_support::PlanetOffset(1)),
              (leading + std::string(2, '\0')).substr(0, 2));
  }
}

// A copy of a table is bound to no file: its writes change it alone, and the game's table and
// file stay as they were.
TEST(GameTest, ACopyChangesInMemoryAlone) {
  TempDir dir;
  const GameBytes bytes = MakeGameBytes({{1, "AB"}}, {{2, "CD"}});
  WriteFileBytes(dir.File("pdata.hst"), bytes.planets);
  WriteFileBytes(dir.File("ship.hst"), bytes.ships);
  std::unique_ptr<Game> game = OpenGame(dir.path());
  ASSERT_TRUE(game->LoadPlanets().ok());
  std::unique_ptr<zarn::RecordTable> copy = game->planets().Copy();
  EXPECT_TRUE(copy->detached());
  EXPECT_EQ(copy->FC(1), "AB");
  ASSERT_TRUE(copy->WriteFC(1, "999").ok());
  EXPECT_EQ(copy->FC(1), "999");
  EXPECT_EQ(game->planets().FC(1), "AB");
  EXPECT_EQ(ReadFileBytes(dir.File("pdata.hst")), bytes.planets);
  EXPECT_TRUE(copy->Finish().ok());
}

// Two games at once keep to their own directories, whatever the other does meanwhile: a file of
// one replaced under it fails that game's write alone.
TEST(GameTest, TwoGamesKeepToTheirOwnFiles) {
  TempDir a;
  TempDir b;
  const GameBytes bytes = MakeGameBytes({{1, "AAA"}, {2, "AAB"}}, {{1, "AAA"}});
  for (const TempDir *d : {&a, &b}) {
    WriteFileBytes(d->File("pdata.hst"), bytes.planets);
    WriteFileBytes(d->File("ship.hst"), bytes.ships);
  }
  std::unique_ptr<Game> one = OpenGame(a.path());
  std::unique_ptr<Game> two = OpenGame(b.path());
  ASSERT_TRUE(one->LoadPlanets().ok());
  ASSERT_TRUE(two->LoadPlanets().ok());
  ASSERT_TRUE(one->planets().WriteFC(1, "111").ok());
  ASSERT_TRUE(two->planets().WriteFC(2, "222").ok());
  EXPECT_EQ(one->planets().FC(2), "AAB");
  EXPECT_EQ(two->planets().FC(1), "AAA");
#ifndef _WIN32
  // Game two's pdata.hst is replaced by another file (which Windows does not allow while it is
  // held open): its writes fail, game one's do not.
  ASSERT_EQ(rename(b.File("pdata.hst").c_str(), b.File("old.hst").c_str()), 0);
  WriteFileBytes(b.File("pdata.hst"), bytes.planets);
  ASSERT_TRUE(one->planets().WriteFC(2, "333").ok());
  EXPECT_TRUE(one->Finish().ok());
  const Status finished = two->Finish();
  EXPECT_EQ(finished.code(), Status::Code::kIOError) << finished.ToString();
  EXPECT_EQ(finished.file(), "pdata.hst");
  EXPECT_EQ(ReadFileBytes(b.File("pdata.hst")), bytes.planets);
  EXPECT_EQ(ReadFileBytes(b.File("old.hst")).substr(testing_support::PlanetOffset(2) + 4, 3),
            "222");
#else
  ASSERT_TRUE(one->planets().WriteFC(2, "333").ok());
  EXPECT_TRUE(one->Finish().ok());
  EXPECT_TRUE(two->Finish().ok());
  EXPECT_EQ(ReadFileBytes(b.File("pdata.hst")).substr(testing_support::PlanetOffset(2) + 4, 3),
            "222");
#endif
  const std::string first = ReadFileBytes(a.File("pdata.hst"));
  EXPECT_EQ(first.substr(testing_support::PlanetOffset(1) + 4, 3), "111");
  EXPECT_EQ(first.substr(testing_support::PlanetOffset(2) + 4, 3), "333");
  EXPECT_EQ(ReadFileBytes(a.File("ship.hst")), bytes.ships);
}

// Two games on one directory take turns at its lock as two runs do; another directory's game is
// not held up.
TEST(GameTest, GamesOnOneDirectoryExcludeEachOther) {
  TempDir a;
  TempDir b;
  std::unique_ptr<Game> first = OpenGame(a.path());
  std::unique_ptr<Game> second = OpenGame(a.path());
  std::unique_ptr<Game> other = OpenGame(b.path());
  ASSERT_TRUE(first->Lock().ok());
  EXPECT_TRUE(first->locked());
#ifdef _WIN32
  // The lock lives in zarn.log there, which the first lock made.
  EXPECT_TRUE(testing_support::FileExists(a.File("zarn.log")));
#endif
  EXPECT_TRUE(second->Lock().IsBusy());
  EXPECT_FALSE(second->locked());
  EXPECT_TRUE(other->Lock().ok());
  first->Unlock();
  EXPECT_TRUE(second->Lock().ok());
}

#ifndef _WIN32
// A Game keeps to the directory its path named when it was opened: the directory renamed, or a
// link to it repointed, changes nothing of where its files are read, written and checked, its log
// created and its lock taken; the directory found under the name afterwards is never touched.
TEST(GameTest, AGameKeepsToTheDirectoryItOpened) {
  struct Case {
    const char *name;
    const char *opened;  // the name the Game is opened by, in the parent
    // Moves what `opened` names away from it; the game `impostor` then takes the name.
    void (*move)(const TempDir &parent, const std::string &impostor);
  };
  const Case cases[] = {
      {"the directory renamed", "game",
       [](const TempDir &parent, const std::string &impostor) {
         ASSERT_EQ(rename(parent.File("game").c_str(), parent.File("moved").c_str()), 0);
         ASSERT_EQ(rename(impostor.c_str(), parent.File("game").c_str()), 0);
       }},
      {"a link to it repointed", "link",
       [](const TempDir &parent, const std::string &impostor) {
         ASSERT_EQ(symlink(impostor.c_str(), parent.File("link.new").c_str()), 0);
         ASSERT_EQ(rename(parent.File("link.new").c_str(), parent.File("link").c_str()), 0);
       }},
  };
  const GameBytes bytes = MakeGameBytes({{1, "AAA"}}, {{1, "AAA"}});
  const GameBytes others = MakeGameBytes({{1, "BBB"}}, {{1, "BBB"}}, 9);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir parent;
    ASSERT_EQ(mkdir(parent.File("game").c_str(), 0755), 0);
    ASSERT_EQ(symlink("game", parent.File("link").c_str()), 0);
    ASSERT_EQ(mkdir(parent.File("impostor").c_str(), 0755), 0);
    for (const std::string &dir : {parent.File("game"), parent.File("impostor")}) {
      const GameBytes &game = dir == parent.File("game") ? bytes : others;
      WriteFileBytes(dir + "/pdata.hst", game.planets);
      WriteFileBytes(dir + "/ship.hst", game.ships);
    }
    // Where the first game's files are once it has moved: its directory, renamed or not.
    const std::string kept =
        std::string(c.name) == "the directory renamed" ? parent.File("moved") : parent.File("game");
    std::unique_ptr<Game> game = OpenGame(parent.File(c.opened));
    ASSERT_TRUE(game->files().holds_directory());
    ASSERT_NO_FATAL_FAILURE(c.move(parent, parent.File("impostor")));
    const std::string impostor = parent.File(c.opened) + "/";
    ASSERT_TRUE(game->LockForRun().ok());
    FILE *log = nullptr;
    ASSERT_TRUE(game->CreateLog("zarn.log", {"pdata.hst"}, &log).ok());
    ASSERT_GE(fputs("logged\r\n", log), 0);
    ASSERT_EQ(fclose(log), 0);
    ASSERT_TRUE(game->LoadPlanets().ok());
    ASSERT_TRUE(game->LoadShips().ok());
    EXPECT_EQ(game->planets().FC(1), "AAA");
    EXPECT_EQ(game->ships().FC(1), "AAA");
    ASSERT_TRUE(game->planets().WriteFC(1, "111").ok());
    ASSERT_TRUE(game->ships().WriteFC(1, "222").ok());
    const Status finished = game->Finish();
    EXPECT_TRUE(finished.ok()) << finished.ToString();
    game->Unlock();
    EXPECT_EQ(ReadFileBytes(kept + "/pdata.hst").substr(testing_support::PlanetOffset(1) + 4, 3),
              "111");
    EXPECT_EQ(ReadFileBytes(kept + "/ship.hst").substr(testing_support::ShipOffset(1) + 4, 3),
              "222");
    EXPECT_EQ(ReadFileBytes(kept + "/zarn.log"), "logged\r\n");
    EXPECT_EQ(ReadFileBytes(impostor + "pdata.hst"), others.planets);
    EXPECT_EQ(ReadFileBytes(impostor + "ship.hst"), others.ships);
    EXPECT_EQ(testing_support::ListDirectory(impostor),
              (std::vector<std::string>{"pdata.hst", "ship.hst"}));
  }
}

// A directory whose path is longer than any the system takes whole (4,096 bytes) is opened one
// component at a time, and then worked on as any other.
TEST(GameTest, AGameDirectoryOfAnyLength) {
  TempDir parent;
  const std::string deep =
      testing_support::MakeDeepDirectory(parent.path(), std::string(200, 'd'), 5000);
  const GameBytes bytes = MakeGameBytes({{7, "AAA"}}, {});
  {
    testing_support::ScopedCurrentDir inside(deep);
    WriteFileBytes("pdata.hst", bytes.planets);
  }
  std::unique_ptr<Game> game = OpenGame(deep);
  ASSERT_TRUE(game->files().holds_directory());
  ASSERT_TRUE(game->LockForRun().ok());
  ASSERT_TRUE(game->LoadPlanets().ok());
  EXPECT_EQ(game->planets().FC(7), "AAA");
  ASSERT_TRUE(game->planets().WriteFC(7, "777").ok());
  EXPECT_TRUE(game->Finish().ok());
  game->Unlock();
  testing_support::ScopedCurrentDir inside(deep);
  EXPECT_EQ(ReadFileBytes("pdata.hst").substr(testing_support::PlanetOffset(7) + 4, 3), "777");
  EXPECT_EQ(testing_support::ListDirectory("."),
            (std::vector<std::string>{"pdata.hst", "zarn.log"}));
}
#endif

// Locks on the files of one Game, which holds its directory, exclude each other as locks on two
// Games do, whichever of them locks through the very descriptor the Game holds.
TEST(GameTest, LocksOnOneGamesFilesExcludeEachOther) {
  using Outcome = zarn::GameLock::Outcome;
  TempDir a;
  std::unique_ptr<Game> game = OpenGame(a.path());
  zarn::GameLock first;
  zarn::GameLock second;
  ASSERT_EQ(first.TryTake(game->files(), "zarn.log"), Outcome::kTaken);
  EXPECT_EQ(second.TryTake(game->files(), "zarn.log"), Outcome::kBusy);
  EXPECT_TRUE(game->Lock().IsBusy());
  first.Release();
  ASSERT_TRUE(game->Lock().ok());
  EXPECT_EQ(second.TryTake(game->files(), "zarn.log"), Outcome::kBusy);
  EXPECT_EQ(first.TryTakeWithLog(game->files(), "zarn.log", zarn::GameLock::Log::kHeld),
            Outcome::kBusy);
  game->Unlock();
  EXPECT_EQ(second.TryTake(game->files(), "zarn.log"), Outcome::kTaken);
  EXPECT_TRUE(game->Lock().IsBusy());
  second.Release();
  EXPECT_TRUE(game->LockForRun().ok());
}

// Every failure comes back as its status, naming its file, and nothing is printed.
TEST(GameTest, FailuresComeBackAsStatusesWithNothingPrinted) {
  struct Case {
    const char *name;
    void (*make)(const TempDir &);
    Status (*call)(Game &);
    Status::Code code;
    const char *file;
    int error;
  };
  const Case cases[] = {
      {"pdata.hst missing", [](const TempDir &) {}, [](Game &g) { return g.LoadPlanets(); },
       Status::Code::kNotFound, "pdata.hst", ENOENT},
      {"ship.hst a directory",
       [](const TempDir &d) { ASSERT_EQ(mkdir(d.File("ship.hst").c_str(), 0755), 0); },
       [](Game &g) { return g.LoadShips(); }, Status::Code::kNotFound, "ship.hst", EISDIR},
      {"a write before the load",
       [](const TempDir &d) { WriteFileBytes(d.File("pdata.hst"), std::string(100, 'x')); },
       [](Game &g) { return g.planets().WriteFC(1, "123"); }, Status::Code::kInvalidArgument,
       "pdata.hst", 0},
      {"record 501",
       [](const TempDir &d) { WriteFileBytes(d.File("ship.hst"), std::string(100, 'x')); },
       [](Game &g) {
         Status loaded = g.LoadShips();
         return loaded.ok() ? g.ships().WriteFC(501, "123") : loaded;
       },
       Status::Code::kInvalidArgument, "ship.hst", 0},
      {"hull 0", [](const TempDir &d) { WriteFileBytes(d.File("hullspec.dat"), "x"); },
       [](Game &g) {
         zarn::HullSpec hull;
         return g.ReadHullSpec(0, &hull);
       },
       Status::Code::kInvalidArgument, "hullspec.dat", 0},
      {"zarn.log a link",
       [](const TempDir &d) {
         WriteFileBytes(d.File("target"), "keep");
         ASSERT_EQ(symlink(d.File("target").c_str(), d.File("zarn.log").c_str()), 0);
       },
       [](Game &g) {
         FILE *log = nullptr;
         return g.files().Create("zarn.log", {}, &log);
       },
       Status::Code::kRefused, "zarn.log", ELOOP},
#ifndef _WIN32
      {"a read that fails",
       [](const TempDir &d) {
         ASSERT_EQ(symlink("/proc/self/mem", d.File("pdata.hst").c_str()), 0);
       },
       [](Game &g) { return g.LoadPlanets(); }, Status::Code::kIOError, "pdata.hst", EIO},
#endif
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
#ifdef _WIN32
    if (std::string(c.name) == "zarn.log a link") {
      continue;  // no symbolic links for the tests there
    }
#endif
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(c.make(dir));
    std::unique_ptr<Game> game = OpenGame(dir.path());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const Status status = c.call(*game);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(status.code(), c.code) << status.ToString();
    EXPECT_EQ(status.file(), c.file);
    EXPECT_EQ(status.error(), c.error) << status.ToString();
    EXPECT_STRNE(status.message(), "");
  }
#ifndef _WIN32
  if (testing_support::FileExists("/proc/self/mem")) {
    TempDir dir;
    ASSERT_EQ(symlink("/proc/self/mem", dir.File("pdata.hst").c_str()), 0);
    std::unique_ptr<Game> game = OpenGame(dir.path());
    EXPECT_EQ(game->LoadPlanets().ToString(),
              "pdata.hst: cannot be read (" + std::string(strerror(EIO)) + ")");
    EXPECT_FALSE(game->planets().loaded());
  }
#endif
}

// A status carries the error of the call that failed, not that of a call the game made after it
// to clean up or to check: the lookup of the file's other spelling after a failed flush, or the
// putting back of a write cut short.
TEST(GameTest, AStatusCarriesTheErrorOfTheCallThatFailed) {
  using testing_support::FaultCall;
  using testing_support::FileFault;
  struct Case {
    const char *name;
    const char *planet_file;  // pdata.hst as the directory spells it
    std::vector<FileFault> faults;
    bool at_finish;  // the failure is Finish's, else the write's
    int error;
  };
  const Case cases[] = {
      {"the flush fails", "pdata.hst", {{FaultCall::kFlush, "pdata.hst", 1, EIO}}, true, EIO},
      {"the flush of PDATA.HST fails",
       "PDATA.HST",
       {{FaultCall::kFlush, "pdata.hst", 1, EIO}},
       true,
       EIO},
      {"the write is cut short, and putting it back fails",
       "pdata.hst",
       {{FaultCall::kWrite, "pdata.hst", 1, ENOSPC, 20},
        {FaultCall::kWrite, "pdata.hst", 3, EROFS}},
       false,
       ENOSPC},
      {"the write moves nothing and tells no error",
       "pdata.hst",
       {{FaultCall::kWrite, "pdata.hst", 1, ENOSPC, 0}},
       false,
       EIO},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string planets = MakeGameBytes({{2, "AB"}}, {}).planets;
    WriteFileBytes(dir.File(c.planet_file), planets);
    auto file_system = std::make_shared<testing_support::FaultyFileSystem>(c.faults);
    GameOptions options;
    options.file_system = file_system;
    std::unique_ptr<Game> game = OpenGame(dir.path(), options);
    ASSERT_TRUE(game->LoadPlanets().ok());
    const Status written = game->planets().WriteFC(2, "555");
    const Status finished = game->Finish();
    const Status &failed = c.at_finish ? finished : written;
    EXPECT_EQ(failed.code(), Status::Code::kIOError) << failed.ToString();
    EXPECT_EQ(failed.error(), c.error) << failed.ToString();
    EXPECT_GT(file_system->injected(), 0);
    if (!c.at_finish) {
      EXPECT_EQ(game->planets().FC(2), "AB");
    }
  }
}

#ifndef _WIN32
// Memory that runs out is kNoMemory, with nothing printed and nothing ended, for a host that has
// installed a no-memory handler that throws: in a child whose address space is capped and then
// used up, so that the requests fail for real.
TEST(GameTest, MemoryThatRunsOutIsAStatusWithAThrowingHandler) {
#if defined(ZARN_UNDER_ASAN) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's runtime reserves more address space than any cap allows";
#endif
  TempDir dir;
  const GameBytes bytes = MakeGameBytes({{1, "A"}}, {{1, "B"}});
  WriteFileBytes(dir.File("pdata.hst"), bytes.planets);
  WriteFileBytes(dir.File("ship.hst"), bytes.ships);
  constexpr size_t kHeadroom = 8u << 20;
  struct Case {
    const char *name;
    // Runs in the child, the handler installed; true when the call gave kNoMemory as it should.
    bool (*run_out)(const std::string &dir);
  };
  const Case cases[] = {
      {"the game's directory cannot be copied",
       [](const std::string &d) {
         testing_support::ExhaustMemory(kHeadroom);
         std::unique_ptr<Game> game;
         return Game::Open(d.c_str(), GameOptions(), &game).IsNoMemory() && game == nullptr;
       }},
      {"the planets' bytes cannot be had",
       [](const std::string &d) {
         std::unique_ptr<Game> game;
         if (!Game::Open(d.c_str(), GameOptions(), &game).ok()) {
           return false;
         }
         testing_support::ExhaustMemory(kHeadroom);
         const Status status = game->LoadPlanets();
         return status.IsNoMemory() && status.file() == "pdata.hst" && !game->planets().loaded();
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string game_dir = dir.path();
    const testing_support::RunResult run =
        testing_support::RunWithAddressSpaceCap(kHeadroom, [&c, &game_dir] {
          zarn::SetNoMemoryHandler([] { throw std::bad_alloc(); });
          _exit(c.run_out(game_dir) ? 10 : 11);
        });
    EXPECT_EQ(run.status, 10);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
  }
}

// A write the disk refuses (here a file-size limit, a failed write for real in the kernel) is
// kIOError, and the record keeps its bytes in the file and the table.
TEST(GameTest, AFailedWriteLeavesFileAndTableAsTheyWere) {
  TempDir dir;
  const std::string cut = MakeGameBytes({{2, "AB"}}, {}).planets.substr(0, 100);
  WriteFileBytes(dir.File("pdata.hst"), cut);
  std::unique_ptr<Game> game = OpenGame(dir.path());
  ASSERT_TRUE(game->LoadPlanets().ok());
  {
    testing_support::ScopedFileSizeLimit limit(150);
    const Status status = game->planets().WriteFC(2, "555");
    EXPECT_EQ(status.code(), Status::Code::kIOError) << status.ToString();
    EXPECT_EQ(status.error(), EFBIG);
  }
  EXPECT_EQ(ReadFileBytes(dir.File("pdata.hst")), cut);
  EXPECT_EQ(game->planets().FC(2), "AB");
  EXPECT_EQ(game->planets().last_written(), 0);
  EXPECT_TRUE(game->Finish().ok());
}
#endif

// Two games changed on two threads at once, each through its own tables, locks and files: every
// change lands in its own game and nowhere else (and under ThreadSanitizer, no race is found).
TEST(GameThreadsTest, TwoGamesChangedOnTwoThreads) {
  TempDir a;
  TempDir b;
  std::map<int, std::string> fcs;
  for (int n = 1; n <= testing_support::kRecords; ++n) {
    fcs[n] = "A" + std::to_string(n % 10);
  }
  const GameBytes bytes = MakeGameBytes(fcs, fcs);
  for (const TempDir *d : {&a, &b}) {
    WriteFileBytes(d->File("pdata.hst"), bytes.planets);
    WriteFileBytes(d->File("ship.hst"), bytes.ships);
  }
  auto change = [](const std::string &dir, const char *fc, std::string *failure) {
    std::unique_ptr<Game> game;
    Status status = Game::Open(dir.c_str(), GameOptions(), &game);
    if (status.ok())
      status = game->Lock();
    if (status.ok())
      status = game->LoadPlanets();
    if (status.ok())
      status = game->LoadShips();
    for (int n = 1; status.ok() && n <= testing_support::kRecords; ++n) {
      zarn::RecordTable &table = n % 2 == 0 ? static_cast<zarn::RecordTable &>(game->planets())
                                            : static_cast<zarn::RecordTable &>(game->ships());
      status = table.WriteFC(n, fc);
      // The scratch amount is each thread's own.
      zarn::Resources resources;
      resources.Amount(1) = n;
    }
    if (status.ok())
      status = game->Finish();
    *failure = status.ToString();
  };
  std::string failure_a;
  std::string failure_b;
  std::thread one(change, a.path(), "111", &failure_a);
  std::thread two(change, b.path(), "222", &failure_b);
  one.join();
  two.join();
  EXPECT_EQ(failure_a, "OK");
  EXPECT_EQ(failure_b, "OK");
  for (const auto &[dir, fc] : {std::make_pair(&a, "111"), std::make_pair(&b, "222")}) {
    const std::string planets = ReadFileBytes(dir->File("pdata.hst"));
    const std::string ships = ReadFileBytes(dir->File("ship.hst"));
    for (int n = 1; n <= testing_support::kRecords; ++n) {
      const std::string &changed = n % 2 == 0 ? planets : ships;
      const std::string &kept = n % 2 == 0 ? ships : planets;
      const size_t size = n % 2 == 0 ? kPlanetSize : kShipSize;
      const size_t kept_size = n % 2 == 0 ? kShipSize : kPlanetSize;
      ASSERT_EQ(changed.substr(testing_support::RecordOffset(size, n) + 4, 3), fc) << n;
      ASSERT_EQ(kept.substr(testing_support::RecordOffset(kept_size, n) + 4, 3), fcs[n] + " ") << n;
    }
  }
}

}  // namespace
