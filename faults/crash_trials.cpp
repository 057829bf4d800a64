// Crash consistency of zarn: runs it on a full-size game with a long code list and kills it
// with SIGKILL at a random moment, over and over, and checks both game files after every kill.
//
// A record must be either exactly as it was, or differ only in its 3 FC bytes, which then hold
// a number from 100 to 999 (and, for a ship, in a name that re-encodes: cut at a NUL, trailing
// white space removed, padded with spaces). The 2 leading bytes, the lengths and anything else
// must not change. Every byte that breaks this counts as lost; a run with any lost byte fails.
//
//   crash_trials --zarn PATH [--trials N] [--rounds R] [--seed S] [--keep DIR]
//
// --rounds is how often the code list repeats the codes 1 to 9; each round matches every FC
// that is a number, so a run makes about 1,700 changes per round. --keep names a directory to which
// the game of the first failing trial is copied (before and after) for a closer look. Prints the
// figures and ends with status 0 when no byte was lost, 1 otherwise, 2 on bad usage.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "testing/game_fixture.h"
#include "testing/test_support.h"

namespace {

using namespace testing_support;
using Clock = std::chrono::steady_clock;

struct Options {
  std::string zarn;
  int trials = 300;
  int rounds = 10;
  uint32_t seed = 0;
  bool seed_given = false;
  std::string keep;
};

struct Figures {
  int trials = 0;
  int killed_mid_run = 0;
  int finished_before_kill = 0;
  long records_checked = 0;
  long records_changed = 0;
  long records_torn = 0;
  long bytes_lost = 0;
};

[[noreturn]] void Usage() {
  fprintf(stderr,
          "usage: crash_trials --zarn PATH [--trials N] [--rounds R] [--seed S] [--keep DIR]\n");
  exit(2);
}

Options ParseOptions(int argc, char **argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (i + 1 >= argc) {
      Usage();
    }
    const char *value = argv[++i];
    if (name == "--zarn") {
      options.zarn = value;
    } else if (name == "--trials") {
      options.trials = atoi(value);
    } else if (name == "--rounds") {
      options.rounds = atoi(value);
    } else if (name == "--seed") {
      options.seed = static_cast<uint32_t>(strtoul(value, nullptr, 10));
      options.seed_given = true;
    } else if (name == "--keep") {
      options.keep = value;
    } else {
      Usage();
    }
  }
  if (options.zarn.empty() || options.trials < 1 || options.rounds < 1) {
    Usage();
  }
  return options;
}

// A full-size game of random bytes in which nearly every FC is a number, so that each of the
// codes 1 to 9 matches about a ninth of them, with the odd cases mixed in: FCs that never match
// (lower case, empty) or that re-encode (a NUL inside), and ship names padded with NULs, tabs
// or CRs that come back space-padded when their ship is rewritten.
GameBytes MakeTrialGame(uint32_t seed) {
  GameBytes game = MakeGameBytes({}, {}, seed);
  std::mt19937 random(seed);
  for (int n = 1; n <= kRecords; ++n) {
    for (std::string *file : {&game.planets, &game.ships}) {
      const size_t start = file == &game.planets ? PlanetOffset(n) : ShipOffset(n);
      std::string fc = std::to_string(100 + random() % 900);
      if (n % 50 == 0) {
        fc = n % 100 == 0 ? "ab " : "   ";
      } else if (n % 37 == 0) {
        fc = std::string("1\0Z", 3);
      }
      file->replace(start + kFCOffset, 3, fc);
    }
    static const std::string pads[] = {std::string(20, '\0'), std::string(20, '\t'),
                                       std::string(20, ' '), std::string(20, '\r')};
    std::string name = "Ship " + std::to_string(n);
    name += pads[n % 4].substr(name.size());
    game.ships.replace(ShipOffset(n) + kShipNameOffset, 20, name);
  }
  return game;
}

std::string CodeList(int rounds) {
  std::string list;
  for (int r = 0; r < rounds; ++r) {
    for (char digit = '1'; digit <= '9'; ++digit) {
      list += digit;
      list += "\r\n";
    }
  }
  return list;
}

bool IsNumberFC(const std::string &fc) {
  return fc.size() == 3 && fc[0] >= '1' && fc[0] <= '9' && fc[1] >= '0' && fc[1] <= '9' &&
         fc[2] >= '0' && fc[2] <= '9';
}

size_t DifferingBytes(const std::string &a, const std::string &b) {
  size_t count = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    count += a[i] != b[i];
  }
  return count;
}

