// End-to-end runs of the built zarn on fresh game directories: exact console and log bytes, exit
// status, and the bytes of the game files afterwards.
//
// ZARN_TEST_WRAPPER, when set, is a command line put in front of zarn (for example valgrind with
// --error-exitcode=97 and a --log-file), so that the same expectations run under a checker.
// ZARN_TEST_BINARY, when set, is the program run instead of the zarn of this build: with
// ZARN_TEST_WRAPPER=wine64 and a zarn.exe, the same expectations check the Windows build.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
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

// The Windows build runs under Wine, where FIFOs, sockets, devices and symbolic links of the
// Unix file system are not what a Windows program meets.
bool UnderWine() {
  const char *wrapper = getenv("ZARN_TEST_WRAPPER");
  return wrapper != nullptr && strstr(wrapper, "wine") != nullptr;
}

// A child that hangs is ended by SIGALRM instead of the whole suite.
void EndAHangingRun() {
  alarm(60);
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

// "" would make every game path absolute: it names no directory, and nothing is created
// anywhere, not even in the root.
TEST_F(ZarnTest, EmptyGameDirectory) {
  const bool root_log_before = FileExists("/zarn.log");
  RunResult run = Run({""});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Error: Cannot open \"zarn.log\"!\r\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(ListDirectory(cwd_.path()), std::vector<std::string>{});
  if (!root_log_before) {
    EXPECT_FALSE(FileExists("/zarn.log"));
  }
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

// A code list as Windows editors save it: Notepad's and PowerShell's UTF-16 with its byte-order
// mark, either byte order, and UTF-8 with a mark, each gives exactly the run of the plain list.
TEST_F(ZarnTest, CodeListWithAByteOrderMark) {
  const std::u16string text = u"ATT\r\nNUK\r\n\r\nQ\r\n";
  struct Case {
    const char *name;
    std::string code_list;
  };
  const std::vector<Case> cases = {
      {"plain bytes", std::string(text.begin(), text.end())},
      {"UTF-16 LE", Utf16WithMark(text, false)},
      {"UTF-16 BE", Utf16WithMark(text, true)},
      {"UTF-8", "\xEF\xBB\xBF" + std::string(text.begin(), text.end())},
  };
  const std::string reports =
      PlanetReport(1, "ATT") + PlanetReport(2, "NUK") + ShipReport(3, "NUK") + ShipReport(5, "Q");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MakeGame({{1, "ATT"}, {2, "NUK"}, {6, "T"}, {7, "U"}, {8, "\xEF\xBB\xBF"}},
             {{3, "NUK"}, {5, "Q"}}, nullptr);
    WriteFileBytes(game_.File("zarn.ini"), c.code_list);
    RunResult run = Run();
    EXPECT_EQ(run.out, "\r\n" + reports + "\r\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Log(), kLogHeader + reports);
    EXPECT_EQ(ChangedPlanets(), (std::vector<int>{1, 2}));
    EXPECT_EQ(ChangedShips(), (std::vector<int>{3, 5}));
    EXPECT_EQ(ReadFileBytes(game_.File("zarn.ini")), c.code_list);
  }
}

// UTF-16 that no list of bytes can be: a character above 255 or a lone last byte is a read error
// of its piece; the codes before it have done their work, and no closing empty line follows.
TEST_F(ZarnTest, CodeListInUtf16ThatHoldsNoBytes) {
  struct Case {
    const char *name;
    std::string code_list;
    std::string error;
  };
  const std::string reports = PlanetReport(1, "ATT") + ShipReport(3, "NUK");
  const std::vector<Case> cases = {
      {"a character above 255", Utf16WithMark(u"ATT\r\nNUK\r\n\u0160T\r\n", false),
       "Error: Error reading input file \"zarn.ini\" at line 5!\r\n"},
      {"an odd last byte", Utf16WithMark(u"ATT\r\nNUK\r\n", true) + "\r",
       "Error: Error reading input file \"zarn.ini\" at line 5!\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MakeGame({{1, "ATT"}, {2, "\x60T"}}, {{3, "NUK"}}, nullptr);
    WriteFileBytes(game_.File("zarn.ini"), c.code_list);
    RunResult run = Run();
    EXPECT_EQ(run.out, "\r\n" + reports);
    EXPECT_EQ(run.err, c.error);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Log(), kLogHeader + reports + c.error);
    EXPECT_EQ(ChangedPlanets(), std::vector<int>{1});
    EXPECT_EQ(ChangedShips(), std::vector<int>{3});
  }
}

// A Windows program's C runtime reads \" as a quote inside the argument, so zarn.exe "C:\My Game\"
// reaches it as C:\My Game". The Windows build takes that final quote, which no Windows name can
// hold, for the backslash typed; elsewhere a name may end in a double quote and is taken as it
// stands.
TEST_F(ZarnTest, GameDirectoryEndingInADoubleQuote) {
  TempDir parent;
  const std::string game = parent.File("My Game");
  const std::string directory = UnderWine() ? game : game + "\"";
  ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
  before_ = MakeGameBytes({{4, "BS"}}, {});
  WriteGame(directory, before_, "BS\r\n");
  // Under Wine the game is named as a Windows user names it, on the drive Z: that maps the root.
  std::string argument = game + "\"";
  if (UnderWine()) {
    argument = "Z:" + argument;
    std::replace(argument.begin(), argument.end(), '/', '\\');
  }
  RunResult run = Run({argument});
  EXPECT_EQ(run.out, "\r\n" + PlanetReport(4, "BS") + "\r\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFileBytes(directory + "/zarn.log"), kLogHeader + PlanetReport(4, "BS"));
  EXPECT_EQ(ChangedRecords(before_.planets, ReadFileBytes(directory + "/pdata.hst"), kPlanetSize),
            std::vector<int>{4});
  EXPECT_EQ(ListDirectory(parent.path()),
            std::vector<std::string>{directory.substr(parent.path().size() + 1)});
}

// A game folder named in any script, and one whose path is longer than the 260 characters that
// a plain Windows path may have: Windows hands such a name over in UTF-16, and a program of
// narrow arguments and calls sees only what the ANSI code page holds of it.
TEST_F(ZarnTest, GameDirectoryOfAnyNameAndLength) {
  const std::string folder(90, 'n');
  struct Case {
    const char *label;
    std::vector<std::string> folders;  // each inside the one before
    bool relative = false;             // named from the folder that holds the first
  };
  const std::vector<Case> cases = {
      {"Latin-1", {"J\xC3\xBCrgen"}},
      {"Cyrillic", {"\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0"}},
      {"CJK", {"\xE6\xB8\xB8\xE6\x88\x8F"}},
      {"CJK, relative", {"\xE6\xB8\xB8\xE6\x88\x8F"}, true},
      {"a path longer than 260 characters", {"long", folder, folder, folder}},
      {"a path longer than 260 characters, relative", {"long", folder, folder, folder}, true},
  };
  // Wine reads its Unix arguments, and names the Unix files, in the locale's character set.
  const std::vector<std::string> environment;
  const std::vector<std::string> wine_environment = {"LC_ALL=C.UTF-8"};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    TempDir parent;
    std::string directory = parent.path();
    for (const std::string &name : c.folders) {
      directory += "/" + name;
      ASSERT_EQ(mkdir(directory.c_str(), 0755), 0) << directory;
    }
    if (c.folders.size() > 1) {
      ASSERT_GT(directory.size() + std::strlen("/zarn.log"), 260u);
    }
    before_ = MakeGameBytes({{2, "UN"}, {3, "UX"}}, {{4, "UN"}});
    WriteGame(directory, before_, "UN\r\n");
    // Under Wine the game is named as a Windows user names it, on the drive Z: that maps the root.
    std::string argument = c.relative ? directory.substr(parent.path().size() + 1) : directory;
    if (UnderWine()) {
      argument = (c.relative ? "" : "Z:") + argument;
      std::replace(argument.begin(), argument.end(), '/', '\\');
    }
    RunResult run = RunProgram(ZarnCommand({argument}), c.relative ? parent.path() : cwd_.path(),
                               UnderWine() ? wine_environment : environment);
    const std::string reports = PlanetReport(2, "UN") + ShipReport(4, "UN");
    EXPECT_EQ(run.out, "\r\n" + reports + "\r\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFileBytes(directory + "/zarn.log"), kLogHeader + reports);
    EXPECT_EQ(ChangedRecords(before_.planets, ReadFileBytes(directory + "/pdata.hst"), kPlanetSize),
              std::vector<int>{2});
    EXPECT_EQ(ChangedRecords(before_.ships, ReadFileBytes(directory + "/ship.hst"), kShipSize),
              std::vector<int>{4});
    EXPECT_EQ(ListDirectory(directory),
              (std::vector<std::string>{"pdata.hst", "ship.hst", "zarn.ini", "zarn.log"}));
    EXPECT_EQ(ListDirectory(parent.path()), std::vector<std::string>{c.folders[0]});
    EXPECT_EQ(ListDirectory(cwd_.path()), std::vector<std::string>{});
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

// What a run on a hostile game directory must come to.
enum class Outcome { kRuns, kNoLog, kNoCodeList, kNoPlanets, kNoShips };

// Puts something at `path` (an entry of the game `game`), with `outside` a directory beside the
// game. False when it cannot.
using Maker = std::function<bool(const std::string &path, const std::string &game,
                                 const std::string &outside)>;

// Something put in the place of one of the game's files.
struct Hostile {
  const char *label;
  const char *entry;
  Maker make;
  Outcome outcome;
  bool outside = false;     // the entry's own file now lies outside the game
  bool under_wine = false;  // the case can arise for a Windows program under Wine too
};

// A symbolic link to `target`, as written (a bare name is a file of the game).
Maker SymbolicLinkTo(const std::string &target) {
  return [target](const std::string &path, const std::string &, const std::string &) {
    return symlink(target.c_str(), path.c_str()) == 0;
  };
}

// A second name of the game's file `name`.
Maker HardLinkOf(const std::string &name) {
  return [name](const std::string &path, const std::string &game, const std::string &) {
    return link((game + "/" + name).c_str(), path.c_str()) == 0;
  };
}

// The entry's file moves out of the game and a symbolic link to it takes its place.
Maker MovedOut() {
  return [](const std::string &path, const std::string &, const std::string &outside) {
    const std::string target = outside + path.substr(path.rfind('/'));
    if (access(path.c_str(), F_OK) == 0 && rename(path.c_str(), target.c_str()) != 0) {
      return false;
    }
    return symlink(target.c_str(), path.c_str()) == 0;
  };
}

// Every entry of the directories: the bytes of a regular file, the kind of anything else (and a
// link's target).
std::map<std::string, std::string> Snapshot(const std::vector<std::string> &dirs) {
  std::map<std::string, std::string> entries;
  for (const std::string &dir : dirs) {
    for (const std::string &name : ListDirectory(dir)) {
      const std::string path = dir + "/" + name;
      struct stat status;
      EXPECT_EQ(lstat(path.c_str(), &status), 0);
      if (S_ISREG(status.st_mode)) {
        entries[path] = ReadFileBytes(path);
      } else if (S_ISLNK(status.st_mode)) {
        char target[4096] = {};
        EXPECT_GT(readlink(path.c_str(), target, sizeof target - 1), 0);
        entries[path] = std::string("link to ") + target;
      } else {
        entries[path] = "mode " + std::to_string(status.st_mode & S_IFMT);
      }
    }
  }
  return entries;
}

class ZarnHostileTest : public ZarnTest {
 protected:
  // Runs each case on a fresh game (planet 1 and ship 1 with the FC H, the code list "H", a
  // gen.hst and a bdata.hst that zarn never names) beside a fresh outside directory. Each run
  // ends without waiting (the alarm ends a run that hangs), with the exact texts and status, and
  // with every byte of every file of both directories as before, except the log and the records
  // a run changes.
  void ExpectOutcomes(const std::vector<Hostile> &cases) {
    const std::string reports = PlanetReport(1, "H") + ShipReport(1, "H");
    for (const Hostile &c : cases) {
      SCOPED_TRACE(c.label);
      if (UnderWine() && !c.under_wine) {
        continue;  // FIFOs, sockets, devices and symbolic links: see UnderWine
      }
      TempDir game;
      TempDir outside;
      before_ = MakeGameBytes({{1, "H"}}, {{1, "H"}});
      WriteGame(game.path(), before_, "H\r\n");
      WriteFileBytes(game.File("gen.hst"), "gen");
      WriteFileBytes(game.File("bdata.hst"), "bases of the game\r\n");
      const std::string path = game.File(c.entry);
      const bool moves_out = c.outside;
      if (!moves_out && FileExists(path)) {
        ASSERT_EQ(remove(path.c_str()), 0);
      }
      if (moves_out && std::string(c.entry) == "zarn.log") {
        WriteFileBytes(outside.File("zarn.log"), "an old log outside the game\r\n");
      }
      ASSERT_TRUE(c.make(path, game.path(), outside.path()));
      const std::map<std::string, std::string> before = Snapshot({game.path(), outside.path()});

      RunResult run = RunProgram(ZarnCommand({game.path()}), cwd_.path(), {}, EndAHangingRun);

      const std::map<Outcome, std::string> errors = {
          {Outcome::kRuns, ""},
          {Outcome::kNoLog, "Error: Cannot open \"zarn.log\"!\r\n"},
          {Outcome::kNoCodeList, "Error: Cannot open input file \"zarn.ini\"\r\n"},
          {Outcome::kNoPlanets, "Error: Couldn't open pdata.hst\r\n"},
          {Outcome::kNoShips, "Error: Couldn't open ship.hst\r\n"}};
      const std::string error = errors.at(c.outcome);
      const bool runs = c.outcome == Outcome::kRuns;
      EXPECT_EQ(run.out, runs ? "\r\n" + reports + "\r\n" : "");
      EXPECT_EQ(run.err, error);
      EXPECT_EQ(run.status, runs ? 0 : 1);

      // Where each file's bytes live: outside for the one that was moved out.
      auto real = [&](const char *name) {
        return (moves_out && std::string(c.entry) == name ? outside : game).File(name);
      };
      std::map<std::string, std::string> expected = before;
      if (c.outcome != Outcome::kNoLog) {
        expected[real("zarn.log")] = kLogHeader + (runs ? reports : error);
      }
      const std::map<std::string, std::string> after = Snapshot({game.path(), outside.path()});
      if (runs) {
        EXPECT_EQ(ChangedRecords(before_.planets, after.at(real("pdata.hst")), kPlanetSize),
                  std::vector<int>{1});
        EXPECT_EQ(ChangedRecords(before_.ships, after.at(real("ship.hst")), kShipSize),
                  std::vector<int>{1});
        expected[real("pdata.hst")] = after.at(real("pdata.hst"));
        expected[real("ship.hst")] = after.at(real("ship.hst"));
      }
      EXPECT_EQ(after.size(), expected.size());
      for (const auto &[entry, bytes] : expected) {
        SCOPED_TRACE(entry);
        ASSERT_TRUE(after.count(entry) == 1) << "gone";
        EXPECT_EQ(FirstDifference(after.at(entry), bytes), std::string::npos);
      }
      EXPECT_EQ(ListDirectory(cwd_.path()), std::vector<std::string>{});
    }
  }
};

// Each kind of entry that is no regular file, dangling links, links from zarn.log to each of the
// game's own files, and links from the game files to regular files outside the game, which are
// followed.
TEST_F(ZarnHostileTest, HostileGameDirectories) {
  const Maker fifo = [](const std::string &path, const std::string &, const std::string &) {
    return mkfifo(path.c_str(), 0644) == 0;
  };
  const Maker socket = [](const std::string &path, const std::string &, const std::string &) {
    return MakeSocket(path);
  };
  const Maker dangling = [](const std::string &path, const std::string &,
                            const std::string &outside) {
    return symlink((outside + "/nowhere").c_str(), path.c_str()) == 0;
  };
  ExpectOutcomes({
      {"FIFO as zarn.ini", "zarn.ini", fifo, Outcome::kNoCodeList},
      {"FIFO as zarn.log", "zarn.log", fifo, Outcome::kNoLog},
      {"FIFO as pdata.hst", "pdata.hst", fifo, Outcome::kNoPlanets},
      {"FIFO as ship.hst", "ship.hst", fifo, Outcome::kNoShips},
      {"FIFO as gen.hst", "gen.hst", fifo, Outcome::kRuns},
      {"socket as zarn.ini", "zarn.ini", socket, Outcome::kNoCodeList},
      {"socket as zarn.log", "zarn.log", socket, Outcome::kNoLog},
      {"socket as ship.hst", "ship.hst", socket, Outcome::kNoShips},
      {"zarn.ini a link to /dev/zero", "zarn.ini", SymbolicLinkTo("/dev/zero"),
       Outcome::kNoCodeList},
      {"zarn.log a link to /dev/null", "zarn.log", SymbolicLinkTo("/dev/null"), Outcome::kNoLog},
      {"pdata.hst a link to /dev/urandom", "pdata.hst", SymbolicLinkTo("/dev/urandom"),
       Outcome::kNoPlanets},
      {"ship.hst a link to /dev/zero", "ship.hst", SymbolicLinkTo("/dev/zero"), Outcome::kNoShips},
      {"gen.hst a link to /dev/zero", "gen.hst", SymbolicLinkTo("/dev/zero"), Outcome::kRuns},
      {"dangling zarn.log", "zarn.log", dangling, Outcome::kNoLog},
      {"dangling zarn.ini", "zarn.ini", dangling, Outcome::kNoCodeList},
      {"dangling pdata.hst", "pdata.hst", dangling, Outcome::kNoPlanets},
      {"zarn.log a link to pdata.hst", "zarn.log", SymbolicLinkTo("pdata.hst"), Outcome::kNoLog},
      {"zarn.log a link to ship.hst", "zarn.log", SymbolicLinkTo("ship.hst"), Outcome::kNoLog},
      {"zarn.log a link to zarn.ini", "zarn.log", SymbolicLinkTo("zarn.ini"), Outcome::kNoLog},
      {"zarn.log a link to gen.hst", "zarn.log", SymbolicLinkTo("gen.hst"), Outcome::kNoLog},
      {"zarn.log a hard link of pdata.hst", "zarn.log", HardLinkOf("pdata.hst"), Outcome::kNoLog,
       false, true},
      {"zarn.log a hard link of ship.hst", "zarn.log", HardLinkOf("ship.hst"), Outcome::kNoLog,
       false, true},
      {"zarn.log a hard link of zarn.ini", "zarn.log", HardLinkOf("zarn.ini"), Outcome::kNoLog,
       false, true},
      {"zarn.log a hard link of gen.hst", "zarn.log", HardLinkOf("gen.hst"), Outcome::kNoLog, false,
       true},
      {"pdata.hst a link to a file outside", "pdata.hst", MovedOut(), Outcome::kRuns, true},
      {"ship.hst a link to a file outside", "ship.hst", MovedOut(), Outcome::kRuns, true},
      {"zarn.ini a link to a file outside", "zarn.ini", MovedOut(), Outcome::kRuns, true},
  });
}

// pdata.hst, ship.hst and zarn.ini are three files, through whatever link: of two names of one
// file, the second opened (zarn.ini, then pdata.hst, then ship.hst) is refused with the text for
// a file that cannot be opened, before any record is written.
TEST_F(ZarnHostileTest, GameFilesThatAreOneFile) {
  // The entry becomes a symbolic link to `holder`, which takes the entry's own bytes, so that
  // the link is the one of the two names that is opened second.
  auto link_to_holder = [this](const char *holder) -> Maker {
    return [this, holder](const std::string &path, const std::string &game, const std::string &) {
      const bool planets = path.substr(path.rfind('/') + 1) == "pdata.hst";
      WriteFileBytes(game + "/" + holder, planets ? before_.planets : before_.ships);
      return symlink(holder, path.c_str()) == 0;
    };
  };
  ExpectOutcomes({
      {"ship.hst a hard link of pdata.hst", "ship.hst", HardLinkOf("pdata.hst"), Outcome::kNoShips,
       false, true},
      {"ship.hst a link to pdata.hst", "ship.hst", SymbolicLinkTo("pdata.hst"), Outcome::kNoShips},
      {"pdata.hst a link to ship.hst", "pdata.hst", SymbolicLinkTo("ship.hst"), Outcome::kNoShips},
      {"zarn.ini a hard link of pdata.hst", "zarn.ini", HardLinkOf("pdata.hst"),
       Outcome::kNoPlanets, false, true},
      {"zarn.ini a link to pdata.hst", "zarn.ini", SymbolicLinkTo("pdata.hst"),
       Outcome::kNoPlanets},
      {"pdata.hst a link to zarn.ini, which holds the planets", "pdata.hst",
       link_to_holder("zarn.ini"), Outcome::kNoPlanets},
      {"zarn.ini a hard link of ship.hst", "zarn.ini", HardLinkOf("ship.hst"), Outcome::kNoShips,
       false, true},
      {"zarn.ini a link to ship.hst", "zarn.ini", SymbolicLinkTo("ship.hst"), Outcome::kNoShips},
      {"ship.hst a link to zarn.ini, which holds the ships", "ship.hst", link_to_holder("zarn.ini"),
       Outcome::kNoShips},
  });
}

// zarn.log is cut at the start of every run, so it must be zarn's own file: never a symbolic
// link, wherever it leads, and never a file with a second name, whichever file that is. Either
// is refused before anything is cut, and the file and what it leads to keep every byte.
TEST_F(ZarnHostileTest, LogThatIsNotZarnsOwnFile) {
  // A file outside the game, another game's planets say, and a link of `hard` kind to it.
  auto outside_planets = [this](bool hard) -> Maker {
    return [this, hard](const std::string &path, const std::string &, const std::string &outside) {
      const std::string target = outside + "/pdata.hst";
      WriteFileBytes(target, before_.planets);
      return (hard ? link(target.c_str(), path.c_str()) : symlink(target.c_str(), path.c_str())) ==
             0;
    };
  };
  ExpectOutcomes({
      {"zarn.log a link to bdata.hst", "zarn.log", SymbolicLinkTo("bdata.hst"), Outcome::kNoLog},
      {"ZARN.LOG a link to bdata.hst", "ZARN.LOG", SymbolicLinkTo("bdata.hst"), Outcome::kNoLog},
      {"zarn.log a link to a file outside", "zarn.log", MovedOut(), Outcome::kNoLog, true},
      {"zarn.log a link to another game's pdata.hst", "zarn.log", outside_planets(false),
       Outcome::kNoLog},
      {"zarn.log a hard link of bdata.hst", "zarn.log", HardLinkOf("bdata.hst"), Outcome::kNoLog,
       false, true},
      {"zarn.log a hard link of another game's pdata.hst", "zarn.log", outside_planets(true),
       Outcome::kNoLog, false, true},
  });
}

// Standard output that cannot be written does not stop the run, whose log is the lasting
// record, but the run does not end as a success either. A closed standard output must not hand
// its number to a game file, which would then receive the console's texts.
TEST_F(ZarnTest, StandardOutputThatCannotBeWritten) {
  struct Case {
    const char *label;
    std::function<void()> setup;
    bool under_wrapper;  // a program in front of zarn (valgrind, Wine) does not take it over
  };
  const std::vector<Case> cases = {
      {"standard output is /dev/full",
       [] {
         const int full = open("/dev/full", O_WRONLY);
         dup2(full, 1);
         close(full);
       },
       true},
      {"standard output is closed", [] { close(1); }, false},
      {"standard output is a pipe nobody reads",
       [] {
         int ends[2];
         if (pipe(ends) == 0) {
           close(ends[0]);
           dup2(ends[1], 1);
           close(ends[1]);
         }
       },
       false},
  };
  const std::string reports = PlanetReport(2, "S") + ShipReport(3, "S");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    if (getenv("ZARN_TEST_WRAPPER") != nullptr && !c.under_wrapper) {
      continue;  // the wrapper opens files of its own, which take the closed descriptor
    }
    MakeGame({{2, "S"}}, {{3, "S"}}, "S\r\n");
    RunResult run = Run({game_.path()}, c.setup);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Error: Couldn't write to standard output!\r\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Log(), kLogHeader + reports);
    EXPECT_EQ(ChangedPlanets(), std::vector<int>{2});
    EXPECT_EQ(ChangedShips(), std::vector<int>{3});
  }
}

// Standard output or standard error that is one of the game's own files, by any name (a shell's
// `zarn G > G/zarn.log`, `zarn G 2>> G/pdata.hst`, a second name of ship.hst outside the game): a
// run or a dry run ends with 1 before it writes anything, the lock's notice included, and says so
// on the other stream, naming the file as its entry stands in the directory; on neither when both
// are game files. No game file gets a byte. A console in a file of one's own is no game file.
TEST_F(ZarnTest, AConsoleThatIsAGameFile) {
  if (UnderWine()) {
    GTEST_SKIP() << "Wine tells no identity of a standard handle that it made of a Unix "
                    "descriptor (GetFileInformationByHandle fails with ERROR_INVALID_HANDLE)";
  }
  struct Case {
    const char *label;
    const char *out_file;  // where standard output goes, a name in the game or in cwd_ ("" none)
    const char *err_file;  // the same for standard error
    bool dry_run;
    std::string out;
    std::string err;
    int status;
  };
  const std::string standard_output = "Error: Standard output is \"";
  const std::string standard_error = "Error: Standard error is \"";
  const std::string reports = PlanetReport(2, "S") + ShipReport(3, "S");
  const std::vector<Case> cases = {
      {"> G/zarn.log", "game:zarn.log", "", false, "",
       standard_output + "zarn.log\" of the game!\r\n", 1},
      {"2>> G/pdata.hst", "", "game:pdata.hst", false,
       standard_error + "pdata.hst\" of the game!\r\n", "", 1},
      {">> G/zarn.ini", "game:zarn.ini", "", false, "",
       standard_output + "zarn.ini\" of the game!\r\n", 1},
      {"> G/gen.hst, a dry run", "game:gen.hst", "", true, "",
       standard_output + "gen.hst\" of the game!\r\n", 1},
      {"2> a second name of ship.hst", "", "cwd:ship.link", false,
       standard_error + "ship.hst\" of the game!\r\n", "", 1},
      {"> G/zarn.log 2>> G/zarn.ini", "game:zarn.log", "game:zarn.ini", false, "", "", 1},
      {"> G/SHIP.HST", "game:SHIP.HST", "", false, "",
       standard_output + "SHIP.HST\" of the game!\r\n", 1},
      {"> a file of one's own", "cwd:out.txt", "", false, "", "", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    MakeGame({{2, "S"}}, {{3, "S"}}, "S\r\n");
    WriteFileBytes(game_.File("gen.hst"), "");
    WriteFileBytes(game_.File("zarn.log"), "");
    remove(cwd_.File("ship.link").c_str());
    remove(cwd_.File("out.txt").c_str());
    if (std::string(c.out_file) == "game:SHIP.HST") {
      ASSERT_EQ(rename(game_.File("ship.hst").c_str(), game_.File("SHIP.HST").c_str()), 0);
    }
    if (std::string(c.err_file) == "cwd:ship.link") {
      ASSERT_EQ(link(game_.File("ship.hst").c_str(), cwd_.File("ship.link").c_str()), 0);
    }
    auto path_of = [this](const std::string &where) {
      const std::string name = where.substr(where.find(':') + 1);
      return where.rfind("game:", 0) == 0 ? game_.File(name) : cwd_.File(name);
    };
    const std::string out_path = *c.out_file != '\0' ? path_of(c.out_file) : "";
    const std::string err_path = *c.err_file != '\0' ? path_of(c.err_file) : "";
    const std::map<std::string, std::string> before = Snapshot({game_.path()});
    std::vector<std::string> arguments = {game_.path()};
    if (c.dry_run) {
      arguments.insert(arguments.begin(), "-n");
    }
    RunResult run = Run(arguments, [&out_path, &err_path] {
      // As the shell's >> opens them (its > would cut the game's file before zarn starts).
      for (const auto &[stream, path] :
           {std::make_pair(1, out_path), std::make_pair(2, err_path)}) {
        if (!path.empty()) {
          const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
          dup2(file, stream);
          close(file);
        }
      }
    });
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
    if (c.status == 0) {
      EXPECT_EQ(ReadFileBytes(out_path), "\r\n" + reports + "\r\n");
      EXPECT_EQ(Log(), kLogHeader + reports);
    } else {
      EXPECT_EQ(Snapshot({game_.path()}), before);
    }
  }
}

const std::string kOptions =
    "Options:\r\n"
    "  -n, --dry-run  show the planets and ships that a run would change, and change\r\n"
    "                 nothing: no file is written or created, not even zarn.log\r\n"
    "      --help     show this text\r\n"
    "      --version  show the version and the licence\r\n"
    "  --             ends the options: zarn -- --help works on the game --help\r\n"
    "\r\n";
const std::string kVersion =
    "zarn 1.7\r\n"
    "Copyright (c) 2026 the zarn developers\r\n"
    "Licence: MIT (see the file LICENSE).\r\n";

std::string PlanetPreview(int n, const std::string &code) {
  return "Planet number " + std::to_string(n) + " has a \"" + code +
         "\" setting! Would be changed.\r\n";
}

std::string ShipPreview(int n, const std::string &code) {
  return "Ship number " + std::to_string(n) + " has a \"" + code +
         "\" setting! Would be changed.\r\n";
}

// The output of a run as a dry run would show it: each "  Changed!" a " Would be changed.".
std::string AsPreview(std::string out) {
  for (size_t at = out.find("setting!  Changed!\r\n"); at != std::string::npos;
       at = out.find("setting!  Changed!\r\n", at)) {
    out.replace(at, 20, "setting! Would be changed.\r\n");
  }
  return out;
}

// --help and --version tell about zarn on standard output, wherever they stand and whatever else
// is given, and touch no directory; a console that cannot take them is a failure.
TEST_F(ZarnTest, HelpAndVersion) {
  MakeGame({{1, "AB"}}, {}, "AB\r\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"--help"}, kUsage + kOptions},
      {{"--version"}, kVersion},
      {{game_.path(), "--help"}, kUsage + kOptions},
      {{"-n", "--help", game_.path(), "x"}, kUsage + kOptions},
      {{"--version", "--help"}, kVersion},
      {{"--version", "--bogus"}, kVersion},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + std::to_string(c.arguments.size()));
    RunResult run = Run(c.arguments);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
  for (const char *option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    RunResult run = Run({option}, [] {
      const int full = open("/dev/full", O_WRONLY);
      dup2(full, 1);
      close(full);
    });
    EXPECT_EQ(run.err, "Error: Couldn't write to standard output!\r\n");
    EXPECT_EQ(run.status, 1);
  }
  EXPECT_EQ(ListDirectory(cwd_.path()), std::vector<std::string>{});
  EXPECT_EQ(ListDirectory(game_.path()),
            (std::vector<std::string>{"pdata.hst", "ship.hst", "zarn.ini"}));
  ExpectGameUnchanged();
}

// A word that begins with "-" and is no option of zarn is refused before anything is looked at,
// wherever it stands; the wrong number of directories beside the options is the usage text.
TEST_F(ZarnTest, UnknownOptionsAndOptionsWithoutADirectory) {
  MakeGame({{1, "AB"}}, {}, "AB\r\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"--bogus"}, "", "Error: Unknown option \"--bogus\"! zarn --help lists the options.\r\n"},
      {{"--bogus", game_.path()},
       "",
       "Error: Unknown option \"--bogus\"! zarn --help lists the options.\r\n"},
      {{game_.path(), "-x"},
       "",
       "Error: Unknown option \"-x\"! zarn --help lists the options.\r\n"},
      {{"--dry-run=yes", game_.path()},
       "",
       "Error: Unknown option \"--dry-run=yes\"! zarn --help lists the options.\r\n"},
      {{"--bogus", "--help"},
       "",
       "Error: Unknown option \"--bogus\"! zarn --help lists the options.\r\n"},
      {{"--dry-run"}, kUsage, ""},
      {{"-n", game_.path(), game_.path()}, kUsage, ""},
      {{"--", game_.path(), "x"}, kUsage, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + std::to_string(c.arguments.size()));
    RunResult run = Run(c.arguments);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 1);
  }
  EXPECT_EQ(ListDirectory(cwd_.path()), std::vector<std::string>{});
  EXPECT_EQ(ListDirectory(game_.path()),
            (std::vector<std::string>{"pdata.hst", "ship.hst", "zarn.ini"}));
  ExpectGameUnchanged();
}

// A game directory named like an option is reached as ./--help or after "--"; --help alone
// never works on it.
TEST_F(ZarnTest, GameDirectoryNamedLikeAnOption) {
  const std::string game = cwd_.File("--help");
  ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
  before_ = MakeGameBytes({{4, "OP"}}, {{8, "OP"}});
  WriteGame(game, before_, "OP\r\n");
  RunResult run = Run({"--help"});
  EXPECT_EQ(run.out, kUsage + kOptions);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ListDirectory(game), (std::vector<std::string>{"pdata.hst", "ship.hst", "zarn.ini"}));
  const std::string reports = PlanetReport(4, "OP") + ShipReport(8, "OP");
  for (const std::vector<std::string> &arguments :
       {std::vector<std::string>{"./--help"}, std::vector<std::string>{"--", "--help"}}) {
    SCOPED_TRACE(arguments.back());
    WriteGame(game, before_, nullptr);
    run = Run(arguments);
    EXPECT_EQ(run.out, "\r\n" + reports + "\r\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFileBytes(game + "/zarn.log"), kLogHeader + reports);
    EXPECT_EQ(ChangedRecords(before_.planets, ReadFileBytes(game + "/pdata.hst"), kPlanetSize),
              std::vector<int>{4});
    EXPECT_EQ(ChangedRecords(before_.ships, ReadFileBytes(game + "/ship.hst"), kShipSize),
              std::vector<int>{8});
  }
  EXPECT_EQ(ListDirectory(cwd_.path()), std::vector<std::string>{"--help"});
}

// A dry run shows what a run would change, in a run's order, and leaves every name and byte of
// the game as it was: no log is made and an old one is kept. Its codes begin with letters, which
// no new FC does, so what it shows does not hang on the draws: the run after it changes exactly
// the records shown.
TEST_F(ZarnTest, DryRunShowsTheChangesAndMakesNone) {
  const std::map<int, std::string> planet_fcs = {{1, "AB"}, {2, "ABC"}, {3, "DEF"}, {9, "A B"}};
  const std::map<int, std::string> ship_fcs = {{2, "AB"}, {7, "DEF"}, {500, "Q"}};
  const char *code_list = "AB\r\nDEF\nQ\r\nZZ\r\nAB\r\n";
  const std::string previews = PlanetPreview(1, "AB") + PlanetPreview(2, "AB") +
                               ShipPreview(2, "AB") + PlanetPreview(3, "DEF") +
                               ShipPreview(7, "DEF") + ShipPreview(500, "Q");
  struct Case {
    const char *option;
    bool option_first;    // else after the directory
    const char *old_log;  // null: none
  };
  const std::vector<Case> cases = {
      {"--dry-run", true, nullptr},
      {"-n", true, "an old log\r\n"},
      {"-n", false, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.option) + (c.option_first ? " first" : " last"));
    MakeGame(planet_fcs, ship_fcs, code_list);
    WriteFileBytes(game_.File("gen.hst"), "gen");
    if (c.old_log != nullptr) {
      WriteFileBytes(game_.File("zarn.log"), c.old_log);
    }
    const std::map<std::string, std::string> before = Snapshot({game_.path()});
    RunResult dry = Run(c.option_first ? std::vector<std::string>{c.option, game_.path()}
                                       : std::vector<std::string>{game_.path(), c.option});
    EXPECT_EQ(dry.out, "\r\n" + previews + "\r\n");
    EXPECT_EQ(dry.err, "");
    EXPECT_EQ(dry.status, 0);
    EXPECT_EQ(Snapshot({game_.path()}), before);
    EXPECT_EQ(ListDirectory(cwd_.path()), std::vector<std::string>{});

    RunResult run = Run();
    EXPECT_EQ(AsPreview(run.out), dry.out);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ChangedPlanets(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ChangedShips(), (std::vector<int>{2, 7, 500}));
    if (FileExists(game_.File("zarn.log"))) {
      remove(game_.File("zarn.log").c_str());
    }
  }
}

// A dry run fails where a run fails, with the same texts on standard error and status 1, but
// writes no log; what it showed before a failure stays shown. A missing game directory is a
// code list that cannot be opened, there being no log to make.
TEST_F(ZarnTest, DryRunFailures) {
  struct Case {
    const char *label;
    const char *missing;  // a file of the game removed, or null
    bool no_game;         // the game directory named does not exist
    std::string code_list;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"no zarn.ini", "zarn.ini", false, "", "", "Error: Cannot open input file \"zarn.ini\"\r\n"},
      {"no pdata.hst", "pdata.hst", false, "AB\r\n", "", "Error: Couldn't open pdata.hst\r\n"},
      {"no ship.hst", "ship.hst", false, "AB\r\n", "", "Error: Couldn't open ship.hst\r\n"},
      {"no game directory", nullptr, true, "AB\r\n", "",
       "Error: Cannot open input file \"zarn.ini\"\r\n"},
      {"a code list that cannot be read", nullptr, false,
       Utf16WithMark(u"AB\r\n\u0160T\r\n", false), "\r\n" + PlanetPreview(1, "AB"),
       "Error: Error reading input file \"zarn.ini\" at line 3!\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    MakeGame({{1, "AB"}}, {{1, "XY"}}, nullptr);
    WriteFileBytes(game_.File("zarn.ini"), c.code_list);
    if (c.missing != nullptr) {
      ASSERT_EQ(remove(game_.File(c.missing).c_str()), 0);
    }
    const std::string directory = c.no_game ? game_.File("no such dir") : game_.path();
    const std::map<std::string, std::string> before = Snapshot({game_.path()});
    RunResult run = Run({"--dry-run", directory});
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Snapshot({game_.path()}), before);
    EXPECT_EQ(ListDirectory(cwd_.path()), std::vector<std::string>{});
    if (c.missing != nullptr) {
      WriteFileBytes(game_.File(c.missing), "");
    }
  }
}

// With codes that begin with digits, what a code meets hangs on the numbers drawn before it. The
// draws are seeded with the run's second of calendar time, its lowest bit set, so a dry run and a
// run started within one such pair of seconds draw alike: the dry run must then show exactly the
// run's changes, the numbers met by the later codes included. Each try begins with at least half
// a second of its pair left (waiting for the next pair if need be) and counts only when both runs
// ended before the pair was over.
TEST_F(ZarnTest, DryRunShowsWhatARunAtTheSameClockChanges) {
  std::map<int, std::string> fcs;
  for (int n = 1; n <= 60; ++n) {
    fcs[n * 7] = "AB";
  }
  const char *code_list = "AB\r\n1\r\n55\r\n9\r\n";
  bool compared = false;
  for (int attempt = 0; attempt < 5 && !compared; ++attempt) {
    MakeGame(fcs, fcs, code_list);
    using std::chrono::microseconds;
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const microseconds left(
        2000000 - std::chrono::duration_cast<microseconds>(since_epoch).count() % 2000000);
    if (left < microseconds(500000)) {
      std::this_thread::sleep_for(left + microseconds(10000));
    }
    const time_t first = time(nullptr);
    RunResult dry = Run({"-n", game_.path()});
    RunResult run = Run();
    if ((time(nullptr) | 1) != (first | 1)) {
      continue;
    }
    compared = true;
    ASSERT_EQ(dry.status, 0);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(dry.err, "");
    EXPECT_EQ(dry.out, AsPreview(run.out));
    // The later codes met some of the new numbers, or the comparison would say little.
    EXPECT_NE(dry.out.find("\"1\" setting! Would be changed."), std::string::npos);
    EXPECT_NE(dry.out.find("\"9\" setting! Would be changed."), std::string::npos);
  }
  if (!compared) {
    GTEST_SKIP() << "no dry run and run fitted into two seconds of the clock";
  }
}

}  // namespace
