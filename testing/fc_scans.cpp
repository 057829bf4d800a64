/*
 * Turns raw bytes into a scan case, runs the case once by plain comparison and once through
 * FCIndex, and puts the first disagreement into words. The case fixes all that varies, the seed of
 * the draws included, so equal input bytes give equal runs. Both scans start from fresh records
 * and fresh draws and pass each record they hand out to the same Handle, so a run that hands out
 * one record more or less takes different draws from there on.
 */
#include "testing/fc_scans.h"

#include <cstdio>
#include <cstring>

#include "app/fc_index.h"
#include "zarn/gamefiles/field_codec.h"
#include "zarn/strings/xstring.h"

namespace testing_support {

namespace {

struct Record {
  zarn::XString fc;
};

// The input's bytes, then those of a xorshift generator seeded by them.
class ByteSource {
 public:
  ByteSource(const uint8_t *data, size_t size) : data_(data), size_(size) {
    for (size_t i = 0; i < size; ++i) {
      state_ = (state_ ^ data[i]) * 16777619u;
    }
    // Xorshift turns a state of 0 into 0 for ever; setting the lowest bit rules that out.
    state_ |= 1;
  }
  uint8_t Next() {
    if (at_ < size_) {
      return data_[at_++];
    }
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<uint8_t>(state_ >> 11);
  }

 private:
  const uint8_t *data_;
  size_t size_;
  size_t at_ = 0;
  uint32_t state_ = 2166136261u;
};

// Bytes an FC can hold once read, and some it cannot (the NUL ends it, white space at its end
// goes); codes hold no NUL. Digits come often: zarn's own FCs are digits.
const char kFCBytes[] = {'A', 'B', '1', '2', '9', ' ', '\t', '\0', '\xE9', 'a'};
const char kCodeBytes[] = {'A', 'B', '1', '2', '9', '1', ' ', '\t', '\xE9', 'a'};

std::string FCFromFile(ByteSource &bytes) {
  char field[3];
  for (char &c : field) {
    c = kFCBytes[bytes.Next() % sizeof kFCBytes];
  }
  const zarn::XString text = zarn::DecodeText(field, sizeof field, 3);
  return std::string(text);
}

class Draws {
 public:
  explicit Draws(uint32_t seed) : state_(seed | 1) {}
  uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so the lowest eight are dropped
    // before callers take a remainder.
    return state_ >> 8;
  }

