// Crash consistency of zarn: runs it on a full-size game with a long code list and kills it
// with SIGKILL at a random moment, over and over, and checks both game files after every kill.
//
// A record must be either exactly as it was, or differ only in its 3 FC bytes, which then hold
// a number from 100 to 999 (and, for a ship, in a name that re-encodes: cut at a NUL, trailing
// white space removed, padded with spaces). The 2 leading bytes, the lengths and anything else
// must not change. Every byte that breaks this counts as lost; a run with any lost byte fails.
// Linux stops a write that a kill meets between two of its 4 KiB pages, so one kind of record is
// counted apart and allowed: a ship whose record holds a page boundary between its FC and the end
// of its name, rewritten up to the boundary (its new FC) and as it was from there on (its old
// name bytes, which decode to the same name).
//
// The log must list every change: each record that changed is named by a whole change line of
// zarn.log, except at most one, the record written last, whose line the kill kept from leaving
// whole. Every line but the last of the log is whole, and a last line that is not ends where one
// of the log's 4 KiB pages does (the write of a line that a kill stopped between two pages),
// counted apart. A change missing from the log, or a broken line, fails the run too.
//
//   crash_trials --zarn PATH [--trials N] [--rounds R] [--seed S] [--keep DIR]
//
// --rounds is how often the code list repeats the codes 1 to 9; each round matches every FC
// that is a number, so a run makes about 1,700 changes per round. --keep names a directory to which
// the game of the first failing trial is copied (before and after) for a closer look. Prints the
// figures and ends with status 0 when no byte was lost and no change is missing from the log, 1
// otherwise, 2 on bad usage.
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
#include <set>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/game_bytes.h"
#include "testing/game_layout.h"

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
  long records_cut_at_a_page = 0;  // a new FC, the old bytes from a page boundary on
  long bytes_lost = 0;
  long changes_missing_from_log = 0;
  long unlogged_last_changes = 0;  // the one change a kill may keep out of the log
  long log_lines_cut_at_a_page = 0;
  long broken_log_lines = 0;
};

// The pages between which Linux may stop a write that a kill meets.
constexpr size_t kPage = 4096;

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

// Checks one game file after a kill and adds what it finds to the figures; the records found
// changed go into *changed. Returns a description of the first fault, or "" when the file is
// consistent.
std::string CheckFile(const char *name, const std::string &before, const std::string &after,
                      size_t record_size, Figures *figures, std::set<int> *changed = nullptr) {
  const FileComparison comparison = CompareGameFile(before, after, record_size, kPage);
  if (changed != nullptr) {
    // A record cut at a page has its new FC: a change, which its line must list.
    changed->insert(comparison.changed.begin(), comparison.changed.end());
    changed->insert(comparison.cut.begin(), comparison.cut.end());
  }
  figures->records_checked += kRecords;
  figures->records_changed += static_cast<long>(comparison.changed.size());
  figures->records_torn += static_cast<long>(comparison.torn.size());
  figures->records_cut_at_a_page += static_cast<long>(comparison.cut.size());
  figures->bytes_lost += static_cast<long>(comparison.bytes_lost);
  return comparison.problems.empty() ? "" : std::string(name) + ": " + comparison.problems[0];
}

[[noreturn]] void Die(const std::string &what) {
  fprintf(stderr, "crash_trials: %s\n", what.c_str());
  exit(1);
}

void WriteTrialGame(const std::string &dir, const GameBytes &game, const std::string &code_list) {
  if (!WriteGameFiles(dir, game, code_list.c_str())) {
    Die("cannot write the game into " + dir + ": " + strerror(errno));
  }
}

