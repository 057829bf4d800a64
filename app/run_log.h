// The log of a run, zarn.log: every text leaves the program as it is written, so that the log
// lists each change before the next record is looked at, even if the run is killed; and the one
// way a run ends when memory runs out.
#ifndef ZARN_APP_RUN_LOG_H_
#define ZARN_APP_RUN_LOG_H_

#include <cstdio>

// Writes the formatted text to `log` and flushes it. Returns false when the text did not all
// reach the file (now or at an earlier write: the stream's error indicator stays set).
bool LogText(FILE *log, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Closes the log (unless null), prints "*** THROW: ..." naming `what` on standard output in the
// manner of XString's memory report, and ends the process with status 99.
[[noreturn]] void ReportNoMemory(FILE *log, const char *where, const char *what);

#endif  // ZARN_APP_RUN_LOG_H_