// Checks one game file after a kill and adds what it finds to the figures. Returns a
// description of the first fault, or "" when the file is consistent.
std::string CheckFile(const char *name, const std::string &before, const std::string &after,
                      size_t record_size, Figures *figures) {
  std::string problem;
  auto note = [&problem, name](const std::string &what) {
    if (problem.empty()) {
      problem = std::string(name) + ": " + what;
    }
  };
  if (after.size() != before.size()) {
    note("length " + std::to_string(before.size()) + " became " + std::to_string(after.size()));
  }
  const size_t common = std::min(before.size(), after.size());
  const size_t records_end = 2 + record_size * kRecords;
  if (DifferingBytes(before.substr(0, 2), after.substr(0, 2)) != 0) {
    note("the leading bytes changed");
  }
  figures->bytes_lost += static_cast<long>(DifferingBytes(before.substr(0, 2), after.substr(0, 2)));
  for (int n = 1; n <= kRecords; ++n) {
    const size_t start = 2 + record_size * (n - 1);
    ++figures->records_checked;
    if (start + record_size > common) {
      figures->bytes_lost += static_cast<long>(record_size);
      note("record " + std::to_string(n) + " is missing");
      continue;
    }
    const std::string old_record = before.substr(start, record_size);
    const std::string new_record = after.substr(start, record_size);
    if (old_record == new_record) {
      continue;
    }
    std::string expected = old_record;
    const std::string fc = new_record.substr(kFCOffset, 3);
    if (IsNumberFC(fc)) {
      expected.replace(kFCOffset, 3, fc);
    }
    if (record_size == kShipSize) {
      expected.replace(kShipNameOffset, 20,
                       ReencodedTextField(old_record.substr(kShipNameOffset, 20)));
    }
    const size_t lost = DifferingBytes(expected, new_record);
    if (lost == 0) {
      ++figures->records_changed;
      continue;
    }
    ++figures->records_torn;
    figures->bytes_lost += static_cast<long>(lost);
    const size_t at = FirstDifference(expected, new_record);
    note("record " + std::to_string(n) + " is torn: " + std::to_string(lost) +
         " bytes differ, the first at offset " + std::to_string(at) + " of the record");
  }
  if (before.size() > records_end || after.size() > records_end) {
    const std::string old_tail = before.size() > records_end ? before.substr(records_end) : "";
    const std::string new_tail = after.size() > records_end ? after.substr(records_end) : "";
    const size_t lost = DifferingBytes(old_tail, new_tail);
    if (lost != 0) {
      figures->bytes_lost += static_cast<long>(lost);
      note("bytes beyond record 500 changed");
    }
  }
  return problem;
}

// The checker itself has to catch damage: a flipped byte outside the FC, an FC that is not a
// number, a torn record (new FC, old rest, one byte of the next field new) and a lost byte at the
// end must each count, while a re-encoded ship name alone must not. Returns "" when it does.
std::string CheckTheChecker(const GameBytes &game) {
  struct Damage {
    const char *name;
    bool ship;
    std::string bytes;
    bool lost;
  };
  std::string flipped = game.planets;
  flipped[PlanetOffset(7) + 30] ^= 1;
  std::string letters = game.planets;
  letters.replace(PlanetOffset(8) + kFCOffset, 3, "1a2");
  std::string torn = game.ships;
  torn.replace(ShipOffset(9) + kFCOffset, 3, "123");
  torn[ShipOffset(9) + kFCOffset + 3] ^= 0x7F;
  std::string short_file = game.ships.substr(0, game.ships.size() - 1);
  std::string renamed = game.ships;
  const size_t name = ShipOffset(4) + kShipNameOffset;
  renamed.replace(ShipOffset(4) + kFCOffset, 3, "555");
  renamed.replace(name, 20, ReencodedTextField(renamed.substr(name, 20)));
  const std::vector<Damage> damages = {{"a flipped byte", false, flipped, true},
                                       {"an FC of letters", false, letters, true},
                                       {"a torn record", true, torn, true},
                                       {"a shorter file", true, short_file, true},
                                       {"a re-encoded name", true, renamed, false}};
  for (const Damage &d : damages) {
    Figures figures;
    const std::string problem =
        d.ship ? CheckFile("ship.hst", game.ships, d.bytes, kShipSize, &figures)
               : CheckFile("pdata.hst", game.planets, d.bytes, kPlanetSize, &figures);
    if (problem.empty() == d.lost || (figures.bytes_lost != 0) != d.lost) {
      return std::string("the checker misjudges ") + d.name;
    }
  }
  return "";
}

