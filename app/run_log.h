// The log of a run, zarn.log: every text leaves the program as it is written, in one write of the
// log's descriptor (the stream only holds the file), so that the log lists each change before the
// next record is looked at, even if the run is killed; and the report with which a run ends when
// memory runs out.
// Threads: a RunLog is for one thread at a time; distinct ones share nothing.
#ifndef ZARN_APP_RUN_LOG_H_
#define ZARN_APP_RUN_LOG_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "zarn/strings/attributes.h"

class RunLog {
 public:
  // No log, as a dry run has: it takes every text and keeps none.
  RunLog() = default;
  // The log `stream`, on a file just made empty, which the RunLog then owns: a text that fails to
  // reach it is cut away again (see Text).
  explicit RunLog(FILE *stream) : stream_(stream) {}
  // Closes the stream unless Close did; a failure then goes unseen.
  ~RunLog() { Abandon(); }
  RunLog(const RunLog &) = delete;
  RunLog &operator=(const RunLog &) = delete;

  // Whether there is a log at all.
  bool present() const { return stream_ != nullptr; }

  // Writes the formatted text; with no log, takes nothing and gives true. Returns false when the
  // text did not all reach the file, now or at an earlier write: a log that failed once is not
  // written again. The file is then cut back to the end of the last text that reached it whole,
  // so that it never ends in a torn line; where that cut fails, the torn text stays.
  [[nodiscard]] bool Text(const char *format, ...) ZARN_PRINTF_ATTRIBUTE(2, 3);

  // Text of a text already made: its `size` bytes, written as they are (NULs too).
  [[nodiscard]] bool Bytes(const char *bytes, size_t size);

  // Makes `stream`, on a file just made empty, the log; there must be none yet.
  void Begin(FILE *stream) { stream_ = stream; }

  // Hands what was written on to the device and closes the log. True with no log; false when
  // anything written failed to reach the file or the device, or the close fails.
  [[nodiscard]] bool Close();
  // Closes the log as it stands, with no flush to the device and no report of a failure: the end
  // of a run that ran out of memory. Nothing happens with no log.
  void Abandon();

 private:
  // Writes the whole text to the log's descriptor; a text that could not all leave is cut away
  // again.
  bool Write(const char *bytes, size_t size);

  FILE *stream_ = nullptr;
  bool failed_ = false;
  int64_t whole_texts_ = 0;  // the length of the log up to the end of its last whole text
};

// Prints "zarn {WHERE} *** THROW: no memory for WHAT ***" on standard output, in the manner of
// XString's memory report: the report of a run that ends with status 99.
void PrintNoMemory(const char *where, const char *what);

#endif  // ZARN_APP_RUN_LOG_H_
