/*
 * Turns what the framework-free helpers return into non-fatal test failures, so a test runs on and
 * can report further faults.
 */
#include "testing/game_fixture.h"

#include <gtest/gtest.h>

namespace testing_support {

void WriteGame(const std::string &dir, const GameBytes &game, const char *code_list) {
  if (!WriteGameFiles(dir, game, code_list)) {
    ADD_FAILURE() << "cannot write the game files into " << dir;
  }
}

std::vector<int> ChangedRecords(const std::string &before, const std::string &after,
                                size_t record_size) {
  const FileComparison comparison = CompareGameFile(before, after, record_size);
  for (const std::string &problem : comparison.problems) {
    // Any record size other than kShipSize is reported as pdata.hst.
    ADD_FAILURE() << (record_size == kShipSize ? "ship.hst: " : "pdata.hst: ") << problem;
  }
  return comparison.changed;
}

}  // namespace testing_support
