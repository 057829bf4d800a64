// The log of a run, zarn.log: every text leaves the program as it is written, so that the log
// lists each change before the next record is looked at, even if the run is killed; and the one
// way a run ends when memory runs out.
// Threads: the run's log (BeginLog) is program-wide; write to it from one thread at a time.
#ifndef ZARN_APP_RUN_LOG_H_
#define ZARN_APP_RUN_LOG_H_

#include <cstddef>
#include <cstdio>

#include "zarn/strings/attributes.h"

// Makes `log`, a stream on an empty file, the run's log: a text that then fails to reach it is
// cut away again (see LogText).
void BeginLog(FILE *log);

// Writes the formatted text to `log` and flushes it; a null `log` (a dry run has none) takes
// nothing and gives true. Returns false when the text did not all
// reach the file, now or at an earlier write: a stream whose error indicator is set is not
// written again. When the run's log (BeginLog) fails, its file is cut back to the end of the
// last text that reached it whole, so that it never ends in a torn line; where that cut fails,
// the torn text stays.
[[nodiscard]] bool LogText(FILE *log, const char *format, ...) ZARN_PRINTF_ATTRIBUTE(2, 3);

// LogText of a text already made: its `size` bytes, written as they are (NULs too).
[[nodiscard]] bool LogBytes(FILE *log, const char *bytes, size_t size);

// Closes the log (unless null), prints "*** THROW: ..." naming `what` on standard output in the
// manner of XString's memory report, and ends the process with status 99.
[[noreturn]] void ReportNoMemory(FILE *log, const char *where, const char *what);

#endif  // ZARN_APP_RUN_LOG_H_
