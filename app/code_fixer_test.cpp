#include "app/code_fixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/portable_random.h"
#include "testing/files.h"
#include "testing/game_fixture.h"
#include "testing/test_support.h"
#include "zarn/gamefiles/game_directory.h"

using zarn::SetGameDirectory;
using zarn::XString;

namespace {

using namespace testing_support;

// The FC the generator's draw r maps to, by the floating-point formula the mapping reproduces.
uint32_t FloatingFCValue(uint32_t r) {
  const uint32_t n = static_cast<uint32_t>(r * 999.0 * 4.656612873077393e-10);
  return n + 1 <= 99 ? n + 101 : n + 1;
}

TEST(FCValueForDrawTest, EdgeValues) {
  EXPECT_EQ(FCValueForDraw(0), 101u);
  EXPECT_EQ(FCValueForDraw(2147483647), 999u);
  // n = 99 exactly for the draws from ceil(99 * 2^31 / 999) to ceil(100 * 2^31 / 999) - 1.
  const uint32_t first99 = static_cast<uint32_t>((99ull << 31) / 999 + 1);
  const uint32_t first100 = static_cast<uint32_t>((100ull << 31) / 999 + 1);
  for (uint32_t r : {first99, first99 + 1, (first99 + first100) / 2, first100 - 1}) {
    EXPECT_EQ(FCValueForDraw(r), 100u) << r;
  }
  EXPECT_EQ(FCValueForDraw(first99 - 1), 199u);  // n = 98
  EXPECT_EQ(FCValueForDraw(first100), 101u);     // n = 100
}

// At both sides of every step of n the integer mapping agrees with the floating-point one, and
// 101..199 come from two values of n each, every other FC from one.
TEST(FCValueForDrawTest, AgreesWithFloatingFormulaAtEveryStep) {
  std::map<uint32_t, int> steps_per_value;
  for (uint64_t n = 0; n <= 998; ++n) {
    const uint32_t first = static_cast<uint32_t>(n == 0 ? 0 : ((n << 31) - 1) / 999 + 1);
    for (uint32_t r : {first, first == 0 ? 0u : first - 1}) {
      ASSERT_EQ(FCValueForDraw(r), FloatingFCValue(r)) << "r = " << r;
    }
    const uint32_t value = FCValueForDraw(first);
    ASSERT_GE(value, 100u);
    ASSERT_LE(value, 999u);
    ++steps_per_value[value];
  }
  EXPECT_EQ(steps_per_value.size(), 900u);
  for (const auto &[value, steps] : steps_per_value) {
    EXPECT_EQ(steps, value >= 101 && value <= 199 ? 2 : 1) << value;
  }
}

TEST(RandomFCTest, RunSeedIsTheTimeMadeOdd) {
  for (const auto &[now, seed] : std::vector<std::pair<int64_t, unsigned>>{
           {0, 1}, {1, 1}, {2, 3}, {1766400000, 1766400001}, {1766400001, 1766400001}}) {
    EXPECT_EQ(RunSeed(now), seed) << now;
  }
}

// A run's clock must go on after 2038: where time_t has 32 bits, time() fails from then on and
// every run would draw the same FCs. Time | 1 gives an even second the seed of the odd one after
// it, so the pair starts at an odd second, 2^31 + 1 (2038-01-19 03:14:09 UTC), whose neighbour
// is even: the seeds must still differ.
TEST(RandomFCTest, SecondsAfter2038GiveDifferentSeeds) {
  const int64_t after_2038 = (int64_t{1} << 31) + 1;
  const time_t now = static_cast<time_t>(after_2038);
  ASSERT_EQ(static_cast<int64_t>(now), after_2038) << "time_t cannot hold a time after 2038";
  EXPECT_NE(RunSeed(now), RunSeed(now + 1));
  EXPECT_EQ(RunSeed(now), 2147483649u);
  EXPECT_EQ(RunSeed(now + 1), 2147483651u);
}

// Each FC is the FC value of the next draw; which generator the draws come from is
// app/portable_random's business.
TEST(RandomFCTest, IsTheFCValueOfTheNextDraw) {
  SeedDraws(7);
  std::vector<std::string> drawn;
  for (int i = 0; i < 50; ++i) {
    drawn.push_back(std::string(RandomFC()));
  }
  SeedDraws(7);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(drawn[i], std::to_string(FCValueForDraw(Draw()))) << i;
  }
}

TEST(RandomFCTest, ThreeDigitsSpreadOverTheRange) {
  SeedDraws(12345);
  std::set<std::string> seen;
  for (int i = 0; i < 20000; ++i) {
    const std::string fc(RandomFC());
    ASSERT_TRUE(IsNewFC(fc)) << '"' << fc << '"';
    seen.insert(fc);
  }
  EXPECT_GT(seen.size(), 850u);
  EXPECT_TRUE(seen.count("100") && seen.count("999"));
}

