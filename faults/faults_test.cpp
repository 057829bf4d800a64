// zarn under real faults: stdio calls made to fail by the preloaded fault shim, and game files
// that are directories, empty, cut short or longer than 500 records. Every run checks the exact
// console and log bytes, the exit status and the game files' bytes afterwards.
//
// ZARN_TEST_WRAPPER, when set, is a command line put in front of the programs run here (for
// example valgrind), as in the other end-to-end tests.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testing/game_fixture.h"
#include "testing/test_support.h"

namespace {

using namespace testing_support;

const std::string kLogHeader =
    "$Id: zarn,v 1.7 2000-07-31 18:36:50+02 vosklar Exp vosklar $\r\n\r\n";

std::string PlanetReport(int n, const std::string &code) {
  return "Planet number " + std::to_string(n) + " has a \"" + code + "\" setting!  Changed!\r\n";
}

std::string ShipReport(int n, const std::string &code) {
  return "Ship number " + std::to_string(n) + " has a \"" + code + "\" setting!  Changed!\r\n";
}

std::string Repeat(const std::string &text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) {
    all += text;
  }
  return all;
}

// One fault for the shim: the call, the file, which open of that file it belongs to, and for
// writes how many bytes still get through, for fgets which call fails.
struct Fault {
  std::string call;
  std::string file;
  int open = 1;
  long bytes = 0;
  int nth = 1;
  std::string error = "EIO";
};

