// Fault injection for the end-to-end tests, loaded into a program with LD_PRELOAD.
//
// One fault per process, chosen by environment variables:
//   ZARN_FAULT_FILE   base name of the file to fail (compared without regard to ASCII case)
//   ZARN_FAULT_CALL   open | fdopen | fwrite | fclose | fgets | fread | pread | fflush | write |
//                     pwrite | fsync | close | flock | new (fopen is another name for open; fsync
//                     stands for fdatasync too)
//   ZARN_FAULT_OPEN   which open of that file the fault belongs to, counting every open of a
//                     path with that base name (fopen, open, openat) from 1 (default 1)
//   ZARN_FAULT_BYTES  fwrite, fclose, pwrite: bytes of that file that still get through
//                     (default 0); pread: bytes that the chosen call still reads before the
//                     fault; new: the smallest allocation that counts
//   ZARN_FAULT_NTH    fgets, fread, pread, fflush, write, pwrite, fsync, flock, new: the call
//                     that fails, from 1 (default 1)
//   ZARN_FAULT_TIMES  fread, pread, flock: how many calls in a row fail from the Nth on, 0 for
//                     every later one (default 1)
//   ZARN_FAULT_ONCE   pwrite: 1 fails only the chosen call and, when that one was cut short, the
//                     next, which would write the rest; every call after them passes again, as
//                     on a disk that refuses new blocks but still takes bytes over those a file
//                     has (default 0: they all fail too)
//   ZARN_FAULT_ERRNO  open, fdopen, fwrite, fread, pread, pwrite, fsync, close, flock, fclose
//                     with nothing to flush: the errno reported, EIO ENOSPC EACCES EROFS EMFILE
//                     ENOENT ENOMEM EBADF or a number (default EIO)
//   ZARN_FAULT_PAUSE  a directory: instead of failing, the chosen call (open, fgets, fflush,
//                     fclose, pwrite, fsync, close, flock) makes the file "paused" there and waits
//                     until a file "resume" appears (60 s at most), then goes on as if nothing
//                     happened; a paused open waits before the real one, so that the entry can be
//                     replaced, and a paused flock before the real one, so that what the run has
//                     opened can be renamed or a link to it repointed before it locks anything
//   ZARN_FAULT_REPORT a file to which one line is appended for every open of the file and one
//                     line starting with "FAULT" (or "PAUSE") for every fault injected, so that a
//                     test can tell that its fault really happened
// Without ZARN_FAULT_FILE (or ZARN_FAULT_CALL=new) the shim only passes every call on.
//
// How each fault is made, and why so:
// - open fails before the file is touched and returns null or -1 with the chosen errno.
// - fdopen on a descriptor of the file returns null with the chosen errno (ENOMEM: the C library
//   could not allocate the stream), without calling the real one; the descriptor stays open, as
//   it does when the real fdopen fails.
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
// - fflush: /dev/full goes under the stream's descriptor and the real fflush writes there, so
//   the kernel refuses the flush (ENOSPC) and every later one: a disk that filled up.
// - write (the exported write(), as a program calls it on a descriptor; the C library's own
//   writes from a stream's buffer do not pass here): /dev/full goes under the descriptor and the
//   real write writes there, refused by the kernel (ENOSPC) as every later one.
// - fgets: the library reads the file through its internal read as well, in whole buffers. The
//   shim drops what the stream has buffered but not yet delivered and puts a directory under
//   the descriptor, then calls the real fgets: the library's refill fails in the kernel (EISDIR),
//   so fgets returns null with the error indicator set and the end-of-file indicator clear, a
//   genuine read error part way through the file. Later reads on the stream fail as well.
// - fread: as fgets, the stream's undelivered input is dropped and a directory put under the
//   descriptor, so that the library's own read fails in the kernel and fread returns what it
//   could deliver (nothing) with the error indicator set and the end-of-file indicator clear;
//   errno is then set to the chosen one, as a device reports it. Unlike fgets, the descriptor is
//   given back once the call has failed: the bytes dropped are lost, and a later read goes on from
//   where the file's position stands, as after a bad block, unless it is one of the calls that
//   fail too (ZARN_FAULT_TIMES). An fread served from the stream's buffer counts as a call too.
// - pread: the call fails with the chosen errno before it reads anything, as a device reports a
//   bad block; the file's bytes stay as they are, and a later call reads them again unless it is
//   one of those that fail too (ZARN_FAULT_TIMES). With ZARN_FAULT_BYTES, the chosen call first
//   reads that many bytes for real and returns their count, a short read that stops at the bad
//   block, and the fault moves on to the next call, the one that would read on from there.
// - pwrite: the first ZARN_FAULT_BYTES bytes are written for real and their count returned, a
//   short write as on a disk that fills up inside the write; with none let through the call
//   fails with the chosen errno, and so does every later pwrite on the descriptor.
// - fsync (and fdatasync): the real call is made, and -1 with the chosen errno is returned, as
//   when the device reports that it could not write back what the file system held for it.
// - close: the descriptor is closed for real, and -1 with the chosen errno is returned, as when
//   the file system reports a deferred write error at the close; what was written stays.
// - flock: the Nth lock (LOCK_UN passes, and is not counted) of a descriptor whose file has the
//   base name, whatever name it was opened by (a directory opened as "." too: the descriptor's
//   path is read from /proc/self/fd), fails with the chosen errno before the real call is made,
//   as NFS refuses a directory (EBADF) or the kernel has no memory for the lock (ENOMEM).
// - new: the Nth operator new (any form) of at least ZARN_FAULT_BYTES bytes asks the real one
//   for more than any machine has, so that it throws std::bad_alloc itself (a nothrow form gives
//   null). Other allocations pass.
// The shim defines both names of each call, the one with the default file offsets and the one
// with 64-bit offsets (fopen and fopen64, pwrite and pwrite64, ...), which only the default offset
// width lets it declare apart; where the build asks for 64-bit offsets everywhere (32 bits), that
// is undone here.
#undef _FILE_OFFSET_BITS
#undef _TIME_BITS
#include <dlfcn.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

