// The scan of the code fixer run twice over one game of FCs and one code list: through the
// FC index (app/fc_index.h) and the plain way, every FC compared with every code by strncmp.
// Each record a pass hands out gets what the case's own draws say: a new FC of three digits as
// zarn draws them, any other FC, its own FC again, or a new FC and the end of that pass (as a
// failed write ends it). Both runs take the same draws as long as they hand out the same records,
// so their outcomes are equal exactly when the index hands out what the plain scan does.
// Nothing here needs a test framework.
#ifndef ZARN_TESTING_FC_SCANS_H_
#define ZARN_TESTING_FC_SCANS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

// The FCs of records that hold theirs as the member `fc` (an XString, unset reading as ""), as an
// FC scan reads its source: record n is records[n].
template <typename Record>
struct RecordFCs {
  const std::vector<Record> &records;
  std::string_view FC(int number) const {
    return static_cast<const char *>(records[static_cast<size_t>(number)].fc);
  }
};

struct ScanCase {
  std::vector<std::string> fcs;    // the FC of records 1..N as read from a file (fcs[0] unused)
  std::vector<bool> unset;         // records whose FC is unset rather than read (same size)
  std::vector<std::string> codes;  // none holds a NUL
  uint32_t seed = 1;               // the draws
  int plain_passes = 0;            // those of the index before it is built (FCIndex)
};

struct ScanOutcome {
  std::vector<std::pair<size_t, int>> handed;  // (code, record), in order
  std::vector<std::string> fcs;                // every record's FC at the end
  bool operator==(const ScanOutcome &other) const {
    return handed == other.handed && fcs == other.fcs;
  }
};

// A case from any bytes: the record count (1 to 500), the FCs (three bytes each from a small
// alphabet of letters, digits, spaces, tabs, NULs and a high byte, read as a game file's text
// field reads), the codes (mostly one to three bytes, now and then none or four; often digits,
// often repeated), the plain passes (none, one, three or sixteen) and the seed.
// Bytes past the end of the input come from a generator seeded by them.
ScanCase ScanCaseFromBytes(const uint8_t *data, size_t size);

ScanOutcome PlainScans(const ScanCase &scan_case);
ScanOutcome IndexedScans(const ScanCase &scan_case);

// Where two outcomes part, in words, for a failure message ("" when they are equal).
std::string Difference(const ScanCase &scan_case, const ScanOutcome &plain,
                       const ScanOutcome &indexed);

}  // namespace testing_support

#endif  // ZARN_TESTING_FC_SCANS_H_
