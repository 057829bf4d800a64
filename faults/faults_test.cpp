// zarn under real faults: opens, writes, flushes, closes, reads and allocations made to fail by
// the preloaded fault shim, a full file system, runs paused by the shim while a game file is
// replaced or a second run starts, and game files that are directories, empty, cut short or
// longer than 500 records. Every run checks the exact console and log bytes, the exit status and
// the game files' bytes afterwards.
//
// ZARN_TEST_WRAPPER, when set, is a command line put in front of the programs run here (for
// example valgrind), as in the other end-to-end tests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "testing/game_fixture.h"
#include "testing/test_support.h"
#include "zarn/records/planet.h"
#include "zarn/records/ship.h"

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

// What a run says when another run holds the game, and when it has waited for it too long.
const std::string kWaitNotice = "Waiting for another run of zarn on this game to end...\r\n";
const std::string kGiveUp =
    "Error: Another run of zarn still holds this game; nothing was changed!\r\n";

// Two runs on a game made by TwoRunGame: the first with the code list P, the second with Q.
const std::string kFirstReports = PlanetReport(5, "P") + ShipReport(7, "P");
const std::string kSecondReports = PlanetReport(6, "Q") + ShipReport(8, "Q");

std::string Repeat(const std::string &text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) {
    all += text;
  }
  return all;
}

// One fault for the shim: the call, the file, which open of that file it belongs to, and for
// writes and preads how many bytes still get through, for fgets which call fails.
struct Fault {
  std::string call;
  std::string file;
  int open = 1;
  long bytes = 0;
  int nth = 1;
  std::string error = "EIO";
  std::string pause = "";  // a directory: the call pauses there instead of failing
  long times = 1;          // fread, pread: the calls in a row that fail, 0 for all from the nth on
  bool once = false;       // pwrite: the calls after the failing one pass again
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
          "ZARN_FAULT_PAUSE=" + fault.pause,
          "ZARN_FAULT_TIMES=" + std::to_string(fault.times),
          std::string("ZARN_FAULT_ONCE=") + (fault.once ? "1" : "0"),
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

// With `joined`, standard error goes where standard output goes, as in `zarn DIR >all 2>&1`;
// with an `err_file`, it goes into that file, where a test can watch it while the run goes on. A
// run that hangs is ended by SIGALRM (status 142) instead of the whole suite.
// `setup`, unless null, runs in the child just before the exec.
RunResult RunCase(const std::string &program, const std::vector<std::string> &arguments,
                  const std::string &cwd, const std::vector<std::string> &environment,
                  bool joined = false, const std::function<void()> &setup = nullptr,
                  const std::string &err_file = "") {
  ++fault_cases;
  return RunProgram(Command(program, arguments), cwd, environment, [joined, setup, &err_file] {
    alarm(60);
    if (joined) {
      dup2(1, 2);
    }
    if (setup) {
      setup();
    }
    if (!err_file.empty()) {
      const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err < 0 || dup2(err, 2) < 0) {
        _exit(126);
      }
      close(err);
    }
  });
}

