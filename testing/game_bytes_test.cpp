// The rules that every test, fuzz target and fault trial judges zarn's results by: if one of
// them passed damage, every check built on it would pass the same damage unseen.
#include "testing/game_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace testing_support;

// Both limits, 100 and 999, are accepted. The rejected texts miss the form in different ways: a
// leading zero, a letter, a space, a wrong length, a NUL or a byte above 127.
TEST(GameLayoutTest, NewFCIsANumberFrom100To999) {
  for (const char *fc : {"100", "999", "505"}) {
    EXPECT_TRUE(IsNewFC(fc)) << fc;
  }
  // The sample with a NUL has its length given, or the string would end after "1"; its literal is
  // split because \0 followed by 2 would read as one octal escape.
  for (const std::string &fc :
       std::vector<std::string>{"099", "000", "1a2", "12", "12 ", " 12", "1000", "", "\xB9\x39\x39",
                                std::string("1\0"
                                            "2",
                                            3)}) {
    EXPECT_FALSE(IsNewFC(fc)) << Escaped(fc);
  }
}

// Ties three helpers to one table: ReencodedTextField keeps the field's width, FieldText gives the
// same without the trailing spaces, and FieldTextLength gives the length of that text.
TEST(GameLayoutTest, ReencodedTextFieldCutsAtNulAndTrimsWhiteSpace) {
  struct Case {
    std::string field;
    std::string reencoded;
  };
  const std::vector<Case> cases = {
      {"Ship 1", "Ship 1"},
      {std::string("AB\0CD ", 6), "AB    "},
      {"A\t\n\v\f\r ", "A      "},
      {" A\x08", " A\x08"},              // 8 is no white space, and leading spaces stay
      {"\xA0\xE9\x85", "\xA0\xE9\x85"},  // neither is any byte above 127
      {std::string("\0abc", 4), "    "},
      {"", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ReencodedTextField(c.field), c.reencoded) << Escaped(c.field);
    // For a field of spaces only, find_last_not_of returns npos, and adding 1 wraps it to 0, the
    // length wanted.
    const size_t length = c.reencoded.find_last_not_of(' ') + 1;
    EXPECT_EQ(FieldText(c.field), c.reencoded.substr(0, length)) << Escaped(c.field);
    EXPECT_EQ(FieldTextLength(c.field.data(), c.field.size()), length) << Escaped(c.field);
  }
}