std::string ReadGameFile(const std::string &path) {
  std::string bytes;
  if (!ReadWholeFile(path, &bytes)) {
    Die("cannot read " + path + ": " + strerror(errno));
  }
  return bytes;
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

// The records that zarn.log names as changed, and how many of its lines are broken.
struct LoggedChanges {
  std::set<int> planets;
  std::set<int> ships;
  long broken_lines = 0;
  bool cut_at_a_page = false;  // the last line cut where a page of the log ends
};

LoggedChanges ReadLog(const std::string &log) {
  static const std::string header =
      "$Id: zarn,v 1.7 2000-07-31 18:36:50+02 vosklar Exp vosklar $\r\n\r\n";
  LoggedChanges logged;
  // A log cut inside its header is its first write, not yet whole: nothing can be listed yet.
  if (log.compare(0, header.size(), header) != 0) {
    logged.broken_lines += header.compare(0, log.size(), log) != 0;
    return logged;
  }
  size_t at = header.size();
  for (size_t end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2) {
    const std::string line = log.substr(at, end - at);
    unsigned number = 0;
    char kind[8] = {};
    char code[8] = {};
    int length = 0;
    if (sscanf(line.c_str(), "%7s number %u has a \"%7[^\"]\" setting!  Changed!%n", kind, &number,
               code, &length) == 3 &&
        static_cast<size_t>(length) == line.size() &&
        (strcmp(kind, "Planet") == 0 || strcmp(kind, "Ship") == 0)) {
      (kind[0] == 'P' ? logged.planets : logged.ships).insert(static_cast<int>(number));
    } else {
      ++logged.broken_lines;
    }
  }
  // The last line may be cut short by the kill, but only as the start of a change line, and only
  // where a page of the log ends: each line leaves in one write, which Linux stops only between
  // two pages.
  const std::string rest = log.substr(at);
  auto begins_a_line = [&rest](const std::string &start) {
    return rest.compare(0, start.size(), start) == 0 || start.compare(0, rest.size(), rest) == 0;
  };
  if (!rest.empty()) {
    logged.cut_at_a_page = log.size() % kPage == 0;
    if ((!begins_a_line("Planet number ") && !begins_a_line("Ship number ")) ||
        !logged.cut_at_a_page) {
      ++logged.broken_lines;
    }
  }
  return logged;
}

// Adds to the figures how many changed records the log does not name (beyond the one allowed).
// Returns a description of the fault, or "".
std::string CheckLog(const std::string &log, const std::set<int> &planets,
                     const std::set<int> &ships, Figures *figures) {
  const LoggedChanges logged = ReadLog(log);
  long unlogged = 0;
  for (int n : planets) {
    unlogged += logged.planets.count(n) == 0;
  }
  for (int n : ships) {
    unlogged += logged.ships.count(n) == 0;
  }
  figures->broken_log_lines += logged.broken_lines;
  figures->log_lines_cut_at_a_page += logged.cut_at_a_page;
  figures->unlogged_last_changes += unlogged > 0;
  const long missing = unlogged > 0 ? unlogged - 1 : 0;
  figures->changes_missing_from_log += missing;
  if (logged.broken_lines != 0) {
    return "zarn.log: " + std::to_string(logged.broken_lines) + " broken lines";
  }
  if (missing != 0) {
    return "zarn.log: " + std::to_string(unlogged) + " changed records are not in the log";
  }
  return "";
}

// The log checker has to catch a log that misses more than the last change and a broken line,
// and pass one that misses only the last change or none. Returns "" when it does.
std::string CheckTheLogChecker() {
  const std::string header = "$Id: zarn,v 1.7 2000-07-31 18:36:50+02 vosklar Exp vosklar $\r\n\r\n";
  const std::string p1 = "Planet number 1 has a \"1\" setting!  Changed!\r\n";
  const std::string s2 = "Ship number 2 has a \"1\" setting!  Changed!\r\n";
  struct Case {
    const char *name;
    std::string log;
    bool passes;
  };
  // A log whose last line, the start of s2, is cut where its first page ends: whole lines before
  // it of planet 1, and of planet 10, one byte longer, for the bytes the shorter ones leave.
  const std::string p10 = "Planet number 10 has a \"1\" setting!  Changed!\r\n";
  const std::string cut = s2.substr(0, 9);
  const size_t lines = (kPage - cut.size() - header.size()) / p1.size();
  const size_t longer = kPage - cut.size() - header.size() - lines * p1.size();
  std::string paged = header;
  for (size_t line = 0; line < lines; ++line) {
    paged += line < longer ? p10 : p1;
  }
  paged += cut;
  const std::vector<Case> cases = {
      {"a log of every change", header + p1 + s2, true},
      {"a log without the last change", header + p1, true},
      {"a log whose last line is cut at a page", paged, true},
      {"a log whose last line is cut elsewhere", header + p1 + s2.substr(0, 9), false},
      {"a log without two changes", header, false},
      {"a log with a broken line", header + p1.substr(0, 20) + "\r\n" + s2, false},
  };
  for (const Case &c : cases) {
    Figures figures;
    if (CheckLog(c.log, {1}, {2}, &figures).empty() != c.passes) {
      return std::string("the log checker misjudges ") + c.name;
    }
  }
  return "";
}

void CopyGame(const std::string &from, const std::string &to) {
  mkdir(to.c_str(), 0755);
  for (const char *name : {"pdata.hst", "ship.hst", "zarn.ini", "zarn.log"}) {
    if (FileExists(from + "/" + name)) {
      WriteWholeFile(to + "/" + name, ReadGameFile(from + "/" + name));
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
  TempDirectory game("zarn-crash-");
  if (game.path().empty()) {
    Die(std::string("cannot make a game directory: ") + strerror(errno));
  }
  const std::string planets_path = game.File("pdata.hst");
  const std::string ships_path = game.File("ship.hst");
  const std::string log_path = game.File("zarn.log");
  const std::string checker = CheckTheLogChecker();
  if (!checker.empty()) {
    Die(checker);
  }

  // A run left alone, to see that it completes cleanly and how long it takes.
  Clock::duration full_run{};
  size_t changes = 0;
  for (int i = 0; i < 3; ++i) {
    WriteTrialGame(game.path(), original, code_list);
    const Clock::time_point start = Clock::now();
    int exit_status = 0;
    pid_t pid = StartZarn(options.zarn, game.path());
    if (Reap(pid, &exit_status) || exit_status != 0) {
      fprintf(stderr, "crash_trials: a run without a kill ended with status %d\n", exit_status);
      return 1;
    }
    Figures ignored;
    std::string problem =
        CheckFile("pdata.hst", original.planets, ReadGameFile(planets_path), kPlanetSize, &ignored);
    if (problem.empty()) {
      problem =
          CheckFile("ship.hst", original.ships, ReadGameFile(ships_path), kShipSize, &ignored);
    }
    if (!problem.empty() || ignored.records_changed == 0) {
      fprintf(stderr, "crash_trials: a run without a kill left %s\n",
              problem.empty() ? "nothing changed" : problem.c_str());
      return 1;
    }
    full_run = i == 0 ? Clock::now() - start : std::min(full_run, Clock::now() - start);
    const std::string log = ReadGameFile(game.File("zarn.log"));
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
    WriteTrialGame(game.path(), original, code_list);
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
    std::set<int> planets_changed;
    std::set<int> ships_changed;
    const std::string planets_problem =
        CheckFile("pdata.hst", original.planets, ReadGameFile(planets_path), kPlanetSize, &figures,
                  &planets_changed);
    const std::string ships_problem = CheckFile(
        "ship.hst", original.ships, ReadGameFile(ships_path), kShipSize, &figures, &ships_changed);
    const std::string log_problem = CheckLog(FileExists(log_path) ? ReadGameFile(log_path) : "",
                                             planets_changed, ships_changed, &figures);
    for (const std::string &problem : {planets_problem, ships_problem, log_problem}) {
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
        WriteTrialGame(options.keep + "/before", original, code_list);
        CopyGame(game.path(), options.keep + "/after");
      }
    }
  }

  printf(
      "crash trials: %d trials run, %d kills landed mid-run (%d runs had finished), "
      "%ld records checked, %ld records found changed, %ld torn, %ld bytes lost, "
      "%ld changes missing from the log (%ld trials ended with the last change not yet logged), "
      "%ld broken log lines\n",
      figures.trials, figures.killed_mid_run, figures.finished_before_kill, figures.records_checked,
      figures.records_changed, figures.records_torn, figures.bytes_lost,
      figures.changes_missing_from_log, figures.unlogged_last_changes, figures.broken_log_lines);
  printf(
      "crash trials: kills between two pages of a write: %ld ships with their new FC and their old "
      "name bytes, %ld logs whose last line is cut at a 4 KiB boundary\n",
      figures.records_cut_at_a_page, figures.log_lines_cut_at_a_page);
  if (failures != 0 || figures.bytes_lost != 0 || figures.changes_missing_from_log != 0 ||
      figures.broken_log_lines != 0) {
    printf("crash trials: FAILED\n");
    return 1;
  }
  return 0;
}
