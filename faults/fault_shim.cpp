// Fault injection for the end-to-end tests, loaded into a program with LD_PRELOAD.
//
// One fault per process, chosen by environment variables:
//   ZARN_FAULT_FILE   base name of the file to fail (compared without regard to ASCII case)
//   ZARN_FAULT_CALL   fopen | fwrite | fclose | fgets
//   ZARN_FAULT_OPEN   which open of that file the fault belongs to, counting every fopen of a
//                     path with that base name from 1 (default 1)
//   ZARN_FAULT_BYTES  fwrite, fclose: bytes of that stream that still get through (default 0)
//   ZARN_FAULT_NTH    fgets: the call on that stream that fails, from 1 (default 1)
//   ZARN_FAULT_ERRNO  fopen, fwrite, fclose with nothing to flush: the errno reported, EIO
//                     ENOSPC EACCES EROFS EMFILE ENOENT or a number (default EIO)
//   ZARN_FAULT_REPORT a file to which one line is appended for every fopen of the file and one
//                     line starting with "FAULT" for every fault injected, so that a test can
//                     tell that its fault really happened
// Without ZARN_FAULT_FILE the shim only passes every call on.
//
// How each fault is made, and why so:
// - fopen fails before the file is touched and returns null with the chosen errno.
// - fwrite passes the bytes before the limit on to the C library and fails from there on: it
//   returns the number of whole items written, sets errno and the stream's error indicator, as
//   the library does when its buffer cannot be written out. Every later fwrite on the stream
//   fails too, as on a full disk.
// - fclose: the stream's buffered output is where a record really sits until the close, and the
//   C library flushes it through its internal write, not through the exported write(), so
//   interposing write() never sees it. The shim therefore works in fclose itself: it writes the
//   first ZARN_FAULT_BYTES pending bytes to their place with pwrite(), then puts /dev/full under
//   the stream's descriptor and lets the real fclose flush the buffer there. The kernel refuses
//   that write with ENOSPC and the library's own fclose reports it (EOF); the file keeps only
//   the bytes let through. A stream with nothing left to flush (unbuffered, or flushed before)
//   is closed for real and its fclose then reports EOF with the chosen errno, as close() does
//   when the file system reports a deferred write error there; what was written stays.
// - fgets: the library reads the file through its internal read as well, in whole buffers. The
//   shim drops what the stream has buffered but not yet delivered and puts a directory under
//   the descriptor, then calls the real fgets: the library's refill fails in the kernel (EISDIR),
//   so fgets returns null with the error indicator set and the end-of-file indicator clear, a
//   genuine read error part way through the file. Later reads on the stream fail as well.
#include <dlfcn.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum class Call { kNone, kFopen, kFwrite, kFclose, kFgets };

struct Config {
  bool loaded = false;
  const char *file = nullptr;
  Call call = Call::kNone;
  long open = 1;
  long bytes = 0;
  long nth = 1;
  int error = EIO;
  const char *report = nullptr;
};

// A stream opened on the watched file, from its fopen to its fclose.
struct Stream {
  FILE *fp = nullptr;
  long open = 0;
  long written = 0;
  long fgets_calls = 0;
  bool failing = false;
};

Config config;
long opens = 0;
// The program under test keeps only a few streams open at once; a stream beyond this table is
// passed through untouched.
Stream streams[64];

template <typename F>
F Real(F &slot, const char *name) {
  if (slot == nullptr) {
    slot = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    if (slot == nullptr) {
      static const char text[] = "fault shim: a C library function is missing\n";
      (void)!write(2, text, sizeof text - 1);
      _exit(125);
    }
  }
  return slot;
}

long Number(const char *name, long fallback) {
  const char *text = getenv(name);
  return text != nullptr && *text != '\0' ? strtol(text, nullptr, 10) : fallback;
}

int ErrorNumber(const char *text) {
  struct Name {
    const char *name;
    int value;
  };
  static const Name names[] = {{"EIO", EIO},     {"ENOSPC", ENOSPC}, {"EACCES", EACCES},
                               {"EROFS", EROFS}, {"EMFILE", EMFILE}, {"ENOENT", ENOENT}};
  if (text == nullptr || *text == '\0') {
    return EIO;
  }
  for (const Name &n : names) {
    if (strcmp(text, n.name) == 0) {
      return n.value;
    }
  }
  return static_cast<int>(strtol(text, nullptr, 10));
}