// Waits up to `limit` for the condition; returns whether it came true.
bool WaitFor(const std::function<bool()> &condition,
             std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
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

  RunResult Run(const Fault *fault = nullptr, bool joined = false,
                const char *program = ZARN_BINARY) {
    remove(Report().c_str());
    return RunCase(
        program, {game_.path()}, cwd_.path(),
        fault != nullptr ? FaultEnvironment(*fault, Report()) : std::vector<std::string>{}, joined);
  }

  std::string Report() const { return scratch_.File("shim.report"); }

  // Starts a run whose fault is a pause (the pause directory is filled in) and returns once the
  // run has paused; Resume lets it go on, and the thread gives its result when joined.
  // `directory` is the game named, by default game_'s.
  std::thread StartPaused(Fault fault, RunResult *result, std::string directory = "") {
    fault.pause = scratch_.path();
    remove(Report().c_str());
    remove(scratch_.File("paused").c_str());
    remove(scratch_.File("resume").c_str());
    const std::vector<std::string> environment = FaultEnvironment(fault, Report());
    if (directory.empty()) {
      directory = game_.path();
    }
    std::thread runner([this, environment, result, directory] {
      *result = RunCase(ZARN_BINARY, {directory}, cwd_.path(), environment);
    });
    EXPECT_TRUE(WaitFor([this] { return FileExists(scratch_.File("paused")); }))
        << "the run never paused";
    return runner;
  }
  void Resume() { WriteFileBytes(scratch_.File("resume"), ""); }

  // Starts a plain run that is expected to wait for the game, with its standard error in
  // `err_file` (a file of scratch_ by default) so that the notice can be watched for; `done` is
  // set when it has ended. The result's err is the file's bytes.
  // `fault`, unless null, is injected into the run.
  // `directory` is the game named, by default game_'s.
  std::thread StartWaiting(RunResult *result, std::atomic<bool> *done, std::string err_file = "",
                           const Fault *fault = nullptr, std::string directory = "") {
    const bool watched = err_file.empty();
    if (watched) {
      err_file = WaitingErr();
    }
    remove(WaitingErr().c_str());
    if (fault != nullptr) {
      remove(Report().c_str());
    }
    *done = false;
    const std::vector<std::string> environment =
        fault != nullptr ? FaultEnvironment(*fault, Report()) : std::vector<std::string>{};
    if (directory.empty()) {
      directory = game_.path();
    }
    return std::thread([this, result, done, err_file, watched, environment, directory] {
      *result =
          RunCase(ZARN_BINARY, {directory}, cwd_.path(), environment, false, nullptr, err_file);
      if (watched) {
        result->err = ReadFileBytes(err_file);
      }
      *done = true;
    });
  }
  std::string WaitingErr() const { return scratch_.File("waiting.err"); }
  // Whether the run started by StartWaiting has said, within a second, that it waits.
  bool SaysItWaits() {
    return WaitFor(
        [this] { return FileExists(WaitingErr()) && ReadFileBytes(WaitingErr()) == kWaitNotice; },
        std::chrono::seconds(1));
  }
  // Holds the lock that runs on the game take turns at, as another run of zarn would, until
  // the descriptor is closed. Not inherited by the runs started meanwhile.
  int HoldGame() {
    const int directory = open(game_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(directory, 0);
    EXPECT_EQ(flock(directory, LOCK_EX | LOCK_NB), 0) << strerror(errno);
    return directory;
  }
  // Holds a lock of `kind` (LOCK_SH, LOCK_EX) on zarn.log, as anyone who may read it can, until
  // the descriptor is closed.
  int HoldLog(int kind) {
    const int log = open(game_.File("zarn.log").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(log, 0);
    EXPECT_EQ(flock(log, kind | LOCK_NB), 0) << strerror(errno);
    return log;
  }
  // The base name of the game directory, by which the shim knows it.
  std::string GameName() const { return game_.path().substr(game_.path().rfind('/') + 1); }

  // A game for two runs: planets 5 and 6, ships 7 and 8, one of each for the code P and for Q;
  // the code list is P.
  void TwoRunGame() { MakeGame({{5, "P1"}, {6, "Q1"}}, {{7, "P2"}, {8, "Q2"}}, "P\r\n"); }
  // The second run, on the code list Q, ran whole after the first, having said that it waits:
  // the log is its own, and the records of both runs are changed.
  void ExpectSecondRun(const RunResult &second, const std::string &err = kWaitNotice) {
    EXPECT_EQ(second.out, "\r\n" + kSecondReports + "\r\n");
    EXPECT_EQ(second.err, err);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(Log(), kLogHeader + kSecondReports);
    EXPECT_EQ(ChangedRecords(before_.planets, Planets(), kPlanetSize), (std::vector<int>{5, 6}));
    EXPECT_EQ(ChangedRecords(before_.ships, Ships(), kShipSize), (std::vector<int>{7, 8}));
  }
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
      {"open fails",
       {"open", "PROBE.BIN", 1, 0, 1, "EACCES"},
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
      {"the second pwrite lets 2 bytes through as a short write, then every later one fails",
       {"pwrite", "probe.bin", 1, 2, 2, "ENOSPC"},
       {"pwrite", "5", "XYZ", "UVW", "QQ"},
       "open ok\npwrite 3\npwrite 2\npwrite -1 errno 28\nclose 0\n",
       "01234XYZUVabcdefghij",
       1},
      {"the second pwrite is cut short after 2 bytes, the one after it fails, later ones pass",
       {"pwrite", "probe.bin", 1, 2, 2, "ENOSPC", "", 1, true},
       {"pwrite", "5", "XYZ", "UVW", "W", "QQ"},
       "open ok\npwrite 3\npwrite 2\npwrite -1 errno 28\npwrite 2\nclose 0\n",
       "01234XYZUVQQcdefghij",
       1},
      {"the second fdatasync reports a failure after it is made",
       {"fsync", "probe.bin", 1, 0, 2, "EIO"},
       {"pwrite", "5", "XYZ", "@sync", "@sync"},
       "open ok\npwrite 3\nfdatasync 0\nfdatasync -1 errno 5\nclose 0\n",
       "01234XYZ89abcdefghij",
       1},
      {"pwrite fails whole",
       {"pwrite", "probe.bin", 1, 0, 1, "EIO"},
       {"pwrite", "5", "XYZ"},
       "open ok\npwrite -1 errno 5\nclose 0\n",
       original,
       1},
      {"close reports a failure after the bytes are written",
       {"close", "probe.bin", 1, 0, 1, "EIO"},
       {"pwrite", "5", "XYZ"},
       "open ok\npwrite 3\nclose -1 errno 5\n",
       "01234XYZ89abcdefghij",
       1},
      // The kernel itself refuses the second flush and every one after it.
      {"the second fflush fails",
       {"fflush", "probe.bin", 1, 0, 2},
       {"flush", "AB", "CD", "EF"},
       "open ok\nfflush 0\nfflush EOF ferror errno 28\nfflush EOF ferror errno 28\nfclose 0\n",
       "AB",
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

  // Reads of a whole buffer each, past a file of 5000 bytes: a failed one delivers nothing, with
  // the chosen errno and the error indicator set and the end-of-file indicator clear. Once, the
  // reads after it go on from the file; from the second call on, every one fails.
  const std::string blocks = scratch_.File("blocks.bin");
  WriteFileBytes(blocks, RandomBytes(5000, 7));
  struct ReadCase {
    const char *name;
    Fault fault;
    std::string output;
    int faults;
  };
  const std::vector<ReadCase> reads = {
      {"no fault",
       {"fread", "other.bin", 1, 0, 1},
       "open ok\nfread 4096\nfread 904 feof\nfread 0 feof\n",
       0},
      {"the second fread fails once",
       {"fread", "blocks.bin", 1, 0, 2},
       "open ok\nfread 4096\nfread 0 ferror errno 5\nfread 904 ferror feof\n",
       1},
      {"every fread from the second on fails, with ENOMEM",
       {"fread", "blocks.bin", 1, 0, 2, "ENOMEM", "", 0},
       "open ok\nfread 4096\nfread 0 ferror errno 12\nfread 0 ferror errno 12\n",
       2},
  };
  for (const ReadCase &c : reads) {
    SCOPED_TRACE(c.name);
    remove(Report().c_str());
    RunResult run = RunCase(FAULT_PROBE, {"fread", blocks, "4096", "3"}, cwd_.path(),
                            FaultEnvironment(c.fault, Report()));
    EXPECT_EQ(run.out, c.output);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(FaultsInjected(Report()), c.faults);
  }

  // The second allocation of at least 1000 bytes fails in the C++ library's own operator new.
  remove(Report().c_str());
  RunResult allocating = RunCase(FAULT_PROBE, {"new", "10", "2000", "3000", "5000"}, cwd_.path(),
                                 FaultEnvironment({"new", "", 1, 1000, 2}, Report()));
#ifdef ZARN_UNDER_ASAN
  (void)allocating;  // AddressSanitizer's operator new ends the program instead of throwing
#else
  EXPECT_EQ(allocating.out, "new ok\nnew ok\nnew bad_alloc\nnew ok\n");
  EXPECT_EQ(FaultsInjected(Report()), 1);
#endif
}

// A record write-back whose file's close fails at the end, which the file system's faults in
// process (app/file_system_faults_test.cpp, with the opens, writes and flushes that fail) leave
// to the shim. The error names the last record written to that file; the changes before it are
// reported and stay written; the status is 1.
TEST_F(FaultTest, WriteBackFailures) {
  // Opens of pdata.hst and of ship.hst: 1 loads, 2 updates the file at its first change. The
  // planets 10, 200, 400 and 450 and the ships 5 and 300 are written, in this order, by the first
  // code; the second finds nothing left.
  const std::map<int, std::string> planet_fcs = {{10, "W1"}, {200, "W2"}, {400, "W3"}, {450, "W4"}};
  const std::map<int, std::string> ship_fcs = {{5, "W5"}, {300, "W6"}};
  const std::string all_planets = PlanetReport(10, "W") + PlanetReport(200, "W") +
                                  PlanetReport(400, "W") + PlanetReport(450, "W");
  const std::vector<int> every_planet = {10, 200, 400, 450};
  struct Case {
    const char *name;
    Fault fault;
    int failed;     // the record the error names; its file is the fault's
    size_t landed;  // bytes of the failed record that reach the file
    std::string reports;
    std::vector<int> planets_changed;  // the failed record among them when its FC landed
    std::vector<int> ships_changed;
  };
  const std::vector<Case> cases = {
      {"pdata.hst's close fails at the end",
       {"close", "pdata.hst", 2, 0, 1, "EIO"},
       450,
       kPlanetSize,
       all_planets + ShipReport(5, "W") + ShipReport(300, "W"),
       every_planet,
       {5, 300}},
      {"ship.hst's close fails at the end",
       {"close", "ship.hst", 2, 0, 1, "ENOSPC"},
       300,
       kShipSize,
       all_planets + ShipReport(5, "W") + ShipReport(300, "W"),
       every_planet,
       {5, 300}},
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

    const std::string planets = Planets();
    const std::string ships = Ships();
    EXPECT_EQ(ChangedRecords(before_.planets, planets, kPlanetSize), c.planets_changed);
    EXPECT_EQ(ChangedRecords(before_.ships, ships, kShipSize), c.ships_changed);
    // The failed record: what landed is the record as rewritten, with its new FC; the rest is
    // as it was.
    const size_t size = ship ? kShipSize : kPlanetSize;
    const size_t start = ship ? ShipOffset(c.failed) : PlanetOffset(c.failed);
    const std::string &old_file = ship ? before_.ships : before_.planets;
    const std::string &new_file = ship ? ships : planets;
    ASSERT_EQ(new_file.size(), old_file.size());
    const std::string old_record = old_file.substr(start, size);
    const std::string new_record = new_file.substr(start, size);
    const std::string rewritten = WithFC(old_record, 0, new_record.substr(kFCOffset, 3));
    EXPECT_EQ(new_record.substr(0, c.landed), rewritten.substr(0, c.landed));
    EXPECT_EQ(new_record.substr(c.landed), old_record.substr(c.landed));
  }
}

// zarn.log cannot be created: the one text goes to standard error only, nothing else is
// opened or changed.
TEST_F(FaultTest, LogCannotBeCreated) {
  const std::string error = "Error: Cannot open \"zarn.log\"!\r\n";
  for (bool directory : {false, true}) {
    SCOPED_TRACE(directory ? "zarn.log is a directory" : "fopen of zarn.log fails");
    MakeGame({{1, "AB"}}, {{1, "AB"}}, "AB\r\n");
    const Fault fault = {"open", "zarn.log", 1, 0, 1, "EACCES"};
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

// A game file that is a link to /proc/self/mem passes for a regular file, but every read of it
// fails (nothing is mapped that low in any process): it counts as a file that cannot be opened,
// not as an empty one.
TEST_F(FaultTest, GameFileWhoseEveryReadFails) {
  for (const char *file : {"pdata.hst", "ship.hst"}) {
    SCOPED_TRACE(file);
    unlink(game_.File("pdata.hst").c_str());  // the earlier case's link
    MakeGame({{1, "M"}, {2, "M"}}, {{1, "M"}, {2, "M"}}, "M\r\n");
    ASSERT_EQ(unlink(game_.File(file).c_str()), 0);
    ASSERT_EQ(symlink("/proc/self/mem", game_.File(file).c_str()), 0);
    RunResult run = Run();
    const std::string error = "Error: Couldn't open " + std::string(file) + "\r\n";
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, error);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Log(), kLogHeader + error);
    if (std::string(file) == "pdata.hst") {
      EXPECT_EQ(FirstDifference(Ships(), before_.ships), std::string::npos);
    } else {
      EXPECT_EQ(FirstDifference(Planets(), before_.planets), std::string::npos);
    }
    char target[64] = {};
    EXPECT_EQ(readlink(game_.File(file).c_str(), target, sizeof target - 1), 14);
    EXPECT_STREQ(target, "/proc/self/mem");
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

// A log text that cannot be written stops the run before the next record is looked at, and the
// record whose line failed is put back, so that the records changed are exactly those the log
// lists. The failures are real: the kernel refuses the write (/dev/full under the log), the
// flush to the device or the close reports a failure.
TEST_F(FaultTest, LogWriteFailures) {
  const std::string log_error = "Error: Couldn't write \"zarn.log\"!\r\n";
  const std::string all = PlanetReport(10, "L") + PlanetReport(20, "L") + PlanetReport(30, "L");
  struct Case {
    const char *name;
    Fault fault;
    std::string out;
    std::string log;
    std::vector<int> changed;
  };
  const std::vector<Case> cases = {
      {"the version line", {"write", "zarn.log", 1, 0, 1}, "", "", {}},
      // Planet 20 is written before its line fails, then put back and not shown on the console;
      // 30 is not looked at.
      {"the second change's line",
       {"write", "zarn.log", 1, 0, 3},
       "\r\n" + PlanetReport(10, "L"),
       kLogHeader + PlanetReport(10, "L"),
       {10}},
      {"the flush to the device at the end",
       {"fsync", "zarn.log", 1, 0, 1},
       "\r\n" + all + "\r\n",
       kLogHeader + all,
       {10, 20, 30}},
      {"the final close",
       {"fclose", "zarn.log", 1, 0},
       "\r\n" + all + "\r\n",
       kLogHeader + all,
       {10, 20, 30}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MakeGame({{10, "L1"}, {20, "L2"}, {30, "L3"}}, {}, "L\r\n");
    RunResult run = Run(&c.fault);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, log_error);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(FaultsInjected(Report()), 1);
    EXPECT_EQ(ChangedRecords(before_.planets, Planets(), kPlanetSize), c.changed);
    EXPECT_EQ(Ships(), before_.ships);
  }
}

// A tmpfs of its own, mounted for the lifetime of the object where the machine allows it.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string &dir) : dir_(dir) {
    mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m,mode=0755") == 0;
    error_ = errno;
  }
  ~SmallFileSystem() {
    if (mounted_) {
      umount2(dir_.c_str(), MNT_DETACH);
    }
  }
  bool mounted() const { return mounted_; }
  std::string why() const { return strerror(error_); }

  // Fills the file system with one file until only `blocks` blocks are free; returns the size of
  // a block.
  size_t LeaveFree(unsigned long blocks) {
    struct statvfs status;
    EXPECT_EQ(statvfs(dir_.c_str(), &status), 0);
    EXPECT_GE(status.f_bavail, blocks);
    WriteFileBytes(dir_ + "/filler", std::string((status.f_bavail - blocks) * status.f_bsize, 'f'));
    EXPECT_EQ(statvfs(dir_.c_str(), &status), 0);
    EXPECT_EQ(status.f_bavail, blocks);
    return status.f_bsize;
  }

 private:
  std::string dir_;
  bool mounted_ = false;
  int error_ = 0;
};

// The game on a file system that fills up while the log grows: the kernel cuts short the line
// that no longer fits, the run cuts the log back to its last whole line and puts that line's
// record back, so that the log lists exactly the records changed, and stops there.
TEST_F(FaultTest, FullFileSystem) {
  TempDir mount_point;
  SmallFileSystem small(mount_point.path());
  if (!small.mounted()) {
    GTEST_SKIP() << "no tmpfs can be mounted here (" << small.why()
                 << "); the fault shim's failing flushes stand in for a full disk";
  }
  const std::string game = mount_point.File("game");
  ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
  std::map<int, std::string> fcs;
  for (int n = 1; n <= 150; ++n) {
    fcs[n] = "FL";
  }
  for (unsigned long blocks : {0ul, 1ul}) {
    SCOPED_TRACE(std::to_string(blocks) + " blocks left for the log");
    const GameBytes before = MakeGameBytes(fcs, {});
    WriteGame(game, before, "FL\r\n");
    remove(mount_point.File("filler").c_str());
    remove((game + "/zarn.log").c_str());
    const size_t room = small.LeaveFree(blocks) * blocks;
    RunResult run = RunCase(ZARN_BINARY, {game}, cwd_.path(), {});

    // The records changed: each whose whole line fits into the room.
    std::string lines = kLogHeader;
    std::string shown;
    std::vector<int> changed;
    for (int n = 1; n <= 150 && lines.size() + PlanetReport(n, "FL").size() <= room; ++n) {
      lines += PlanetReport(n, "FL");
      shown += PlanetReport(n, "FL");
      changed.push_back(n);
    }
    ASSERT_LT(changed.size(), 150u) << "the log never filled the file system";
    EXPECT_EQ(run.out, lines.size() <= room ? "\r\n" + shown : "");
    EXPECT_EQ(run.err, "Error: Couldn't write \"zarn.log\"!\r\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ReadFileBytes(game + "/zarn.log"), lines.size() <= room ? lines : "");
    EXPECT_EQ(ChangedRecords(before.planets, ReadFileBytes(game + "/pdata.hst"), kPlanetSize),
              changed);
    EXPECT_EQ(ReadFileBytes(game + "/ship.hst"), before.ships);
  }
}

// A real file-size limit (RLIMIT_FSIZE, as `ulimit -f` sets it) that falls inside a record or a
// log line: the write beyond it fails instead of killing the run, the bytes before the limit that
// landed are put back, and the record keeps its old bytes; the log lists exactly the records
// before it and holds only whole lines.
TEST_F(FaultTest, FileSizeLimitInsideARecordOrALine) {
  if (getenv("ZARN_TEST_WRAPPER") != nullptr) {
    GTEST_SKIP() << "the wrapper's own files would meet the limit too";
  }
  const std::string log_error = "Error: Couldn't write \"zarn.log\"!\r\n";
  struct Case {
    const char *name;
    rlim_t limit;
    std::map<int, std::string> planet_fcs;
    std::map<int, std::string> ship_fcs;
    std::string reports;
    std::string error;
    std::vector<int> planets_changed;
    std::vector<int> ships_changed;
  };
  const std::vector<Case> cases = {
      // Planet 11 takes bytes 852 to 936: 5 of them, up to its FC's first byte, are below 857.
      {"inside planet 11",
       857,
       {{10, "FZ"}, {11, "FZ"}, {12, "FZ"}},
       {{1, "FZ"}},
       PlanetReport(10, "FZ"),
       "Error: Couldn't write data of planet 11!\r\n",
       {10},
       {}},
      // Ship 3 takes bytes 216 to 322.
      {"inside ship 3",
       250,
       {},
       {{2, "FZ"}, {3, "FZ"}},
       ShipReport(2, "FZ"),
       "Error: Couldn't write data of ship 3!\r\n",
       {},
       {2}},
      // The version line takes bytes 0 to 63; planet 1's line would take 64 to 110.
      {"inside the first change's line", 100, {{1, "FZ"}}, {}, "", log_error, {}, {}},
      // Planet 2 takes bytes 87 to 171, and its error line would take the log from 111 to 151:
      // both are cut short by the limit, and the log keeps its last whole line.
      {"inside planet 2, and then inside its error line",
       130,
       {{1, "FZ"}, {2, "FZ"}},
       {},
       PlanetReport(1, "FZ"),
       "Error: Couldn't write data of planet 2!\r\n" + log_error,
       {1},
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MakeGame(c.planet_fcs, c.ship_fcs, "FZ\r\n");
    const rlim_t limit = c.limit;
    RunResult run = RunCase(ZARN_BINARY, {game_.path()}, cwd_.path(), {}, false, [limit] {
      const struct rlimit size = {limit, limit};
      if (setrlimit(RLIMIT_FSIZE, &size) != 0) {
        _exit(126);
      }
    });
    EXPECT_EQ(run.out, "\r\n" + c.reports);
    EXPECT_EQ(run.err, c.error);
    EXPECT_EQ(run.status, 1);
    // The log holds the error text unless that text is the log's own failure.
    const bool log_failed =
        c.error.size() >= log_error.size() &&
        c.error.compare(c.error.size() - log_error.size(), std::string::npos, log_error) == 0;
    EXPECT_EQ(Log(), kLogHeader + c.reports + (log_failed ? "" : c.error));
    EXPECT_EQ(ChangedRecords(before_.planets, Planets(), kPlanetSize), c.planets_changed);
    EXPECT_EQ(ChangedRecords(before_.ships, Ships(), kShipSize), c.ships_changed);
    EXPECT_EQ(Planets().size(), before_.planets.size());
    EXPECT_EQ(Ships().size(), before_.ships.size());
  }
}

// What strace saw of a run's flushes to the device, by the file each was for.
std::map<std::string, int> FlushesTraced(const std::string &trace) {
  std::map<std::string, int> flushes;
  std::istringstream lines(ReadFileBytes(trace));
  for (std::string line; std::getline(lines, line);) {
    // strace -y: 12345 fdatasync(3</tmp/.../pdata.hst>) = 0
    const size_t call = line.find("sync(");
    const size_t open = line.find('<', call);
    const size_t close = line.find('>', open);
    if (call == std::string::npos || open == std::string::npos || close == std::string::npos) {
      continue;
    }
    const std::string path = line.substr(open + 1, close - open - 1);
    ++flushes[path.substr(path.rfind('/') + 1)];
  }
  return flushes;
}

// A run that ends with 0 has handed every file it wrote on to the device: each game file written
// and the log once, at the end, not once per record; a file that was not written is not flushed.
TEST_F(FaultTest, WrittenFilesAreFlushedOnceAtTheEnd) {
  if (system("strace -V >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace is not installed";
  }
  if (getenv("ZARN_TEST_WRAPPER") != nullptr) {
    GTEST_SKIP() << "strace would trace the wrapper";
  }
  struct Case {
    const char *name;
    std::map<int, std::string> planet_fcs;
    std::map<int, std::string> ship_fcs;
    std::map<std::string, int> flushes;
  };
  const std::vector<Case> cases = {
      {"three planets and two ships changed",
       {{1, "S"}, {2, "S"}, {3, "S"}},
       {{4, "S"}, {5, "S"}},
       {{"pdata.hst", 1}, {"ship.hst", 1}, {"zarn.log", 1}}},
      {"only ships changed", {}, {{4, "S"}}, {{"ship.hst", 1}, {"zarn.log", 1}}},
      {"nothing changed", {}, {}, {{"zarn.log", 1}}},
  };
  const std::string trace = scratch_.File("strace.txt");
  // LeakSanitizer cannot work under ptrace: a sanitized zarn would end with its fatal error.
  const char *asan = getenv("ASAN_OPTIONS");
  const std::vector<std::string> environment = {
      "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MakeGame(c.planet_fcs, c.ship_fcs, "S\r\n");
    RunResult run =
        RunCase("strace",
                {"-f", "-y", "-qq", "-e", "trace=fsync,fdatasync,sync_file_range,syncfs", "-o",
                 trace, ZARN_BINARY, game_.path()},
                cwd_.path(), environment);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(FlushesTraced(trace), c.flushes);
    EXPECT_EQ(ChangedRecords(before_.planets, Planets(), kPlanetSize).size(), c.planet_fcs.size());
    EXPECT_EQ(ChangedRecords(before_.ships, Ships(), kShipSize).size(), c.ship_fcs.size());
  }
}

// A sparse pdata.hst on a full file system: the write of planet 49, whose record begins in the
// file's first block and goes on into a hole, lands up to the end of that block and is refused
// beyond it, where the file system would need a block it has not got. The bytes that landed are
// put back, and the record keeps its old bytes.
TEST_F(FaultTest, SparseGameFileOnAFullFileSystem) {
  TempDir mount_point;
  SmallFileSystem small(mount_point.path());
  if (!small.mounted()) {
    GTEST_SKIP() << "no tmpfs can be mounted here (" << small.why() << ")";
  }
  const std::string game = mount_point.File("game");
  ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
  GameBytes before = MakeGameBytes({{10, "SP"}, {49, "SP"}}, {});
  WriteGame(game, before, "SP\r\n");
  // Only the first block holds data; planets 49 (bytes 4082 to 4166) and on lie partly or wholly
  // in holes.
  const std::string path = game + "/pdata.hst";
  struct statvfs status;
  ASSERT_EQ(statvfs(game.c_str(), &status), 0);
  const size_t block = status.f_bsize;
  ASSERT_GT(PlanetOffset(49) + kPlanetSize, block);
  ASSERT_LT(PlanetOffset(49) + kFCOffset + 3, block);
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(block)), 0);
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(before.planets.size())), 0);
  before.planets = ReadFileBytes(path);
  // The one block left goes to the log.
  small.LeaveFree(1);
  RunResult run = RunCase(ZARN_BINARY, {game}, cwd_.path(), {});
  const std::string error = "Error: Couldn't write data of planet 49!\r\n";
  EXPECT_EQ(run.out, "\r\n" + PlanetReport(10, "SP"));
  EXPECT_EQ(run.err, error);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(ReadFileBytes(game + "/zarn.log"), kLogHeader + PlanetReport(10, "SP") + error);
  const std::string planets = ReadFileBytes(path);
  EXPECT_EQ(ChangedRecords(before.planets, planets, kPlanetSize), std::vector<int>{10});
  EXPECT_EQ(planets.size(), before.planets.size());
  EXPECT_EQ(ReadFileBytes(game + "/ship.hst"), before.ships);
}

// A game file replaced while the run is paused after loading (in its first read of the code
// list), after the first code's changes or in the write of a later record. Before the file's
// first change, the new file is not the one read: that change fails, and nothing at all is
// written to the new file. After it, the file is already open for writing, and the changes go on
// into the file that was read, which no longer has the name: the run ends with the write error of
// the last record written to it, and the new file is never touched.
TEST_F(FaultTest, GameFileReplacedMidRun) {
  const std::string kept = scratch_.File("kept");  // a second name of the file that was read
  const std::string fresh = scratch_.File("fresh");
  auto rename_over = [&](const std::string &path) {
    WriteFileBytes(fresh, RandomBytes(ReadFileBytes(path).size(), 99));
    ASSERT_EQ(rename(fresh.c_str(), path.c_str()), 0);
  };
  auto link_to_copy = [&](const std::string &path) {
    WriteFileBytes(fresh, ReadFileBytes(path));
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(symlink(fresh.c_str(), path.c_str()), 0);
  };
  struct Case {
    const char *name;
    const char *file;
    Fault pause;  // the call in which the run pauses
    std::function<void(const std::string &)> swap;
    std::string out;
    std::string error;
    std::vector<int> changed_in_kept;  // of the file swapped
  };
  const std::string planets_a = PlanetReport(3, "A");
  const std::vector<Case> cases = {
      {"pdata.hst renamed over before its first change",
       "pdata.hst",
       {"fgets", "zarn.ini", 1, 0, 1},
       rename_over,
       "\r\n",
       "Error: Couldn't write data of planet 3!\r\n",
       {}},
      {"pdata.hst swapped for a link to a copy",
       "pdata.hst",
       {"fgets", "zarn.ini", 1, 0, 1},
       link_to_copy,
       "\r\n",
       "Error: Couldn't write data of planet 3!\r\n",
       {}},
      {"ship.hst renamed over before its first change",
       "ship.hst",
       {"fgets", "zarn.ini", 1, 0, 1},
       rename_over,
       "\r\n" + planets_a,
       "Error: Couldn't write data of ship 4!\r\n",
       {}},
      {"pdata.hst renamed over after its first change",
       "pdata.hst",
       {"fgets", "zarn.ini", 1, 0, 2},
       rename_over,
       "\r\n" + planets_a + ShipReport(4, "A") + PlanetReport(8, "B") + ShipReport(9, "B"),
       "Error: Couldn't write data of planet 8!\r\n",
       {3, 8}},
      // Opens of pdata.hst: 1 loads, 2 updates; its second write is planet 8's.
      {"pdata.hst renamed over in the write of its second record",
       "pdata.hst",
       {"pwrite", "pdata.hst", 2, 0, 2},
       rename_over,
       "\r\n" + planets_a + ShipReport(4, "A") + PlanetReport(8, "B") + ShipReport(9, "B"),
       "Error: Couldn't write data of planet 8!\r\n",
       {3, 8}},
      {"ship.hst deleted after its first change",
       "ship.hst",
       {"fgets", "zarn.ini", 1, 0, 2},
       [](const std::string &path) { ASSERT_EQ(unlink(path.c_str()), 0); },
       "\r\n" + planets_a + ShipReport(4, "A") + PlanetReport(8, "B") + ShipReport(9, "B"),
       "Error: Couldn't write data of ship 9!\r\n",
       {4, 9}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (const char *file : {"pdata.hst", "ship.hst"}) {
      unlink(game_.File(file).c_str());  // the earlier case's link or file
    }
    MakeGame({{3, "A1"}, {8, "B1"}}, {{4, "A2"}, {9, "B2"}}, "A\r\nB\r\n");
    const std::string path = game_.File(c.file);
    remove(kept.c_str());
    ASSERT_EQ(link(path.c_str(), kept.c_str()), 0);
    const std::string &old_bytes =
        std::string(c.file) == "pdata.hst" ? before_.planets : before_.ships;
    RunResult run;
    std::thread runner = StartPaused(c.pause, &run);
    c.swap(path);
    const std::string new_bytes = FileExists(path) ? ReadFileBytes(path) : "";
    Resume();
    runner.join();
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.error);
    EXPECT_EQ(run.status, c.error.empty() ? 0 : 1);
    EXPECT_EQ(Log(),
              kLogHeader + run.out.substr(2, run.out.size() - (c.error.empty() ? 4 : 2)) + c.error);
    EXPECT_EQ(FileExists(path) ? ReadFileBytes(path) : "", new_bytes) << "the new file was written";
    const size_t size = std::string(c.file) == "pdata.hst" ? kPlanetSize : kShipSize;
    EXPECT_EQ(ChangedRecords(old_bytes, ReadFileBytes(kept), size), c.changed_in_kept);
    remove(fresh.c_str());
  }
}

// Two runs on one game: the second says at once that it waits, and waits for the first, which
// holds the game until it has closed zarn.log, so that each log is whole and is exactly what its
// own run printed. The first is paused just before that close; meanwhile the code list is
// changed for the second.
TEST_F(FaultTest, ConcurrentRunsTakeTurns) {
  TwoRunGame();
  RunResult first;
  std::thread first_runner = StartPaused({"fclose", "zarn.log", 1, 0}, &first);
  const std::string first_log = Log();
  WriteFileBytes(game_.File("zarn.ini"), "Q\r\n");
  RunResult second;
  std::atomic<bool> second_done;
  std::thread second_runner = StartWaiting(&second, &second_done);
  EXPECT_TRUE(SaysItWaits()) << "the second run does not say that it waits";
  // Waiting, it has neither cut the log nor changed a record.
  EXPECT_FALSE(second_done);
  EXPECT_EQ(Log(), first_log);
  EXPECT_EQ(ChangedRecords(before_.planets, Planets(), kPlanetSize), std::vector<int>{5});
  EXPECT_EQ(ChangedRecords(before_.ships, Ships(), kShipSize), std::vector<int>{7});
  Resume();
  first_runner.join();
  second_runner.join();

  EXPECT_EQ(first.out, "\r\n" + kFirstReports + "\r\n");
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first_log, kLogHeader + kFirstReports);
  ExpectSecondRun(second);
}

// The link by which a run names its game repointed to another game after the run has started,
// before it takes the lock (paused just before its lock of the directory), as a user may to dodge
// the lock: the run keeps to the directory it opened at its start, ra, so that a run on the other
// game, rb, neither waits for it nor is joined by it in rb's files. Repointed again once the run
// holds ra (paused at its open of zarn.ini), the link leads a run to rb at once, while a run on ra
// itself waits until the first is over.
TEST_F(FaultTest, ARepointedLinkDodgesNoLock) {
  TempDir parent;
  const std::string ra = parent.File("ra");
  const std::string rb = parent.File("rb");
  const std::string link = parent.File("rl");
  const GameBytes a = MakeGameBytes({{5, "P1"}, {6, "Q1"}}, {{7, "P2"}}, 3);
  const GameBytes b = MakeGameBytes({{5, "P1"}, {6, "Q1"}}, {{8, "Q2"}}, 4);
  auto repoint = [&](const char *target) {
    remove((link + ".new").c_str());
    ASSERT_EQ(symlink(target, (link + ".new").c_str()), 0);
    ASSERT_EQ(rename((link + ".new").c_str(), link.c_str()), 0);
  };
  auto changed = [](const GameBytes &before, const std::string &dir) {
    return std::make_pair(
        ChangedRecords(before.planets, ReadFileBytes(dir + "/pdata.hst"), kPlanetSize),
        ChangedRecords(before.ships, ReadFileBytes(dir + "/ship.hst"), kShipSize));
  };
  using Changed = std::pair<std::vector<int>, std::vector<int>>;
  const std::string a_reports = PlanetReport(5, "P") + ShipReport(7, "P");
  const std::string b_reports = PlanetReport(6, "Q") + ShipReport(8, "Q");
  struct Case {
    const char *name;
    Fault pause;
    bool a_shared;  // whether a run on ra is started too while the first is paused
  };
  const std::vector<Case> cases = {
      {"repointed before the lock", {"flock", "ra", 1, 0, 1}, false},
      {"repointed once the lock is held", {"open", "zarn.ini", 1, 0}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string &dir : {ra, rb}) {
      RemoveTree(dir);
      ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    }
    WriteGame(ra, a, "P\r\n");
    WriteGame(rb, b, "Q\r\n");
    repoint("ra");
    RunResult first;
    std::thread first_runner = StartPaused(c.pause, &first, link);
    repoint("rb");
    RunResult on_a;
    std::atomic<bool> on_a_done{false};
    std::thread on_a_runner;
    if (c.a_shared) {
      on_a_runner = StartWaiting(&on_a, &on_a_done, "", nullptr, ra);
      EXPECT_TRUE(SaysItWaits()) << "a run on the directory held does not wait";
    }
    // Through the link, as the user who dodges would: now rb.
    const RunResult on_b = RunCase(ZARN_BINARY, {link}, cwd_.path(), {});
    EXPECT_EQ(on_b.out, "\r\n" + b_reports + "\r\n");
    EXPECT_EQ(on_b.err, "");
    EXPECT_EQ(on_b.status, 0);
    EXPECT_EQ(ReadFileBytes(rb + "/zarn.log"), kLogHeader + b_reports);
    const std::string b_planets = ReadFileBytes(rb + "/pdata.hst");
    const std::string b_ships = ReadFileBytes(rb + "/ship.hst");
    EXPECT_FALSE(on_a_done) << "the run on the directory held did not wait";
    Resume();
    first_runner.join();
    if (c.a_shared) {
      on_a_runner.join();
      // After the first, with the same code list, which no FC matches any more.
      EXPECT_EQ(on_a.out, "\r\n\r\n");
      EXPECT_EQ(on_a.err, kWaitNotice);
      EXPECT_EQ(on_a.status, 0);
    }
    EXPECT_EQ(first.out, "\r\n" + a_reports + "\r\n");
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(ReadFileBytes(ra + "/zarn.log"), kLogHeader + (c.a_shared ? "" : a_reports));
    EXPECT_EQ(changed(a, ra), (Changed{{5}, {7}}));
    EXPECT_EQ(changed(b, rb), (Changed{{6}, {8}}));
    EXPECT_EQ(ReadFileBytes(rb + "/pdata.hst"), b_planets) << "the first run wrote into rb";
    EXPECT_EQ(ReadFileBytes(rb + "/ship.hst"), b_ships) << "the first run wrote into rb";
  }
}

// The game directory renamed while a run is in the middle of it (paused in the write of its second
// record), and another game put in its place under the old name: the run goes on in the directory
// it opened and ends as it would have, its log and every record in the directory renamed, while
// the game now under the old name is run on at once, and never touched by the first run; a run on
// the renamed directory waits for the first.
TEST_F(FaultTest, AGameDirectoryRenamedMidRun) {
  TempDir parent;
  const std::string game = parent.File("game");
  const std::string moved = parent.File("moved");
  const GameBytes first_game = MakeGameBytes({{5, "P1"}, {6, "P2"}}, {{7, "P3"}}, 5);
  const GameBytes second_game = MakeGameBytes({{5, "P1"}, {6, "P2"}, {8, "Q1"}}, {}, 6);
  ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
  WriteGame(game, first_game, "P\r\n");
  const std::string reports = PlanetReport(5, "P") + PlanetReport(6, "P") + ShipReport(7, "P");
  RunResult first;
  std::thread first_runner = StartPaused({"pwrite", "pdata.hst", 2, 0, 2}, &first, game);
  ASSERT_EQ(rename(game.c_str(), moved.c_str()), 0);
  ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
  WriteGame(game, second_game, "Q\r\n");
  RunResult renamed;
  std::atomic<bool> renamed_done{false};
  std::thread renamed_runner = StartWaiting(&renamed, &renamed_done, "", nullptr, moved);
  EXPECT_TRUE(SaysItWaits()) << "a run on the renamed directory does not wait";
  const RunResult second = RunCase(ZARN_BINARY, {game}, cwd_.path(), {});
  EXPECT_EQ(second.out, "\r\n" + PlanetReport(8, "Q") + "\r\n");
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(second.status, 0);
  const std::string second_planets = ReadFileBytes(game + "/pdata.hst");
  const std::string second_log = ReadFileBytes(game + "/zarn.log");
  EXPECT_FALSE(renamed_done) << "the run on the renamed directory did not wait";
  Resume();
  first_runner.join();
  renamed_runner.join();
  EXPECT_EQ(first.out, "\r\n" + reports + "\r\n");
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(renamed.out, "\r\n\r\n");
  EXPECT_EQ(renamed.err, kWaitNotice);
  EXPECT_EQ(renamed.status, 0);
  EXPECT_EQ(ChangedRecords(first_game.planets, ReadFileBytes(moved + "/pdata.hst"), kPlanetSize),
            (std::vector<int>{5, 6}));
  EXPECT_EQ(ChangedRecords(first_game.ships, ReadFileBytes(moved + "/ship.hst"), kShipSize),
            std::vector<int>{7});
  EXPECT_EQ(ChangedRecords(second_game.planets, ReadFileBytes(game + "/pdata.hst"), kPlanetSize),
            std::vector<int>{8});
  EXPECT_EQ(ReadFileBytes(game + "/pdata.hst"), second_planets) << "the first run wrote into game";
  EXPECT_EQ(ReadFileBytes(game + "/ship.hst"), second_game.ships);
  EXPECT_EQ(ReadFileBytes(game + "/zarn.log"), second_log);
  EXPECT_EQ(second_log, kLogHeader + PlanetReport(8, "Q"));
}

// zarn.log deleted while a run holds the game (paused just before it closes the log): a second
// run started then still waits for the first, and only then makes its own log.
TEST_F(FaultTest, DeletingTheLogLetsNoSecondRunIn) {
  TwoRunGame();
  RunResult first;
  std::thread first_runner = StartPaused({"fclose", "zarn.log", 1, 0}, &first);
  ASSERT_EQ(unlink(game_.File("zarn.log").c_str()), 0);
  WriteFileBytes(game_.File("zarn.ini"), "Q\r\n");
  RunResult second;
  std::atomic<bool> second_done;
  std::thread second_runner = StartWaiting(&second, &second_done);
  EXPECT_TRUE(SaysItWaits()) << "the second run does not say that it waits";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(second_done) << "the second run did not wait for the first";
  EXPECT_FALSE(FileExists(game_.File("zarn.log")));
  EXPECT_EQ(ChangedRecords(before_.planets, Planets(), kPlanetSize), std::vector<int>{5});
  EXPECT_EQ(ChangedRecords(before_.ships, Ships(), kShipSize), std::vector<int>{7});
  Resume();
  first_runner.join();
  second_runner.join();

  EXPECT_EQ(first.out, "\r\n" + kFirstReports + "\r\n");
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(first.status, 0);
  ExpectSecondRun(second);
  EXPECT_EQ(ListDirectory(game_.path()),
            (std::vector<std::string>{"pdata.hst", "ship.hst", "zarn.ini", "zarn.log"}));
}

// A run that finds the game held says so at once and waits, touching nothing, until the holder
// lets go; then it runs as it would have alone. The notice is its only extra byte, and a notice
// that cannot be written makes the run end with 1 all the same. The game is held by its
// directory's lock, or by a lock on zarn.log, which anyone who may read it can take, shared or
// exclusive: the run locks its log as well, so that runs that cannot lock the directory take
// turns all the same. That holds where the directory cannot be locked at all, as on NFS, whose
// flock refuses a directory with EBADF (the shim refuses every lock of the directory so).
TEST_F(FaultTest, ARunWaitsUntilTheHolderLetsGo) {
  enum class Holder { kDirectory, kSharedLog, kExclusiveLog };
  struct Case {
    const char *name;
    Holder holder;
    std::string err_file;  // "" for one watched by the test
    std::string err;
    int status;
    bool directory_unlockable = false;
  };
  const std::vector<Case> cases = {
      {"the directory held, standard error in a file", Holder::kDirectory, "", kWaitNotice, 0},
      {"the directory held, standard error on a full device", Holder::kDirectory, "/dev/full", "",
       1},
      {"a shared lock on the log", Holder::kSharedLog, "", kWaitNotice, 0},
      {"an exclusive lock on the log", Holder::kExclusiveLog, "", kWaitNotice, 0},
      {"a lock on the log, the directory unlockable", Holder::kExclusiveLog, "", kWaitNotice, 0,
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MakeGame({{2, "HX"}}, {{3, "HY"}}, "H\r\n");
    const std::string old_log = "the log of an earlier run\r\n";
    WriteFileBytes(game_.File("zarn.log"), old_log);
    const int holder = c.holder == Holder::kDirectory   ? HoldGame()
                       : c.holder == Holder::kSharedLog ? HoldLog(LOCK_SH)
                                                        : HoldLog(LOCK_EX);
    Fault refused = {"flock", GameName(), 1, 0, 1, "EBADF"};
    refused.times = 0;
    RunResult run;
    std::atomic<bool> done;
    std::thread runner =
        StartWaiting(&run, &done, c.err_file, c.directory_unlockable ? &refused : nullptr);
    if (c.err_file.empty()) {
      EXPECT_TRUE(SaysItWaits()) << "the run does not say that it waits";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(done) << "the run did not wait";
    EXPECT_EQ(Log(), old_log);
    EXPECT_EQ(FirstDifference(Planets(), before_.planets), std::string::npos);
    EXPECT_EQ(FirstDifference(Ships(), before_.ships), std::string::npos);
    close(holder);
    runner.join();
    EXPECT_EQ(run.out, "\r\n" + PlanetReport(2, "H") + ShipReport(3, "H") + "\r\n");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(Log(), kLogHeader + PlanetReport(2, "H") + ShipReport(3, "H"));
    EXPECT_EQ(ChangedRecords(before_.planets, Planets(), kPlanetSize), std::vector<int>{2});
    EXPECT_EQ(ChangedRecords(before_.ships, Ships(), kShipSize), std::vector<int>{3});
    if (c.directory_unlockable) {
      EXPECT_GT(FaultsInjected(Report()), 1) << "the directory's lock was not refused every time";
    }
  }
}

// A holder that never lets go: after the bound (one second in the build made for this test) the
// run gives up, having created, cut and changed nothing.
// Each row waits out the whole bound, so the rows are tests of their own, which run side by side.
class GiveUpTest : public FaultTest, public ::testing::WithParamInterface<bool> {};

TEST_P(GiveUpTest, AHolderThatNeverLetsGoIsGivenUpOn) {
  const bool old_log = GetParam();
  unlink(game_.File("zarn.log").c_str());
  MakeGame({{2, "HX"}}, {{3, "HY"}}, "H\r\n");
  const std::string old_bytes = "the log of an earlier run\r\n";
  if (old_log) {
    WriteFileBytes(game_.File("zarn.log"), old_bytes);
  }
  const std::vector<std::string> files = ListDirectory(game_.path());
  const int holder = HoldGame();
  const auto start = std::chrono::steady_clock::now();
  const RunResult run = RunCase(ZARN_SHORT_WAIT_BINARY, {game_.path()}, cwd_.path(), {});
  const auto waited = std::chrono::steady_clock::now() - start;
  close(holder);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, kWaitNotice + kGiveUp);
  EXPECT_EQ(run.status, 1);
  EXPECT_GE(waited, std::chrono::seconds(1));
  EXPECT_LT(waited, std::chrono::seconds(10));
  EXPECT_EQ(ListDirectory(game_.path()), files);
  if (old_log) {
    EXPECT_EQ(Log(), old_bytes);
  }
  EXPECT_EQ(FirstDifference(Planets(), before_.planets), std::string::npos);
  EXPECT_EQ(FirstDifference(Ships(), before_.ships), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(OldLogOrNone, GiveUpTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return info.param ? "AnOldLog" : "NoLog";
                         });

// A dry run whose preview is longer than a pipe holds, written into a pipe that no one reads, is
// stuck in its console: it let go of the game's lock once it had loaded the records, before it
// printed, so that a run started meanwhile neither waits nor says it waits (the build that gives
// up after a second would say so at once) and ends with 0. Where the dry run's records came from
// is the game as it was; its preview is not what the run leaves.
TEST_F(FaultTest, ADryRunStuckInItsConsoleHoldsNoRunUp) {
  std::map<int, std::string> fcs;
  for (int n = 1; n <= kRecords; ++n) {
    fcs[n] = "A";
  }
  std::string codes = "A\r\n";
  for (int round = 0; round < 3; ++round) {
    for (char digit = '1'; digit <= '9'; ++digit) {
      codes += std::string(1, digit) + "\r\n";
    }
  }
  MakeGame(fcs, fcs, codes.c_str());
  int console[2];
  ASSERT_EQ(pipe(console), 0);
  const std::vector<std::string> command = Command(ZARN_BINARY, {"-n", game_.path()});
  const pid_t dry = fork();
  if (dry == 0) {
    dup2(console[1], 1);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 2);
    close(console[0]);
    close(console[1]);
    std::vector<char *> argv;
    for (const std::string &word : command) {
      argv.push_back(const_cast<char *>(word.c_str()));
    }
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  ASSERT_GT(dry, 0);
  ++fault_cases;
  close(console[1]);
  // Stuck once the pipe holds all it can and takes no more.
  int held = 0;
  EXPECT_TRUE(WaitFor([&] {
    int now = 0;
    ioctl(console[0], FIONREAD, &now);
    const bool full = now == held && now >= 32768;
    held = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return full;
  })) << "the dry run never filled its console";
  int status = 0;
  EXPECT_EQ(waitpid(dry, &status, WNOHANG), 0) << "the dry run ended instead of being stuck";
  const RunResult run = RunCase(ZARN_SHORT_WAIT_BINARY, {game_.path()}, cwd_.path(), {});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.substr(0, 2 + PlanetReport(1, "A").size()), "\r\n" + PlanetReport(1, "A"));
  EXPECT_EQ(Log().substr(0, kLogHeader.size()), kLogHeader);
  EXPECT_EQ(Log().substr(kLogHeader.size()), run.out.substr(2, run.out.size() - 4));
  close(console[0]);
  ASSERT_EQ(waitpid(dry, &status, 0), dry);
  // Its console gone, the dry run ends as any run whose console cannot be written.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

// A game directory that its user may write and search but not read (mode 0333 or 0311, and 0111
// where the log is there already and may be written), run on by that user, who is no root (the
// test's own user, or nobody through setpriv where the test runs as root). The run holds the
// directory for its names alone, which it looks up exactly (PDATA.HST is no pdata.hst there), and
// cannot lock it: the lock on its log holds another run off all the same.
TEST_F(FaultTest, AGameDirectoryThatMayNotBeReadRunsLocked) {
  uid_t user = getuid();
  gid_t group = getgid();
  std::vector<std::string> as_user;
  if (user == 0) {
    const struct passwd *nobody = getpwnam("nobody");
    if (nobody == nullptr) {
      GTEST_SKIP() << "there is no user nobody to run as";
    }
    user = nobody->pw_uid;
    group = nobody->pw_gid;
    as_user = {"setpriv", "--reuid=" + std::to_string(user), "--regid=" + std::to_string(group),
               "--clear-groups", "--"};
  }
  // A place that the user may reach, with a copy of zarn in it that the user may run.
  TempDir place;
  ASSERT_EQ(chmod(place.path().c_str(), 0755), 0);
  const std::string zarn = place.File("zarn");
  WriteFileBytes(zarn, ReadFileBytes(ZARN_BINARY));
  ASSERT_EQ(chmod(zarn.c_str(), 0755), 0);
  const std::string game = place.File("game");
  const std::string old_log = "the log of an earlier run\r\n";
  const std::string reports = PlanetReport(2, "U") + ShipReport(3, "U");
  struct Case {
    const char *name;
    mode_t mode;
    bool log_there;
    bool held_off;                      // whether the test holds the log while the run starts
    const char *planets = "pdata.hst";  // the name pdata.hst has in the directory
  };
  const std::vector<Case> cases = {
      {"0333", 0333, false, false},
      {"0311", 0311, false, false},
      {"0111 with a log", 0111, true, false},
      {"0333 with a log that another holds", 0333, true, true},
      {"0333 with PDATA.HST", 0333, false, false, "PDATA.HST"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (FileExists(game)) {
      ASSERT_EQ(chmod(game.c_str(), 0755), 0);
      RemoveTree(game);
    }
    ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
    before_ = MakeGameBytes({{2, "U1"}}, {{3, "U2"}});
    WriteGame(game, before_, "U\r\n");
    if (std::string(c.planets) != "pdata.hst") {
      ASSERT_EQ(rename((game + "/pdata.hst").c_str(), (game + "/" + c.planets).c_str()), 0);
    }
    if (c.log_there) {
      WriteFileBytes(game + "/zarn.log", old_log);
    }
    for (const std::string &name : ListDirectory(game)) {
      ASSERT_EQ(chown((game + "/" + name).c_str(), user, group), 0);
    }
    ASSERT_EQ(chown(game.c_str(), user, group), 0);
    ASSERT_EQ(chmod(game.c_str(), c.mode), 0);
    std::vector<std::string> command = as_user;
    command.push_back(zarn);
    command.push_back(game);
    const std::vector<std::string> arguments(command.begin() + 1, command.end());
    const int holder = c.held_off ? open((game + "/zarn.log").c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (c.held_off) {
      ASSERT_GE(holder, 0);
      ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    }
    remove(WaitingErr().c_str());
    RunResult run;
    std::atomic<bool> done{false};
    std::thread runner([&] {
      run = RunCase(command[0], arguments, place.path(), {}, false, nullptr, WaitingErr());
      run.err = ReadFileBytes(WaitingErr());
      done = true;
    });
    if (c.held_off) {
      EXPECT_TRUE(SaysItWaits()) << "the run does not wait for the log's holder";
      EXPECT_FALSE(done) << "the run did not wait";
      EXPECT_EQ(ReadFileBytes(game + "/zarn.log"), old_log);
      close(holder);
    }
    runner.join();
    ASSERT_EQ(chmod(game.c_str(), 0755), 0);
    if (std::string(c.planets) != "pdata.hst") {
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "Error: Couldn't open pdata.hst\r\n");
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(ReadFileBytes(game + "/zarn.log"),
                kLogHeader + "Error: Couldn't open pdata.hst\r\n");
      EXPECT_EQ(ReadFileBytes(game + "/" + c.planets), before_.planets);
      continue;
    }
    EXPECT_EQ(run.out, "\r\n" + reports + "\r\n");
    EXPECT_EQ(run.err, c.held_off ? kWaitNotice : "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFileBytes(game + "/zarn.log"), kLogHeader + reports);
    EXPECT_EQ(ChangedRecords(before_.planets, ReadFileBytes(game + "/pdata.hst"), kPlanetSize),
              std::vector<int>{2});
    EXPECT_EQ(ChangedRecords(before_.ships, ReadFileBytes(game + "/ship.hst"), kShipSize),
              std::vector<int>{3});
  }
}

// The system has no memory for a lock, the directory's or the log's: the run ends with the
// memory report and status 99, having cut and changed nothing, instead of taking the game for
// one whose log cannot be opened.
TEST_F(FaultTest, ALockWithoutMemory) {
  const std::string report = "zarn {TakeGameLock()} *** THROW: no memory for the game's lock ***\n";
  for (const bool directory : {true, false}) {
    SCOPED_TRACE(directory ? "the directory's lock" : "the log's lock");
    MakeGame({{2, "HX"}}, {{3, "HY"}}, "H\r\n");
    const std::string old_log = "the log of an earlier run\r\n";
    WriteFileBytes(game_.File("zarn.log"), old_log);
    const Fault fault = {"flock", directory ? GameName() : "zarn.log", 1, 0, 1, "ENOMEM"};
    const RunResult run = Run(&fault);
    EXPECT_EQ(run.out, report);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 99);
    EXPECT_EQ(FaultsInjected(Report()), 1);
    EXPECT_EQ(Log(), old_log);
    EXPECT_EQ(Planets(), before_.planets);
    EXPECT_EQ(Ships(), before_.ships);
  }
}

// A game file that stops being a regular file between the look at its entry and its open (the
// run paused just before the open): the open must neither wait on a FIFO nor take a device, and
// the file is refused as if it had been so from the start.
TEST_F(FaultTest, GameFileSwappedJustBeforeItsOpen) {
  auto fifo = [](const std::string &path) {
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  };
  auto device = [](const char *device) {
    return [device](const std::string &path) {
      ASSERT_EQ(unlink(path.c_str()), 0);
      ASSERT_EQ(symlink(device, path.c_str()), 0);
    };
  };
  struct Case {
    const char *name;
    const char *file;
    std::function<void(const std::string &)> swap;
    std::string error;
  };
  const std::string no_log = "Error: Cannot open \"zarn.log\"!\r\n";
  const std::string no_codes = "Error: Cannot open input file \"zarn.ini\"\r\n";
  const std::string no_planets = "Error: Couldn't open pdata.hst\r\n";
  const std::vector<Case> cases = {
      {"zarn.log becomes a FIFO", "zarn.log", fifo, no_log},
      {"zarn.log becomes a link to /dev/null", "zarn.log", device("/dev/null"), no_log},
      {"zarn.ini becomes a FIFO", "zarn.ini", fifo, no_codes},
      {"zarn.ini becomes a link to /dev/zero", "zarn.ini", device("/dev/zero"), no_codes},
      {"pdata.hst becomes a FIFO", "pdata.hst", fifo, no_planets},
      {"pdata.hst becomes a link to /dev/urandom", "pdata.hst", device("/dev/urandom"), no_planets},
      {"ship.hst becomes a FIFO", "ship.hst", fifo, "Error: Couldn't open ship.hst\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (const char *file : {"zarn.log", "zarn.ini", "pdata.hst", "ship.hst"}) {
      unlink(game_.File(file).c_str());  // the earlier case's FIFO or link
    }
    MakeGame({{1, "W"}}, {{1, "W"}}, "W\r\n");
    const std::string old_log = "the log of an earlier run\r\n";
    WriteFileBytes(game_.File("zarn.log"), old_log);
    RunResult run;
    std::thread runner = StartPaused({"open", c.file, 1, 0}, &run);
    c.swap(game_.File(c.file));
    Resume();
    runner.join();
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.error);
    EXPECT_EQ(run.status, 1);
    if (std::string(c.file) == "zarn.log") {
      struct stat status;
      ASSERT_EQ(lstat(game_.File("zarn.log").c_str(), &status), 0);
      EXPECT_FALSE(S_ISREG(status.st_mode)) << "zarn.log was made anew";
    } else {
      EXPECT_EQ(Log(), kLogHeader + c.error);
    }
    if (std::string(c.file) != "pdata.hst") {
      EXPECT_EQ(Planets(), before_.planets);
    }
    if (std::string(c.file) != "ship.hst") {
      EXPECT_EQ(Ships(), before_.ships);
    }
  }
}

// A run that looked for zarn.log while there was none, and meanwhile finds it made by another
// program (no other run of zarn can: the run holds the game), opens that file and makes it its log.
TEST_F(FaultTest, LogMadeBetweenTheLookAndTheOpen) {
  TwoRunGame();
  ASSERT_FALSE(FileExists(game_.File("zarn.log")));
  RunResult run;
  std::thread runner = StartPaused({"open", "zarn.log", 1, 0}, &run);
  WriteFileBytes(game_.File("zarn.log"), "made meanwhile\r\n");
  // The file made is told by its inode: a second name would make it no log of zarn's own.
  struct stat made;
  ASSERT_EQ(stat(game_.File("zarn.log").c_str(), &made), 0);
  Resume();
  runner.join();
  EXPECT_EQ(run.out, "\r\n" + kFirstReports + "\r\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Log(), kLogHeader + kFirstReports);
  struct stat log;
  ASSERT_EQ(stat(game_.File("zarn.log").c_str(), &log), 0);
  EXPECT_EQ(log.st_ino, made.st_ino);
  EXPECT_EQ(log.st_dev, made.st_dev);
}

// The C library cannot allocate the stream of a game file: the run ends with a memory report
// naming it and status 99, not with the error of a file that cannot be opened.
TEST_F(FaultTest, StreamsOutOfMemory) {
  struct Case {
    const char *file;
    std::string report;
    std::string log;
  };
  const std::vector<Case> cases = {
      {"zarn.log", "zarn {CreateGameFile()} *** THROW: no memory for the stream of zarn.log ***\n",
       ""},
      {"zarn.ini", "zarn {OpenGameFile()} *** THROW: no memory for the stream of zarn.ini ***\n",
       kLogHeader},
      {"pdata.hst", "zarn {LoadPlanets()} *** THROW: no memory for the stream of pdata.hst ***\n",
       kLogHeader},
      {"ship.hst", "zarn {LoadShips()} *** THROW: no memory for the stream of ship.hst ***\n",
       kLogHeader},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    MakeGame({{1, "M"}}, {{1, "M"}}, "M\r\n");
    const Fault fault = {"fdopen", c.file, 1, 0, 1, "ENOMEM"};
    RunResult run = Run(&fault);
    EXPECT_EQ(run.out, c.report);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 99);
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(FaultsInjected(Report()), 1);
    EXPECT_EQ(Planets(), before_.planets);
    EXPECT_EQ(Ships(), before_.ships);
  }
}

// The tables of the records cannot be had: the C++ library's own operator new throws, and the run
// ends with a memory report and status 99 instead of an abort, the log closed with what it held.
// The shim's operator new stands in front of the shared C++ runtime only, so these runs take the
// build of zarn that links it (the same sources), not the one that carries its own copy.
TEST_F(FaultTest, RecordArraysOutOfMemory) {
#ifdef ZARN_UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer's operator new ends the program instead of throwing";
#endif
  // The first allocation as large as a file's records is that of the bytes read of it: no
  // allocation before that of the planets' is so large, and none but the ships' so large as
  // theirs.
  struct Case {
    long records;
    std::string report;
  };
  for (const Case &c : {Case{kPlanetSize * kRecords,
                             "zarn {LoadPlanets()} *** THROW: no memory for 501 planets ***\n"},
                        Case{kShipSize * kRecords,
                             "zarn {LoadShips()} *** THROW: no memory for 501 ships ***\n"}}) {
    SCOPED_TRACE(c.report);
    MakeGame({{1, "M"}}, {{1, "M"}}, "M\r\n");
    const Fault fault = {"new", "", 1, c.records, 1};
    RunResult run = Run(&fault, false, ZARN_SHARED_RUNTIME_BINARY);
    EXPECT_EQ(run.out, c.report);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 99);
    EXPECT_EQ(Log(), kLogHeader);
    EXPECT_EQ(FaultsInjected(Report()), 1);
    EXPECT_EQ(Planets(), before_.planets);
    EXPECT_EQ(Ships(), before_.ships);
  }
}

// Every allocation of a run (every operator new, through the shim, in the build of zarn that links
// the shared C++ runtime) made to fail in turn, each in a run of its own, until a run makes no
// more than were failed: wherever memory runs out, the run ends with 0, 1 or 99, and the game
// files and the log agree: the records changed are exactly those the log lists, each whole, and
// the log holds whole lines only. (A record written and not logged, or logged and not written,
// would be a change that memory lost.) The codes begin with letters, which no new FC does, so
// that a run left alone changes the same records whatever it draws.
TEST_F(FaultTest, EveryAllocationThatFailsLeavesFilesAndLogInAgreement) {
#ifdef ZARN_UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer's operator new ends the program instead of throwing";
#endif
  const std::map<int, std::string> planet_fcs = {{2, "MA"}, {5, "MB"}, {9, "NA"}, {11, "XA"}};
  const std::map<int, std::string> ship_fcs = {{3, "MA"}, {4, "NB"}, {12, "NC"}};
  const char *codes = "M\r\nN\r\nQ\r\n";
  const std::set<std::string> all = {"Planet 2", "Planet 5", "Planet 9",
                                     "Ship 3",   "Ship 4",   "Ship 12"};
  int positions = 0;
  int endings[100] = {};
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE("allocation " + std::to_string(nth));
    MakeGame(planet_fcs, ship_fcs, codes);
    remove(game_.File("zarn.log").c_str());
    const Fault fault = {"new", "", 1, 0, nth};
    const RunResult run = Run(&fault, false, ZARN_SHARED_RUNTIME_BINARY);
    const bool failed = FaultsInjected(Report()) == 1;
    ASSERT_TRUE(run.status == 0 || run.status == 1 || run.status == 99) << run.status << "\n"
                                                                        << run.out << run.err;
    // The records changed, and those the log lists.
    std::set<std::string> changed;
    for (const auto &[kind, before, after, size] :
         {std::make_tuple("Planet", &before_.planets, Planets(), kPlanetSize),
          std::make_tuple("Ship", &before_.ships, Ships(), kShipSize)}) {
      const FileComparison comparison = CompareGameFile(*before, after, size);
      EXPECT_EQ(comparison.problems, std::vector<std::string>{});
      for (int n : comparison.changed) {
        changed.insert(std::string(kind) + " " + std::to_string(n));
      }
    }
    std::set<std::string> logged;
    const std::string log = FileExists(game_.File("zarn.log")) ? Log() : "";
    if (!log.empty()) {
      ASSERT_EQ(log.substr(0, kLogHeader.size()), kLogHeader) << Escaped(log);
      std::istringstream lines(log.substr(kLogHeader.size()));
      for (std::string line; std::getline(lines, line);) {
        char kind[8] = {};
        int number = 0;
        char code[4] = {};
        int length = 0;
        ASSERT_EQ(sscanf(line.c_str(), "%7s number %d has a \"%3[^\"]\" setting!  Changed!\r%n",
                         kind, &number, code, &length),
                  3)
            << Escaped(line);
        EXPECT_EQ(static_cast<size_t>(length), line.size()) << Escaped(line);
        logged.insert(std::string(kind) + " " + std::to_string(number));
      }
      EXPECT_EQ(log.back(), '\n') << "the log ends in a torn line";
    }
    EXPECT_EQ(changed, logged) << "the files and the log disagree\n" << run.out << run.err;
    if (run.status == 0) {
      EXPECT_EQ(changed, all);
    }
    if (!failed) {
      EXPECT_EQ(run.status, 0) << "no allocation failed, and yet\n" << run.out << run.err;
      break;
    }
    ++positions;
    ++endings[run.status];
    ASSERT_LT(nth, 100000) << "the run never runs out of allocations to fail";
  }
  printf("allocation failures: %d positions, ended with 0: %d, 1: %d, 99: %d\n", positions,
         endings[0], endings[1], endings[99]);
  EXPECT_GT(positions, 10);
}

}  // namespace
