// zarn_bench ZARN [RUNS]: runs zarn many times on full-size synthetic games and prints the median
// CPU time per run, the peak resident memory, the system calls per changed record (all of them,
// and those that write a record or a log line), and how often a run opens each game file. Ends
// with status 1 when a changed record costs more than its write and its log line, or a run opens
// a game file more than twice (once to load, once to update).
//
// Shapes: "typical" has five codes, matching about a tenth of the FCs; "worst" has every FC
// begin with A and a list of A followed by the digits 1 to 9 over and over, so that every FC is
// matched by the first code and then again by every code that equals its new first digit. The
// worst shape is run with 25, 50 and 100 codes to show how CPU time grows with codes x records.
// The game is restored before every run.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/game_bytes.h"
#include "testing/game_layout.h"

namespace {

using testing_support::GameBytes;
using testing_support::kRecords;

struct Game {
  GameBytes files;
  std::string codes;
};

uint32_t Next(uint32_t &state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// Random records with printable, space-padded FCs and ship names, so that rewrites are exact.
Game MakeGame(bool worst, int code_count) {
  uint32_t state = 7;
  const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  auto fc = [&] {
    std::string text(1, worst ? 'A' : alphabet[Next(state) % 26]);
    text += alphabet[Next(state) % 36];
    text += alphabet[Next(state) % 36];
    return text;
  };
  std::map<int, std::string> planet_fcs;
  std::map<int, std::string> ship_fcs;
  for (int n = 1; n <= kRecords; ++n) {
    planet_fcs[n] = fc();
    ship_fcs[n] = fc();
  }
  Game game{testing_support::MakeGameBytes(planet_fcs, ship_fcs, 7), ""};
  if (worst) {
    game.codes = "A\r\n";
    for (int i = 1; i < code_count; ++i) {
      game.codes += std::to_string(1 + (i - 1) % 9) + "\r\n";
    }
  } else {
    game.codes = "A\r\nB\r\nC\r\nZZ9\r\nQRS\r\n";
  }
  return game;
}

void Restore(const std::string &dir, const Game &game) {
  if (!testing_support::WriteGameFiles(dir, game.files, game.codes.c_str())) {
    fprintf(stderr, "zarn_bench: cannot write the game into %s\n", dir.c_str());
    exit(1);
  }
}

struct Sample {
  double cpu_ms;
  long max_rss_kib;
};

// Runs argv with its output discarded; exits the benchmark if it does not end with status 0.
Sample RunQuiet(const std::vector<std::string> &argv) {
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    std::vector<char *> args;
    for (const std::string &a : argv)
      args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage = {};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "zarn_bench: %s failed (status %d)\n", argv[0].c_str(), status);
    exit(1);
  }
  const double cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  return {cpu, usage.ru_maxrss};
}

int CountChanges(const std::string &log_path) {
  std::ifstream log(log_path, std::ios::binary);
  int changes = 0;
  for (std::string line; std::getline(log, line);) {
    changes += line.find("Changed!") != std::string::npos;
  }
  return changes;
}

struct Calls {
  long total = -1;
  long record_writes = 0;  // writes to pdata.hst and ship.hst
  long log_writes = 0;     // writes to zarn.log
  long planet_opens = 0;   // opens of pdata.hst
  long ship_opens = 0;
};

// The system calls of one traced run. strace -y names the file behind each descriptor, so the
// writes of each file and the opens of each game file can be told apart.
Calls TraceRun(const std::string &zarn, const std::string &dir) {
  const std::string trace = dir + "/../strace.txt";
  RunQuiet({"strace", "-f", "-y", "-o", trace, zarn, dir});
  std::ifstream in(trace);
  Calls calls;
  calls.total = 0;
  for (std::string line; std::getline(in, line);) {
    // Lines of signals and of the exit are no calls.
    if (line.find("+++ ") != std::string::npos || line.find("--- ") != std::string::npos) {
      continue;
    }
    ++calls.total;
    const bool write =
        line.find(" write(") != std::string::npos || line.find(" pwrite64(") != std::string::npos;
    const bool open = line.find(" openat(") != std::string::npos;
    if (write && (line.find("/pdata.hst>") != std::string::npos ||
                  line.find("/ship.hst>") != std::string::npos)) {
      ++calls.record_writes;
    }
    if (write && line.find("/zarn.log>") != std::string::npos) {
      ++calls.log_writes;
    }
    calls.planet_opens += open && line.find("/pdata.hst\"") != std::string::npos;
    calls.ship_opens += open && line.find("/ship.hst\"") != std::string::npos;
  }
  return calls;
}