std::vector<std::string> Command(const std::string &program,
                                 const std::vector<std::string> &arguments) {
  std::vector<std::string> command;
  if (const char *wrapper = getenv("ZARN_TEST_WRAPPER")) {
    std::istringstream words(wrapper);
    for (std::string word; words >> word;) {
      command.push_back(word);
    }
  }
  command.push_back(program);
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

std::vector<std::string> FaultEnvironment(const Fault &fault, const std::string &report) {
  // A sanitized zarn refuses a preloaded library ahead of its runtime unless told otherwise.
  const char *asan = getenv("ASAN_OPTIONS");
  return {"LD_PRELOAD=" FAULT_SHIM,
          "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0",
          "ZARN_FAULT_FILE=" + fault.file,
          "ZARN_FAULT_CALL=" + fault.call,
          "ZARN_FAULT_OPEN=" + std::to_string(fault.open),
          "ZARN_FAULT_BYTES=" + std::to_string(fault.bytes),
          "ZARN_FAULT_NTH=" + std::to_string(fault.nth),
          "ZARN_FAULT_ERRNO=" + fault.error,
          "ZARN_FAULT_REPORT=" + report};
}

// The lines of the shim's report that record an injected fault.
int FaultsInjected(const std::string &report) {
  if (!FileExists(report)) {
    return 0;
  }
  std::istringstream lines(ReadFileBytes(report));
  int faults = 0;
  for (std::string line; std::getline(lines, line);) {
    faults += line.rfind("FAULT ", 0) == 0;
  }
  return faults;
}

std::string WithFC(std::string bytes, size_t record_start, const std::string &fc) {
  return bytes.replace(record_start + kFCOffset, 3, fc);
}

// Every run of zarn or the probe here is one fault case; the total goes out at the end for the
// figures of faults/run.sh.
int fault_cases = 0;

class FaultCaseCount : public ::testing::Environment {
 public:
  void TearDown() override { printf("fault cases: %d run\n", fault_cases); }
};

::testing::Environment *const kFaultCaseCount =
    ::testing::AddGlobalTestEnvironment(new FaultCaseCount);

// With `joined`, standard error goes where standard output goes, as in `zarn DIR >all 2>&1`.
RunResult RunCase(const std::string &program, const std::vector<std::string> &arguments,
                  const std::string &cwd, const std::vector<std::string> &environment,
                  bool joined = false) {
  ++fault_cases;
  return RunProgram(Command(program, arguments), cwd, environment,
                    joined ? std::function<void()>([] { dup2(1, 2); }) : nullptr);
}

// A game directory, a current directory and a place for the shim's report, which is kept out
// of both so that directory listings stay exact.
class FaultTest : public ::testing::Test {
 protected:
  void MakeGame(const std::map<int, std::string> &planet_fcs,
                const std::map<int, std::string> &ship_fcs, const char *code_list) {
    before_ = MakeGameBytes(planet_fcs, ship_fcs);
    WriteGame(game_.path(), before_, code_list);
  }

  RunResult Run(const Fault *fault = nullptr, bool joined = false) {
    remove(Report().c_str());
    return RunCase(
        ZARN_BINARY, {game_.path()}, cwd_.path(),
        fault != nullptr ? FaultEnvironment(*fault, Report()) : std::vector<std::string>{}, joined);
  }

  std::string Report() const { return scratch_.File("shim.report"); }
  std::string Log() { return ReadFileBytes(game_.File("zarn.log")); }
  std::string Planets() { return ReadFileBytes(game_.File("pdata.hst")); }
  std::string Ships() { return ReadFileBytes(game_.File("ship.hst")); }

  TempDir game_;
  TempDir cwd_;
  TempDir scratch_;
  GameBytes before_;
};

// The shim on its own: what the C library reports to a caller, and what reaches the file.
TEST_F(FaultTest, ShimMakesTheLibraryFail) {
  const std::string original = "0123456789abcdefghij";
  struct Case {
    const char *name;
    Fault fault;
    std::vector<std::string> arguments;  // the mode, then after the file the offset and texts
    std::string output;
    std::string file_after;
    int faults;
  };
  const std::vector<Case> cases = {
      {"no fault on another file's name",
       {"fclose", "other.bin"},
       {"write", "5", "XYZ", "UVW"},
       "open ok\nfwrite 1\nfwrite 1\nfclose 0\n",
       "01234XYZUVWbcdefghij",
       0},
      {"fopen fails",
       {"fopen", "PROBE.BIN", 1, 0, 1, "EACCES"},
       {"write", "5", "XYZ"},
       "open failed errno 13\n",
       original,
       1},
      {"fwrite lets 4 bytes through, then fails with every later call",
       {"fwrite", "probe.bin", 1, 4, 1, "ENOSPC"},
       {"write", "5", "XYZ", "UVW", "QQ"},
       "open ok\nfwrite 1\nfwrite 0 ferror errno 28\nfwrite 0 ferror errno 28\nfclose 0\n",
       "01234XYZU9abcdefghij",
       1},
      {"fwrite on an unbuffered stream lets 4 bytes through",
       {"fwrite", "probe.bin", 1, 4, 1, "EIO"},
       {"write-unbuffered", "5", "XYZ", "UVW"},
       "open ok\nfwrite 1\nfwrite 0 ferror errno 5\nfclose 0\n",
       "01234XYZU9abcdefghij",
       1},
      // The flush at fclose never passes through the exported write(); the kernel itself
      // refuses it here, and only the 4 bytes let through reach the file.
      {"fclose lets 4 bytes through, then its flush fails",
       {"fclose", "probe.bin", 1, 4},
       {"write", "5", "XYZ", "UVW"},
       "open ok\nfwrite 1\nfwrite 1\nfclose EOF errno 28\n",
       "01234XYZU9abcdefghij",
       1},
      {"fclose flush fails whole",
       {"fclose", "probe.bin"},
       {"write", "5", "XYZ", "UVW"},
       "open ok\nfwrite 1\nfwrite 1\nfclose EOF errno 28\n",
       original,
       1},
      {"fclose of an unbuffered stream: the bytes are written, the close fails",
       {"fclose", "probe.bin"},
       {"write-unbuffered", "5", "XYZ", "UVW"},
       "open ok\nfwrite 1\nfwrite 1\nfclose EOF errno 5\n",
       "01234XYZUVWbcdefghij",
       1},
  };
  const std::string file = scratch_.File("probe.bin");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(file, original);
    std::vector<std::string> arguments = {c.arguments[0], file};
    arguments.insert(arguments.end(), c.arguments.begin() + 1, c.arguments.end());
    remove(Report().c_str());
    RunResult run =
        RunCase(FAULT_PROBE, arguments, cwd_.path(), FaultEnvironment(c.fault, Report()));
    EXPECT_EQ(run.out, c.output);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFileBytes(file), c.file_after);
    EXPECT_EQ(FaultsInjected(Report()), c.faults);
  }

  // A read error part way: the third fgets fails with the error indicator set, not at the end.
  const std::string lines = scratch_.File("lines.txt");
  WriteFileBytes(lines, "A\nB\nC\nD\n");
  RunResult plain = RunCase(FAULT_PROBE, {"read", lines}, cwd_.path(), {});
  EXPECT_EQ(plain.out, "open ok\nfgets 4 then null feof\n");
  remove(Report().c_str());
  RunResult failing = RunCase(FAULT_PROBE, {"read", lines}, cwd_.path(),
                              FaultEnvironment({"fgets", "lines.txt", 1, 0, 3}, Report()));
  EXPECT_EQ(failing.out, "open ok\nfgets 2 then null ferror\n");
  EXPECT_EQ(FaultsInjected(Report()), 1);
}

