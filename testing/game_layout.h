// The game files as the tests, fuzz targets, fault trials and benchmark see them: record sizes,
// counts and offsets, the form of an FC that zarn hands out, and what a text field holds once
// read and written back.
//
// These are written down here from the file formats, apart from the library's own layout table
// on purpose: a test that took its offsets from the code under test could not catch a wrong one.
// Nothing here needs a test framework.
#ifndef ZARN_TESTING_GAME_LAYOUT_H_
#define ZARN_TESTING_GAME_LAYOUT_H_

#include <cstddef>
#include <string>

namespace testing_support {

// pdata.hst and ship.hst: 2 leading bytes, then 500 records numbered from 1.
inline constexpr int kRecords = 500;
inline constexpr size_t kHeaderSize = 2;
inline constexpr size_t kPlanetSize = 85;
inline constexpr size_t kShipSize = 107;
inline constexpr size_t kPlanetFileSize = kHeaderSize + kPlanetSize * kRecords;  // 42,502
inline constexpr size_t kShipFileSize = kHeaderSize + kShipSize * kRecords;      // 53,502
// The FC, in both kinds of record, and the ship's name: fixed-width text fields.
inline constexpr size_t kFCOffset = 4;
inline constexpr size_t kFCWidth = 3;
inline constexpr size_t kShipNameOffset = 45;
inline constexpr size_t kShipNameWidth = 20;

// Where record n (from 1) of a file of `record_size`-byte records starts.
constexpr size_t RecordOffset(size_t record_size, int n) {
  return kHeaderSize + record_size * static_cast<size_t>(n - 1);
}
constexpr size_t PlanetOffset(int n) {
  return RecordOffset(kPlanetSize, n);
}
constexpr size_t ShipOffset(int n) {
  return RecordOffset(kShipSize, n);
}

// Whether the 3 bytes are an FC as zarn assigns them: a number from 100 to 999.
bool IsNewFC(const std::string &fc);

// White space wherever the game's text is trimmed: bytes 9 to 13 and 32.
bool IsWhiteSpace(unsigned char c);

// The text a fixed-width field's bytes read as: up to the first NUL, trailing white space removed.
std::string FieldText(const std::string &field);
// The same text's length: it is always the field's first bytes. For the fuzz targets, which judge
// thousands of fields per input and so compare in place rather than build a string for each.
size_t FieldTextLength(const char *field, size_t size);

// What a fixed-width text field holds once read and written back: its text (above), padded with
// spaces to the field's width.
std::string ReencodedTextField(const std::string &field);

}  // namespace testing_support

#endif  // ZARN_TESTING_GAME_LAYOUT_H_
