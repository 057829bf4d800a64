#include "app/fc_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testing/fc_scans.h"
#include "zarn/strings/xstring.h"

namespace {

struct Record {
  zarn::XString fc;
};

// Records 1..fcs.size(); a null FC stays unset.
std::vector<Record> MakeRecords(const std::vector<const char *> &fcs) {
  std::vector<Record> records(fcs.size() + 1);
  for (size_t n = 0; n < fcs.size(); ++n) {
    if (fcs[n] != nullptr) {
      records[n + 1].fc = fcs[n];
    }
  }
  return records;
}

using Scan = FCScan<testing_support::RecordFCs<Record>>;

std::vector<int> Pass(FCIndex &index, std::vector<Record> &records, const char *code) {
  std::vector<int> handed;
  const testing_support::RecordFCs<Record> fcs{records};
  Scan scan(index, fcs, static_cast<int>(records.size()) - 1, code);
  for (int n = scan.Next(); n != 0; n = scan.Next()) {
    handed.push_back(n);
  }
  return handed;
}

// A code matches the FCs that begin with it, byte for byte, as C strings: never one shorter
// than the code, and a space or a high byte inside an FC is a byte like any other.
TEST(FCScanTest, HandsOutTheRecordsWhoseFCBeginsWithTheCode) {
  std::vector<Record> records =
      MakeRecords({"ABC", "AB", "A", "B A", "A B", "1 2", "\xE9X", "", nullptr, "ABC", "12", "a"});
  FCIndex index(0);  // indexed from the first pass on
  const struct {
    const char *code;
    std::vector<int> handed;
  } cases[] = {
      {"A", {1, 2, 3, 5, 10}},
      {"AB", {1, 2, 10}},
      {"ABC", {1, 10}},
      {"ABCD", {}},  // longer than any FC
      {"A ", {5}},   // not the FC A, which has no space at its end
      {"a", {12}},
      {"B", {4}},
      {"B A", {4}},
      {"1", {6, 11}},
      {"1 ", {6}},
      {"12", {11}},
      {"\xE9", {7}},
      {"\xE9X", {7}},
      {"X", {}},
      {"", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},  // strncmp over no bytes
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Pass(index, records, c.code), c.handed) << "code \"" << c.code << "\"";
  }
}

// What the caller makes of a record is seen by the passes after, never by the pass it was
// handed out in, and a record is found wherever its bit falls in the sets (64 to a word).
TEST(FCScanTest, ChangedFCsCountFromTheNextPassOn) {
  std::vector<const char *> fcs(200, "Z");
  for (int n : {1, 63, 64, 65, 127, 128, 200}) {
    fcs[static_cast<size_t>(n - 1)] = "1AB";
  }
  std::vector<Record> records = MakeRecords(fcs);
  FCIndex index(0);  // indexed from the first pass on
  std::vector<int> handed;
  {
    const testing_support::RecordFCs<Record> fcs{records};
    Scan scan(index, fcs, 200, "1");
    for (int n = scan.Next(); n != 0; n = scan.Next()) {
      handed.push_back(n);
      // Still beginning with 1 for some, no longer for others: none comes back in this pass.
      records[static_cast<size_t>(n)].fc = n % 2 == 0 ? "123" : "Z9";
      scan.Changed(n);
    }
    EXPECT_EQ(scan.Next(), 0);  // and the pass stays at its end
  }
  EXPECT_EQ(handed, (std::vector<int>{1, 63, 64, 65, 127, 128, 200}));
  EXPECT_EQ(Pass(index, records, "12"), (std::vector<int>{64, 128, 200}));
  EXPECT_EQ(Pass(index, records, "Z9"), (std::vector<int>{1, 63, 65, 127}));
  EXPECT_EQ(Pass(index, records, "1AB"), std::vector<int>{});
  EXPECT_EQ(Pass(index, records, "Z").size(), 200u - 7 + 4);  // the Zs and the new Z9s
}

// A pass left part way, as a failed write leaves it, after its record's FC was changed: the next
// pass sees that record under its new FC only.
TEST(FCScanTest, APassLeftPartWayLeavesTheIndexTrue) {
  std::vector<Record> records = MakeRecords({"AA", "AB", "AC"});
  FCIndex index(0);  // indexed from the first pass on
  {
    const testing_support::RecordFCs<Record> fcs{records};
    Scan scan(index, fcs, 3, "A");
    ASSERT_EQ(scan.Next(), 1);
    ASSERT_EQ(scan.Next(), 2);
    records[2].fc = "555";
    scan.Changed(2);
  }
  EXPECT_EQ(Pass(index, records, "A"), (std::vector<int>{1, 3}));
  EXPECT_EQ(Pass(index, records, "5"), std::vector<int>{2});
  // A fresh set of records (the next game) once the index is cleared.
  index.Clear();
  std::vector<Record> next = MakeRecords({"5", "A"});
  EXPECT_EQ(Pass(index, next, "5"), std::vector<int>{1});
}

// The index against the plain scan, on random games and code lists with every kind of
// hand-out: new FCs, odd FCs, FCs put back as they were, and passes cut short.
TEST(FCScanTest, HandsOutWhatThePlainScanDoesOnRandomGames) {
  uint32_t state = 12345;
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<uint8_t> bytes(static_cast<size_t>(trial % 7 == 0 ? 8 : 64 + trial % 200));
    for (uint8_t &b : bytes) {
      state = state * 1103515245u + 12345u;
      b = static_cast<uint8_t>(state >> 16);
    }
    const testing_support::ScanCase scan_case =
        testing_support::ScanCaseFromBytes(bytes.data(), bytes.size());
    const testing_support::ScanOutcome plain = testing_support::PlainScans(scan_case);
    const testing_support::ScanOutcome indexed = testing_support::IndexedScans(scan_case);
    ASSERT_EQ(testing_support::Difference(scan_case, plain, indexed), "") << "trial " << trial;
  }
}

}  // namespace