// How many bytes of the record reached the file before the fault: none when the open failed,
// those let through by a failing write, and for a failing close those let through when the
// record was still in the stream's buffer, or the whole record when it had been written before
// the close (the shim's report tells which).
size_t BytesLanded(const Fault &fault, const std::string &report, size_t record_size) {
  if (fault.call == "fopen") {
    return 0;
  }
  if (fault.call == "fclose" &&
      ReadFileBytes(report).find("nothing pending") != std::string::npos) {
    return record_size;
  }
  return std::min(static_cast<size_t>(fault.bytes), record_size);
}

// A record write-back that fails: when the game file cannot be opened for update, when a write
// fails part way through the record, and when the close fails. The error names the record; no
// change is reported for it; the records written before stay written; of the failed record only
// the bytes that reached the file changed, and nothing after it is touched; the status is 1.
TEST_F(FaultTest, WriteBackFailures) {
  // Opens of pdata.hst: 1 loads, 2 to 5 write planets 10, 200, 400 and 450; of ship.hst:
  // 1 loads, 2 and 3 write ships 5 and 300. The second code is never reached.
  const std::map<int, std::string> planet_fcs = {{10, "W1"}, {200, "W2"}, {400, "W3"}, {450, "W4"}};
  const std::map<int, std::string> ship_fcs = {{5, "W5"}, {300, "W6"}};
  const std::string all_planets = PlanetReport(10, "W") + PlanetReport(200, "W") +
                                  PlanetReport(400, "W") + PlanetReport(450, "W");
  struct Case {
    const char *name;
    Fault fault;
    int failed;  // the record number; its file is the fault's
    std::string reports;
    std::vector<int> planets_written;  // before the failure
    std::vector<int> ships_written;
  };
  const std::vector<Case> cases = {
      {"pdata.hst cannot be opened for update",
       {"fopen", "pdata.hst", 4, 0, 1, "EACCES"},
       400,
       PlanetReport(10, "W") + PlanetReport(200, "W"),
       {10, 200},
       {}},
      {"planet write fails at its first byte",
       {"fwrite", "pdata.hst", 4, 0, 1, "ENOSPC"},
       400,
       PlanetReport(10, "W") + PlanetReport(200, "W"),
       {10, 200},
       {}},
      // Bytes 0 to 19, the FC among them, reach the file; 20 to 84 do not.
      {"planet write fails after 20 bytes, inside a field",
       {"fwrite", "pdata.hst", 4, 20, 1, "EIO"},
       400,
       PlanetReport(10, "W") + PlanetReport(200, "W"),
       {10, 200},
       {}},
      {"planet close fails",
       {"fclose", "pdata.hst", 4, 0},
       400,
       PlanetReport(10, "W") + PlanetReport(200, "W"),
       {10, 200},
       {}},
      {"planet close fails, 40 bytes of a pending flush let through",
       {"fclose", "pdata.hst", 4, 40},
       400,
       PlanetReport(10, "W") + PlanetReport(200, "W"),
       {10, 200},
       {}},
      {"ship.hst cannot be opened for update",
       {"fopen", "SHIP.HST", 3, 0, 1, "EROFS"},
       300,
       all_planets + ShipReport(5, "W"),
       {10, 200, 400, 450},
       {5}},
      {"ship write fails inside the name",
       {"fwrite", "ship.hst", 3, 50, 1, "ENOSPC"},
       300,
       all_planets + ShipReport(5, "W"),
       {10, 200, 400, 450},
       {5}},
      {"ship close fails",
       {"fclose", "ship.hst", 2, 0, 1, "ENOSPC"},
       5,
       all_planets,
       {10, 200, 400, 450},
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MakeGame(planet_fcs, ship_fcs, "W\r\nW\r\n");
    RunResult run = Run(&c.fault);
    const bool ship = c.fault.file != "pdata.hst";
    const std::string error = std::string("Error: Couldn't write data of ") +
                              (ship ? "ship " : "planet ") + std::to_string(c.failed) + "!\r\n";
    EXPECT_EQ(run.out, "\r\n" + c.reports);
    EXPECT_EQ(run.err, error);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Log(), kLogHeader + c.reports + error);
    EXPECT_EQ(FaultsInjected(Report()), 1);

    const size_t size = ship ? kShipSize : kPlanetSize;
    const size_t landed = BytesLanded(c.fault, Report(), size);
    std::vector<int> planets_changed = c.planets_written;
    std::vector<int> ships_changed = c.ships_written;
    if (landed >= kFCOffset + 3) {
      (ship ? ships_changed : planets_changed).push_back(c.failed);
    }
    const std::string planets = Planets();
    const std::string ships = Ships();
    EXPECT_EQ(ChangedRecords(before_.planets, planets, kPlanetSize), planets_changed);
    EXPECT_EQ(ChangedRecords(before_.ships, ships, kShipSize), ships_changed);
    // The failed record: what landed is the record as rewritten, with its new FC; the rest is
    // as it was.
    const size_t start = ship ? ShipOffset(c.failed) : PlanetOffset(c.failed);
    const std::string &old_file = ship ? before_.ships : before_.planets;
    const std::string &new_file = ship ? ships : planets;
    ASSERT_EQ(new_file.size(), old_file.size());
    const std::string old_record = old_file.substr(start, size);
    const std::string new_record = new_file.substr(start, size);
    const std::string rewritten = WithFC(old_record, 0, new_record.substr(kFCOffset, 3));
    EXPECT_EQ(new_record.substr(0, landed), rewritten.substr(0, landed));
    EXPECT_EQ(new_record.substr(landed), old_record.substr(landed));
  }
}

