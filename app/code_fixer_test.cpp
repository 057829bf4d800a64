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
#include "zarn/records/game.h"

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

// Each FC is the FC value of the next draw, in three digits.
TEST(RandomFCTest, IsTheFCValueOfTheNextDraw) {
  PortableRandom draws(7);
  PortableRandom same(7);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(std::string(RandomFC(draws).text), std::to_string(FCValueForDraw(same.Next()))) << i;
  }
}

TEST(RandomFCTest, ThreeDigitsSpreadOverTheRange) {
  PortableRandom draws(12345);
  std::set<std::string> seen;
  for (int i = 0; i < 20000; ++i) {
    const std::string fc(RandomFC(draws).text);
    ASSERT_TRUE(IsNewFC(fc)) << '"' << fc << '"';
    seen.insert(fc);
  }
  EXPECT_GT(seen.size(), 850u);
  EXPECT_TRUE(seen.count("100") && seen.count("999"));
}

// The code fixer on a game: which FCs a code matches, and what lands in the log, on the console
// and in the files.
class CodeFixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game_bytes_ = MakeGameBytes({{1, "A"},
                                 {2, "AB"},
                                 {3, "A7X"},
                                 {4, ""},
                                 {5, "a"},
                                 {6, "BA"},
                                 {7, "ABC"},
                                 {8, "A B"},
                                 {9, "AB "}},
                                {{1, "AB"}, {2, "ab"}, {500, "ABC"}});
  }

  // Writes the game afresh into the game directory and opens it.
  void OpenGame() {
    WriteGame(dir_.path(), game_bytes_, nullptr);
    game_.reset();
    ASSERT_TRUE(zarn::Game::Open(dir_.path().c_str(), zarn::GameOptions(), &game_).ok());
  }

  // The FCs of the planets and ships that a run changed, in the order of the changes.
  std::vector<std::string> ChangedFCs(const std::vector<int> &planets,
                                      const std::vector<int> &ships) {
    const std::string planet_file = ReadFileBytes(dir_.File("pdata.hst"));
    const std::string ship_file = ReadFileBytes(dir_.File("ship.hst"));
    std::vector<std::string> fcs;
    for (int n : planets) {
      fcs.push_back(planet_file.substr(PlanetOffset(n) + kFCOffset, kFCWidth));
    }
    for (int n : ships) {
      fcs.push_back(ship_file.substr(ShipOffset(n) + kFCOffset, kFCWidth));
    }
    return fcs;
  }

  std::string LogBody() {
    const std::string log = ReadFileBytes(dir_.File("zarn.log"));
    EXPECT_EQ(log.substr(0, kHeader.size()), kHeader);
    return log.substr(kHeader.size());
  }

  const std::string kHeader = "version\r\n\r\n";
  TempDir dir_;
  GameBytes game_bytes_;
  std::unique_ptr<zarn::Game> game_;
};

TEST_F(CodeFixerTest, CodeMatchesFCsThatBeginWithIt) {
  struct Case {
    const char *code;
    std::vector<int> planets;
    std::vector<int> ships;
  };
  // Each case runs on a fresh game; "AB " matches nothing because an FC read from the file has
  // lost its trailing space.
  for (const Case &c : {Case{"A", {1, 2, 3, 7, 8, 9}, {1, 500}}, Case{"AB", {2, 7, 9}, {1, 500}},
                        Case{"ABC", {7}, {500}}, Case{"a", {5}, {2}}, Case{"A ", {8}, {}},
                        Case{"AB ", {}, {}}, Case{"Q", {}, {}}}) {
    SCOPED_TRACE(c.code);
    ASSERT_NO_FATAL_FAILURE(OpenGame());
    LiveRun run("version");
    ASSERT_EQ(run.Begin(*game_), 0);
    CodeFixer fixer(*game_, run);
    ASSERT_TRUE(fixer.PrepareRecords(nullptr));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(fixer.ReplaceFCs(c.code));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fixer.FinishWrites());
    EXPECT_TRUE(run.End());
    std::string reports;
    for (int n : c.planets) {
      reports +=
          "Planet number " + std::to_string(n) + " has a \"" + c.code + "\" setting!  Changed!\r\n";
    }
    for (int n : c.ships) {
      reports +=
          "Ship number " + std::to_string(n) + " has a \"" + c.code + "\" setting!  Changed!\r\n";
    }
    EXPECT_EQ(LogBody(), reports);
    EXPECT_EQ(out, reports);
    EXPECT_EQ(
        ChangedRecords(game_bytes_.planets, ReadFileBytes(dir_.File("pdata.hst")), kPlanetSize),
        c.planets);
    EXPECT_EQ(ChangedRecords(game_bytes_.ships, ReadFileBytes(dir_.File("ship.hst")), kShipSize),
              c.ships);
  }
}

