#include "app/run_log.h"

#include <cstdarg>
#include <cstdlib>

bool LogText(FILE *log, const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int written = vfprintf(log, format, arguments);
  va_end(arguments);
  return fflush(log) == 0 && written >= 0 && !ferror(log);
}

void ReportNoMemory(FILE *log, const char *where, const char *what) {
  if (log != nullptr) {
    fclose(log);
  }
  printf("zarn {%s} *** THROW: no memory for %s ***\n", where, what);
  exit(99);
}