// zarn.log cannot be created: the one text goes to standard error only, nothing else is
// opened or changed.
TEST_F(FaultTest, LogCannotBeCreated) {
  const std::string error = "Error: Cannot open \"zarn.log\"!\r\n";
  for (bool directory : {false, true}) {
    SCOPED_TRACE(directory ? "zarn.log is a directory" : "fopen of zarn.log fails");
    MakeGame({{1, "AB"}}, {{1, "AB"}}, "AB\r\n");
    const Fault fault = {"fopen", "zarn.log", 1, 0, 1, "EACCES"};
    if (directory) {
      ASSERT_EQ(mkdir(game_.File("zarn.log").c_str(), 0755), 0);
    }
    RunResult run = Run(directory ? nullptr : &fault);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, error);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Planets(), before_.planets);
    EXPECT_EQ(Ships(), before_.ships);
    std::vector<std::string> files = {"pdata.hst", "ship.hst", "zarn.ini"};
    if (directory) {
      files.push_back("zarn.log");
      EXPECT_EQ(ListDirectory(game_.File("zarn.log")), std::vector<std::string>{});
    }
    EXPECT_EQ(ListDirectory(game_.path()), files);
    EXPECT_EQ(FaultsInjected(Report()), directory ? 0 : 1);
    EXPECT_EQ(ListDirectory(cwd_.path()), std::vector<std::string>{});
    if (directory) {
      ASSERT_EQ(rmdir(game_.File("zarn.log").c_str()), 0);
    }
  }
}