// The FCs written are RandomFC's for the seeded draws, one draw per change, in the order of the
// changes: planets before ships, code by code, a record changed again by a later code that its
// new FC begins with drawing again.
TEST_F(CodeFixerTest, FCsWrittenAreTheSeededDrawsOnePerChange) {
  ASSERT_NO_FATAL_FAILURE(OpenGame());
  LiveRun run("version");
  ASSERT_EQ(run.Begin(*game_), 0);
  CodeFixer fixer(*game_, run);
  const uint32_t seed = 1700000001;
  ASSERT_TRUE(fixer.PrepareRecords(nullptr, seed));
  testing::internal::CaptureStdout();
  ASSERT_TRUE(fixer.ReplaceFCs("ABC"));  // planet 7, ship 500
  ASSERT_TRUE(fixer.ReplaceFCs("A7"));   // planet 3
  EXPECT_TRUE(fixer.FinishWrites());
  static_cast<void>(testing::internal::GetCapturedStdout());
  PortableRandom draws(seed);
  std::vector<std::string> expected;
  for (int i = 0; i < 3; ++i) {
    expected.push_back(RandomFC(draws).text);
  }
  EXPECT_EQ(ChangedFCs({7, 3}, {500}),
            (std::vector<std::string>{expected[0], expected[2], expected[1]}));

  // A code that the first new FC begins with changes that record again, with the next draw.
  const std::string first_digit = expected[0].substr(0, 1);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(fixer.ReplaceFCs(first_digit.c_str()));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Planet number 7 has"), std::string::npos) << out;
  EXPECT_TRUE(fixer.FinishWrites());
  std::vector<int> again;
  for (int n : {7, 3}) {
    if (expected[n == 7 ? 0 : 2].substr(0, 1) == first_digit) {
      again.push_back(n);
    }
  }
  std::vector<std::string> redrawn;
  for (size_t i = 0; i < again.size(); ++i) {
    redrawn.push_back(RandomFC(draws).text);
  }
  std::vector<std::string> now;
  for (int n : again) {
    now.push_back(ChangedFCs({n}, {})[0]);
  }
  EXPECT_EQ(now, redrawn);
}

// Without a seed the draws follow from the clock when the records are prepared: the FCs written
// are those of the run seed of the time read just before or just after.
TEST_F(CodeFixerTest, PrepareRecordsSeedsFromTheClock) {
  ASSERT_NO_FATAL_FAILURE(OpenGame());
  LiveRun run("version");
  ASSERT_EQ(run.Begin(*game_), 0);
  CodeFixer fixer(*game_, run);
  const time_t before = time(nullptr);
  ASSERT_TRUE(fixer.PrepareRecords(nullptr));
  const time_t after = time(nullptr);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(fixer.ReplaceFCs("A"));
  static_cast<void>(testing::internal::GetCapturedStdout());
  EXPECT_TRUE(fixer.FinishWrites());
  const std::vector<std::string> written = ChangedFCs({1, 2, 3, 7, 8, 9}, {1, 500});
  bool matched = false;
  for (time_t now : {before, after}) {
    PortableRandom draws(RunSeed(now));
    std::vector<std::string> expected;
    for (size_t i = 0; i < written.size(); ++i) {
      expected.push_back(RandomFC(draws).text);
    }
    matched = matched || expected == written;
  }
  EXPECT_TRUE(matched);
}

// A dry run makes the same changes in copies of the tables: the same records, in the same
// order, with the same draws (a later code meets them), shown as would-be changes, and nothing
// is written or created.
TEST_F(CodeFixerTest, ADryRunChangesTheCopiesAlone) {
  ASSERT_NO_FATAL_FAILURE(OpenGame());
  DryRun dry;
  ASSERT_EQ(dry.Begin(*game_), 0);
  CodeFixer fixer(*game_, dry);
  ASSERT_TRUE(fixer.PrepareRecords(nullptr, 99));
  PortableRandom draws(99);
  const std::string first = RandomFC(draws).text;  // planet 7's, for the code ABC
  testing::internal::CaptureStdout();
  ASSERT_TRUE(fixer.ReplaceFCs("ABC"));
  ASSERT_TRUE(fixer.ReplaceFCs(first.c_str()));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(fixer.FinishWrites());
  EXPECT_TRUE(dry.End());
  const std::string line = "Planet number 7 has a \"ABC\" setting! Would be changed.\r\n";
  EXPECT_EQ(out.substr(0, line.size()), line);
  EXPECT_NE(out.find("Planet number 7 has a \"" + first + "\" setting! Would be changed."),
            std::string::npos)
      << out;
  EXPECT_EQ(game_->planets().FC(7), "ABC");
  EXPECT_EQ(ReadFileBytes(dir_.File("pdata.hst")), game_bytes_.planets);
  EXPECT_EQ(ReadFileBytes(dir_.File("ship.hst")), game_bytes_.ships);
  EXPECT_FALSE(FileExists(dir_.File("zarn.log")));
}