enum class Call {
  kNone,
  kOpen,
  kFdopen,
  kFwrite,
  kFclose,
  kFgets,
  kFread,
  kPread,
  kFflush,
  kWrite,
  kPwrite,
  kFsync,
  kClose,
  kFlock,
  kNew
};

struct Config {
  bool loaded = false;
  const char *file = nullptr;
  Call call = Call::kNone;
  long open = 1;
  long bytes = 0;
  long nth = 1;
  long times = 1;
  bool once = false;
  int error = EIO;
  const char *pause = nullptr;
  const char *report = nullptr;
};

// A descriptor opened on the watched file, from its open to its close.
struct Tracked {
  int fd = -1;
  long open = 0;
  long written = 0;  // fwrite: bytes passed on so far
  long calls = 0;    // calls of the chosen kind so far
  bool failing = false;
  bool refuse_rest = false;
};

Config config;
long opens = 0;
long news = 0;
long flocks = 0;
// The program under test keeps only a few files open at once; a descriptor beyond this table is
// passed through untouched.
Tracked tracked[64];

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

using OpenFn = int (*)(const char *, int, ...);
using OpenatFn = int (*)(int, const char *, int, ...);
using CloseFn = int (*)(int);
OpenFn real_open = nullptr;
OpenFn real_open64 = nullptr;
OpenatFn real_openat = nullptr;
OpenatFn real_openat64 = nullptr;
CloseFn real_close = nullptr;

