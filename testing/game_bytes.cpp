/*
 * Builds the bytes of a planet and a ship file from a seed, and judges such a file after a run.
 * MakeGameBytes fills both with pseudo-random bytes and lays the text fields over them.
 * CompareGameFile splits a file into leading bytes, whole records and tail, works out for a
 * changed record what a permitted rewrite would have left, and sorts it into changed, cut or torn.
 * The small byte helpers do the counting and the wording for it.
 */
#include "testing/game_bytes.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "testing/files.h"

namespace testing_support {

namespace {

// Fits the text to the field, so the replacement does not change the length of `bytes`: in a width
// of 3, "XYZW" becomes "XYZ" and "Q" is padded with two spaces.
void PutText(std::string &bytes, size_t offset, size_t width, const std::string &text) {
  std::string field = text.substr(0, width);
  field.resize(width, ' ');
  bytes.replace(offset, width, field);
}

}  // namespace

std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char &c : bytes) {
    c = static_cast<char>(generator() & 0xFF);
  }
  return bytes;
}

void PutU16(std::string &bytes, size_t offset, uint16_t value) {
  bytes.at(offset) = static_cast<char>(value & 0xFF);
  bytes.at(offset + 1) = static_cast<char>(value >> 8);
}

void PutU32(std::string &bytes, size_t offset, uint32_t value) {
  PutU16(bytes, offset, static_cast<uint16_t>(value & 0xFFFF));
  PutU16(bytes, offset + 2, static_cast<uint16_t>(value >> 16));
}

uint16_t GetU16(const std::string &bytes, size_t offset) {
  // Through uint8_t first: where char is signed, 0xE9 would widen to a negative number and its
  // sign bits would spoil the upper byte.
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes.at(offset)) |
                               static_cast<uint8_t>(bytes.at(offset + 1)) << 8);
}

uint32_t GetU32(const std::string &bytes, size_t offset) {
  // Widened before the shift, as an upper half of 0x8000 or more does not fit an int once shifted
  // by 16.
  return GetU16(bytes, offset) | static_cast<uint32_t>(GetU16(bytes, offset + 2)) << 16;
}

size_t FirstDifference(const std::string &a, const std::string &b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) {
      return i;
    }
  }
  return a.size() == b.size() ? std::string::npos : common;
}

size_t DifferingBytes(const std::string &a, const std::string &b) {
  const size_t common = std::min(a.size(), b.size());
  // Starts from the length difference: "abc" against "axcde" begins at 2, and the unlike second
  // byte makes it 3.
  size_t count = std::max(a.size(), b.size()) - common;
  for (size_t i = 0; i < common; ++i) {
    count += a[i] != b[i];
  }
  return count;
}

std::string Utf16WithMark(const std::u16string &text, bool big_endian) {
  std::string bytes;
  for (const char16_t unit : u"\uFEFF" + text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += big_endian ? high : low;
    bytes += big_endian ? low : high;
  }
  return bytes;
}

std::string Escaped(const std::string &bytes, size_t limit) {
  std::string out = "\"";
  for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char escape[8];
      snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
    }
  }
  out += '"';
  if (bytes.size() > limit) {
    out += "... (" + std::to_string(bytes.size()) + " bytes)";
  }
  return out;
}

GameBytes MakeGameBytes(const std::map<int, std::string> &planet_fcs,
                        const std::map<int, std::string> &ship_fcs, uint32_t seed) {
  // The ships get another seed, so the two files are not filled with the same bytes. The text
  // fields must follow this fill, which would otherwise overwrite them.
  GameBytes game{RandomBytes(kPlanetFileSize, seed), RandomBytes(kShipFileSize, seed + 1)};
  for (int n = 1; n <= kRecords; ++n) {
    auto planet = planet_fcs.find(n);
    PutText(game.planets, PlanetOffset(n) + kFCOffset, kFCWidth,
            planet == planet_fcs.end() ? "%%%" : planet->second);
    auto ship = ship_fcs.find(n);
    PutText(game.ships, ShipOffset(n) + kFCOffset, kFCWidth,
            ship == ship_fcs.end() ? "%%%" : ship->second);
    PutText(game.ships, ShipOffset(n) + kShipNameOffset, kShipNameWidth,
            "Ship " + std::to_string(n));
  }
  return game;
}