void Misconfigured(const char *what) {
  static const char text[] = "fault shim: bad ZARN_FAULT_";
  (void)!write(2, text, sizeof text - 1);
  (void)!write(2, what, strlen(what));
  (void)!write(2, "\n", 1);
  _exit(125);
}

const Config &Settings() {
  if (config.loaded) {
    return config;
  }
  config.loaded = true;
  config.file = getenv("ZARN_FAULT_FILE");
  if (config.file == nullptr || *config.file == '\0') {
    config.file = nullptr;
    return config;
  }
  const char *call = getenv("ZARN_FAULT_CALL");
  if (call == nullptr) {
    Misconfigured("CALL");
  } else if (strcmp(call, "fopen") == 0) {
    config.call = Call::kFopen;
  } else if (strcmp(call, "fwrite") == 0) {
    config.call = Call::kFwrite;
  } else if (strcmp(call, "fclose") == 0) {
    config.call = Call::kFclose;
  } else if (strcmp(call, "fgets") == 0) {
    config.call = Call::kFgets;
  } else {
    Misconfigured("CALL");
  }
  config.open = Number("ZARN_FAULT_OPEN", 1);
  config.bytes = Number("ZARN_FAULT_BYTES", 0);
  config.nth = Number("ZARN_FAULT_NTH", 1);
  config.error = ErrorNumber(getenv("ZARN_FAULT_ERRNO"));
  config.report = getenv("ZARN_FAULT_REPORT");
  if (config.open < 1 || config.bytes < 0 || config.nth < 1 || config.error <= 0) {
    Misconfigured("OPEN, BYTES, NTH or ERRNO");
  }
  return config;
}