// The shim's own files, opened and closed past the interposed functions.
int OpenQuietly(const char *path, int flags, mode_t mode = 0) {
  return Real(real_open, "open")(path, flags | O_CLOEXEC, mode);
}
void CloseQuietly(int fd) {
  Real(real_close, "close")(fd);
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
  static const Name names[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EACCES", EACCES},
                               {"EROFS", EROFS},   {"EMFILE", EMFILE}, {"ENOENT", ENOENT},
                               {"ENOMEM", ENOMEM}, {"EBADF", EBADF}};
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

Call CallNamed(const char *name) {
  struct Entry {
    const char *name;
    Call call;
  };
  static const Entry calls[] = {
      {"open", Call::kOpen},     {"fopen", Call::kOpen},    {"fdopen", Call::kFdopen},
      {"fwrite", Call::kFwrite}, {"fclose", Call::kFclose}, {"fgets", Call::kFgets},
      {"fread", Call::kFread},   {"pread", Call::kPread},   {"fflush", Call::kFflush},
      {"pwrite", Call::kPwrite}, {"fsync", Call::kFsync},   {"close", Call::kClose},
      {"write", Call::kWrite},   {"flock", Call::kFlock},   {"new", Call::kNew}};
  for (const Entry &entry : calls) {
    if (name != nullptr && strcmp(name, entry.name) == 0) {
      return entry.call;
    }
  }
  Misconfigured("CALL");
  return Call::kNone;
}

const Config &Settings() {
  if (config.loaded) {
    return config;
  }
  config.loaded = true;
  config.file = getenv("ZARN_FAULT_FILE");
  if (config.file != nullptr && *config.file == '\0') {
    config.file = nullptr;
  }
  const char *call = getenv("ZARN_FAULT_CALL");
  if (config.file == nullptr && (call == nullptr || strcmp(call, "new") != 0)) {
    return config;
  }
  config.call = CallNamed(call);
  config.open = Number("ZARN_FAULT_OPEN", 1);
  config.bytes = Number("ZARN_FAULT_BYTES", 0);
  config.nth = Number("ZARN_FAULT_NTH", 1);
  config.times = Number("ZARN_FAULT_TIMES", 1);
  config.once = Number("ZARN_FAULT_ONCE", 0) != 0;
  config.error = ErrorNumber(getenv("ZARN_FAULT_ERRNO"));
  config.pause = getenv("ZARN_FAULT_PAUSE");
  if (config.pause != nullptr && *config.pause == '\0') {
    config.pause = nullptr;
  }
  config.report = getenv("ZARN_FAULT_REPORT");
  if (config.open < 1 || config.bytes < 0 || config.nth < 1 || config.times < 0 ||
      config.error <= 0) {
    Misconfigured("OPEN, BYTES, NTH, TIMES or ERRNO");
  }
  return config;
}

// One line to the report file, written with plain system calls so that it never goes through
// the functions that are being watched.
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
  int fd = OpenQuietly(c.report, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd >= 0) {
    (void)!write(fd, line, static_cast<size_t>(length));
    CloseQuietly(fd);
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

Tracked *Find(int fd) {
  if (fd < 0) {
    return nullptr;
  }
  for (Tracked &t : tracked) {
    if (t.fd == fd) {
      return &t;
    }
  }
  return nullptr;
}

Tracked *Find(FILE *fp) {
  return fp != nullptr ? Find(fileno(fp)) : nullptr;
}

void Track(int fd, long open) {
  if (Tracked *old = Find(fd)) {
    old->fd = -1;
  }
  for (Tracked &t : tracked) {
    if (t.fd < 0) {
      t = Tracked{};
      t.fd = fd;
      t.open = open;
      return;
    }
  }
}

// The tracked descriptor when the configured fault belongs to it.
Tracked *Target(Tracked *t, Call call) {
  return t != nullptr && Settings().call == call && t->open == Settings().open ? t : nullptr;
}

// Counts a call of the chosen kind; true when it is the one to act on.
bool Chosen(Tracked *t) {
  return t != nullptr && ++t->calls == Settings().nth;
}

// With ZARN_FAULT_PAUSE: says "paused" and waits for "resume". True when it paused.
bool Pause(const char *what) {
  const char *dir = Settings().pause;
  if (dir == nullptr) {
    return false;
  }
  char paused[4096];
  char resume[4096];
  snprintf(paused, sizeof paused, "%s/paused", dir);
  snprintf(resume, sizeof resume, "%s/resume", dir);
  Report("PAUSE %s", what);
  const int saved = errno;
  int fd = OpenQuietly(paused, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    CloseQuietly(fd);
  }
  struct stat status;
  for (int waited = 0; waited < 30000 && stat(resume, &status) != 0; ++waited) {
    struct timespec pause = {0, 2000000};
    nanosleep(&pause, nullptr);
  }
  errno = saved;
  return true;
}

// Replaces the descriptor under the stream by a fresh one on `path`.
bool PutUnder(int target, const char *path, int flags) {
  int fd = OpenQuietly(path, flags);
  if (fd < 0) {
    return false;
  }
  bool ok = dup2(fd, target) >= 0;
  CloseQuietly(fd);
  return ok;
}

// Counts an open of the watched file; true (errno set) when this one is to fail.
bool OpenFails(const char *path, long *open) {
  if (!Watched(path)) {
    *open = 0;
    return false;
  }
  *open = ++opens;
  if (Settings().call == Call::kOpen && *open == Settings().open) {
    if (Pause("open")) {
      return false;
    }
    Report("open %s #%ld failed", path, *open);
    Report("FAULT open #%ld: errno %d", *open, Settings().error);
    errno = Settings().error;
    return true;
  }
  return false;
}

void Opened(const char *path, long open, int fd) {
  if (open == 0) {
    return;
  }
  Report("open %s #%ld %s", path, open, fd >= 0 ? "ok" : "failed");
  if (fd >= 0) {
    Track(fd, open);
  }
}

using FopenFn = FILE *(*)(const char *, const char *);
using FdopenFn = FILE *(*)(int, const char *);
using FwriteFn = size_t (*)(const void *, size_t, size_t, FILE *);
using FcloseFn = int (*)(FILE *);
using FflushFn = int (*)(FILE *);
using FgetsFn = char *(*)(char *, int, FILE *);
using FgetsChkFn = char *(*)(char *, size_t, int, FILE *);
using FreadFn = size_t (*)(void *, size_t, size_t, FILE *);
using FreadChkFn = size_t (*)(void *, size_t, size_t, size_t, FILE *);
using PreadFn = ssize_t (*)(int, void *, size_t, off_t);
using Pread64Fn = ssize_t (*)(int, void *, size_t, off64_t);
using PreadChkFn = ssize_t (*)(int, void *, size_t, off_t, size_t);
using Pread64ChkFn = ssize_t (*)(int, void *, size_t, off64_t, size_t);
using WriteFn = ssize_t (*)(int, const void *, size_t);
using PwriteFn = ssize_t (*)(int, const void *, size_t, off_t);
using Pwrite64Fn = ssize_t (*)(int, const void *, size_t, off64_t);
using NewFn = void *(*)(size_t);
using SyncFn = int (*)(int);
using FlockFn = int (*)(int, int);
FopenFn real_fopen = nullptr;
FopenFn real_fopen64 = nullptr;
FdopenFn real_fdopen = nullptr;
FwriteFn real_fwrite = nullptr;
FcloseFn real_fclose = nullptr;
FflushFn real_fflush = nullptr;
FgetsFn real_fgets = nullptr;
FgetsChkFn real_fgets_chk = nullptr;
FreadFn real_fread = nullptr;
FreadChkFn real_fread_chk = nullptr;
PreadFn real_pread = nullptr;
Pread64Fn real_pread64 = nullptr;
PreadChkFn real_pread_chk = nullptr;
Pread64ChkFn real_pread64_chk = nullptr;
WriteFn real_write = nullptr;
PwriteFn real_pwrite = nullptr;
Pwrite64Fn real_pwrite64 = nullptr;
NewFn real_new = nullptr;
SyncFn real_fsync = nullptr;
SyncFn real_fdatasync = nullptr;
FlockFn real_flock = nullptr;

// Whether the file open on `fd` has the watched base name, by the path the kernel gives it.
bool DescriptorWatched(int fd) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  const int saved = errno;
  const ssize_t length = readlink(link, path, sizeof path - 1);
  errno = saved;
  if (length <= 0) {
    return false;
  }
  path[length] = '\0';
  return Watched(path);
}

FILE *Fopen(FopenFn real, const char *path, const char *mode) {
  long open = 0;
  if (OpenFails(path, &open)) {
    return nullptr;
  }
  FILE *fp = real(path, mode);
  Opened(path, open, fp != nullptr ? fileno(fp) : -1);
  return fp;
}

mode_t ModeArgument(int flags, va_list args) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
             ? static_cast<mode_t>(va_arg(args, int))
             : 0;
}

