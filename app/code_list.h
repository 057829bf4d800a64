// Reading the code list zarn.ini.
#ifndef ZARN_APP_CODE_LIST_H_
#define ZARN_APP_CODE_LIST_H_

#include <cstdio>
#include <functional>

#include "app/run_log.h"

// Reads `codes` in pieces of at most three characters and calls `handle` with each code. A piece
// ends after a line feed, after its third character or at the end of the file; CR and LF end the
// code within it, a piece that begins with either gives no code, and nothing else is trimmed, so
// spaces belong to the code. Every code has one to three characters.
// A list that begins with a UTF-16 byte-order mark (FF FE or FE FF) is read as that text, each of
// its characters a byte of the list, and one with a UTF-8 mark (EF BB BF) from the byte after it;
// any other list byte for byte. A UTF-16 character above 255 or a lone final byte is a read error.
// Returns true at the end of the list. Returns false when `handle` does (it reports why), or on a
// read error, after writing "Error: Error reading input file "zarn.ini" at line N!" and CR LF to
// `report` (standard error when it is empty) and then `log`, N counting the pieces attempted.
bool ReadCodeList(FILE *codes, RunLog &log, const std::function<bool(const char *code)> &handle,
                  const std::function<void(const char *text)> &report = {});

#endif  // ZARN_APP_CODE_LIST_H_
