// zarn_bench ZARN [RUNS] [--reference PROGRAM] [--static-runtime]: runs zarn many times on
// full-size synthetic games and prints the median CPU time per run, the peak resident memory,
// the system calls per changed record (all of them, and those that write a record or a log line),
// and how often a run opens each game file. Ends with status 1 when a changed record costs more
// than its write and its log line, or a run opens a game file more than twice (once to load, once
// to update).
//
// Shapes: "typical" has five codes, matching about a tenth of the FCs; "worst" has every FC
// begin with A and a list of A followed by the digits 1 to 9 over and over, so that every FC is
// matched by the first code and then again by every code that equals its new first digit. The
// worst shape is run with 25, 50 and 100 codes. The game is restored before every run.
//
// The large shapes, run up to 3 times each, are long code lists on the typical game: a million
// three-letter codes on lines of their own (5 MB), one line of 30 MB without a line end (ten
// million codes), and 100,000 two-digit codes over a game of numbered FCs, each matching about a
// tenth of them. The benchmark fails when one of them needs more memory at its peak than the
// typical shape by more than kMemorySlack (the code list is read as it streams in, and nothing
// may grow with it), or when the million codes cost more than kMillionCodesCPU of CPU time (as
// they would if every code were compared with every FC).
//
// Every measured run goes through the program measure beside zarn_bench (bench/measure.c). With
// --reference, PROGRAM (bench/reference.c) does the typical and the worst job with the least
// work there is; it and zarn are run by turns (kTypicalPairs and kWorstPairs pairs at the least,
// from kProgramCopies copies of each), and the benchmark fails when the median of the pairs' ratios
// of zarn's CPU time to its is above kTypicalRatio (typical) or kWorstRatio (worst, 100 codes), or
// the typical game's peak memory above kTypicalPeakKiB. --static-runtime fails the benchmark when
// zarn loads the shared C++ runtime; it never may load libm.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
  bool codes_written = false;  // zarn.ini is in place and stays, the codes are no longer held
};

