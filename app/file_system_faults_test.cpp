// The job of the command under faults of the file system, in process: each row hands a game a
// faulty file system (testing/faulty_file_system.h) that fails one call of the system, and
// checks the console, the log, the game's files and the status afterwards. The rows are the same
// on every system, with the same expectations; the stdio streams above the file system (the log's
// texts, the code list, the console) are the preload shim's, in faults/.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/code_fixer.h"
#include "testing/faulty_file_system.h"
#include "testing/game_fixture.h"
#include "testing/test_support.h"
#include "zarn/records/game.h"

namespace {

using namespace testing_support;

const char kVersionLine[] = "zarn under faults";
const std::string kLogHeader = std::string(kVersionLine) + "\r\n\r\n";

std::string PlanetReport(int n) {
  return "Planet number " + std::to_string(n) + " has a \"W\" setting!  Changed!\r\n";
}

std::string ShipReport(int n) {
  return "Ship number " + std::to_string(n) + " has a \"W\" setting!  Changed!\r\n";
}

std::string WriteError(bool ship, int n) {
  return std::string("Error: Couldn't write data of ") + (ship ? "ship " : "planet ") +
         std::to_string(n) + "!\r\n";
}

struct JobResult {
  std::string out;
  std::string err;
  int status = 1;
  zarn::Status locked;  // of the run's lock, taken before the job
};

// The run of the command on `dir` through `file_system`, as its main makes it once the console
// is checked: the lock, the job and the end of the run.
JobResult RunJobOn(const std::string &dir, const std::shared_ptr<FaultyFileSystem> &file_system) {
  zarn::GameOptions options;
  options.file_system = file_system;
  std::unique_ptr<zarn::Game> game;
  JobResult result;
  if (!zarn::Game::Open(dir.c_str(), options, &game).ok()) {
    ADD_FAILURE() << "no game";
    return result;
  }
  LiveRun live(kVersionLine);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  result.locked = live.TryLock(*game);
  result.status = result.locked.ok() ? RunJob(*game, live, nullptr, 1u) : 1;
  if (!live.End()) {
    result.status = 1;
  }
  fflush(stdout);
  fflush(stderr);
  result.err = testing::internal::GetCapturedStderr();
  result.out = testing::internal::GetCapturedStdout();
  return result;
}

// One row of WriteBackFaults.
struct WriteBackRow {
  const char *name;
  FileFault fault;
  bool ship;      // whether the record the error names is a ship
  int failed;     // the record the error names
  size_t landed;  // bytes of the failed record that stay in the file
  std::string reports;
  std::vector<int> planets_changed;  // the failed record among them when its FC landed
  std::vector<int> ships_changed;
};

// How a game's pdata.hst and ship.hst are named in its directory: as the game is looked up, in
// capitals, which a case-sensitive file system finds by the lookup by case alone, or (POSIX) as
// symbolic links to the files in another directory, which every call follows.
enum class Spelling { kAsLookedUp, kCapitals, kLinked };

// The game of the write-back rows: the planets 10, 200, 400 and 450 and the ships 5 and 300 are
// written, in this order, by the first code; the second finds nothing left. Each game is made in
// a directory of its own.
class FileSystemFaultTest : public testing::Test {
 protected:
  void MakeGame(Spelling spelling = Spelling::kAsLookedUp) {
    game_.reset(new TempDir());
    elsewhere_.reset(new TempDir());
    before_ = MakeGameBytes({{10, "W1"}, {200, "W2"}, {400, "W3"}, {450, "W4"}},
                            {{5, "W5"}, {300, "W6"}});
    WriteGame(game_->path(), before_, "W\r\nW\r\n");
    planets_ = game_->File("pdata.hst");
    ships_ = game_->File("ship.hst");
    if (spelling == Spelling::kCapitals) {
      ASSERT_EQ(std::rename(planets_.c_str(), game_->File("PDATA.HST").c_str()), 0);
      ASSERT_EQ(std::rename(ships_.c_str(), game_->File("SHIP.HST").c_str()), 0);
      planets_ = game_->File("PDATA.HST");
      ships_ = game_->File("SHIP.HST");
    } else if (spelling == Spelling::kLinked) {
      for (std::string *file : {&planets_, &ships_}) {
        const std::string target = elsewhere_->File(file->substr(game_->path().size() + 1));
        ASSERT_EQ(std::rename(file->c_str(), target.c_str()), 0);
        ASSERT_EQ(symlink(target.c_str(), file->c_str()), 0);
      }
    }
  }
  std::string Read(const char *name) const { return ReadFileBytes(game_->File(name)); }
  std::string Planets() const { return ReadFileBytes(planets_); }
  // Runs the job on a game spelled so with the one fault, and checks a write-back that fails
  // (see WriteBackFaults).
  void ExpectWriteBackFault(Spelling spelling, const WriteBackRow &row);
  std::string Ships() const { return ReadFileBytes(ships_); }