int Open(OpenFn &slot, const char *name, const char *path, int flags, mode_t mode) {
  long open = 0;
  if (OpenFails(path, &open)) {
    return -1;
  }
  const int fd = Real(slot, name)(path, flags, mode);
  Opened(path, open, fd);
  return fd;
}

int Openat(OpenatFn &slot, const char *name, int dir, const char *path, int flags, mode_t mode) {
  long open = 0;
  if (OpenFails(path, &open)) {
    return -1;
  }
  const int fd = Real(slot, name)(dir, path, flags, mode);
  Opened(path, open, fd);
  return fd;
}

// Drops the stream's undelivered input and makes its next refill fail in the kernel.
void BreakReading(FILE *fp, Tracked *t) {
  if (!Chosen(t) || Pause("fgets")) {
    return;
  }
  fp->_IO_read_ptr = fp->_IO_read_end;
  if (PutUnder(fileno(fp), "/", O_RDONLY | O_DIRECTORY)) {
    Report("FAULT fgets #%ld of open #%ld: reading from a directory", t->calls, t->open);
  }
}

// Counts an fread of the chosen kind; true when it is one of those that fail.
bool ReadFails(Tracked *t) {
  if (t == nullptr) {
    return false;
  }
  const long call = ++t->calls;
  const long first = Settings().nth;
  return call >= first && (Settings().times == 0 || call < first + Settings().times);
}

