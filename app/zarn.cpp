// zarn GAMEDIR: gives every planet and ship FC that begins with a code listed in
// GAMEDIR/zarn.ini a random number from 100 to 999, and logs each change in GAMEDIR/zarn.log.
// zarn --dry-run GAMEDIR shows those changes and makes none; --help and --version tell about zarn.
//
// Exit status: 0 when the whole code list was processed and every output was written (and after
// --help and --version), 1 on the usage text, an unknown option and any failure, 99 when memory
// runs out.
#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "app/code_fixer.h"
#include "app/command_line.h"
#include "app/run_log.h"
#ifdef _WIN32
#include "zarn/gamefiles/internal/unicode.h"
#endif
#include "zarn/records/game.h"
#include "zarn/version.h"

using zarn::Game;
using zarn::Status;

namespace {

const char kRevision[] = "$Revision: 1.7 $";
const char kDate[] = "$Date: 2000-07-31 18:36:50+02 $";
const char kVersionId[] = "$Id: zarn,v 1.7 2000-07-31 18:36:50+02 vosklar Exp vosklar $";
const char kNotice[] =
    "This is free software: you may copy, share and change it.\r\n"
    "It comes with ABSOLUTELY NO WARRANTY, to the extent permitted by law.\r\n"
    "You run it on your game files at your own risk.";

void PrintUsage() {
  printf("zarn - Detects specified planet or ship FCs and changes them to random numbers.\r\n");
  printf("%s (%s)\r\n", kRevision, kDate);
  printf("%s\r\n\r\n", kNotice);
  printf("Usage: zarn [GameDirectory]\r\n\r\n");
}

void PrintHelp() {
  PrintUsage();
  printf(
      "Options:\r\n"
      "  -n, --dry-run  show the planets and ships that a run would change, and change\r\n"
      "                 nothing: no file is written or created, not even zarn.log\r\n"
      "      --help     show this text\r\n"
      "      --version  show the version and the licence\r\n"
      "  --             ends the options: zarn -- --help works on the game --help\r\n"
      "\r\n");
}

void PrintVersion() {
  printf("zarn %s\r\n%s\r\nLicence: %s (see the file LICENSE).\r\n", ZARN_VERSION_STRING,
         ZARN_COPYRIGHT, ZARN_LICENSE);
}

// Standard output of a run that wrote it alone: whether everything reached it.
int ConsoleStatus() {
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fputs("Error: Couldn't write to standard output!\r\n", stderr);
    return 1;
  }
  return 0;
}

#ifndef _WIN32
// A standard stream closed by the caller (zarn GAME >&-) would hand its number to the next file
// opened, and printf would then write into a game file. Each closed one is taken by /dev/null
// opened for reading only: writes to it fail with EBADF just as on the closed stream, which the
// end of the run reports, and no file of the game can get the number.
void KeepStandardStreamsTaken() {
  for (int stream = 0; stream <= 2; ++stream) {
    if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    const int taken = open("/dev/null", O_RDONLY);
    if (taken >= 0 && taken != stream) {
      dup2(taken, stream);
      close(taken);
    }
  }
}
#endif

// How long a run waits for another run on the same game to end. Only a build made for the tests
// sets another bound, so that giving up can be tried in a second rather than a minute; the
// command has no way to change it.
#ifndef ZARN_LOCK_WAIT_MILLISECONDS
#define ZARN_LOCK_WAIT_MILLISECONDS 60000
#endif
const std::chrono::milliseconds kLockWait(ZARN_LOCK_WAIT_MILLISECONDS);
const std::chrono::milliseconds kLockPoll(50);

// Takes the game's lock before anything is opened or cut, waiting the bounded time while another
// run holds it: a holder that never lets go (a hung run, or a run stopped in a terminal) is then
// reported instead of being waited for in silence. Returns 0 once it is held, else the exit
// status, having printed why; `told` is false when the waiting notice could not be written.
// A dry run waits in the same way, so that it shows the game as the other run leaves it; but
// where there is no lock to be had it goes on without one (returning 0): it changes nothing, and
// its reads report what is missing.
//
// The lock is the directory's where it allows one and the log's besides (see RunMode::TryLock):
// either held by another run is a wait, with one notice and one bound for both.
int TakeGameLock(Game &game, const RunMode &mode, bool &told) {
  if (!mode.TakesLock()) {
    return 0;
  }
  Status locked = mode.TryLock(game);
  if (locked.IsBusy()) {
    told = fputs("Waiting for another run of zarn on this game to end...\r\n", stderr) >= 0;
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    do {
      std::this_thread::sleep_for(kLockPoll);
      locked = mode.TryLock(game);
    } while (locked.IsBusy() && std::chrono::steady_clock::now() < deadline);
  }
  if (locked.ok()) {
    return 0;
  }
  if (locked.IsNoMemory()) {
    throw NoMemoryReport{"TakeGameLock()", "the game's lock"};
  }
  if (locked.IsBusy()) {
    fputs("Error: Another run of zarn still holds this game; nothing was changed!\r\n", stderr);
    return 1;
  }
  if (mode.MayGoUnlocked()) {
    return 0;
  }
  // A game directory that cannot even be opened has no zarn.log that could be made either.
  fputs("Error: Cannot open \"zarn.log\"!\r\n", stderr);
  return 1;
}