  std::unique_ptr<TempDir> game_;
  std::unique_ptr<TempDir> elsewhere_;
  std::string planets_;  // the paths of pdata.hst and ship.hst, as spelled
  std::string ships_;
  GameBytes before_;
};

// A record write-back that fails: the game file cannot be opened for update, or told apart from
// another once it is, its write fails or is cut short inside the record, or its flush to the
// device fails at the end. The error names the record (for a flush, the last one written to that
// file); no change is reported for a record that failed; the records written before stay
// written; the bytes of the failed record that reached the file are put back, unless the file
// refuses that too; nothing after it is touched; the status is 1.
TEST_F(FileSystemFaultTest, WriteBackFaults) {
  const std::string all_planets =
      PlanetReport(10) + PlanetReport(200) + PlanetReport(400) + PlanetReport(450);
  const std::vector<int> every_planet = {10, 200, 400, 450};
  const std::vector<WriteBackRow> cases = {
      {"pdata.hst cannot be opened for update",
       {FaultCall::kOpen, "pdata.hst", 2, EACCES},
       false,
       10,
       0,
       "",
       {},
       {}},
      {"pdata.hst cannot be told apart once it is open for update",
       {FaultCall::kIdentity, "pdata.hst", 2, EIO},
       false,
       10,
       0,
       "",
       {},
       {}},
      {"the write of the first changed planet fails",
       {FaultCall::kWrite, "pdata.hst", 1, ENOSPC},
       false,
       10,
       0,
       "",
       {},
       {}},
      {"the write of the third changed planet fails",
       {FaultCall::kWrite, "pdata.hst", 3, ENOSPC},
       false,
       400,
       0,
       PlanetReport(10) + PlanetReport(200),
       {10, 200},
       {}},
      // The 20 bytes that landed are put back: the record is as it was.
      {"the write of the third changed planet is cut short after 20 bytes, inside a field",
       {FaultCall::kWrite, "pdata.hst", 3, EIO, 20},
       false,
       400,
       0,
       PlanetReport(10) + PlanetReport(200),
       {10, 200},
       {}},
      // Bytes 0 to 19, the FC among them, reach the file; the rest of the write is refused, and
      // so is the putting back of those 20 bytes: the one way a record is left torn.
      {"the write of the third changed planet is cut short after 20 bytes, and no write passes "
       "after it",
       {FaultCall::kWrite, "pdata.hst", 3, EIO, 20, true},
       false,
       400,
       20,
       PlanetReport(10) + PlanetReport(200),
       {10, 200, 400},
       {}},
      {"the flush of pdata.hst fails",
       {FaultCall::kFlush, "pdata.hst", 1, EIO},
       false,
       450,
       kPlanetSize,
       all_planets + ShipReport(5) + ShipReport(300),
       every_planet,
       {5, 300}},
      {"ship.hst cannot be opened for update",
       {FaultCall::kOpen, "ship.hst", 2, EROFS},
       true,
       5,
       0,
       all_planets,
       every_planet,
       {}},
      {"the write of the second changed ship is cut short inside the name",
       {FaultCall::kWrite, "ship.hst", 2, ENOSPC, 50},
       true,
       300,
       0,
       all_planets + ShipReport(5),
       every_planet,
       {5}},
      {"the write of the second changed ship is cut short inside the name, and no write passes "
       "after it",
       {FaultCall::kWrite, "ship.hst", 2, ENOSPC, 50, true},
       true,
       300,
       50,
       all_planets + ShipReport(5),
       every_planet,
       {5, 300}},
      {"the flush of ship.hst fails",
       {FaultCall::kFlush, "ship.hst", 1, ENOSPC},
       true,
       300,
       kShipSize,
       all_planets + ShipReport(5) + ShipReport(300),
       every_planet,
       {5, 300}},
  };
  struct Layout {
    const char *name;
    Spelling spelling;
  };
  const std::vector<Layout> layouts = {
      {"files named as looked up", Spelling::kAsLookedUp},
      {"files named in capitals", Spelling::kCapitals},
#ifndef _WIN32
      {"files that are links to another directory's", Spelling::kLinked},
#endif
  };
  for (const Layout &layout : layouts) {
    for (const WriteBackRow &row : cases) {
      SCOPED_TRACE(std::string(layout.name) + ": " + row.name);
      ExpectWriteBackFault(layout.spelling, row);
    }
  }
}

void FileSystemFaultTest::ExpectWriteBackFault(Spelling spelling, const WriteBackRow &row) {
  MakeGame(spelling);
  const auto file_system = std::make_shared<FaultyFileSystem>(std::vector<FileFault>{row.fault});
  const JobResult run = RunJobOn(game_->path(), file_system);
  const std::string error = WriteError(row.ship, row.failed);
  EXPECT_EQ(run.out, "\r\n" + row.reports);
  EXPECT_EQ(run.err, error);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Read("zarn.log"), kLogHeader + row.reports + error);
  EXPECT_GE(file_system->injected(), 1);