// One line to the report file, written with plain system calls so that it never goes through
// the stdio functions that are being watched.
void Report(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Report(const char *format, ...) {
  const Config &c = Settings();
  if (c.report == nullptr) {
    return;
  }
  char line[512];
  va_list args;
  va_start(args, format);
  int length = vsnprintf(line, sizeof line - 1, format, args);
  va_end(args);
  if (length < 0) {
    return;
  }
  if (static_cast<size_t>(length) > sizeof line - 2) {
    length = sizeof line - 2;
  }
  line[length++] = '\n';
  int saved = errno;
  int fd = open(c.report, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) {
    (void)!write(fd, line, static_cast<size_t>(length));
    close(fd);
  }
  errno = saved;
}

bool Watched(const char *path) {
  const Config &c = Settings();
  if (c.file == nullptr || path == nullptr) {
    return false;
  }
  const char *slash = strrchr(path, '/');
  return strcasecmp(slash != nullptr ? slash + 1 : path, c.file) == 0;
}

Stream *Find(FILE *fp) {
  if (fp == nullptr) {
    return nullptr;
  }
  for (Stream &s : streams) {
    if (s.fp == fp) {
      return &s;
    }
  }
  return nullptr;
}

// The stream when the configured fault belongs to it.
Stream *Target(FILE *fp, Call call) {
  Stream *s = Find(fp);
  return s != nullptr && Settings().call == call && s->open == Settings().open ? s : nullptr;
}

void Track(FILE *fp, long open) {
  for (Stream &s : streams) {
    if (s.fp == nullptr) {
      s = Stream{};
      s.fp = fp;
      s.open = open;
      return;
    }
  }
}

// Replaces the descriptor under the stream by a fresh one on `path`.
bool PutUnder(FILE *fp, const char *path, int flags) {
  int fd = open(path, flags | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  bool ok = dup2(fd, fileno(fp)) >= 0;
  close(fd);
  return ok;
}

using FopenFn = FILE *(*)(const char *, const char *);
using FwriteFn = size_t (*)(const void *, size_t, size_t, FILE *);
using FcloseFn = int (*)(FILE *);
using FgetsFn = char *(*)(char *, int, FILE *);
using FgetsChkFn = char *(*)(char *, size_t, int, FILE *);
FopenFn real_fopen = nullptr;
FopenFn real_fopen64 = nullptr;
FwriteFn real_fwrite = nullptr;
FcloseFn real_fclose = nullptr;
FgetsFn real_fgets = nullptr;
FgetsChkFn real_fgets_chk = nullptr;

FILE *Open(FopenFn real, const char *path, const char *mode) {
  if (!Watched(path)) {
    return real(path, mode);
  }
  const long open = ++opens;
  if (Settings().call == Call::kFopen && open == Settings().open) {
    Report("fopen %s %s #%ld failed", path, mode, open);
    Report("FAULT fopen #%ld: errno %d", open, Settings().error);
    errno = Settings().error;
    return nullptr;
  }
  FILE *fp = real(path, mode);
  Report("fopen %s %s #%ld %s", path, mode, open, fp != nullptr ? "ok" : "failed");
  if (fp != nullptr) {
    Track(fp, open);
  }
  return fp;
}

// Drops the stream's undelivered input and makes its next refill fail in the kernel.
void BreakReading(FILE *fp, Stream *s) {
  if (++s->fgets_calls != Settings().nth) {
    return;
  }
  fp->_IO_read_ptr = fp->_IO_read_end;
  if (PutUnder(fp, "/", O_RDONLY | O_DIRECTORY)) {
    Report("FAULT fgets #%ld of open #%ld: reading from a directory", s->fgets_calls, s->open);
  }
}

}  // namespace

extern "C" {

FILE *fopen(const char *path, const char *mode) {
  return Open(Real(real_fopen, "fopen"), path, mode);
}

FILE *fopen64(const char *path, const char *mode) {
  return Open(Real(real_fopen64, "fopen64"), path, mode);
}

size_t fwrite(const void *data, size_t size, size_t count, FILE *fp) {
  FwriteFn real = Real(real_fwrite, "fwrite");
  Stream *s = Target(fp, Call::kFwrite);
  if (s == nullptr || size == 0 || count == 0) {
    return real(data, size, count, fp);
  }
  const size_t total = size * count;
  const size_t room =
      s->failing || s->written >= Settings().bytes ? 0 : Settings().bytes - s->written;
  if (!s->failing && total <= room) {
    size_t items = real(data, size, count, fp);
    s->written += static_cast<long>(items * size);
    return items;
  }
  size_t passed = room > 0 ? real(data, 1, room, fp) : 0;
  s->written += static_cast<long>(passed);
  if (!s->failing) {
    Report("FAULT fwrite of open #%ld: %zu of %zu bytes written, errno %d", s->open, passed, total,
           Settings().error);
  }
  s->failing = true;
  fp->_flags |= _IO_ERR_SEEN;
  errno = Settings().error;
  return passed / size;
}

int fclose(FILE *fp) {
  FcloseFn real = Real(real_fclose, "fclose");
  Stream *tracked = Find(fp);
  Stream *s = Target(fp, Call::kFclose);
  if (tracked != nullptr) {
    tracked->fp = nullptr;
  }
  if (s == nullptr) {
    return real(fp);
  }
  const long pending = fp->_IO_write_ptr > fp->_IO_write_base
                           ? static_cast<long>(fp->_IO_write_ptr - fp->_IO_write_base)
                           : 0;
  if (pending == 0) {
    int result = real(fp);
    Report("FAULT fclose of open #%ld: nothing pending, fclose %d, reported as EOF, errno %d",
           s->open, result, Settings().error);
    errno = Settings().error;
    return EOF;
  }
  // ftello does not flush: it is the position just past the buffered bytes.
  const off_t start = ftello(fp) - pending;
  const long through = Settings().bytes < pending ? Settings().bytes : pending;
  ssize_t written =
      through > 0 ? pwrite(fileno(fp), fp->_IO_write_base, static_cast<size_t>(through), start) : 0;
  if (!PutUnder(fp, "/dev/full", O_WRONLY)) {
    Report("fclose of open #%ld: /dev/full cannot be opened, no fault", s->open);
    return real(fp);
  }
  int result = real(fp);
  int error = errno;
  Report("FAULT fclose of open #%ld: %zd of %ld pending bytes written at %lld, fclose %d, errno %d",
         s->open, written, pending, static_cast<long long>(start), result, error);
  errno = error;
  return result;
}

char *fgets(char *buffer, int size, FILE *fp) {
  FgetsFn real = Real(real_fgets, "fgets");
  if (Stream *s = Target(fp, Call::kFgets)) {
    BreakReading(fp, s);
  }
  return real(buffer, size, fp);
}

// The fortified fgets that _FORTIFY_SOURCE builds call instead.
char *__fgets_chk(char *buffer, size_t room, int size, FILE *fp) {
  FgetsChkFn real = Real(real_fgets_chk, "__fgets_chk");
  if (Stream *s = Target(fp, Call::kFgets)) {
    BreakReading(fp, s);
  }
  return real(buffer, room, size, fp);
}

}  // extern "C"
