// The code fixer: the job of the command on one game. Every planet and ship FC that begins with a
// listed code gets a new random FC from 100 to 999, written back at once and reported.
//
// What sets a run apart from a dry run lies in a RunMode alone: a run (LiveRun) makes zarn.log
// and writes each change into the game's files; a dry run (DryRun) makes the changes in copies of
// the game's tables and writes nothing. Everything else, the reads, the scans, the draws and the
// reports, is one and the same code.
//
// When memory runs out, a call throws NoMemoryReport, saying what could not be had, or lets
// std::bad_alloc through; the command turns either into its memory report and status 99.
//
// Threads: a CodeFixer and its RunMode are for one thread at a time; distinct ones, on distinct
// Games, share nothing and may run on distinct threads.
#ifndef ZARN_APP_CODE_FIXER_H_
#define ZARN_APP_CODE_FIXER_H_

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/fc_index.h"
#include "app/portable_random.h"
#include "app/run_log.h"
#include "zarn/records/game.h"
#include "zarn/records/record_table.h"

// What the command reports when memory runs out: "zarn {WHERE} *** THROW: no memory for WHAT ***".
struct NoMemoryReport {
  const char *where;
  const char *what;
};

// The line that heads zarn.log, without its line ends: the version of the run that wrote it, for a
// front end whose LiveRun writes the log the command writes.
extern const char kLogVersionLine[];

// An FC or a code of at most three bytes and a NUL: a new FC (three decimal digits), an FC as
// read, or a code of the list.
struct FCText {
  char text[4];
};

// A change the job has made: planet or ship `number` (1..500), whose FC `old_fc` began with
// `code`, now has `new_fc`.
struct Change {
  const char *kind;  // "planet" or "ship"
  int number;
  FCText code;
  FCText old_fc;
  FCText new_fc;
};

// What a run does with the changes it finds: which tables the scans change, where the log's
// texts and the console's go and how a change line ends.
class RunMode {
 public:
  virtual ~RunMode() = default;

  // Before the code list is opened (a run makes zarn.log and writes `version_line` into it).
  // Returns 0, or 1 after it has reported why the run cannot go on.
  virtual int Begin(zarn::Game &game) = 0;

  // Where the error texts and the change lines go besides the console: the run's log, or none.
  virtual RunLog &log() = 0;

  // The tables the scans change, once the game's own are loaded: those, whose writes go into the
  // game's files, or copies of them bound to no file. Throws std::bad_alloc when a copy cannot be
  // had.
  virtual void UseTables(zarn::Game &game, zarn::RecordTable **planets,
                         zarn::RecordTable **ships) = 0;

  // What follows the code in a change line, CR LF included.
  virtual const char *ReportEnding() const = 0;

  // The console's texts: the empty lines before and after the changes, and each change's line
  // once the log has it. A run and a dry run print them on standard output.
  virtual void Console(const char *text, size_t size) { fwrite(text, 1, size, stdout); }

  // A change made (by a dry run in the copies), once its line is on the console: for a front end
  // that keeps them. Nothing by default.
  virtual void Changed(const Change &) {}

  // An error text of the job, a whole line with its CR LF, and the status of the call behind it
  // (the file it concerns, errno). The command's place for it is standard error, after the
  // console's texts so far, so that the two read in order where both end in one file; a front end
  // may keep it instead.
  virtual void Error(const char *text, const zarn::Status &cause);

  // Whether the run takes the game's lock, and whether it goes on where the lock cannot be had
  // at all (a game directory that cannot be opened); the one that changes nothing may.
  virtual bool TakesLock() const = 0;
  virtual bool MayGoUnlocked() const = 0;

  // Tries once, without waiting, to take the game's lock as the run needs it: by default as a run
  // that changes nothing (Game::Lock); a run that writes holds its log under the lock as well
  // (Game::LockForRun). The status of the Game's call.
  virtual zarn::Status TryLock(zarn::Game &game) const { return game.Lock("zarn.log"); }

  // At the very end: the log is handed on to the device and closed. False, once
  // "Error: Couldn't write "zarn.log"!" is on standard error, when anything written to it failed.
  virtual bool End() = 0;
};

// A run: zarn.log is made anew (it must not be one of the game's files), the changes are written
// into the game's files, and each change line goes to the log and then the console.
class LiveRun : public RunMode {
 public:
  // `version_line`, without its line ends, heads the log.
  explicit LiveRun(const char *version_line) : version_line_(version_line) {}

  int Begin(zarn::Game &game) override;
  RunLog &log() override { return log_; }
  void UseTables(zarn::Game &game, zarn::RecordTable **planets, zarn::RecordTable **ships) override;
  const char *ReportEnding() const override { return "\" setting!  Changed!\r\n"; }
  bool TakesLock() const override { return true; }
  bool MayGoUnlocked() const override { return false; }
  zarn::Status TryLock(zarn::Game &game) const override { return game.LockForRun("zarn.log"); }
  bool End() override;

 private:
  const char *version_line_;
  RunLog log_;
};

// A run that makes no zarn.log: the changes go into the game's files as a LiveRun's do, and their
// lines to the console alone; an old log is left as it was. For a front end that keeps the changes
// itself.
class UnloggedRun : public LiveRun {
 public:
  UnloggedRun() : LiveRun("") {}
  int Begin(zarn::Game &) override { return 0; }
  // The lock of a run that writes no log, which makes no zarn.log either.
  zarn::Status TryLock(zarn::Game &game) const override { return game.Lock("zarn.log"); }
};