// A read error on zarn.ini part way through: reported with the piece counter, standard error
// and then the log; the codes read before it have done their work, later ones never run, and
// no closing empty line is printed.
TEST_F(FaultTest, CodeListReadError) {
  // Pieces: "QZ\r" 1, "\n" 2, "QY\n" 3, "QX\r" 4, "\n" 5.
  const char *code_list = "QZ\r\nQY\nQX\r\n";
  struct Case {
    int failing_piece;
    std::string reports;
    std::vector<int> changed_planets;
    std::vector<int> changed_ships;
  };
  const std::vector<Case> cases = {
      {1, "", {}, {}},
      {3, PlanetReport(5, "QZ"), {5}, {}},
      {4, PlanetReport(5, "QZ") + PlanetReport(6, "QY") + ShipReport(8, "QY"), {5, 6}, {8}},
      {5,
       PlanetReport(5, "QZ") + PlanetReport(6, "QY") + ShipReport(8, "QY") + PlanetReport(7, "QX"),
       {5, 6, 7},
       {8}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.failing_piece);
    MakeGame({{5, "QZ"}, {6, "QY"}, {7, "QX"}}, {{8, "QY"}}, code_list);
    const Fault fault = {"fgets", "zarn.ini", 1, 0, c.failing_piece};
    RunResult run = Run(&fault);
    const std::string error = "Error: Error reading input file \"zarn.ini\" at line " +
                              std::to_string(c.failing_piece) + "!\r\n";
    EXPECT_EQ(run.out, "\r\n" + c.reports);
    EXPECT_EQ(run.err, error);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Log(), kLogHeader + c.reports + error);
    EXPECT_EQ(FaultsInjected(Report()), 1);
    EXPECT_EQ(ChangedRecords(before_.planets, Planets(), kPlanetSize), c.changed_planets);
    EXPECT_EQ(ChangedRecords(before_.ships, Ships(), kShipSize), c.changed_ships);

    // With both streams in one place, the reports made before the error still come first.
    MakeGame({{5, "QZ"}, {6, "QY"}, {7, "QX"}}, {{8, "QY"}}, code_list);
    RunResult joined = Run(&fault, true);
    EXPECT_EQ(joined.out, "\r\n" + c.reports + error);
    EXPECT_EQ(joined.status, 1);
  }
}

// fopen "rb" of a directory succeeds on Linux and every read from it then fails; a directory in
// place of a game file must fail as a game file that cannot be opened does, not load as 500
// empty records and end with status 0.
TEST_F(FaultTest, GameFileIsADirectory) {
  struct Case {
    const char *file;
    std::string error;
  };
  for (const Case &c : {Case{"pdata.hst", "Error: Couldn't open pdata.hst\r\n"},
                        Case{"ship.hst", "Error: Couldn't open ship.hst\r\n"}}) {
    SCOPED_TRACE(c.file);
    MakeGame({{1, "AB"}}, {{1, "AB"}}, "AB\r\n");
    ASSERT_EQ(remove(game_.File(c.file).c_str()), 0);
    ASSERT_EQ(mkdir(game_.File(c.file).c_str(), 0755), 0);
    RunResult run = Run();
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.error);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Log(), kLogHeader + c.error);
    if (std::string(c.file) == "ship.hst") {
      EXPECT_EQ(Planets(), before_.planets);
    } else {
      EXPECT_EQ(Ships(), before_.ships);
    }
    EXPECT_EQ(ListDirectory(game_.File(c.file)), std::vector<std::string>{});
    ASSERT_EQ(rmdir(game_.File(c.file).c_str()), 0);
  }
}