  const std::string planets = Planets();
  const std::string ships = Ships();
  EXPECT_EQ(ChangedRecords(before_.planets, planets, kPlanetSize), row.planets_changed);
  EXPECT_EQ(ChangedRecords(before_.ships, ships, kShipSize), row.ships_changed);
  // The failed record: what landed is the record as rewritten, with a new FC; the rest is as
  // it was.
  const size_t size = row.ship ? kShipSize : kPlanetSize;
  const size_t start = row.ship ? ShipOffset(row.failed) : PlanetOffset(row.failed);
  const std::string &old_file = row.ship ? before_.ships : before_.planets;
  const std::string &new_file = row.ship ? ships : planets;
  ASSERT_EQ(new_file.size(), old_file.size());
  const std::string old_record = old_file.substr(start, size);
  const std::string new_record = new_file.substr(start, size);
  if (row.landed < size) {  // a record that landed whole (a failed flush) has no rest
    EXPECT_EQ(new_record.substr(row.landed), old_record.substr(row.landed));
  }
  if (row.landed >= kFCOffset + 3) {  // the whole FC landed
    EXPECT_TRUE(IsNewFC(new_record.substr(kFCOffset, 3)));
  }
}

// A read of pdata.hst or ship.hst that fails while it is loaded: at the first record, once in the
// middle of the file (a bad block: the read stops short before it, and a read after it would go
// on), or for good from a record on, and with an errno that could pass for a want of memory. The
// records are read in positioned reads from just past the file's header, so the bytes let
// through end where the failing record begins. The file counts as one that cannot be opened: the
// one error text, no record written, no memory report, status 1; and nothing more is read from it
// once a read has failed.
TEST_F(FileSystemFaultTest, LoadFaults) {
  struct Case {
    const char *name;
    FileFault fault;
    int reads;  // of the file: none after the one that failed
  };
  const int64_t planet = kPlanetSize;
  const int64_t ship = kShipSize;
  const std::vector<Case> cases = {
      {"the read of the first planet fails", {FaultCall::kRead, "pdata.hst", 1, EIO}, 1},
      {"the read of planet 250 fails, once",
       {FaultCall::kRead, "pdata.hst", 1, EIO, 249 * planet},
       2},
      {"every read from planet 100's on fails",
       {FaultCall::kRead, "pdata.hst", 1, EIO, 99 * planet, true},
       2},
      {"the read of the last planet fails with ENOMEM",
       {FaultCall::kRead, "pdata.hst", 1, ENOMEM, 499 * planet},
       2},
      {"the read of the first ship fails", {FaultCall::kRead, "SHIP.HST", 1, EIO}, 1},
      {"the read of ship 300 fails, once", {FaultCall::kRead, "ship.hst", 1, EIO, 299 * ship}, 2},
      {"every read from ship 2's on fails",
       {FaultCall::kRead, "ship.hst", 1, EIO, 1 * ship, true},
       2},
      {"the read of ship 251 fails with ENOMEM",
       {FaultCall::kRead, "ship.hst", 1, ENOMEM, 250 * ship},
       2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A record to change on either side of every failing read.
    MakeGame();
    before_ = MakeGameBytes(
        {{1, "R"}, {2, "R"}, {99, "R"}, {101, "R"}, {249, "R"}, {251, "R"}, {500, "R"}},
        {{1, "R"}, {2, "R"}, {3, "R"}, {250, "R"}, {252, "R"}, {299, "R"}, {301, "R"}});
    WriteGame(game_->path(), before_, "R\r\n");
    const auto file_system = std::make_shared<FaultyFileSystem>(std::vector<FileFault>{c.fault});
    const JobResult run = RunJobOn(game_->path(), file_system);
    const std::string error = c.fault.file == "pdata.hst" ? "Error: Couldn't open pdata.hst\r\n"
                                                          : "Error: Couldn't open ship.hst\r\n";
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, error);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Read("zarn.log"), kLogHeader + error);
    EXPECT_EQ(file_system->calls(FaultCall::kRead, c.fault.file), c.reads);
    EXPECT_EQ(Read("pdata.hst"), before_.planets);
    EXPECT_EQ(Read("ship.hst"), before_.ships);
    EXPECT_EQ(ListDirectory(game_->path()),
              (std::vector<std::string>{"pdata.hst", "ship.hst", "zarn.ini", "zarn.log"}));
  }
}