// ReplaceFCs on a loaded game: which FCs a code matches, and what lands in the log and files.
class ReplaceFCsTest : public ::testing::Test {
 protected:
  void SetUp() override { LoadGame(); }
  void TearDown() override { ReleaseGame(); }

  // Writes the game afresh into the game directory, loads it and starts an empty log.
  void LoadGame() {
    game_ = MakeGameBytes({{1, "A"},
                           {2, "AB"},
                           {3, "A7X"},
                           {4, ""},
                           {5, "a"},
                           {6, "BA"},
                           {7, "ABC"},
                           {8, "A B"},
                           {9, "AB "}},
                          {{1, "AB"}, {2, "ab"}, {500, "ABC"}});
    WriteGame(dir_.path(), game_, nullptr);
    SetGameDirectory(dir_.path().c_str());
    log_ = tmpfile();
    ASSERT_NE(log_, nullptr);
    ASSERT_TRUE(PrepareRecords(log_, nullptr));
  }
  void ReleaseGame() {
    ReleaseRecords();
    if (log_ != nullptr) {
      fclose(log_);
      log_ = nullptr;
    }
  }
  // The game as a test starts with it, on disk and in memory, whatever the test did to it.
  void ReloadGame() {
    ReleaseGame();
    LoadGame();
  }
  std::string LogText() { return StreamBytes(log_); }

  TempDir dir_;
  GameBytes game_;
  FILE *log_ = nullptr;
};

TEST_F(ReplaceFCsTest, CodeMatchesFCsThatBeginWithIt) {
  struct Case {
    const char *code;
    std::vector<int> planets;
    std::vector<int> ships;
  };
  // Each case runs on a freshly loaded game; "AB " matches nothing because an FC read from the
  // file has lost its trailing space.
  for (const Case &c : {Case{"A", {1, 2, 3, 7, 8, 9}, {1, 500}}, Case{"AB", {2, 7, 9}, {1, 500}},
                        Case{"ABC", {7}, {500}}, Case{"a", {5}, {2}}, Case{"A ", {8}, {}},
                        Case{"AB ", {}, {}}, Case{"Q", {}, {}}}) {
    SCOPED_TRACE(c.code);
    ASSERT_NO_FATAL_FAILURE(ReloadGame());
    testing::internal::CaptureStdout();
    ASSERT_TRUE(ReplaceFCs(c.code, log_));
    const std::string out = testing::internal::GetCapturedStdout();
    std::string reports;
    for (int n : c.planets) {
      reports +=
          "Planet number " + std::to_string(n) + " has a \"" + c.code + "\" setting!  Changed!\r\n";
    }
    for (int n : c.ships) {
      reports +=
          "Ship number " + std::to_string(n) + " has a \"" + c.code + "\" setting!  Changed!\r\n";
    }
    EXPECT_EQ(LogText(), reports);
    EXPECT_EQ(out, reports);
    EXPECT_EQ(ChangedRecords(game_.planets, ReadFileBytes(dir_.File("pdata.hst")), kPlanetSize),
              c.planets);
    EXPECT_EQ(ChangedRecords(game_.ships, ReadFileBytes(dir_.File("ship.hst")), kShipSize),
              c.ships);
  }
}

// The FCs of a run follow from the clock at its start: the same as after seeding with the
// run seed of the time read just before or just after the records were prepared.
TEST_F(ReplaceFCsTest, PrepareRecordsSeedsFromTheClock) {
  ReleaseGame();
  const time_t before = time(nullptr);
  ASSERT_NO_FATAL_FAILURE(LoadGame());
  std::vector<std::string> drawn;
  for (int i = 0; i < 20; ++i) {
    drawn.push_back(std::string(RandomFC()));
  }
  const time_t after = time(nullptr);
  bool matched = false;
  for (time_t now : {before, after}) {
    SeedDraws(RunSeed(now));
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) {
      expected.push_back(std::string(RandomFC()));
    }
    matched = matched || expected == drawn;
  }
  EXPECT_TRUE(matched);
}

TEST_F(ReplaceFCsTest, WriteFailureIsReportedAndStopsTheScan) {
  // The planets are loaded; now the game directory is one without pdata.hst, so the first write
  // back cannot open it. (Removing the file would not do on Windows, which keeps a file that the
  // run holds open from being removed.)
  TempDir elsewhere;
  SetGameDirectory(elsewhere.path().c_str());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ReplaceFCs("AB", log_));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Couldn't write data of planet 2!\r\n");
  EXPECT_EQ(LogText(), "Error: Couldn't write data of planet 2!\r\n");
  EXPECT_EQ(ReadFileBytes(dir_.File("ship.hst")), game_.ships);
  EXPECT_EQ(ReadFileBytes(dir_.File("pdata.hst")), game_.planets);
}

}  // namespace
