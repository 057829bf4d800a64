// The code fixer: loads every planet and ship, gives each FC that begins with a listed code a
// new random FC from 100 to 999, writes the changed record back at once and reports it.
// Threads: the records, the files open for writing and the draws are program-wide, for one thread.
#ifndef ZARN_APP_CODE_FIXER_H_
#define ZARN_APP_CODE_FIXER_H_

#include <cstdint>
#include <cstdio>

#include "zarn/strings/xstring.h"

// Loads planets and ships and seeds the draws with SeedDraws(RunSeed(time(NULL))); `log` may be
// null (a dry run), and its texts then go to standard error alone. pdata.hst,
// ship.hst and the file `code_list` has open (unless null) must be three different files, by
// identity, so through any link: the planets are refused when pdata.hst is the code list, the
// ships when ship.hst is pdata.hst or the code list. On failure (also a game file that cannot be
// opened or read) it has already written the error text to `log` and standard error, and returns
// false. When an array or a file's stream cannot be allocated, the process ends with status 99
// (see ReportNoMemory).
bool PrepareRecords(FILE *log, FILE *code_list);

// Replaces the FC of every planet, then every ship, that begins with `code` (case matters).
// Each change is written to its file at once, into the very file it was loaded from, and then
// reported to `log` and standard output. Returns false, after reporting it, when a record cannot
// be written; false too when its report cannot be written to `log` (which then shows the error:
// see LogText), and that record is then put back as it was, in the file and in memory. A record
// whose write fails keeps its old bytes too (see GameFileUpdate). Nothing after that is looked
// at. PrepareRecords must have succeeded.
bool ReplaceFCs(const char *code, FILE *log);

// The dry run of ReplaceFCs: the same records, in the same order, get their new FCs from the same
// draws, but in memory only, so that later codes meet them as in a run. Nothing is written
// anywhere but standard output, which shows each record as one that would be changed. Returns
// true. PrepareRecords (with no log) must have succeeded.
bool PreviewFCs(const char *code);

// Hands what ReplaceFCs wrote on to the device, checks that each game file written is still the
// one under its name, and closes them. A flush, check or close that fails is reported as the
// write failure of the last record written to that file, and gives false.
bool FinishWrites(FILE *log);

// Destroys whichever arrays PrepareRecords made, and closes what is still open for writing.
void ReleaseRecords();

// The seed of a run started at `now`, seconds of calendar time: the time with its lowest bit
// set. 64 bits wide, so that it goes on counting after 2038 where time_t would have 32.
unsigned RunSeed(int64_t now);

// A new FC: three decimal digits, 100 to 999, from one Draw() (app/portable_random.h).
zarn::XString RandomFC();

// The FC value, 100 to 999, for a draw r in 0..2147483647 (higher bits are ignored):
// n = (r * 999) >> 31, then n + 1, or n + 101 when that would be 99 or less.
uint32_t FCValueForDraw(uint32_t r);

#endif  // ZARN_APP_CODE_FIXER_H_