bool WriteGameFiles(const std::string &dir, const GameBytes &game, const char *code_list) {
  return WriteWholeFile(dir + "/pdata.hst", game.planets) &&
         WriteWholeFile(dir + "/ship.hst", game.ships) &&
         (code_list == nullptr || WriteWholeFile(dir + "/zarn.ini", code_list));
}

FileComparison CompareGameFile(const std::string &before, const std::string &after,
                               size_t record_size, size_t page) {
  FileComparison result;
  if (after.size() != before.size()) {
    result.problems.push_back("the length " + std::to_string(before.size()) + " became " +
                              std::to_string(after.size()));
  }
  const size_t lead = std::min(kHeaderSize, before.size());
  const size_t lead_lost = DifferingBytes(before.substr(0, lead), after.substr(0, lead));
  if (lead_lost != 0) {
    result.bytes_lost += lead_lost;
    result.problems.push_back("the leading bytes changed");
  }
  // The sizes are unsigned, so a file shorter than the header would wrap round to a huge count
  // without this case. A partial record at the end is left to the tail.
  const int whole = before.size() < kHeaderSize
                        ? 0
                        : static_cast<int>((before.size() - kHeaderSize) / record_size);
  for (int n = 1; n <= whole; ++n) {
    const size_t start = RecordOffset(record_size, n);
    const std::string label = "record " + std::to_string(n);
    // A record that is only partly there counts as lost whole: a file one byte short loses
    // record_size bytes, not one.
    if (start + record_size > after.size()) {
      result.torn.push_back(n);
      result.bytes_lost += record_size;
      result.problems.push_back(label + " is missing");
      continue;
    }
    const std::string old_record = before.substr(start, record_size);
    const std::string new_record = after.substr(start, record_size);
    if (old_record == new_record) {
      continue;
    }
    // Only a record that carries a new FC can have been rewritten; any other change is damage
    // through and through.
    const std::string fc = new_record.substr(kFCOffset, kFCWidth);
    std::string expected = old_record;
    // With any other FC `expected` stays the old record, so each changed byte counts as lost:
    // "1a2" over "AB " makes 3.
    if (IsNewFC(fc)) {
      expected.replace(kFCOffset, kFCWidth, fc);
      if (record_size == kShipSize) {
        expected.replace(kShipNameOffset, kShipNameWidth,
                         ReencodedTextField(expected.substr(kShipNameOffset, kShipNameWidth)));
      }
    }
    const size_t lost = DifferingBytes(expected, new_record);
    if (lost == 0) {
      result.changed.push_back(n);
      continue;
    }
    // The rewrite up to a page's end inside the record, the old bytes after it.
    bool cut = false;
    // Starts at the first page end past the record's start: with pages of 4,096, a record at 4,050
    // gives 4,096, hence a head of 46 bytes. A page end right at the record's start is passed
    // over, as nothing of the record lies before it. With a `page` of 0 the start equals the limit
    // and the loop never runs, so adding 0 cannot go on for ever.
    for (size_t boundary = page != 0 ? (start / page + 1) * page : start + record_size;
         !cut && boundary < start + record_size; boundary += page) {
      const size_t head = boundary - start;
      cut = IsNewFC(fc) && new_record.compare(0, head, expected, 0, head) == 0 &&
            new_record.compare(head, std::string::npos, old_record, head) == 0;
    }
    if (cut) {
      result.cut.push_back(n);
      continue;
    }
    result.torn.push_back(n);
    result.bytes_lost += lost;
    result.problems.push_back(
        label + (IsNewFC(fc) ? " changed outside its FC" : " got the FC " + Escaped(fc)) + ": " +
        std::to_string(lost) + " bytes differ, the first at offset " +
        std::to_string(FirstDifference(expected, new_record)) + " of the record\n  expected " +
        Escaped(expected, record_size) + "\n  written  " + Escaped(new_record, record_size));
  }
  // In a file shorter than the header, the leading bytes above already cover all of `before`, so
  // just what was added counts here: "" becoming "xy" loses 2 bytes.
  const size_t tail =
      before.size() < kHeaderSize ? before.size() : RecordOffset(record_size, whole + 1);
  const std::string old_tail = before.size() > tail ? before.substr(tail) : "";
  // substr throws for a start past the end, which a shortened file would have.
  const std::string new_tail = after.size() > tail ? after.substr(tail) : "";
  const size_t tail_lost = DifferingBytes(old_tail, new_tail);
  if (tail_lost != 0) {
    result.bytes_lost += tail_lost;
    result.problems.push_back("bytes after the last record changed");
  }
  return result;
}

}  // namespace testing_support
