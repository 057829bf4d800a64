/* measure PROGRAM [ARGUMENT...]: runs PROGRAM with its output discarded and prints its exit
 * status (-1 when it did not exit), its CPU time in microseconds and its peak resident memory in
 * KiB. A child's peak counts the pages it had from its parent before it started PROGRAM; this
 * small process, rather than the benchmark with its games in memory, is that parent. */
#define _DEFAULT_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc < 2) {
    return 2;
  }
  fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
    return 1;
  }
  const long cpu_us = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L +
                      usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
  printf("%d %ld %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1, cpu_us, usage.ru_maxrss);
  return fflush(stdout) == 0 ? 0 : 1;
}
