#include "app/run_log.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>

#include "zarn/gamefiles/game_file_update.h"

namespace {

FILE *run_log = nullptr;
int64_t whole_texts = 0;  // the length of the run's log up to the end of its last whole text

// The end of every text written to the log: it leaves now, and a text that could not all leave
// is cut away again. `written` is what the stream took of it, or -1.
bool Flushed(FILE *log, int64_t written) {
  const bool logged = fflush(log) == 0 && written >= 0 && !ferror(log);
  if (log == run_log) {
    if (logged) {
      whole_texts += written;
    } else {
      // The C library drops what a failed flush could not write, so nothing of the text is
      // left to reach the file at the close.
      // Where the cut fails, the torn text stays: the failure is reported all the same.
      static_cast<void>(zarn::CutStreamFile(log, whole_texts));
    }
  }
  return logged;
}

}  // namespace

void BeginLog(FILE *log) {
  run_log = log;
  whole_texts = 0;
}

bool LogText(FILE *log, const char *format, ...) {
  if (log == nullptr) {
    return true;
  }
  // After a failure the stream's position lies beyond the end that was cut back to: a text
  // written there would leave a gap in the file.
  if (ferror(log)) {
    return false;
  }
  va_list arguments;
  va_start(arguments, format);
  const int written = vfprintf(log, format, arguments);
  va_end(arguments);
  return Flushed(log, written);
}

bool LogBytes(FILE *log, const char *bytes, size_t size) {
  if (log == nullptr) {
    return true;
  }
  if (ferror(log)) {
    return false;  // as in LogText
  }
  const bool taken = fwrite(bytes, 1, size, log) == size;
  return Flushed(log, taken ? static_cast<int64_t>(size) : -1);
}

void ReportNoMemory(FILE *log, const char *where, const char *what) {
  if (log != nullptr) {
    fclose(log);
  }
  if (log == run_log) {
    run_log = nullptr;
  }
  printf("zarn {%s} *** THROW: no memory for %s ***\n", where, what);
  exit(99);
}
