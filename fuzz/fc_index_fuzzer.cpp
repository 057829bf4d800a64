// Fuzz target: any bytes as a game of FCs, a code list and the draws that decide what becomes of
// each record a pass hands out (testing/fc_scans.h).
//
// Invariant, for every input: the scan through the code fixer's FC index hands out the same
// records, in the same order, as the plain scan that compares every FC with every code, and
// leaves every record with the same FC.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "testing/fc_scans.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const testing_support::ScanCase scan_case = testing_support::ScanCaseFromBytes(data, size);
  const testing_support::ScanOutcome plain = testing_support::PlainScans(scan_case);
  const testing_support::ScanOutcome indexed = testing_support::IndexedScans(scan_case);
  FUZZ_CHECK(plain == indexed, "%s",
             testing_support::Difference(scan_case, plain, indexed).c_str());
  return 0;
}