uint32_t Next(uint32_t &state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// Random records with printable, space-padded FCs and ship names, so that rewrites are exact.
// The FC index that a long list builds and the typical list does not may take some 400 KiB;
// a list held in memory would take megabytes.
constexpr long kMemorySlack = 1024;        // KiB
constexpr double kMillionCodesCPU = 1000;  // ms
// zarn's CPU time at the most, as a multiple of the reference's, the median over the pairs: the
// typical game, where starting a C++ program and checking the game weigh most, and the worst,
// where a change's own path does.
constexpr double kTypicalRatio = 1.15;
constexpr double kWorstRatio = 1.0;
// Pairs of runs at the least. A run of the typical game takes about a millisecond, which the
// machine's noise moves by a tenth or more: from one benchmark to the next, the ratio of 21 pairs
// strays by some 5 %, that of 501 pairs by 1 to 2 %, and 501 pairs take some 3 s. A run of the
// worst game takes 25 ms, which the noise moves far less.
constexpr int kTypicalPairs = 501;
constexpr int kWorstPairs = 101;
// Copies of zarn and of the reference that the pairs run by turns. Where a program's file lies in
// memory moves its CPU time: byte-identical copies of zarn have differed by 2 % over 201 pairs of
// the worst game, a shift that one file would bring to every pair alike.
constexpr int kProgramCopies = 4;
// The typical game's peak resident memory at the most: what the run took when it still decoded
// every record into a struct of its own.
constexpr long kTypicalPeakKiB = 1956;

Game MakeGame(bool worst, int code_count, bool numbers = false) {
  uint32_t state = 7;
  const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  auto fc = [&] {
    if (numbers) {
      return std::to_string(100 + Next(state) % 900);
    }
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

// The typical game with a long code list: `lines` three-letter codes with CR LF, or one line of
// `line_bytes` letters.
Game LongList(int lines, size_t line_bytes) {
  Game game = MakeGame(false, 0);
  uint32_t state = 11;
  game.codes.clear();
  if (lines > 0) {
    game.codes.reserve(static_cast<size_t>(lines) * 5);
    for (int i = 0; i < lines; ++i) {
      for (int c = 0; c < 3; ++c) {
        game.codes += static_cast<char>('A' + Next(state) % 26);
      }
      game.codes += "\r\n";
    }
  }
  for (size_t i = 0; i < line_bytes; ++i) {
    game.codes += static_cast<char>('A' + Next(state) % 26);
  }
  return game;
}

// Numbered FCs and `count` two-digit codes, 10 to 99 in turn: each matches some ten records.
Game MatchingList(int count) {
  Game game = MakeGame(false, 0, true);
  game.codes.clear();
  for (int i = 0; i < count; ++i) {
    game.codes += std::to_string(10 + i % 90) + "\r\n";
  }
  return game;
}

void Restore(const std::string &dir, const Game &game) {
  if (!testing_support::WriteGameFiles(dir, game.files,
                                       game.codes_written ? nullptr : game.codes.c_str())) {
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

// The program beside zarn_bench that runs the measured programs (bench/measure.c).
std::string measure_program;

// Copies the program `from` to a new file `to` that may be run. False on failure, errno set.
bool CopyProgram(const std::string &from, const std::string &to) {
  std::string bytes;
  return testing_support::ReadWholeFile(from, &bytes) &&
         testing_support::WriteWholeFile(to, bytes) && chmod(to.c_str(), 0755) == 0;
}

// Runs argv through measure: zarn's own CPU time and peak memory, not those of this process,
// whose pages a child of it holds until it starts the program. Exits on a failed run.
Sample RunMeasured(const std::vector<std::string> &argv) {
  std::string command = "'" + measure_program + "'";
  for (const std::string &a : argv) {
    command += " '" + a + "'";
  }
  FILE *pipe = popen(command.c_str(), "r");
  int status = -1;
  long cpu_us = 0;
  long max_rss_kib = 0;
  const bool read =
      pipe != nullptr && fscanf(pipe, "%d %ld %ld", &status, &cpu_us, &max_rss_kib) == 3;
  if (pipe == nullptr || pclose(pipe) != 0 || !read || status != 0) {
    fprintf(stderr, "zarn_bench: %s failed (status %d)\n", argv[0].c_str(), status);
    exit(1);
  }
  return {cpu_us / 1e3, max_rss_kib};
}

int CountChanges(const std::string &log_path) {
  std::ifstream log(log_path, std::ios::binary);
  int changes = 0;
  for (std::string line; std::getline(log, line);) {
    changes += line.find("Changed!") != std::string::npos;
  }
  return changes;
}

// The codes that changed something: as no code follows one of its own in the matching list,
// each run of change reports with one code in them is one code.
int CountMatchingCodes(const std::string &log_path) {
  std::ifstream log(log_path, std::ios::binary);
  int codes = 0;
  std::string last;
  for (std::string line; std::getline(log, line);) {
    const size_t start = line.find("has a \"");
    const size_t end = line.find("\" setting!");
    if (start == std::string::npos || end == std::string::npos) {
      continue;
    }
    std::string code = line.substr(start + 7, end - start - 7);
    codes += code != last;
    last = code;
  }
  return codes;
}

// The shared libraries zarn names, from readelf -d ("" when readelf is not there).
std::string NeededLibraries(const std::string &zarn) {
  const std::string command = "readelf -dW '" + zarn + "' 2>/dev/null";
  FILE *pipe = popen(command.c_str(), "r");
  std::string needed;
  if (pipe == nullptr) {
    return needed;
  }
  char line[512];
  while (fgets(line, sizeof line, pipe) != nullptr) {
    const char *open = strstr(line, "(NEEDED)") != nullptr ? strchr(line, '[') : nullptr;
    const char *close = open != nullptr ? strchr(open, ']') : nullptr;
    if (close != nullptr) {
      needed += (needed.empty() ? "" : " ") + std::string(open + 1, close);
    }
  }
  pclose(pipe);
  return needed;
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
    // Named by a path, or by its bare name relative to the directory the run holds.
    auto opens = [&line, open](const char *name) {
      return open && (line.find(std::string("/") + name + "\"") != std::string::npos ||
                      line.find(std::string("\"") + name + "\"") != std::string::npos);
    };
    calls.planet_opens += opens("pdata.hst");
    calls.ship_opens += opens("ship.hst");
  }
  return calls;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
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
    Sample s = RunMeasured({zarn, dir});
    cpu.push_back(s.cpu_ms);
    peak = std::max(peak, s.max_rss_kib);
    changes = CountChanges(dir + "/zarn.log");
  }
  return {Median(cpu), peak, changes};
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> positional;
  std::string reference;
  bool static_runtime = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--reference" && i + 1 < argc) {
      reference = argv[++i];
    } else if (argument == "--static-runtime") {
      static_runtime = true;
    } else {
      positional.push_back(argument);
    }
  }
  if (positional.empty() || positional.size() > 2) {
    fprintf(stderr, "usage: zarn_bench ZARN [RUNS] [--reference PROGRAM] [--static-runtime]\n");
    return 2;
  }
  const std::string zarn = positional[0];
  const std::string self = argv[0];
  measure_program =
      (self.find('/') == std::string::npos ? std::string(".") : self.substr(0, self.rfind('/'))) +
      "/measure";
  const int runs = positional.size() > 1 ? std::max(1, atoi(positional[1].c_str())) : 50;
  const testing_support::TempDirectory base("zarn-bench-");
  if (base.path().empty()) {
    perror("zarn_bench: cannot make a temporary directory");
    return 1;
  }
  const std::string dir = base.File("game");
  mkdir(dir.c_str(), 0755);
  // A game's directory holds gen.hst too, which zarn makes sure its log is not: without one it
  // would look through the directory for another spelling of it, which no game asks for.
  if (!testing_support::WriteWholeFile(dir + "/gen.hst", "")) {
    perror("zarn_bench: cannot write gen.hst");
    return 1;
  }
  const bool have_strace = system("strace -V >/dev/null 2>&1") == 0;
  bool within_bounds = true;

  const std::string needed = NeededLibraries(zarn);
  printf("zarn loads: %s\n", needed.empty() ? "(readelf found no shared library)" : needed.c_str());
  const bool loads_libm = needed.find("libm.so") != std::string::npos;
  const bool loads_runtime =
      needed.find("libstdc++") != std::string::npos || needed.find("libgcc_s") != std::string::npos;
  if (loads_libm || (static_runtime && loads_runtime)) {
    printf("zarn_bench: FAILED: zarn loads %s\n",
           loads_libm ? "libm, which it does not use" : "the shared C++ runtime");
    within_bounds = false;
  }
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
  long typical_peak = 0;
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
      printf(
          "zarn_bench: FAILED: more than 2 writes per changed record, or a game file opened "
          "more than twice\n");
      within_bounds = false;
    }
    if (!shape.worst) {
      typical_peak = f.peak_rss_kib;
      if (typical_peak > kTypicalPeakKiB) {
        printf("zarn_bench: FAILED: the typical game's peak memory is %ld KiB, above %ld KiB\n",
               typical_peak, kTypicalPeakKiB);
        within_bounds = false;
      }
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

  if (!reference.empty()) {
    // By turns, so that whatever else the machine does falls on both alike. The files written
    // so far (the runs above, and whatever ran before the benchmark) go to the disk first: their
    // writeback would otherwise fall on the flushes of the first pairs.
    std::vector<std::string> zarn_copies;
    std::vector<std::string> reference_copies;
    for (int k = 0; k < kProgramCopies; ++k) {
      zarn_copies.push_back(base.File("zarn-" + std::to_string(k)));
      reference_copies.push_back(base.File("reference-" + std::to_string(k)));
      if (!CopyProgram(zarn, zarn_copies.back()) ||
          !CopyProgram(reference, reference_copies.back())) {
        perror("zarn_bench: cannot copy the programs to compare");
        return 1;
      }
    }
    sync();
    printf("\n%-16s %12s %14s %8s %8s\n", "shape", "zarn CPU", "reference CPU", "ratio", "runs");
    for (const Shape &shape : {Shape{"typical", false, 5}, Shape{"worst, 100 codes", true, 100}}) {
      const Game game = MakeGame(shape.worst, shape.codes);
      const int pairs = std::max(runs, shape.worst ? kWorstPairs : kTypicalPairs);
      std::vector<double> own;
      std::vector<double> theirs;
      std::vector<double> ratios;
      for (int i = 0; i < pairs; ++i) {
        const size_t copy = static_cast<size_t>(i) % zarn_copies.size();
        Restore(dir, game);
        own.push_back(RunMeasured({zarn_copies[copy], dir}).cpu_ms);
        Restore(dir, game);
        theirs.push_back(RunMeasured({reference_copies[copy], dir}).cpu_ms);
        ratios.push_back(own.back() / std::max(theirs.back(), 1e-3));
      }
      // The median of the pairs' own ratios: the two runs of a pair meet the same state of the
      // machine, which the ratio of the two medians would let drift between them.
      const double ratio = Median(ratios);
      const double bound = shape.worst ? kWorstRatio : kTypicalRatio;
      printf("%-16s %9.2f ms %11.2f ms %7.2fx %8d\n", shape.name, Median(own), Median(theirs),
             ratio, pairs);
      if (ratio > bound) {
        printf(
            "zarn_bench: FAILED: the %s game costs %.2fx the CPU time of the reference, above "
            "%.2fx\n",
            shape.name, ratio, bound);
        within_bounds = false;
      }
    }
  }

  struct Large {
    const char *name;
    Game game;
  };
  const int large_runs = std::min(runs, 3);
  printf("\n%-22s %8s %12s %10s %10s %16s %6s\n", "large shape", "changes", "median CPU",
         "peak RSS", "vs typical", "matching codes", "runs");
  // Each list is written once and let go, so that this process is as large for every shape.
  Large large[] = {
      {"1,000,000 codes, 5 MB", Game()}, {"one 30 MB line", Game()}, {"100,000 matching", Game()}};
  for (Large &shape : large) {
    shape.game = &shape == &large[0]   ? LongList(1000000, 0)
                 : &shape == &large[1] ? LongList(0, 30u << 20)
                                       : MatchingList(100000);
    Restore(dir, shape.game);
    std::string().swap(shape.game.codes);
    shape.game.codes_written = true;
    const Figures f = Measure(zarn, dir, shape.game, large_runs);
    const bool matching = &shape == &large[2];
    const long growth = f.peak_rss_kib - typical_peak;
    char matched[32] = "";
    if (matching) {
      snprintf(matched, sizeof matched, "%d", CountMatchingCodes(dir + "/zarn.log"));
    }
    printf("%-22s %8d %9.2f ms %6ld KiB %+6ld KiB %16s %6d\n", shape.name, f.changes,
           f.median_cpu_ms, f.peak_rss_kib, growth, matched, large_runs);
    if (growth > kMemorySlack) {
      printf("zarn_bench: FAILED: %s needs %ld KiB more memory than the typical game\n", shape.name,
             growth);
      within_bounds = false;
    }
    if (&shape == &large[0] && f.median_cpu_ms > kMillionCodesCPU) {
      printf("zarn_bench: FAILED: a million codes cost %.0f ms of CPU time, more than %.0f ms\n",
             f.median_cpu_ms, kMillionCodesCPU);
      within_bounds = false;
    }
  }
  return within_bounds ? 0 : 1;
}