 private:
  uint32_t state_;
};

// Gives the handed record what the next draw says; true when the pass ends after it.
bool Handle(Record &record, Draws &draws) {
  // Of the ten values, 0 to 5 write a number from 100 to 999, 6 writes an arbitrary FC, 7 leaves
  // the record alone, 8 writes the same text back and 9 writes a number; 8 and 9 also end the
  // pass.
  const uint32_t action = draws.Next() % 10;
  if (action <= 5 || action == 9) {
    record.fc.Format("%u", 100 + draws.Next() % 900);
  } else if (action == 6) {
    char field[3];
    for (char &c : field) {
      c = kFCBytes[draws.Next() % sizeof kFCBytes];
    }
    record.fc = zarn::DecodeText(field, sizeof field, 3);
  } else if (action == 8) {
    const std::string same(record.fc);
    record.fc = same.c_str();  // put back as it was
  }
  return action >= 8;
}

// Index 0 stays an empty placeholder, so that a record's number is its index. An unset record
// keeps the XString it was constructed with instead of being assigned a text.
std::vector<Record> Records(const ScanCase &scan_case) {
  std::vector<Record> records(scan_case.fcs.size());
  for (size_t n = 1; n < records.size(); ++n) {
    if (!scan_case.unset[n]) {
      records[n].fc = scan_case.fcs[n].c_str();
    }
  }
  return records;
}

ScanOutcome Outcome(std::vector<std::pair<size_t, int>> handed,
                    const std::vector<Record> &records) {
  ScanOutcome outcome{std::move(handed), {}};
  // Leaves out index 0, so record n lands at fcs[n - 1]; Difference adds the 1 back.
  for (size_t n = 1; n < records.size(); ++n) {
    outcome.fcs.emplace_back(records[n].fc);
  }
  return outcome;
}

std::string Escaped(const std::string &text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c >= 32 && c < 127 && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

}  // namespace

ScanCase ScanCaseFromBytes(const uint8_t *data, size_t size) {
  ByteSource bytes(data, size);
  ScanCase scan_case;
  const int low = bytes.Next();
  // `low` is read in a statement of its own because the operands of | have no fixed order of
  // evaluation. Bytes 0xF4 and 0x01 make 500, whose remainder is 0, hence one record.
  const int count = 1 + (low | bytes.Next() << 8) % 500;
  scan_case.fcs.assign(static_cast<size_t>(count) + 1, "");
  scan_case.unset.assign(scan_case.fcs.size(), false);
  for (int n = 1; n <= count; ++n) {
    scan_case.fcs[n] = FCFromFile(bytes);
    scan_case.unset[n] = bytes.Next() % 64 == 0;
  }
  const int codes = 1 + bytes.Next() % 48;
  for (int i = 0; i < codes; ++i) {
    const uint8_t shape = bytes.Next();
    // The first code has no earlier one to repeat: without `i > 0` the remainder would be taken by
    // a size of 0.
    if (i > 0 && shape % 4 == 0) {
      scan_case.codes.push_back(scan_case.codes[bytes.Next() % scan_case.codes.size()]);
      continue;
    }
    // A shape of 17 gives an empty code, 18 one of four bytes, longer than the FC field, and 5 one
    // of three (1 + 5 % 3).
    const size_t length = shape % 16 == 1 ? 0 : shape % 16 == 2 ? 4 : 1 + shape % 3;
    std::string code;
    for (size_t c = 0; c < length; ++c) {
      code += kCodeBytes[bytes.Next() % sizeof kCodeBytes];
    }
    scan_case.codes.push_back(code);
  }
  const int plain_passes[] = {0, 1, 3, 16};
  scan_case.plain_passes = plain_passes[bytes.Next() % 4];
  for (int i = 0; i < 4; ++i) {
    // Four shifts by eight push the initial 1 out of the 32 bits, so the seed is just these four
    // bytes, the first one highest.
    scan_case.seed = scan_case.seed << 8 | bytes.Next();
  }
  return scan_case;
}

ScanOutcome PlainScans(const ScanCase &scan_case) {
  std::vector<Record> records = Records(scan_case);
  std::vector<std::pair<size_t, int>> handed;
  Draws draws(scan_case.seed);
  for (size_t k = 0; k < scan_case.codes.size(); ++k) {
    const char *code = scan_case.codes[k].c_str();
    const size_t length = strlen(code);
    for (size_t n = 1; n < records.size(); ++n) {
      // Compares only as many bytes as the code has, so "1" matches an FC of "123" and an empty
      // code matches each record. A later code can also match an FC that Handle wrote for an
      // earlier one.
      if (strncmp(records[n].fc, code, length) != 0) {
        continue;
      }
      handed.emplace_back(k, static_cast<int>(n));
      if (Handle(records[n], draws)) {
        break;
      }
    }
  }
  return Outcome(std::move(handed), records);
}

ScanOutcome IndexedScans(const ScanCase &scan_case) {
  std::vector<Record> records = Records(scan_case);
  std::vector<std::pair<size_t, int>> handed;
  Draws draws(scan_case.seed);
  FCIndex index(scan_case.plain_passes);
  const int count = static_cast<int>(records.size()) - 1;
  for (size_t k = 0; k < scan_case.codes.size(); ++k) {
    const RecordFCs<Record> fcs{records};
    FCScan<RecordFCs<Record>> scan(index, fcs, count, scan_case.codes[k].c_str());
    for (int n = scan.Next(); n != 0; n = scan.Next()) {
      handed.emplace_back(k, n);
      const bool last = Handle(records[static_cast<size_t>(n)], draws);
      // Comes before the break because the index outlives this scan: the draw that ends a pass may
      // have written a new FC, which the next code's scan has to see.
      scan.Changed(n);
      if (last) {
        break;
      }
    }
  }
  return Outcome(std::move(handed), records);
}

std::string Difference(const ScanCase &scan_case, const ScanOutcome &plain,
                       const ScanOutcome &indexed) {
  if (plain == indexed) {
    return "";
  }
  size_t i = 0;
  // When one list is the start of the other, `i` stops at the shorter one's end and `at` says
  // "nothing more" for it. When the lists agree, it says so for both, and the FCs compared below
  // hold the difference.
  while (i < plain.handed.size() && i < indexed.handed.size() &&
         plain.handed[i] == indexed.handed[i]) {
    ++i;
  }
  auto at = [&](const ScanOutcome &outcome) {
    if (i >= outcome.handed.size()) {
      return std::string("nothing more");
    }
    const auto &[code, record] = outcome.handed[i];
    return "code " + std::to_string(code) + " " + Escaped(scan_case.codes[code]) + ", record " +
           std::to_string(record);
  };
  std::string text = std::to_string(scan_case.fcs.size() - 1) + " records, " +
                     std::to_string(scan_case.codes.size()) + " codes, " +
                     std::to_string(scan_case.plain_passes) + " plain passes; hand-out " +
                     std::to_string(i) + ": plain scan " + at(plain) + ", index " + at(indexed);
  for (size_t n = 0; n < plain.fcs.size() && n < indexed.fcs.size(); ++n) {
    if (plain.fcs[n] != indexed.fcs[n]) {
      text += "; record " + std::to_string(n + 1) + " ends with FC " + Escaped(plain.fcs[n]) +
              " / " + Escaped(indexed.fcs[n]);
      break;
    }
  }
  return text;
}

}  // namespace testing_support