// Starts zarn on the game with its output thrown away; returns its process id.
pid_t StartZarn(const std::string &zarn, const std::string &game) {
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    execl(zarn.c_str(), zarn.c_str(), game.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  return pid;
}

// Waits for the process; true when SIGKILL ended it, false when it exited by itself first.
bool Reap(pid_t pid, int *exit_status) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  *exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

void SleepMicroseconds(long microseconds) {
  struct timespec pause = {microseconds / 1000000, (microseconds % 1000000) * 1000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

void CopyGame(const std::string &from, const std::string &to) {
  mkdir(to.c_str(), 0755);
  for (const char *name : {"pdata.hst", "ship.hst", "zarn.ini", "zarn.log"}) {
    if (FileExists(from + "/" + name)) {
      WriteFileBytes(to + "/" + name, ReadFileBytes(from + "/" + name));
    }
  }
}

}  // namespace

int main(int argc, char **argv) {
  const Options options = ParseOptions(argc, argv);
  const uint32_t seed = options.seed_given ? options.seed : static_cast<uint32_t>(time(nullptr));
  std::mt19937 random(seed);
  const GameBytes original = MakeTrialGame(seed);
  const std::string code_list = CodeList(options.rounds);
  TempDir game;
  const std::string planets_path = game.File("pdata.hst");
  const std::string ships_path = game.File("ship.hst");

  const std::string checker = CheckTheChecker(original);
  if (!checker.empty()) {
    fprintf(stderr, "crash_trials: %s\n", checker.c_str());
    return 1;
  }

  // A run left alone, to see that it completes cleanly and how long it takes.
  Clock::duration full_run{};
  size_t changes = 0;
  for (int i = 0; i < 3; ++i) {
    WriteGame(game.path(), original, code_list.c_str());
    const Clock::time_point start = Clock::now();
    int exit_status = 0;
    pid_t pid = StartZarn(options.zarn, game.path());
    if (Reap(pid, &exit_status) || exit_status != 0) {
      fprintf(stderr, "crash_trials: a run without a kill ended with status %d\n", exit_status);
      return 1;
    }
    Figures ignored;
    std::string problem = CheckFile("pdata.hst", original.planets, ReadFileBytes(planets_path),
                                    kPlanetSize, &ignored);
    if (problem.empty()) {
      problem =
          CheckFile("ship.hst", original.ships, ReadFileBytes(ships_path), kShipSize, &ignored);
    }
    if (!problem.empty() || ignored.records_changed == 0) {
      fprintf(stderr, "crash_trials: a run without a kill left %s\n",
              problem.empty() ? "nothing changed" : problem.c_str());
      return 1;
    }
    full_run = i == 0 ? Clock::now() - start : std::min(full_run, Clock::now() - start);
    const std::string log = ReadFileBytes(game.File("zarn.log"));
    changes = 0;
    for (size_t at = log.find("Changed!"); at != std::string::npos;
         at = log.find("Changed!", at + 1)) {
      ++changes;
    }
  }
  const long run_us =
      std::max<long>(1, std::chrono::duration_cast<std::chrono::microseconds>(full_run).count());
  printf("crash trials: seed %u, %d rounds of codes, a full run makes %zu changes in %.1f ms\n",
         seed, options.rounds, changes, run_us / 1000.0);

  // Kill moments spread over the whole run, from before the game is loaded to a little past
  // the usual end.
  std::uniform_int_distribution<long> moment(0, run_us + run_us / 10);
  Figures figures;
  int failures = 0;
  bool kept = false;
  for (int trial = 1; trial <= options.trials; ++trial) {
    WriteGame(game.path(), original, code_list.c_str());
    remove(game.File("zarn.log").c_str());
    const long delay = moment(random);
    pid_t pid = StartZarn(options.zarn, game.path());
    SleepMicroseconds(delay);
    kill(pid, SIGKILL);
    int exit_status = 0;
    if (Reap(pid, &exit_status)) {
      ++figures.killed_mid_run;
    } else {
      ++figures.finished_before_kill;
      if (exit_status != 0) {
        fprintf(stderr, "trial %d: zarn ended with status %d\n", trial, exit_status);
        ++failures;
      }
    }
    ++figures.trials;
    const std::string planets_problem = CheckFile(
        "pdata.hst", original.planets, ReadFileBytes(planets_path), kPlanetSize, &figures);
    const std::string ships_problem =
        CheckFile("ship.hst", original.ships, ReadFileBytes(ships_path), kShipSize, &figures);
    for (const std::string &problem : {planets_problem, ships_problem}) {
      if (problem.empty()) {
        continue;
      }
      fprintf(stderr, "trial %d (seed %u, kill after %ld us): %s\n", trial, seed, delay,
              problem.c_str());
      ++failures;
      if (!kept && !options.keep.empty()) {
        kept = true;
        mkdir(options.keep.c_str(), 0755);
        mkdir((options.keep + "/before").c_str(), 0755);
        WriteGame(options.keep + "/before", original, code_list.c_str());
        CopyGame(game.path(), options.keep + "/after");
      }
    }
  }

  printf(
      "crash trials: %d trials run, %d kills landed mid-run (%d runs had finished), "
      "%ld records checked, %ld records found changed, %ld torn, %ld bytes lost\n",
      figures.trials, figures.killed_mid_run, figures.finished_before_kill, figures.records_checked,
      figures.records_changed, figures.records_torn, figures.bytes_lost);
  if (failures != 0 || figures.bytes_lost != 0) {
    printf("crash trials: FAILED\n");
    return 1;
  }
  return 0;
}
