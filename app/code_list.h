// Reading the code list zarn.ini.
#ifndef ZARN_APP_CODE_LIST_H_
#define ZARN_APP_CODE_LIST_H_

#include <cstdio>
#include <functional>

// Reads `codes` in pieces of at most three characters and calls `handle` with each code. A piece
// ends after a line feed, after its third character or at the end of the file; CR and LF end the
// code within it, a piece that begins with either gives no code, and nothing else is trimmed, so
// spaces belong to the code. Every code has one to three characters.
// Returns true at the end of the list. Returns false when `handle` does (it reports why), or on a
// read error, after writing "Error: Error reading input file "zarn.ini" at line N!" to standard
// error and then `log`, N counting the pieces attempted.
bool ReadCodeList(FILE *codes, FILE *log, const std::function<bool(const char *code)> &handle);

#endif  // ZARN_APP_CODE_LIST_H_
