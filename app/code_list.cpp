#include "app/code_list.h"

#include "app/run_log.h"

bool ReadCodeList(FILE *codes, FILE *log, const std::function<bool(const char *code)> &handle) {
  // Never cleared: each piece overwrites at most the first four bytes and ends in a NUL.
  char code[8] = {};
  unsigned pieces = 0;
  while (!feof(codes)) {
    ++pieces;
    if (fgets(code, 4, codes) == nullptr) {
      if (feof(codes)) {
        break;
      }
      const char *text = "Error: Error reading input file \"%s\" at line %u!\r\n";
      fflush(stdout);  // the change reports before it go out first, also into one file
      fprintf(stderr, text, "zarn.ini", pieces);
      LogText(log, text, "zarn.ini", pieces);
      return false;
    }
    for (char &c : code) {
      if (c == '\r' || c == '\n') {
        c = '\0';
      }
    }
    if (code[0] != '\0' && !handle(code)) {
      return false;
    }
  }
  return true;
}
