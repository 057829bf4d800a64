// Rewriting one fixed-size record of a game file in place.
#ifndef ZARN_RECORDS_RECORD_WRITER_H_
#define ZARN_RECORDS_RECORD_WRITER_H_

#include <cstddef>
#include <cstdio>
#include <functional>

// Writes a record of `size` bytes at `offset` of `file`, a stream just opened for update on which
// nothing has been done yet. `write_fields` puts the record's fields, in file order, through the
// field codec into a stream in memory; the assembled record then goes to the file in a single
// write, so that a run killed part way never leaves a record half written, and a record costs one
// seek and one write. Returns false when a field fails, the fields do not make exactly `size`
// bytes, or the seek or the write fails (the file is then unchanged or holds a prefix of the
// record). The caller still closes `file`.
bool WriteRecordAt(FILE *file, long offset, size_t size,
                   const std::function<bool(FILE *)> &write_fields);

#endif  // ZARN_RECORDS_RECORD_WRITER_H_
