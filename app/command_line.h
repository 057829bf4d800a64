// The command line of zarn: the options, then the one game directory.
#ifndef ZARN_APP_COMMAND_LINE_H_
#define ZARN_APP_COMMAND_LINE_H_

// What the command line asks for.
struct CommandLine {
  enum class Action {
    kRun,            // work on `directory` (a dry run when `dry_run`)
    kHelp,           // --help: the banner, the usage line and the options, status 0
    kVersion,        // --version: name, version, copyright and licence, status 0
    kUsage,          // not exactly one game directory: the banner and the usage line, status 1
    kUnknownOption,  // `unknown` is no option of zarn
  };
  Action action = Action::kUsage;
  bool dry_run = false;
  char *directory = nullptr;      // one of argv's, for kRun
  const char *unknown = nullptr;  // one of argv's, for kUnknownOption
};

// Reads argv[1..argc-1]. Every word that begins with "-" and is longer than that is an option, up
// to a word "--", which is dropped and makes every later word a game directory; so is "-" alone.
// Options and the directory may come in any order. The options are taken from left to right, and
// the first --help, --version or unknown option decides the action whatever follows it; else
// there must be exactly one directory. Nothing is copied: the pointers are argv's.
CommandLine ParseCommandLine(int argc, char **argv);

#endif  // ZARN_APP_COMMAND_LINE_H_