// The write of a record that a short pdata.hst cuts, which grows the file, fails after it has
// grown it: the bytes that landed are put back and the file is cut back to where it ended, so
// that it is byte for byte as it was; the records before stay written.
TEST_F(FileSystemFaultTest, AGrowingWriteThatFailsIsCutBack) {
  struct Case {
    const char *name;
    FileFault fault;
  };
  const std::vector<Case> cases = {
      {"the write of the cut planet fails", {FaultCall::kWrite, "pdata.hst", 4, ENOSPC}},
      {"the write of the cut planet is cut short beyond the end of the file",
       {FaultCall::kWrite, "pdata.hst", 4, ENOSPC, 40}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MakeGame();
    before_.planets.resize(PlanetOffset(450) + 30);
    WriteGame(game_->path(), before_, "W\r\nW\r\n");
    const auto file_system = std::make_shared<FaultyFileSystem>(std::vector<FileFault>{c.fault});
    const JobResult run = RunJobOn(game_->path(), file_system);
    const std::string reports = PlanetReport(10) + PlanetReport(200) + PlanetReport(400);
    const std::string error = WriteError(false, 450);
    EXPECT_EQ(run.out, "\r\n" + reports);
    EXPECT_EQ(run.err, error);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Read("zarn.log"), kLogHeader + reports + error);
    const std::string planets = Read("pdata.hst");
    ASSERT_EQ(planets.size(), before_.planets.size());
    EXPECT_EQ(ChangedRecords(before_.planets, planets, kPlanetSize),
              (std::vector<int>{10, 200, 400}));
    EXPECT_EQ(planets.substr(PlanetOffset(450)), before_.planets.substr(PlanetOffset(450)));
    EXPECT_EQ(Read("ship.hst"), before_.ships);
  }
}

// The lock of a run that fails, or that another holder has: the run changes nothing, and says
// nothing itself (the command says why, above the job). The lock lives where each system keeps
// it: on POSIX in the game directory, which is locked before the log is opened, and in the log
// besides; on Windows in the log alone. The log that the lock opened is there, and empty.
TEST_F(FileSystemFaultTest, LockFaults) {
  struct Case {
    const char *name;
    FileFault fault;
    bool busy;
    bool log_made;
  };
  const std::vector<Case> cases = {
      {"the lock of zarn.log fails", {FaultCall::kLock, "zarn.log", 1, ENOLCK}, false, true},
      {"the lock of zarn.log is another run's",
       {FaultCall::kLock, "zarn.log", 1, EWOULDBLOCK},
       true,
       true},
      {"zarn.log cannot be opened to be locked",
       {FaultCall::kOpen, "zarn.log", 1, EACCES},
       false,
       false},
#ifndef _WIN32
      {"the lock of the game directory fails", {FaultCall::kLock, ".", 1, ENOLCK}, false, false},
      {"the lock of the game directory is another run's",
       {FaultCall::kLock, ".", 1, EWOULDBLOCK},
       true,
       false},
#endif
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MakeGame();
    const auto file_system = std::make_shared<FaultyFileSystem>(std::vector<FileFault>{c.fault});
    const JobResult run = RunJobOn(game_->path(), file_system);
    EXPECT_FALSE(run.locked.ok());
    EXPECT_EQ(run.locked.IsBusy(), c.busy);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(file_system->injected(), 1);
    EXPECT_EQ(Read("pdata.hst"), before_.planets);
    EXPECT_EQ(Read("ship.hst"), before_.ships);
    std::vector<std::string> files = {"pdata.hst", "ship.hst", "zarn.ini"};
    if (c.log_made) {
      files.push_back("zarn.log");
      EXPECT_EQ(Read("zarn.log"), "");
    }
    EXPECT_EQ(ListDirectory(game_->path()), files);
  }
}

}  // namespace