// The real read with a directory under the stream's descriptor for the length of the call, so
// that its refill fails in the kernel; the file's own descriptor is put back afterwards.
template <typename Read>
size_t FailRead(Tracked *t, FILE *fp, const Read &read) {
  fp->_IO_read_ptr = fp->_IO_read_end;
  const int fd = fileno(fp);
  const int saved = dup(fd);
  if (saved < 0 || !PutUnder(fd, "/", O_RDONLY | O_DIRECTORY)) {
    if (saved >= 0) {
      CloseQuietly(saved);
    }
    Report("fread #%ld of open #%ld: no directory to read from, no fault", t->calls, t->open);
    return read();
  }
  const size_t items = read();
  const bool restored = dup2(saved, fd) >= 0;
  CloseQuietly(saved);
  Report("FAULT fread #%ld of open #%ld: %zu items read from a directory, errno %d%s", t->calls,
         t->open, items, Settings().error, restored ? "" : ", descriptor lost");
  errno = Settings().error;
  return items;
}

// A pread of the watched file: `read(size)` makes the real call for `size` bytes.
template <typename Read>
ssize_t Pread(int fd, size_t size, long long offset, const Read &read) {
  Tracked *t = Target(Find(fd), Call::kPread);
  if (t == nullptr || size == 0) {
    return read(size);
  }
  const long call = ++t->calls;
  long first = Settings().nth;
  if (Settings().bytes > 0 && call == first) {
    const size_t through =
        static_cast<size_t>(Settings().bytes) < size ? static_cast<size_t>(Settings().bytes) : size;
    const ssize_t got = read(through);
    Report("pread #%ld of open #%ld: %zd of %zu bytes read at %lld, the next call fails", call,
           t->open, got, size, offset);
    return got;
  }
  if (Settings().bytes > 0) {
    ++first;
  }
  if (call < first || (Settings().times != 0 && call >= first + Settings().times)) {
    return read(size);
  }
  Report("FAULT pread #%ld of open #%ld: %zu bytes at %lld, errno %d", call, t->open, size, offset,
         Settings().error);
  errno = Settings().error;
  return -1;
}

