/*
 * Turns argv into a CommandLine in one pass from left to right: directories are only counted until
 * the loop ends, while a deciding option returns at once.
 */
#include "app/command_line.h"

#include <cstring>

CommandLine ParseCommandLine(int argc, char **argv) {
  CommandLine line;
  int directories = 0;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    char *word = argv[i];
    // word[1] is read only once word[0] is known to be '-', so an empty word stops at its NUL and
    // counts as a directory.
    if (options_end || word[0] != '-' || word[1] == '\0') {
      ++directories;
      line.directory = word;
      continue;
    }
    if (strcmp(word, "--") == 0) {
      options_end = true;
    } else if (strcmp(word, "--dry-run") == 0 || strcmp(word, "-n") == 0) {
      line.dry_run = true;
    } else if (strcmp(word, "--help") == 0) {
      line.action = CommandLine::Action::kHelp;
      return line;
    } else if (strcmp(word, "--version") == 0) {
      line.action = CommandLine::Action::kVersion;
      return line;
    } else {
      line.action = CommandLine::Action::kUnknownOption;
      line.unknown = word;
      return line;
    }
  }
  line.action = directories == 1 ? CommandLine::Action::kRun : CommandLine::Action::kUsage;
  if (line.action == CommandLine::Action::kUsage) {
    line.directory = nullptr;
  }
  return line;
}