// An empty game file loads as records of end-of-file values whose FCs are empty: none matches,
// the file is never written, and the other file is worked on as usual.
TEST_F(FaultTest, EmptyGameFile) {
  for (const char *file : {"pdata.hst", "ship.hst"}) {
    SCOPED_TRACE(file);
    MakeGame({{3, "E"}}, {{4, "E"}}, "E\r\n");
    WriteFileBytes(game_.File(file), "");
    const bool ships_empty = std::string(file) == "ship.hst";
    const std::string reports = ships_empty ? PlanetReport(3, "E") : ShipReport(4, "E");
    RunResult run = Run();
    EXPECT_EQ(run.out, "\r\n" + reports + "\r\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Log(), kLogHeader + reports);
    EXPECT_EQ(ReadFileBytes(game_.File(file)), "");
    if (ships_empty) {
      EXPECT_EQ(ChangedRecords(before_.planets, Planets(), kPlanetSize), std::vector<int>{3});
    } else {
      EXPECT_EQ(ChangedRecords(before_.ships, Ships(), kShipSize), std::vector<int>{4});
    }
  }
}

// A game file cut in the middle of a record. The records beyond the end read with empty FCs
// and never match; the cut record keeps its FC and matches, and is written back whole: the
// bytes it had stay (its FC aside), and the fields beyond the old end are the end-of-file
// values the loader read, a first missing byte 0xFF and 0xFE after it in every field. The file
// then ends with that record.
TEST_F(FaultTest, ShortGameFiles) {
  MakeGame({{3, "CUT"}, {10, "CUT"}, {11, "CUT"}}, {{2, "CUT"}, {7, "CUT"}, {8, "CUT"}}, "CUT\r\n");
  // Planet 10 ends after 30 bytes, inside the 32-bit field at 29; 6 more 32-bit fields, nine
  // 16-bit, one 32-bit and three 16-bit follow.
  const size_t planet_cut = PlanetOffset(10) + 30;
  const std::string planet_tail = "\xFF\xFE\xFE" + Repeat("\xFF\xFE\xFE\xFE", 6) +
                                  Repeat("\xFF\xFE", 9) + "\xFF\xFE\xFE\xFE" +
                                  Repeat("\xFF\xFE", 3);
  // Ship 7 ends after 70 bytes, inside the 16-bit field at 69; eighteen 16-bit fields follow.
  const size_t ship_cut = ShipOffset(7) + 70;
  const std::string ship_tail = "\xFF" + Repeat("\xFF\xFE", 18);
  ASSERT_EQ(planet_tail.size(), kPlanetSize - 30);
  ASSERT_EQ(ship_tail.size(), kShipSize - 70);
  const std::string planets_before = before_.planets.substr(0, planet_cut);
  const std::string ships_before = before_.ships.substr(0, ship_cut);
  WriteFileBytes(game_.File("pdata.hst"), planets_before);
  WriteFileBytes(game_.File("ship.hst"), ships_before);

  RunResult run = Run();
  const std::string reports = PlanetReport(3, "CUT") + PlanetReport(10, "CUT") +
                              ShipReport(2, "CUT") + ShipReport(7, "CUT");
  EXPECT_EQ(run.out, "\r\n" + reports + "\r\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Log(), kLogHeader + reports);

  const std::string planets = Planets();
  const std::string ships = Ships();
  ASSERT_EQ(planets.size(), PlanetOffset(11));
  ASSERT_EQ(ships.size(), ShipOffset(8));
  const std::string planet3 = planets.substr(PlanetOffset(3) + kFCOffset, 3);
  const std::string planet10 = planets.substr(PlanetOffset(10) + kFCOffset, 3);
  const std::string ship2 = ships.substr(ShipOffset(2) + kFCOffset, 3);
  const std::string ship7 = ships.substr(ShipOffset(7) + kFCOffset, 3);
  for (const std::string &fc : {planet3, planet10, ship2, ship7}) {
    EXPECT_TRUE(IsNewFC(fc)) << Escaped(fc);
  }
  EXPECT_EQ(planets,
            WithFC(WithFC(planets_before, PlanetOffset(3), planet3), PlanetOffset(10), planet10) +
                planet_tail);
  EXPECT_EQ(ships,
            WithFC(WithFC(ships_before, ShipOffset(2), ship2), ShipOffset(7), ship7) + ship_tail);
}

// Bytes beyond record 500, a whole extra record with a matching FC among them, are never read
// or written, and the file keeps its length.
TEST_F(FaultTest, LongGameFiles) {
  MakeGame({{1, "LX"}, {500, "LX"}}, {{500, "LX"}}, "LX\r\n");
  std::string extra_planet = RandomBytes(kPlanetSize + 17, 77);
  std::string extra_ship = RandomBytes(kShipSize + 17, 78);
  extra_planet.replace(kFCOffset, 3, "LX ");
  extra_ship.replace(kFCOffset, 3, "LX ");
  before_.planets += extra_planet;
  before_.ships += extra_ship;
  WriteGame(game_.path(), before_, nullptr);

  RunResult run = Run();
  const std::string reports =
      PlanetReport(1, "LX") + PlanetReport(500, "LX") + ShipReport(500, "LX");
  EXPECT_EQ(run.out, "\r\n" + reports + "\r\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Log(), kLogHeader + reports);
  const std::string planets = Planets();
  const std::string ships = Ships();
  EXPECT_EQ(ChangedRecords(before_.planets, planets, kPlanetSize), (std::vector<int>{1, 500}));
  EXPECT_EQ(ChangedRecords(before_.ships, ships, kShipSize), std::vector<int>{500});
  EXPECT_EQ(planets.substr(kPlanetFileSize), extra_planet);
  EXPECT_EQ(ships.substr(kShipFileSize), extra_ship);
}

}  // namespace