// The job as a front end of its own runs it: its code list a stream of its own, its console and
// its changes kept by its mode, the log as the command writes it.
TEST_F(CodeFixerTest, RunJobHandsEachChangeToTheMode) {
  class KeepingRun : public LiveRun {
   public:
    KeepingRun() : LiveRun("version") {}
    void Console(const char *text, size_t size) override { console.append(text, size); }
    void Changed(const Change &change) override { changes.push_back(change); }
    std::string console;
    std::vector<Change> changes;
  };
  ASSERT_NO_FATAL_FAILURE(OpenGame());
  FILE *codes = tmpfile();
  ASSERT_NE(codes, nullptr);
  fputs("ABC\r\nA7\n", codes);
  rewind(codes);
  KeepingRun run;
  EXPECT_EQ(RunJob(*game_, run, codes, 5), 0);
  EXPECT_TRUE(run.End());
  fclose(codes);
  PortableRandom draws(5);
  const std::string fcs[] = {RandomFC(draws).text, RandomFC(draws).text, RandomFC(draws).text};
  ASSERT_EQ(run.changes.size(), 3u);
  const struct {
    std::string kind;
    int number;
    std::string code, old_fc, new_fc;
  } expected[] = {{"planet", 7, "ABC", "ABC", fcs[0]},
                  {"ship", 500, "ABC", "ABC", fcs[1]},
                  {"planet", 3, "A7", "A7X", fcs[2]}};
  for (size_t i = 0; i < 3; ++i) {
    const Change &change = run.changes[i];
    EXPECT_EQ(change.kind, expected[i].kind) << i;
    EXPECT_EQ(change.number, expected[i].number) << i;
    EXPECT_EQ(change.code.text, expected[i].code) << i;
    EXPECT_EQ(change.old_fc.text, expected[i].old_fc) << i;
    EXPECT_EQ(change.new_fc.text, expected[i].new_fc) << i;
  }
  const std::string lines =
      "Planet number 7 has a \"ABC\" setting!  Changed!\r\n"
      "Ship number 500 has a \"ABC\" setting!  Changed!\r\n"
      "Planet number 3 has a \"A7\" setting!  Changed!\r\n";
  EXPECT_EQ(run.console, "\r\n" + lines + "\r\n");
  EXPECT_EQ(LogBody(), lines);
  EXPECT_EQ(ChangedFCs({7, 3}, {500}), (std::vector<std::string>{fcs[0], fcs[2], fcs[1]}));
}

TEST_F(CodeFixerTest, WriteFailureIsReportedAndStopsTheScan) {
#ifdef _WIN32
  GTEST_SKIP() << "a file this very process holds open can neither be renamed nor, for a "
                  "Wine run as root, made read-only here";
#endif
  ASSERT_NO_FATAL_FAILURE(OpenGame());
  LiveRun run("version");
  ASSERT_EQ(run.Begin(*game_), 0);
  CodeFixer fixer(*game_, run);
  ASSERT_TRUE(fixer.PrepareRecords(nullptr));
  // The planets are loaded; now another file takes the name of pdata.hst, into which the records
  // loaded must not go.
  ASSERT_EQ(rename(dir_.File("pdata.hst").c_str(), dir_.File("pdata.old").c_str()), 0);
  WriteFileBytes(dir_.File("pdata.hst"), game_bytes_.planets);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(fixer.ReplaceFCs("AB"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Couldn't write data of planet 2!\r\n");
  EXPECT_TRUE(run.End());
  EXPECT_EQ(ReadFileBytes(dir_.File("pdata.old")), game_bytes_.planets);
  EXPECT_EQ(LogBody(), "Error: Couldn't write data of planet 2!\r\n");
  EXPECT_EQ(ReadFileBytes(dir_.File("ship.hst")), game_bytes_.ships);
  EXPECT_EQ(ReadFileBytes(dir_.File("pdata.hst")), game_bytes_.planets);
}

}  // namespace
