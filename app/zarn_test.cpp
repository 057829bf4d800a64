// End-to-end runs of the built zarn on fresh game directories: exact console and log bytes, exit
// status, and the bytes of the game files afterwards.
//
// ZARN_TEST_WRAPPER, when set, is a command line put in front of zarn (for example valgrind with
// --error-exitcode=97 and a --log-file), so that the same expectations run under a checker.
// ZARN_TEST_BINARY, when set, is the program run instead of the zarn of this build: with
// ZARN_TEST_WRAPPER=wine64 and a zarn.exe, the same expectations check the Windows build.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/game_fixture.h"
#include "testing/test_support.h"

namespace {

using namespace testing_support;

const std::string kLogHeader =
    "$Id: zarn,v 1.7 2000-07-31 18:36:50+02 vosklar Exp vosklar $\r\n\r\n";
const std::string kUsage =
    "zarn - Detects specified planet or ship FCs and changes them to random numbers.\r\n"
    "$Revision: 1.7 $ ($Date: 2000-07-31 18:36:50+02 $)\r\n"
    "This is free software: you may copy, share and change it.\r\n"
    "It comes with ABSOLUTELY NO WARRANTY, to the extent permitted by law.\r\n"
    "You run it on your game files at your own risk.\r\n"
    "\r\n"
    "Usage: zarn [GameDirectory]\r\n"
    "\r\n";

std::string PlanetReport(int n, const std::string &code) {
  return "Planet number " + std::to_string(n) + " has a \"" + code + "\" setting!  Changed!\r\n";
}

std::string ShipReport(int n, const std::string &code) {
  return "Ship number " + std::to_string(n) + " has a \"" + code + "\" setting!  Changed!\r\n";
}

std::vector<std::string> ZarnCommand(const std::vector<std::string> &arguments) {
  std::vector<std::string> command;
  if (const char *wrapper = getenv("ZARN_TEST_WRAPPER")) {
    std::istringstream words(wrapper);
    for (std::string word; words >> word;) {
      command.push_back(word);
    }
  }
  const char *binary = getenv("ZARN_TEST_BINARY");
  command.push_back(binary != nullptr && *binary != '\0' ? binary : ZARN_BINARY);
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

// A game directory with a run of zarn on it, started from an empty current directory.
class ZarnTest : public ::testing::Test {
 protected:
  explicit ZarnTest(const std::string &dir_suffix = "") : game_(dir_suffix) {}

  void MakeGame(const std::map<int, std::string> &planet_fcs,
                const std::map<int, std::string> &ship_fcs, const char *code_list) {
    before_ = MakeGameBytes(planet_fcs, ship_fcs);
    WriteGame(game_.path(), before_, code_list);
  }

  RunResult Run(const std::vector<std::string> &arguments,
                const std::function<void()> &child_setup = nullptr) {
    return RunProgram(ZarnCommand(arguments), cwd_.path(), {}, child_setup);
  }
  RunResult Run() { return Run({game_.path()}); }

  std::string Log() { return ReadFileBytes(game_.File("zarn.log")); }
  std::vector<int> ChangedPlanets() {
    return ChangedRecords(before_.planets, ReadFileBytes(game_.File("pdata.hst")), kPlanetSize);
  }
  std::vector<int> ChangedShips() {
    return ChangedRecords(before_.ships, ReadFileBytes(game_.File("ship.hst")), kShipSize);
  }
  void ExpectGameUnchanged() {
    EXPECT_EQ(ReadFileBytes(game_.File("pdata.hst")), before_.planets);
    EXPECT_EQ(ReadFileBytes(game_.File("ship.hst")), before_.ships);
  }

  TempDir game_;
  TempDir cwd_;
  GameBytes before_;
};

TEST_F(ZarnTest, WrongArgumentCountPrintsUsageAndCreatesNothing) {
  MakeGame({{1, "AB"}}, {}, "AB\r\n");
  TempDir other;
  const std::vector<std::vector<std::string>> cases = {
      {}, {game_.path(), other.path()}, {game_.path(), other.path(), "x"}};
  for (const auto &arguments : cases) {
    SCOPED_TRACE(arguments.size());
    RunResult run = Run(arguments);
    EXPECT_EQ(run.out, kUsage);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1);
  }
  EXPECT_EQ(ListDirectory(cwd_.path()), std::vector<std::string>{});
  EXPECT_EQ(ListDirectory(other.path()), std::vector<std::string>{});
  EXPECT_EQ(ListDirectory(game_.path()),
            (std::vector<std::string>{"pdata.hst", "ship.hst", "zarn.ini"}));
  ExpectGameUnchanged();
}

TEST_F(ZarnTest, MissingGameDirectory) {
  RunResult run = Run({game_.File("no such dir")});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Error: Cannot open \"zarn.log\"!\r\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(ListDirectory(cwd_.path()), std::vector<std::string>{});
}

TEST_F(ZarnTest, RunsWithoutGenHst) {
  MakeGame({{7, "AB"}}, {{9, "ABC"}}, "AB\r\n");
  RunResult run = Run();
  EXPECT_EQ(run.out, "\r\n" + PlanetReport(7, "AB") + ShipReport(9, "AB") + "\r\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Log(), kLogHeader + PlanetReport(7, "AB") + ShipReport(9, "AB"));
  EXPECT_EQ(ChangedPlanets(), std::vector<int>{7});
  EXPECT_EQ(ChangedShips(), std::vector<int>{9});
}

TEST_F(ZarnTest, CodeListOnlyInCurrentDirectoryIsNotUsed) {
  MakeGame({{1, "AB"}}, {}, nullptr);
  WriteFileBytes(cwd_.File("zarn.ini"), "AB\r\n");
  RunResult run = Run();
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Error: Cannot open input file \"zarn.ini\"\r\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Log(), kLogHeader + "Error: Cannot open input file \"zarn.ini\"\r\n");
  ExpectGameUnchanged();
}

TEST_F(ZarnTest, EmptyCodeList) {
  MakeGame({{1, "AB"}}, {{1, "AB"}}, "");
  RunResult run = Run();
  EXPECT_EQ(run.out, "\r\n\r\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Log(), kLogHeader);
  ExpectGameUnchanged();
}

TEST_F(ZarnTest, MissingGameFiles) {
  struct Case {
    const char *missing;
    const char *error;
  };
  for (const Case &c : {Case{"pdata.hst", "Error: Couldn't open pdata.hst\r\n"},
                        Case{"ship.hst", "Error: Couldn't open ship.hst\r\n"}}) {
    SCOPED_TRACE(c.missing);
    MakeGame({{1, "AB"}}, {{1, "AB"}}, "AB\r\n");
    ASSERT_EQ(remove(game_.File(c.missing).c_str()), 0);
    RunResult run = Run();
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.error);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Log(), kLogHeader + c.error);
    if (FileExists(game_.File("pdata.hst"))) {
      EXPECT_EQ(ReadFileBytes(game_.File("pdata.hst")), before_.planets);
    }
    if (FileExists(game_.File("ship.hst"))) {
      EXPECT_EQ(ReadFileBytes(game_.File("ship.hst")), before_.ships);
    }
  }
}

