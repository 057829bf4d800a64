/*
 * Runs ParseCommandLine on a table of word lists and compares the action, the dry-run flag and the
 * text behind both pointers with each row. The words live in a local copy for as long as the
 * result is read. A second test compares addresses, since text alone cannot tell argv's own word
 * from a copy.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Action = CommandLine::Action;

TEST(CommandLineTest, Words) {
  struct Case {
    std::vector<std::string> words;  // after the program name
    Action action;
    bool dry_run;
    const char *directory;  // null: none
    const char *unknown;    // null: none
  };
  // Rows that return early show what was gathered so far: game --help x y keeps the directory
  // game, as the return comes before the count is judged, while a b reaches a count of two and has
  // its directory cleared.
  const std::vector<Case> cases = {
      {{}, Action::kUsage, false, nullptr, nullptr},
      {{"game"}, Action::kRun, false, "game", nullptr},
      {{"a", "b"}, Action::kUsage, false, nullptr, nullptr},
      {{"--dry-run", "game"}, Action::kRun, true, "game", nullptr},
      {{"-n", "game"}, Action::kRun, true, "game", nullptr},
      {{"game", "-n"}, Action::kRun, true, "game", nullptr},
      {{"-n", "-n", "game"}, Action::kRun, true, "game", nullptr},
      {{"--dry-run"}, Action::kUsage, true, nullptr, nullptr},
      {{"-n", "a", "b"}, Action::kUsage, true, nullptr, nullptr},
      {{"--help"}, Action::kHelp, false, nullptr, nullptr},
      {{"game", "--help", "x", "y"}, Action::kHelp, false, "game", nullptr},
      {{"--version"}, Action::kVersion, false, nullptr, nullptr},
      {{"--version", "--help"}, Action::kVersion, false, nullptr, nullptr},
      {{"--help", "--bogus"}, Action::kHelp, false, nullptr, nullptr},
      {{"--bogus", "--help"}, Action::kUnknownOption, false, nullptr, "--bogus"},
      {{"--bogus", "game"}, Action::kUnknownOption, false, nullptr, "--bogus"},
      {{"-x", "game"}, Action::kUnknownOption, false, nullptr, "-x"},
      {{"-nx", "game"}, Action::kUnknownOption, false, nullptr, "-nx"},
      {{"--dry-run=yes", "game"}, Action::kUnknownOption, false, nullptr, "--dry-run=yes"},
      {{"--HELP"}, Action::kUnknownOption, false, nullptr, "--HELP"},
      {{"-"}, Action::kRun, false, "-", nullptr},
      {{"./--help"}, Action::kRun, false, "./--help", nullptr},
      {{"--", "--help"}, Action::kRun, false, "--help", nullptr},
      {{"-n", "--", "-n"}, Action::kRun, true, "-n", nullptr},
      {{"--", "--"}, Action::kRun, false, "--", nullptr},
      {{"--", "a", "b"}, Action::kUsage, false, nullptr, nullptr},
      {{"--"}, Action::kUsage, false, nullptr, nullptr},
      {{""}, Action::kRun, false, "", nullptr},
  };
  for (const Case &c : cases) {
    std::string label;
    std::vector<std::string> words = c.words;
    std::vector<char *> argv = {const_cast<char *>("zarn")};
    // By reference, because argv points into these strings: pointers into a loop copy would
    // dangle.
    for (std::string &word : words) {
      label += "[" + word + "]";
      // For an empty word this is the address of its terminating NUL, so the parser still gets a
      // valid C string.
      argv.push_back(&word[0]);
    }
    SCOPED_TRACE(label);
    const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.dry_run, c.dry_run);
    // Null becomes (none), which keeps it apart from the empty directory of the last row and out
    // of std::string's constructor.
    EXPECT_EQ(line.directory == nullptr ? std::string("(none)") : std::string(line.directory),
              c.directory == nullptr ? std::string("(none)") : std::string(c.directory));
    EXPECT_EQ(line.unknown == nullptr ? std::string("(none)") : std::string(line.unknown),
              c.unknown == nullptr ? std::string("(none)") : std::string(c.unknown));
  }
}

// The directory is argv's own word, not a copy: main may mend it in place.
TEST(CommandLineTest, DirectoryIsArgvsWord) {
  char program[] = "zarn", option[] = "-n", game[] = "game";
  char *argv[] = {program, option, game};
  // Both sides compare as char pointers, so the same text at another address would fail.
  EXPECT_EQ(ParseCommandLine(3, argv).directory, game);
}

}  // namespace
