// Fixture games for the tests of the command, on top of the framework-free game bytes: writing a
// game and judging its files afterwards fail the running test (gtest) where something is wrong.
#ifndef ZARN_TESTING_GAME_FIXTURE_H_
#define ZARN_TESTING_GAME_FIXTURE_H_

#include <cstddef>
#include <string>
#include <vector>

#include "testing/game_bytes.h"
#include "testing/game_layout.h"

namespace testing_support {

// Writes pdata.hst, ship.hst and, unless null, zarn.ini into `dir`; a failure fails the test.
void WriteGame(const std::string &dir, const GameBytes &game, const char *code_list);

// Compares a game file before and after a run (CompareGameFile): every fault it finds fails the
// test. Returns the numbers of the records rewritten as a run may rewrite them.
std::vector<int> ChangedRecords(const std::string &before, const std::string &after,
                                size_t record_size);

}  // namespace testing_support

#endif  // ZARN_TESTING_GAME_FIXTURE_H_