// The whole run, from the arguments as the program holds them (UTF-8 on Windows); returns the
// exit status.
int Main(int argc, char **argv) {
#ifdef _WIN32
  // Every text carries its own "\r\n"; a text-mode console stream would turn it into "\r\r\n".
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#else
  KeepStandardStreamsTaken();
  // A console whose reader has gone (zarn GAME | head -1) must not end the run part way: its
  // writes fail with EPIPE instead, and the end of the run reports them.
  signal(SIGPIPE, SIG_IGN);
  // Likewise a file-size limit: a write beyond it fails (EFBIG) and is put back and reported
  // like any other failed write, instead of killing the run between a record and its log line.
  signal(SIGXFSZ, SIG_IGN);
#endif
  const CommandLine line = ParseCommandLine(argc, argv);
  switch (line.action) {
    case CommandLine::Action::kRun:
      break;
    case CommandLine::Action::kHelp:
      PrintHelp();
      return ConsoleStatus();
    case CommandLine::Action::kVersion:
      PrintVersion();
      return ConsoleStatus();
    case CommandLine::Action::kUsage:
      PrintUsage();
      return 1;
    case CommandLine::Action::kUnknownOption:
      fprintf(stderr, "Error: Unknown option \"%s\"! zarn --help lists the options.\r\n",
              line.unknown);
      return 1;
  }
  char *const directory = line.directory;
#ifdef _WIN32
  // The C runtime reads \" on a command line as a quote inside the argument, so the typed
  // "C:\My Game\" arrives as C:\My Game". No Windows name can hold a double quote: a final one
  // is the backslash the user meant.
  if (directory[0] != '\0' && directory[strlen(directory) - 1] == '"') {
    directory[strlen(directory) - 1] = '\\';
  }
#endif

  LiveRun live(kVersionId);
  DryRun dry;
  RunMode &mode = line.dry_run ? static_cast<RunMode &>(dry) : live;
  bool told = true;
  int status = 1;
  std::unique_ptr<Game> game;
  try {
    if (!Game::Open(directory, zarn::GameOptions(), &game).ok()) {
      throw std::bad_alloc();  // a directory is there: only memory can be missing
    }
    // Before anything is written, the lock's notice included: a console that is a game file
    // would take the texts into the game.
    status = CheckConsole(*game);
    if (status == 0) {
      status = TakeGameLock(*game, mode, told);
    }
    if (status == 0) {
      status = RunJob(*game, mode);
    }
  } catch (const NoMemoryReport &report) {
    mode.log().Abandon();
    PrintNoMemory(report.where, report.what);
    return 99;
  } catch (const std::bad_alloc &) {
    // XString reports on its own; this is anything else.
    mode.log().Abandon();
    PrintNoMemory("main", "the run");
    return 99;
  }
  if (!mode.End()) {
    status = 1;
  }
  // The log is the lasting record, so a console that cannot be written does not stop the run;
  // but it does not end as a success either.
  if (ConsoleStatus() != 0) {
    status = 1;
  }
  // A waiting notice that never reached the console is a failed write like any other.
  if (!told) {
    status = 1;
  }
  return status;
}

}  // namespace

#ifdef _WIN32
// The entry point on Windows (linked with -municode): the arguments come in UTF-16, as the system
// holds them, since narrow ones in the ANSI code page could not name most folders of a Cyrillic
// or a Chinese name. The C runtime parses them by the same rules as narrow ones. An argument that
// no UTF-8 can hold (a lone surrogate) becomes "", which names no directory.
int wmain(int argc, wchar_t **wide_argv) {
  std::vector<std::string> arguments;
  std::vector<char *> argv;
  try {
    for (int i = 0; i < argc; ++i) {
      std::string argument;
      if (!zarn::internal::Utf16ToUtf8(
              std::u16string(wide_argv[i], wide_argv[i] + wcslen(wide_argv[i])), &argument)) {
        argument.clear();
      }
      arguments.push_back(argument);
    }
    for (std::string &argument : arguments) {
      argv.push_back(&argument[0]);
    }
    argv.push_back(nullptr);
  } catch (const std::bad_alloc &) {
    PrintNoMemory("wmain", "the command line");
    return 99;
  }
  return Main(argc, argv.data());
}
#else
int main(int argc, char **argv) {
  return Main(argc, argv);
}
#endif
