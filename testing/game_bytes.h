// Bytes of game files for the tests, fuzz targets, fault trials and benchmark: building fixture
// games, writing them into a game directory, and judging a game file after a run of zarn.
// Nothing here needs a test framework: failures come back as values, in words where it helps.
#ifndef ZARN_TESTING_GAME_BYTES_H_
#define ZARN_TESTING_GAME_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "testing/game_layout.h"

namespace testing_support {

// Deterministic pseudo-random bytes.
std::string RandomBytes(size_t size, uint32_t seed);

// Little-endian helpers for building byte fixtures; an offset out of range throws
// std::out_of_range.
void PutU16(std::string &bytes, size_t offset, uint16_t value);
void PutU32(std::string &bytes, size_t offset, uint32_t value);
uint16_t GetU16(const std::string &bytes, size_t offset);
uint32_t GetU32(const std::string &bytes, size_t offset);

// The first offset at which the two byte strings differ (a length difference counts at the end
// of the shorter one), or std::string::npos when they are equal. Shows where a large file went
// wrong without printing all of it.
size_t FirstDifference(const std::string &a, const std::string &b);

// How many bytes differ, each byte of a length difference counted as one.
size_t DifferingBytes(const std::string &a, const std::string &b);

// The bytes made printable for a message: quoted, with C escapes, cut after `limit` bytes.
std::string Escaped(const std::string &bytes, size_t limit = 120);

// The text as Notepad or PowerShell saves it in UTF-16: the byte-order mark (FF FE, or FE FF when
// `big_endian`), then every character in two bytes.
std::string Utf16WithMark(const std::u16string &text, bool big_endian);

struct GameBytes {
  std::string planets;  // pdata.hst
  std::string ships;    // ship.hst
};

// Full-size pdata.hst and ship.hst of pseudo-random bytes in which every FC field holds the text
// given for its record number, or "%%%" (which no test code matches), space-padded, and every
// ship name is "Ship N", space-padded, so that a rewrite reproduces it byte for byte.
GameBytes MakeGameBytes(const std::map<int, std::string> &planet_fcs,
                        const std::map<int, std::string> &ship_fcs, uint32_t seed = 1);

// Writes pdata.hst, ship.hst and, unless null, zarn.ini into `dir`. Returns false when a file
// cannot be written.
bool WriteGameFiles(const std::string &dir, const GameBytes &game, const char *code_list);

// A game file after a run, set against the file before it. A run may rewrite whole records, each
// with a new FC (IsNewFC) and, in a ship, its name re-encoded (ReencodedTextField); every other
// byte, the leading bytes, the length and the bytes after the last whole record included, must
// stay as it was.
struct FileComparison {
  std::vector<int> changed;  // records rewritten as a run may rewrite them, in order
  // Records rewritten so up to a multiple of `page` bytes of the file and as they were from
  // there on: the write of a record that a kill stopped between two pages (with `page` given).
  std::vector<int> cut;
  std::vector<int> torn;  // records changed in any other way, or missing from the end
  // Bytes that differ from what the allowed rewrites leave: every differing byte of a torn
  // record, all of a missing one, and those of the leading bytes and after the last record.
  size_t bytes_lost = 0;
  std::vector<std::string> problems;  // each fault in words; empty when the file is consistent
};

// `record_size` is kPlanetSize or kShipSize; the records judged are those wholly in `before`.
// `page`, unless 0, is the size of the pages between which the system may stop a write.
FileComparison CompareGameFile(const std::string &before, const std::string &after,
                               size_t record_size, size_t page = 0);

}  // namespace testing_support

#endif  // ZARN_TESTING_GAME_BYTES_H_
