/* reference GAMEDIR: the job of zarn done with the least work there is, as the yardstick of the
 * benchmark. It reads each file in one read, compares the codes of zarn.ini with the FCs as zarn
 * does, writes each changed record back with one positioned write and each log line with one
 * write, prints the change reports through stdio, and, as zarn must before it ends with 0, has
 * each file it wrote (the log always) flushed to the device once at the end. No check of the game
 * and no report of a failure beyond the exit status: it runs only on the benchmark's own games. */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { kRecords = 500, kHeader = 2, kFCOffset = 4 };

struct File {
  const char *name;
  size_t record_size;
  const char *report;
  int fd;
  char *bytes;
  int written;
  char fcs[kRecords + 1][4];
};

static char *ReadAll(int fd, size_t *size) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    return NULL;
  }
  char *bytes = malloc((size_t)st.st_size + 1);
  if (bytes == NULL || read(fd, bytes, (size_t)st.st_size) != st.st_size) {
    return NULL;
  }
  *size = (size_t)st.st_size;
  return bytes;
}

static int OpenIn(const char *dir, const char *name, int flags) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  return open(path, flags, 0644);
}

static int Load(const char *dir, struct File *file) {
  size_t size = 0;
  file->fd = OpenIn(dir, file->name, O_RDWR);
  if (file->fd < 0 || (file->bytes = ReadAll(file->fd, &size)) == NULL ||
      size < kHeader + file->record_size * kRecords) {
    return 0;
  }
  for (int n = 1; n <= kRecords; ++n) {
    const char *field = file->bytes + kHeader + file->record_size * (n - 1) + kFCOffset;
    char *fc = file->fcs[n];
    memcpy(fc, field, 3);
    fc[3] = '\0';
    size_t length = strlen(fc);
    while (length > 0 && (fc[length - 1] == ' ' || (fc[length - 1] >= 9 && fc[length - 1] <= 13))) {
      fc[--length] = '\0';
    }
  }
  return 1;
}

static uint32_t state;

static int Scan(struct File *file, const char *code, int log) {
  const size_t length = strlen(code);
  for (int n = 1; n <= kRecords; ++n) {
    if (strncmp(file->fcs[n], code, length) != 0) {
      continue;
    }
    state = state * 1103515245u + 12345u;
    const uint32_t r = state & 0x7FFFFFFFu;
    const uint32_t v = (uint32_t)(((uint64_t)r * 999u) >> 31);
    snprintf(file->fcs[n], sizeof file->fcs[n], "%u", v + 1 <= 99 ? v + 101 : v + 1);
    char *record = file->bytes + kHeader + file->record_size * (n - 1);
    memcpy(record + kFCOffset, file->fcs[n], 3);
    const off_t at = (off_t)(kHeader + file->record_size * (n - 1));
    if (pwrite(file->fd, record, file->record_size, at) != (ssize_t)file->record_size) {
      return 0;
    }
    file->written = 1;
    char line[128];
    const int size = snprintf(line, sizeof line, file->report, n, code);
    if (size < 0 || (size_t)size >= sizeof line || write(log, line, (size_t)size) != size) {
      return 0;
    }
    fputs(line, stdout);
  }
  return 1;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    return 1;
  }
  static struct File planets = {.name = "pdata.hst",
                                .record_size = 85,
                                .report = "Planet number %u has a \"%s\" setting!  Changed!\r\n"};
  static struct File ships = {.name = "ship.hst",
                              .record_size = 107,
                              .report = "Ship number %u has a \"%s\" setting!  Changed!\r\n"};
  const int log = OpenIn(argv[1], "zarn.log", O_WRONLY | O_CREAT | O_TRUNC);
  const char header[] = "reference\r\n\r\n";
  if (log < 0 || write(log, header, sizeof header - 1) != (ssize_t)(sizeof header - 1)) {
    return 1;
  }
  size_t size = 0;
  const int list = OpenIn(argv[1], "zarn.ini", O_RDONLY);
  char *codes = list < 0 ? NULL : ReadAll(list, &size);
  if (codes == NULL || !Load(argv[1], &planets) || !Load(argv[1], &ships)) {
    return 1;
  }
  state = (uint32_t)time(NULL) | 1;
  fputs("\r\n", stdout);
  for (size_t at = 0; at < size;) {
    /* A piece: up to three bytes, ending after a line feed; CR and LF end the code in it. */
    char code[4] = {0};
    size_t taken = 0;
    while (taken < 3 && at < size) {
      const char c = codes[at++];
      code[taken++] = c;
      if (c == '\n') {
        break;
      }
    }
    code[strcspn(code, "\r\n")] = '\0';
    if (code[0] != '\0' && (!Scan(&planets, code, log) || !Scan(&ships, code, log))) {
      return 1;
    }
  }
  fputs("\r\n", stdout);
  /* A change counts once it is on the device, so each file written is flushed: once, at the end. */
  const int flushed = fdatasync(log) == 0 && (!planets.written || fdatasync(planets.fd) == 0) &&
                      (!ships.written || fdatasync(ships.fd) == 0);
  return flushed && close(log) == 0 && close(planets.fd) == 0 && close(ships.fd) == 0 &&
                 fflush(stdout) == 0
             ? 0
             : 1;
}