template <typename Function, typename Offset>
ssize_t Pwrite(Function &slot, const char *name, int fd, const void *data, size_t size,
               Offset offset) {
  Function real = Real(slot, name);
  Tracked *t = Target(Find(fd), Call::kPwrite);
  if (t == nullptr || size == 0) {
    return real(fd, data, size, offset);
  }
  if (t->refuse_rest) {
    // ZARN_FAULT_ONCE: the call that writes the rest of a write cut short fails too.
    t->refuse_rest = false;
    errno = Settings().error;
    return -1;
  }
  if (!t->failing && (!Chosen(t) || Pause("pwrite"))) {
    return real(fd, data, size, offset);
  }
  size_t through = t->failing || Settings().bytes <= 0 ? 0 : static_cast<size_t>(Settings().bytes);
  if (through > size) {
    through = size;
  }
  const ssize_t written = through > 0 ? real(fd, data, through, offset) : 0;
  if (!t->failing) {
    Report("FAULT pwrite #%ld of open #%ld: %zd of %zu bytes written at %lld, errno %d", t->calls,
           t->open, written, size, static_cast<long long>(offset), Settings().error);
  }
  t->failing = !Settings().once;
  t->refuse_rest = Settings().once && written > 0;
  if (written > 0) {
    return written;
  }
  errno = Settings().error;
  return -1;
}

int Sync(SyncFn &slot, const char *name, int fd) {
  SyncFn real = Real(slot, name);
  Tracked *t = Target(Find(fd), Call::kFsync);
  if (t == nullptr || !Chosen(t) || Pause(name)) {
    return real(fd);
  }
  const int result = real(fd);
  Report("FAULT %s #%ld of open #%ld: %s %d, reported as -1, errno %d", name, t->calls, t->open,
         name, result, Settings().error);
  errno = Settings().error;
  return -1;
}

}  // namespace