// A dry run: nothing is written or created, not even zarn.log; the changes are made in copies of
// the tables, so that a later code meets what a run would give it, and shown on the console. It
// lets go of the game's lock once the copies are made, before it prints anything, so that a
// console that is slow to read it (a pager) holds no run up.
class DryRun : public RunMode {
 public:
  int Begin(zarn::Game &) override { return 0; }
  RunLog &log() override { return none_; }
  // The copies, after which the game is unlocked.
  void UseTables(zarn::Game &game, zarn::RecordTable **planets, zarn::RecordTable **ships) override;
  const char *ReportEnding() const override { return "\" setting! Would be changed.\r\n"; }
  // Where the lock lives in zarn.log (Windows), taking it would make the log: a dry run there
  // takes none.
  bool TakesLock() const override;
  bool MayGoUnlocked() const override { return true; }
  bool End() override { return true; }

 private:
  RunLog none_;
  std::unique_ptr<zarn::RecordTable> planets_;
  std::unique_ptr<zarn::RecordTable> ships_;
};

// A new FC from one draw of `draws`: FCValueForDraw of it, in three digits.
FCText RandomFC(PortableRandom &draws);

// The FC value, 100 to 999, for a draw r in 0..2147483647 (higher bits are ignored):
// n = (r * 999) >> 31, then n + 1, or n + 101 when that would be 99 or less.
uint32_t FCValueForDraw(uint32_t r);

// The seed of a run started at `now`, seconds of calendar time: the time with its lowest bit
// set. 64 bits wide, so that it goes on counting after 2038 where time_t would have 32.
unsigned RunSeed(int64_t now);

// Whether standard output or standard error is one of the game's own files (zarn.log, pdata.hst,
// ship.hst, zarn.ini or gen.hst), by identity, so through any name: the command asks before it
// writes anything, so that no game file ever receives a byte from it. When one is, says so on the
// other stream, "Error: Standard output is "NAME" of the game!" (or "Standard error"), NAME as
// the file's entry stands in the directory, and on neither when both are; then returns 1, else
// 0. Memory that runs out throws NoMemoryReport.
int CheckConsole(const zarn::Game &game);

// The job of the command on `game`, whose lock the caller holds as `mode` asks: begins the run
// (RunMode::Begin), opens zarn.ini of the game unless `codes` is given (a stream on a code list
// of the caller's, which stays the caller's), prepares the records (seeded with `seed`, or from
// the clock), prints an empty line, hands each code of the list to ReplaceFCs, finishes the
// writes and prints another empty line. Every failure is reported as the command reports it, and
// the job then stops. Returns the exit status so far: 0, or 1 after a failure (the mode's End is
// the caller's to call). Memory that runs out throws as CodeFixer's calls do.
int RunJob(zarn::Game &game, RunMode &mode, FILE *codes = nullptr,
           std::optional<uint32_t> seed = std::nullopt);

// The job on one game, all its state in the object: the tables it changes, their FC indexes, the
// draws and the text of the change lines.
class CodeFixer {
 public:
  CodeFixer(zarn::Game &game, RunMode &mode) : game_(game), mode_(mode) {}

  // Loads the game's planets and ships and seeds the draws with `seed`, or, without one, with
  // RunSeed of the clock. pdata.hst, ship.hst and the file `code_list` has open (unless null)
  // must be three different files, by identity, so through any link: the planets are refused
  // when pdata.hst is the code list, the ships when ship.hst is pdata.hst or the code list. On
  // failure (also a game file that cannot be opened or read) it has written the error text to
  // the log and standard error, and returns false.
  bool PrepareRecords(FILE *code_list, std::optional<uint32_t> seed = std::nullopt);

  // Replaces the FC of every planet, then every ship, that begins with `code` (case matters),
  // one draw per change. Each change is made at once (in a run: into the very file it was loaded
  // from) and then reported to the log and standard output. Returns false, after reporting it,
  // when a record cannot be written; false too when its line cannot be written to the log (which
  // shows the error at its end), and that record is then put back as it was, in the file and the
  // table. A record whose write fails keeps its old bytes too. Nothing after that is looked at.
  // PrepareRecords must have succeeded.
  bool ReplaceFCs(const char *code);

  // Hands what ReplaceFCs wrote on to the device, checks that each game file written is still
  // the one under its name, and closes them. A flush, check or close that fails is reported as
  // the write failure of the last record written to that file, and gives false.
  bool FinishWrites();

 private:
  // The records of one file as the scans go through them.
  struct Scanned {
    zarn::RecordTable *table = nullptr;
    const char *failure_text;  // takes the record number
    const char *kind;          // how a change line begins, before the record number
    const char *name;          // the kind of a Change
    FCIndex index{};           // the records by the beginnings of their FCs
  };

  bool ReplaceIn(Scanned &file, const char *code);
  bool FinishWrites(Scanned &file);
  // Writes the error text `format` with the record `number` to the log and the mode, with the
  // status behind it.
  void ReportError(const char *format, int number, const zarn::Status &cause);
  // What the load of a file reports: where and what for a memory report on the records or the
  // file's stream, and the error text of any other failure.
  struct Loading {
    const char *where;
    const char *records;
    const char *stream;
    const char *failure;
  };
  // Takes the status of one table's load; false after reporting why it failed.
  bool Load(zarn::Status status, const Loading &loading);

  zarn::Game &game_;
  RunMode &mode_;
  PortableRandom draws_;
  Scanned planets_{nullptr, "Error: Couldn't write data of planet %d!\r\n", "Planet number ",
                   "planet"};
  Scanned ships_{nullptr, "Error: Couldn't write data of ship %d!\r\n", "Ship number ", "ship"};
  // The text the change lines are made in, kept from one scan to the next so that its block is
  // had once.
  std::string report_text_;
};

#endif  // ZARN_APP_CODE_FIXER_H_
