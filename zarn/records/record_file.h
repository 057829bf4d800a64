// Reading and rewriting one fixed-size record of a game file in place.
#ifndef ZARN_RECORDS_RECORD_FILE_H_
#define ZARN_RECORDS_RECORD_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace zarn {

// Opens the game file `name` for reading (OpenGameFile mode 'r', with the current-directory
// fallback when `fallback` is set) and seeks to `offset`. The file is opened even for an invalid
// record and then closed again. An offset that the stream cannot seek to lies beyond any file it
// can read: the stream is then left at the end of the file, so that reads give end-of-file
// values, as for any record past the end. Returns the stream, which the caller closes, or null when
// the file cannot be opened or the record is not valid.
FILE *OpenRecord(const char *name, bool fallback, bool valid, int64_t offset);

// Opens the game file `name` for update (OpenGameFile mode 'w', with the current-directory
// fallback when `fallback` is set) and, when `valid`, rewrites the record of `size` bytes at
// `offset`. The file is opened even for an invalid record and then closed untouched.
//
// `write_fields` puts the record's fields, in file order, through the field codec into a stream
// in memory; the assembled record then goes to the file in a single write, so that a run killed
// part way never leaves a record half written, and a record costs one open, seek, write and
// close. Returns false when the file cannot be opened, the record is not valid, a field fails or
// does not make exactly `size` bytes, or the seek, the write or the close fails (the file then
// holds the record as it was or a prefix of the new one).
bool RewriteRecord(const char *name, bool fallback, bool valid, int64_t offset, size_t size,
                   const std::function<bool(FILE *)> &write_fields);

}  // namespace zarn

#endif  // ZARN_RECORDS_RECORD_FILE_H_