extern "C" {

FILE *fopen(const char *path, const char *mode) {
  return Fopen(Real(real_fopen, "fopen"), path, mode);
}

FILE *fopen64(const char *path, const char *mode) {
  return Fopen(Real(real_fopen64, "fopen64"), path, mode);
}

FILE *fdopen(int fd, const char *mode) {
  Tracked *t = Target(Find(fd), Call::kFdopen);
  if (t == nullptr) {
    return Real(real_fdopen, "fdopen")(fd, mode);
  }
  Report("FAULT fdopen of open #%ld: errno %d", t->open, Settings().error);
  errno = Settings().error;
  return nullptr;
}

int open(const char *path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return Open(real_open, "open", path, flags, mode);
}

int open64(const char *path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return Open(real_open64, "open64", path, flags, mode);
}

int openat(int dir, const char *path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return Openat(real_openat, "openat", dir, path, flags, mode);
}

int openat64(int dir, const char *path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return Openat(real_openat64, "openat64", dir, path, flags, mode);
}

int close(int fd) {
  CloseFn real = Real(real_close, "close");
  Tracked *found = Find(fd);
  Tracked *t = Target(found, Call::kClose);
  if (found != nullptr) {
    found->fd = -1;
  }
  if (t == nullptr || Pause("close")) {
    return real(fd);
  }
  const int result = real(fd);
  Report("FAULT close of open #%ld: close %d, reported as -1, errno %d", t->open, result,
         Settings().error);
  errno = Settings().error;
  return -1;
}

ssize_t pread(int fd, void *data, size_t size, off_t offset) {
  return Pread(fd, size, offset,
               [&](size_t part) { return Real(real_pread, "pread")(fd, data, part, offset); });
}

ssize_t pread64(int fd, void *data, size_t size, off64_t offset) {
  return Pread(fd, size, offset,
               [&](size_t part) { return Real(real_pread64, "pread64")(fd, data, part, offset); });
}

// The fortified preads that _FORTIFY_SOURCE builds call instead.
ssize_t __pread_chk(int fd, void *data, size_t size, off_t offset, size_t room) {
  return Pread(fd, size, offset, [&](size_t part) {
    return Real(real_pread_chk, "__pread_chk")(fd, data, part, offset, room);
  });
}

ssize_t __pread64_chk(int fd, void *data, size_t size, off64_t offset, size_t room) {
  return Pread(fd, size, offset, [&](size_t part) {
    return Real(real_pread64_chk, "__pread64_chk")(fd, data, part, offset, room);
  });
}

ssize_t write(int fd, const void *data, size_t size) {
  WriteFn real = Real(real_write, "write");
  Tracked *t = Target(Find(fd), Call::kWrite);
  if (t == nullptr || !Chosen(t) || Pause("write")) {
    return real(fd, data, size);
  }
  if (PutUnder(fd, "/dev/full", O_WRONLY)) {
    Report("FAULT write #%ld of open #%ld: writing to /dev/full", t->calls, t->open);
  }
  return real(fd, data, size);
}

ssize_t pwrite(int fd, const void *data, size_t size, off_t offset) {
  return Pwrite(real_pwrite, "pwrite", fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void *data, size_t size, off64_t offset) {
  return Pwrite(real_pwrite64, "pwrite64", fd, data, size, offset);
}

int fsync(int fd) {
  return Sync(real_fsync, "fsync", fd);
}

int flock(int fd, int operation) {
  FlockFn real = Real(real_flock, "flock");
  if (Settings().call != Call::kFlock || (operation & LOCK_UN) != 0 || !DescriptorWatched(fd)) {
    return real(fd, operation);
  }
  const long call = ++flocks;
  const long first = Settings().nth;
  if (call < first || (Settings().times != 0 && call >= first + Settings().times) ||
      Pause("flock")) {
    return real(fd, operation);
  }
  Report("FAULT flock #%ld: errno %d", call, Settings().error);
  errno = Settings().error;
  return -1;
}

int fdatasync(int fd) {
  return Sync(real_fdatasync, "fdatasync", fd);
}

size_t fwrite(const void *data, size_t size, size_t count, FILE *fp) {
  FwriteFn real = Real(real_fwrite, "fwrite");
  Tracked *s = Target(Find(fp), Call::kFwrite);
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

int fflush(FILE *fp) {
  FflushFn real = Real(real_fflush, "fflush");
  Tracked *t = Target(Find(fp), Call::kFflush);
  if (t == nullptr || !Chosen(t) || Pause("fflush")) {
    return real(fp);
  }
  if (PutUnder(fileno(fp), "/dev/full", O_WRONLY)) {
    Report("FAULT fflush #%ld of open #%ld: flushing to /dev/full", t->calls, t->open);
  }
  return real(fp);
}

int fclose(FILE *fp) {
  FcloseFn real = Real(real_fclose, "fclose");
  Tracked *found = Find(fp);
  Tracked *s = Target(found, Call::kFclose);
  if (found != nullptr) {
    found->fd = -1;
  }
  if (s == nullptr || Pause("fclose")) {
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
  ssize_t written = through > 0 ? Real(real_pwrite, "pwrite")(fileno(fp), fp->_IO_write_base,
                                                              static_cast<size_t>(through), start)
                                : 0;
  if (!PutUnder(fileno(fp), "/dev/full", O_WRONLY)) {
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
  if (Tracked *t = Target(Find(fp), Call::kFgets)) {
    BreakReading(fp, t);
  }
  return real(buffer, size, fp);
}

// The fortified fgets that _FORTIFY_SOURCE builds call instead.
char *__fgets_chk(char *buffer, size_t room, int size, FILE *fp) {
  FgetsChkFn real = Real(real_fgets_chk, "__fgets_chk");
  if (Tracked *t = Target(Find(fp), Call::kFgets)) {
    BreakReading(fp, t);
  }
  return real(buffer, room, size, fp);
}

size_t fread(void *data, size_t size, size_t count, FILE *fp) {
  FreadFn real = Real(real_fread, "fread");
  Tracked *t = Target(Find(fp), Call::kFread);
  if (size == 0 || count == 0 || !ReadFails(t)) {
    return real(data, size, count, fp);
  }
  return FailRead(t, fp, [&] { return real(data, size, count, fp); });
}

// The fortified fread that _FORTIFY_SOURCE builds call instead.
size_t __fread_chk(void *data, size_t room, size_t size, size_t count, FILE *fp) {
  FreadChkFn real = Real(real_fread_chk, "__fread_chk");
  Tracked *t = Target(Find(fp), Call::kFread);
  if (size == 0 || count == 0 || !ReadFails(t)) {
    return real(data, room, size, count, fp);
  }
  return FailRead(t, fp, [&] { return real(data, room, size, count, fp); });
}

}  // extern "C"

// The four forms of new. Each is interposed, since whether one of them calls another through a
// replaceable symbol differs between builds of the C++ library; an allocation is counted once,
// by the outermost of them.
namespace {

#define ZARN_SIZE_MANGLING (sizeof(std::size_t) == 8 ? "m" : "j")

thread_local int nesting = 0;

struct Nested {
  Nested() { ++nesting; }
  ~Nested() { --nesting; }
};

bool NewFails(std::size_t size) {
  if (nesting > 0 || Settings().call != Call::kNew ||
      size < static_cast<std::size_t>(Settings().bytes) || ++news != Settings().nth) {
    return false;
  }
  Report("FAULT new #%ld of %zu bytes", news, size);
  return true;
}

template <typename F>
F RealNew(F &slot, const char *form) {
  char name[64];
  snprintf(name, sizeof name, form, ZARN_SIZE_MANGLING);
  return Real(slot, name);
}

using NewArrayFn = void *(*)(std::size_t);
using NothrowNewFn = void *(*)(std::size_t, const std::nothrow_t &);
NewArrayFn real_new_array = nullptr;
NothrowNewFn real_nothrow_new = nullptr;
NothrowNewFn real_nothrow_new_array = nullptr;

}  // namespace

void *operator new(std::size_t size) {
  NewFn real = RealNew(real_new, "_Znw%s");
  const bool fails = NewFails(size);
  Nested nested;
  // More than any machine has: the C++ library throws std::bad_alloc itself.
  return real(fails ? static_cast<std::size_t>(-1) : size);
}

void *operator new[](std::size_t size) {
  NewArrayFn real = RealNew(real_new_array, "_Zna%s");
  const bool fails = NewFails(size);
  Nested nested;
  return real(fails ? static_cast<std::size_t>(-1) : size);
}

void *operator new(std::size_t size, const std::nothrow_t &nothrow) noexcept {
  NothrowNewFn real = RealNew(real_nothrow_new, "_Znw%sRKSt9nothrow_t");
  if (NewFails(size)) {
    return nullptr;
  }
  Nested nested;
  return real(size, nothrow);
}

void *operator new[](std::size_t size, const std::nothrow_t &nothrow) noexcept {
  NothrowNewFn real = RealNew(real_nothrow_new_array, "_Zna%sRKSt9nothrow_t");
  if (NewFails(size)) {
    return nullptr;
  }
  Nested nested;
  return real(size, nothrow);
}