// Each way a game file can come out of a run, and what the comparison must make of it.
TEST(CompareGameFileTest, TellsRewritesFromDamage) {
  const GameBytes game = MakeGameBytes({{4, "AB"}}, {{4, "AB"}}, 9);
  std::string name_padding = game.ships;
  // Record 4's name is "Ship 4", six bytes, so the other 14 of the 20 become NULs and a tab. Plain
  // spaces would re-encode to themselves and could not show whether the name was rewritten.
  name_padding.replace(ShipOffset(4) + kShipNameOffset + 6, 14, std::string(13, '\0') + "\t");
  auto with = [](std::string bytes, size_t at, const std::string &text) {
    return bytes.replace(at, text.size(), text);
  };
  auto flipped = [](std::string bytes, size_t at) {
    // Flipping one bit changes the byte whatever the random fill put there, so exactly one byte
    // differs.
    bytes.at(at) ^= 1;
    return bytes;
  };
  const size_t planet_fc = PlanetOffset(4) + kFCOffset;
  const size_t ship_fc = ShipOffset(4) + kFCOffset;
  const size_t name = ShipOffset(4) + kShipNameOffset;
  struct Case {
    const char *name;
    bool ship;
    std::string before;
    std::string after;
    std::vector<int> changed;
    std::vector<int> torn;
    size_t bytes_lost;
    size_t problems;
  };
  // The last four columns are changed, torn, bytes lost and problems. The counts follow from the
  // bytes: "1a2" against "AB " differs in 3, "ship 4" against "Ship 4" in 1, and a name re-encoded
  // without a new FC in all 14 padding bytes. Where the length changes there are two problems, one
  // for the length and one for the record or tail it touches.
  const std::vector<Case> cases = {
      {"nothing changed", false, game.planets, game.planets, {}, {}, 0, 0},
      {"a new FC", false, game.planets, with(game.planets, planet_fc, "123"), {4}, {}, 0, 0},
      {"a new FC in the last record",
       false,
       game.planets,
       with(game.planets, PlanetOffset(500) + kFCOffset, "999"),
       {500},
       {},
       0,
       0},
      {"a new FC and a NUL-padded name re-encoded",
       true,
       name_padding,
       with(with(name_padding, ship_fc, "555"), name + 6, std::string(14, ' ')),
       {4},
       {},
       0,
       0},
      {"a name re-encoded without a new FC",
       true,
       name_padding,
       with(name_padding, name + 6, std::string(14, ' ')),
       {},
       {4},
       14,
       1},
      {"a new FC and a name that does not re-encode so",
       true,
       game.ships,
       with(with(game.ships, ship_fc, "555"), name, "ship 4"),
       {},
       {4},
       1,
       1},
      {"an FC of letters",
       false,
       game.planets,
       with(game.planets, planet_fc, "1a2"),
       {},
       {4},
       3,
       1},
      {"an FC of 099", false, game.planets, with(game.planets, planet_fc, "099"), {}, {4}, 3, 1},
      {"a flipped byte outside the FC",
       false,
       game.planets,
       flipped(game.planets, PlanetOffset(7) + 30),
       {},
       {7},
       1,
       1},
      {"a torn record: new FC, one byte of the next field new",
       true,
       game.ships,
       flipped(with(game.ships, ship_fc, "123"), ship_fc + 3),
       {},
       {4},
       1,
       1},
      {"the leading bytes", false, game.planets, flipped(game.planets, 1), {}, {}, 1, 1},
      {"a byte lost at the end",
       true,
       game.ships,
       game.ships.substr(0, kShipFileSize - 1),
       {},
       {500},
       kShipSize,
       2},
      {"a byte added at the end", true, game.ships, game.ships + "x", {}, {}, 1, 2},
      {"a changed byte after the last whole record",
       false,
       game.planets + "abc",
       with(game.planets + "abc", kPlanetFileSize + 1, "B"),
       {},
       {},
       1,
       1},
      {"an empty file left empty", false, "", "", {}, {}, 0, 0},
      {"an empty file written to", false, "", "xy", {}, {}, 2, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // No page size is given, so a partly written record has to come out as torn and `cut` has to
    // stay empty.
    const FileComparison result =
        CompareGameFile(c.before, c.after, c.ship ? kShipSize : kPlanetSize);
    EXPECT_EQ(result.changed, c.changed);
    EXPECT_EQ(result.torn, c.torn);
    EXPECT_EQ(result.bytes_lost, c.bytes_lost);
    EXPECT_EQ(result.problems.size(), c.problems);
    EXPECT_EQ(result.cut, std::vector<int>{});
  }
}

// A ship's rewrite that a kill stopped at a page boundary inside the record (ship 39 of a full
// file has one between its FC and the end of its name, at byte 4,096): its new FC and its old
// name bytes are a cut rewrite where pages are counted, and damage where they are not; cut
// anywhere else, or with an old FC, it is damage either way.
TEST(CompareGameFileTest, TellsARewriteCutAtAPage) {
  GameBytes game = MakeGameBytes({}, {{39, "AB"}, {40, "AB"}}, 5);
  for (int n : {39, 40}) {
    // Offset 6 is just past "Ship 3" and "Ship 4", so the second digit goes too and 14 NULs fill
    // the field. Left padded with spaces, the old name would equal the new one, and a rewrite cut
    // at the page would pass for a whole one.
    game.ships.replace(ShipOffset(n) + kShipNameOffset + 6, 14, std::string(14, '\0'));
  }
  const size_t page = 4096;
  // The cases stand on this: the page must end after the new FC and before the name does, or ship
  // 39 would have no cut to find. A change of the layout that breaks it stops the test here.
  ASSERT_GT(page, ShipOffset(39) + kFCOffset + kFCWidth);
  ASSERT_LT(page, ShipOffset(39) + kShipNameOffset + kShipNameWidth);
  auto rewritten = [&game](int n) {
    std::string bytes = game.ships;
    bytes.replace(ShipOffset(n) + kFCOffset, kFCWidth, "123");
    bytes.replace(ShipOffset(n) + kShipNameOffset + 6, 14, std::string(14, ' '));
    return bytes;
  };
  // Up to byte `end` of the file as rewritten, the rest as it was.
  auto up_to = [&game](const std::string &rewritten, size_t end) {
    return rewritten.substr(0, end) + game.ships.substr(end);
  };
  struct Case {
    const char *name;
    std::string after;
    size_t page;
    std::vector<int> cut;
    std::vector<int> torn;
  };
  // Each row gives the page size passed and the records expected in `cut` and `torn`. A cut at
  // name offset 8 leaves two new spaces before twelve old NULs; no page ends there, so the record
  // is torn. In the last row the FC is still "AB", which rules out a permitted rewrite whatever
  // the page.
  const std::vector<Case> cases = {
      {"cut at the page", up_to(rewritten(39), page), page, {39}, {}},
      {"cut at the page, pages not counted", up_to(rewritten(39), page), 0, {}, {39}},
      {"cut inside the name",
       up_to(rewritten(39), ShipOffset(39) + kShipNameOffset + 8),
       page,
       {},
       {39}},
      {"cut where no page ends",
       up_to(rewritten(40), ShipOffset(40) + kShipNameOffset + 8),
       page,
       {},
       {40}},
      {"the old FC before the page and the new name after it",
       game.ships.substr(0, page) + rewritten(39).substr(page),
       page,
       {},
       {39}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const FileComparison result = CompareGameFile(game.ships, c.after, kShipSize, c.page);
    EXPECT_EQ(result.cut, c.cut);
    EXPECT_EQ(result.torn, c.torn);
    EXPECT_EQ(result.changed, std::vector<int>{});
    // A cut record is not reported as a problem, and no case changes the length, so problems
    // appear exactly with torn records.
    EXPECT_EQ(result.problems.empty(), c.torn.empty());
  }
}

TEST(CompareGameFileTest, NamesTheFault) {
  const GameBytes game = MakeGameBytes({}, {}, 3);
  std::string after = game.planets;
  after.replace(PlanetOffset(12) + kFCOffset, 3, "1a2");
  const FileComparison result = CompareGameFile(game.planets, after, kPlanetSize);
  ASSERT_EQ(result.problems.size(), 1u);
  const std::string start =
      "record 12 got the FC \"1a2\": 3 bytes differ, the first at offset 4 of the record\n"
      "  expected \"";
  // Only the start is compared, since the quoted record that follows holds pseudo-random bytes.
  // All three bytes differ from the "%%%" of the fixture, the first of them at the FC's own
  // offset, 4.
  EXPECT_EQ(result.problems[0].substr(0, start.size()), start);
}

TEST(GameBytesTest, FixtureHoldsTheFCsAndNames) {
  const GameBytes game = MakeGameBytes({{1, "AB"}, {500, "XYZW"}}, {{2, "Q"}}, 5);
  ASSERT_EQ(game.planets.size(), kPlanetFileSize);
  ASSERT_EQ(game.ships.size(), kShipFileSize);
  EXPECT_EQ(game.planets.substr(PlanetOffset(1) + kFCOffset, 3), "AB ");
  EXPECT_EQ(game.planets.substr(PlanetOffset(500) + kFCOffset, 3), "XYZ");
  EXPECT_EQ(game.planets.substr(PlanetOffset(2) + kFCOffset, 3), "%%%");
  EXPECT_EQ(game.ships.substr(ShipOffset(2) + kFCOffset, 3), "Q  ");
  EXPECT_EQ(game.ships.substr(ShipOffset(500) + kShipNameOffset, kShipNameWidth),
            "Ship 500            ");
  // The first two bytes lie before the first FC, so they come from the seed alone and must match
  // although the FCs given differ.
  EXPECT_EQ(MakeGameBytes({}, {}, 5).planets.substr(0, 2), game.planets.substr(0, 2));
  EXPECT_NE(MakeGameBytes({}, {}, 6).planets.substr(0, 8), game.planets.substr(0, 8));
}

}  // namespace