struct Figures {
  double median_cpu_ms;
  long peak_rss_kib;
  int changes;
};

Figures Measure(const std::string &zarn, const std::string &dir, const Game &game, int runs) {
  std::vector<double> cpu;
  long peak = 0;
  int changes = 0;
  for (int i = 0; i < runs; ++i) {
    Restore(dir, game);
    Sample s = RunQuiet({zarn, dir});
    cpu.push_back(s.cpu_ms);
    peak = std::max(peak, s.max_rss_kib);
    changes = CountChanges(dir + "/zarn.log");
  }
  std::sort(cpu.begin(), cpu.end());
  return {cpu[cpu.size() / 2], peak, changes};
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: zarn_bench ZARN [RUNS]\n");
    return 2;
  }
  const std::string zarn = argv[1];
  const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 50;
  const testing_support::TempDirectory base("zarn-bench-");
  if (base.path().empty()) {
    perror("zarn_bench: cannot make a temporary directory");
    return 1;
  }
  const std::string dir = base.File("game");
  mkdir(dir.c_str(), 0755);
  const bool have_strace = system("strace -V >/dev/null 2>&1") == 0;

  // The system calls that every run makes whatever it changes: a run on an empty code list.
  Game empty = MakeGame(false, 0);
  empty.codes = "";
  Restore(dir, empty);
  const Calls baseline = have_strace ? TraceRun(zarn, dir) : Calls();

  printf("%-16s %8s %12s %14s %10s %16s %18s %12s %6s\n", "shape", "changes", "median CPU",
         "CPU/code/rec", "peak RSS", "syscalls/change", "record+log/change", "opens p/s", "runs");
  struct Shape {
    const char *name;
    bool worst;
    int codes;
  };
  // What a run may cost at the most: a changed record is its one write and its log line, and
  // each game file is opened once to load it and once to update it.
  bool within_bounds = true;
  for (const Shape &shape :
       {Shape{"typical", false, 5}, Shape{"worst, 25 codes", true, 25},
        Shape{"worst, 50 codes", true, 50}, Shape{"worst, 100 codes", true, 100}}) {
    const Game game = MakeGame(shape.worst, shape.codes);
    const Figures f = Measure(zarn, dir, game, runs);
    double per_change = -1;
    double writes_per_change = -1;
    Calls traced;
    if (have_strace && f.changes > 0) {
      Restore(dir, game);
      traced = TraceRun(zarn, dir);
      // The traced run draws FCs of its own, and later codes match some of them: its changes are
      // counted from its own log.
      const int changes = CountChanges(dir + "/zarn.log");
      per_change = static_cast<double>(traced.total - baseline.total) / changes;
      // The baseline's one log write is the version line, which every run has.
      writes_per_change = static_cast<double>(traced.record_writes + traced.log_writes -
                                              baseline.record_writes - baseline.log_writes) /
                          changes;
    }
    if (have_strace &&
        (writes_per_change > 2.0 || traced.planet_opens > 2 || traced.ship_opens > 2)) {
      within_bounds = false;
    }
    const double ns_per = f.median_cpu_ms * 1e6 / (shape.codes * 2.0 * kRecords);
    printf("%-16s %8d %9.2f ms %11.1f ns %6ld KiB %16.2f %18.2f %8ld/%ld %6d\n", shape.name,
           f.changes, f.median_cpu_ms, ns_per, f.peak_rss_kib, per_change, writes_per_change,
           traced.planet_opens, traced.ship_opens, runs);
  }
  if (!have_strace) {
    printf("(strace is not installed: no system call figures)\n");
  }
  printf("baseline system calls of a run that changes nothing: %ld\n", baseline.total);
  printf(
      "syscalls/change: (calls of the run - baseline) / changes, the console's writes and the\n"
      "  opening of each game file for update included; record+log/change: the writes of the\n"
      "  records and of their change lines alone; opens p/s: opens of pdata.hst and ship.hst\n");
  if (!within_bounds) {
    printf(
        "zarn_bench: FAILED: more than 2 writes per changed record, or a game file opened more "
        "than twice\n");
    return 1;
  }
  return 0;
}