// How the code list is cut into codes, seen through the change reports. Planets carry the FCs
// below; each report names the code that matched.
TEST_F(ZarnTest, CodeListReading) {
  const std::map<int, std::string> planet_fcs = {{1, "AB"}, {2, "ABC"}, {3, "DEF"}, {4, "A B"},
                                                 {5, "A"},  {6, "ab"},  {7, "CD"},  {8, "Z"}};
  struct Case {
    const char *name;
    const char *code_list;
    std::string reports;
    std::vector<int> changed;
  };
  const std::vector<Case> cases = {
      {"CR LF lines",
       "AB\r\nDEF\r\n",
       PlanetReport(1, "AB") + PlanetReport(2, "AB") + PlanetReport(3, "DEF"),
       {1, 2, 3}},
      {"LF lines", "ABC\nCD\n", PlanetReport(2, "ABC") + PlanetReport(7, "CD"), {2, 7}},
      {"last line without line end",
       "CD\r\nZ",
       PlanetReport(7, "CD") + PlanetReport(8, "Z"),
       {7, 8}},
      {"empty lines", "\r\n\n\r\nZ\r\n\r\n", PlanetReport(8, "Z"), {8}},
      {"six characters give two codes",
       "ABCDEF\r\n",
       PlanetReport(2, "ABC") + PlanetReport(3, "DEF"),
       {2, 3}},
      {"four characters give a one-character rest",
       "DEFZ\n",
       PlanetReport(3, "DEF") + PlanetReport(8, "Z"),
       {3, 8}},
      {"a space belongs to the code", "A \r\n", PlanetReport(4, "A "), {4}},
      {"one character matches every FC it begins",
       "A\r\n",
       PlanetReport(1, "A") + PlanetReport(2, "A") + PlanetReport(4, "A") + PlanetReport(5, "A"),
       {1, 2, 4, 5}},
      {"lower case matches only lower case", "ab\r\n", PlanetReport(6, "ab"), {6}},
      {"a code longer than the FC does not match", "ZZ\r\nDEFG\r\n", PlanetReport(3, "DEF"), {3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MakeGame(planet_fcs, {}, c.code_list);
    RunResult run = Run();
    EXPECT_EQ(run.out, "\r\n" + c.reports + "\r\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Log(), kLogHeader + c.reports);
    EXPECT_EQ(ChangedPlanets(), c.changed);
    EXPECT_EQ(ChangedShips(), std::vector<int>{});
  }
}

// Planets are scanned before ships for each code, codes in list order, and a number just given
// is matched by a later code.
TEST_F(ZarnTest, LaterCodeMatchesNumberGivenByEarlierOne) {
  MakeGame({{3, "ABC"}}, {{2, "ABC"}}, "ABC\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n");
  RunResult run = Run();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::string first = "\r\n" + PlanetReport(3, "ABC") + ShipReport(2, "ABC");
  ASSERT_EQ(run.out.substr(0, first.size()), first);
  // Every new number begins with one of the digits 1 to 9, each of them a later code, so
  // both records are changed at least once more.
  EXPECT_NE(run.out.find("Planet number 3 has a \"", first.size()), std::string::npos);
  EXPECT_NE(run.out.find("Ship number 2 has a \"", first.size()), std::string::npos);
  EXPECT_EQ(Log(), kLogHeader + run.out.substr(2, run.out.size() - 4));
  EXPECT_EQ(ChangedPlanets(), std::vector<int>{3});
  EXPECT_EQ(ChangedShips(), std::vector<int>{2});
}

// A full game with many matches: only the FC fields change, apart from the name of a changed
// ship that re-encodes (NUL padding comes back as spaces). Unchanged records keep theirs.
TEST_F(ZarnTest, OnlyFCBytesChange) {
  std::map<int, std::string> planet_fcs, ship_fcs;
  for (int n = 1; n <= kRecords; n += 3) {
    planet_fcs[n] = n % 2 ? "QZ" + std::to_string(n % 10) : "qz";
    ship_fcs[n + 1] = "QZ";
  }
  MakeGame(planet_fcs, ship_fcs, "QZ\r\n");
  const std::string nul_name("Ghost\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20);
  before_.ships.replace(ShipOffset(2) + kShipNameOffset, 20, nul_name);  // changed below
  before_.ships.replace(ShipOffset(3) + kShipNameOffset, 20, nul_name);  // not matched
  WriteGame(game_.path(), before_, nullptr);

  RunResult run = Run();
  EXPECT_EQ(run.status, 0);
  std::vector<int> expected_planets, expected_ships;
  std::string reports;
  for (const auto &[n, fc] : planet_fcs) {
    if (fc != "qz") {
      expected_planets.push_back(n);
      reports += PlanetReport(n, "QZ");
    }
  }
  for (const auto &entry : ship_fcs) {
    expected_ships.push_back(entry.first);
    reports += ShipReport(entry.first, "QZ");
  }
  EXPECT_EQ(run.out, "\r\n" + reports + "\r\n");
  EXPECT_EQ(Log(), kLogHeader + reports);
  EXPECT_EQ(ChangedPlanets(), expected_planets);
  EXPECT_EQ(ChangedShips(), expected_ships);
  const std::string ships = ReadFileBytes(game_.File("ship.hst"));
  EXPECT_EQ(ships.substr(ShipOffset(2) + kShipNameOffset, 20), "Ghost               ");
  EXPECT_EQ(ships.substr(ShipOffset(3) + kShipNameOffset, 20), nul_name);
}

// Every FC of a run is a fresh draw, and the draws of one run cover the whole range. A generator
// of only 0 to 32767 (the C library's rand on Windows) would make every one of them 101.
TEST_F(ZarnTest, NewFCsOfARunSpreadOverTheRange) {
  std::map<int, std::string> fcs;
  for (int n = 1; n <= kRecords; ++n) {
    fcs[n] = "FC";
  }
  MakeGame(fcs, fcs, "FC\r\n");
  RunResult run = Run();
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(ChangedPlanets().size(), static_cast<size_t>(kRecords));
  EXPECT_EQ(ChangedShips().size(), static_cast<size_t>(kRecords));
  const std::string planets = ReadFileBytes(game_.File("pdata.hst"));
  const std::string ships = ReadFileBytes(game_.File("ship.hst"));
  std::set<int> values;
  for (int n = 1; n <= kRecords; ++n) {
    values.insert(std::stoi(planets.substr(PlanetOffset(n) + kFCOffset, 3)));
    values.insert(std::stoi(ships.substr(ShipOffset(n) + kFCOffset, 3)));
  }
  // 1000 draws over 900 values (101 to 199 twice as likely as the rest) give about 590 distinct
  // values; fewer than 450, or no value below 150 or above 950, does not happen by chance.
  EXPECT_GT(values.size(), 450u);
  EXPECT_LT(*values.begin(), 150);
  EXPECT_GT(*values.rbegin(), 950);
}

// A write that fails part way through the scan: the records written before stay written, the
// failing record and everything after it are untouched, and the run ends with status 1. The
// failure is real: a file size limit below the failing record makes the kernel refuse the write.
TEST_F(ZarnTest, WriteFailureStopsTheRun) {
  MakeGame({{10, "W1"}, {200, "W2"}, {400, "W3"}, {450, "W4"}}, {{5, "W5"}}, "W\r\nW\r\n");
  constexpr rlim_t limit = PlanetOffset(400);
  RunResult run = Run({game_.path()}, [] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
  });
  const std::string reports = PlanetReport(10, "W") + PlanetReport(200, "W");
  EXPECT_EQ(run.out, "\r\n" + reports);
  EXPECT_EQ(run.err, "Error: Couldn't write data of planet 400!\r\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Log(), kLogHeader + reports + "Error: Couldn't write data of planet 400!\r\n");
  EXPECT_EQ(ChangedPlanets(), (std::vector<int>{10, 200}));
  EXPECT_EQ(ReadFileBytes(game_.File("ship.hst")), before_.ships);

  // With both streams in one place, the reports still come before the error.
  MakeGame({{10, "W1"}, {200, "W2"}, {400, "W3"}}, {}, "W\r\n");
  run = Run({game_.path()}, [] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
    dup2(1, 2);
  });
  EXPECT_EQ(run.out, "\r\n" + reports + "Error: Couldn't write data of planet 400!\r\n");
  EXPECT_EQ(run.status, 1);
}

TEST_F(ZarnTest, UpperCaseFileNames) {
  MakeGame({{4, "AB"}}, {{6, "AB"}}, nullptr);
  ASSERT_EQ(rename(game_.File("pdata.hst").c_str(), game_.File("PDATA.HST").c_str()), 0);
  ASSERT_EQ(rename(game_.File("ship.hst").c_str(), game_.File("Ship.Hst").c_str()), 0);
  WriteFileBytes(game_.File("ZARN.INI"), "AB\r\n");
  WriteFileBytes(game_.File("ZARN.LOG"), "an old log that is longer than the new one\r\n");
  RunResult run = Run();
  EXPECT_EQ(run.out, "\r\n" + PlanetReport(4, "AB") + ShipReport(6, "AB") + "\r\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ListDirectory(game_.path()),
            (std::vector<std::string>{"PDATA.HST", "Ship.Hst", "ZARN.INI", "ZARN.LOG"}));
  EXPECT_EQ(ReadFileBytes(game_.File("ZARN.LOG")),
            kLogHeader + PlanetReport(4, "AB") + ShipReport(6, "AB"));
  EXPECT_EQ(ChangedRecords(before_.planets, ReadFileBytes(game_.File("PDATA.HST")), kPlanetSize),
            std::vector<int>{4});
  EXPECT_EQ(ChangedRecords(before_.ships, ReadFileBytes(game_.File("Ship.Hst")), kShipSize),
            std::vector<int>{6});
}

class ZarnOddDirectoryTest : public ZarnTest {
 protected:
  explicit ZarnOddDirectoryTest(const char *name = "my game; $(touch pwned) `touch pwned` 'q\" & x")
      : ZarnTest(name) {}

  void ExpectNameTakenLiterally() {
    MakeGame({{1, "AB"}}, {}, "AB\r\n");
    RunResult run = Run();
    EXPECT_EQ(run.out, "\r\n" + PlanetReport(1, "AB") + "\r\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Log(), kLogHeader + PlanetReport(1, "AB"));
    EXPECT_EQ(ChangedPlanets(), std::vector<int>{1});
    EXPECT_EQ(ListDirectory(cwd_.path()), std::vector<std::string>{});
    EXPECT_FALSE(FileExists(game_.File("pwned")));
  }
};

TEST_F(ZarnOddDirectoryTest, DirectoryNameIsTakenLiterally) {
  ExpectNameTakenLiterally();
}

// Windows names cannot hold a double quote (nor < > | * ?), so the Windows build is checked with
// this name, which has the command interpreter's % and ^ in their place.
class ZarnWindowsOddDirectoryTest : public ZarnOddDirectoryTest {
 protected:
  ZarnWindowsOddDirectoryTest()
      : ZarnOddDirectoryTest("my game; $(touch pwned) `touch pwned` 'q' & %PATH% ^x") {}
};

TEST_F(ZarnWindowsOddDirectoryTest, DirectoryNameIsTakenLiterally) {
  ExpectNameTakenLiterally();
}

}  // namespace
