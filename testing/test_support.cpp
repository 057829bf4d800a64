/*
 * Gives tests scratch directories, whole-file access, process-wide settings that undo themselves,
 * and child processes whose output and end can be examined. The scoped classes change state that
 * belongs to the whole process (current directory, file size limit, signal handler) and put it
 * back in their destructors, so nested ones must end in reverse order. Both child runners fork,
 * set the child up between fork and body or exec, and turn the wait status into one number. They
 * differ in how output comes back: RunProgram drains two pipes while the child runs,
 * RunWithAddressSpaceCap reads two files in a TempDir once it has ended.
 */
#include "testing/test_support.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <direct.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#ifndef _WIN32
extern char **environ;
#endif

#ifdef _WIN32
int symlink(const char *, const char *) {
  errno = ENOSYS;
  return -1;
}

int mkdir(const char *path, int) {
  return _mkdir(path);
}
#endif

namespace testing_support {

namespace {

int MakeDirectory(const std::string &path) {
#ifdef _WIN32
  return _mkdir(path.c_str());
#else
  return mkdir(path.c_str(), 0755);
#endif
}

}  // namespace

TempDir::TempDir(const std::string &suffix) : root_("zarn-test-"), path_(root_.path()) {
  if (path_.empty()) {
    ADD_FAILURE() << "cannot make a temporary directory: " << strerror(errno);
    return;
  }
  if (!suffix.empty()) {
    path_ += "/" + suffix;
    if (MakeDirectory(path_) != 0) {
      ADD_FAILURE() << "mkdir " << path_ << " failed: " << strerror(errno);
    }
  }
}

ScopedCurrentDir::ScopedCurrentDir(const std::string &directory) {
  // With a null buffer getcwd allocates one itself, hence the free below. When it fails, previous_
  // stays empty and the destructor changes nothing.
  char *here = getcwd(nullptr, 0);
  if (here != nullptr) {
    previous_ = here;
    free(here);
  }
  if (chdir(directory.c_str()) == 0) {
    return;
  }
#ifndef _WIN32
  if (errno == ENAMETOOLONG) {
    // An absolute path is walked from the root, a relative one from where the process already
    // stands.
    bool entered = directory[0] != '/' || chdir("/") == 0;
    size_t at = 0;
    while (entered && at < directory.size()) {
      // The last component has no slash after it, so find gives npos and min turns that into the
      // size. For "/ab/c" the ends are 0, 3 and 5: the empty piece before the first slash is
      // skipped, then "ab" and "c" are entered.
      const size_t end = std::min(directory.find('/', at), directory.size());
      if (end > at) {
        entered = chdir(directory.substr(at, end - at).c_str()) == 0;
      }
      at = end + 1;
    }
    if (entered) {
      return;
    }
  }
#endif
  ADD_FAILURE() << "chdir " << directory << " failed: " << strerror(errno);
}

ScopedCurrentDir::~ScopedCurrentDir() {
  if (!previous_.empty() && chdir(previous_.c_str()) != 0) {
    ADD_FAILURE() << "chdir back to " << previous_ << " failed";
  }
}

std::string ReadFileBytes(const std::string &path) {
  std::string bytes;
  if (!ReadWholeFile(path, &bytes)) {
    ADD_FAILURE() << "cannot read " << path;
  }
  return bytes;
}

void WriteFileBytes(const std::string &path, const std::string &bytes) {
  if (!WriteWholeFile(path, bytes)) {
    ADD_FAILURE() << "cannot write " << path;
  }
}

std::vector<std::string> ListDirectory(const std::string &path) {
  std::vector<std::string> names;
  DIR *dir = opendir(path.c_str());
  if (dir == nullptr) {
    ADD_FAILURE() << "cannot list " << path;
    return names;
  }
  while (struct dirent *entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  }
  closedir(dir);
  // readdir promises no order, so tests could not compare the list without the sort.
  std::sort(names.begin(), names.end());
  return names;
}

#ifndef _WIN32
std::string MakeDeepDirectory(const std::string &parent, const std::string &component,
                              size_t longer_than) {
  std::string path = parent;
  // Working from a descriptor means the system is handed one component at a time, never the long
  // path. The string only measures the length: a parent of 10 bytes, component "abcd" and a limit
  // of 18 give 15, then 20, so two directories.
  int at = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (at >= 0 && path.size() <= longer_than) {
    if (mkdirat(at, component.c_str(), 0755) != 0) {
      ADD_FAILURE() << "mkdir of " << component << " at depth " << path.size()
                    << " failed: " << strerror(errno);
      break;
    }
    // The inner directory is opened relative to the outer one, which can be closed only
    // afterwards. A failed open leaves -1, which ends the loop and is reported below.
    const int inner = openat(at, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(at);
    at = inner;
    path += "/" + component;
  }
  if (at < 0) {
    ADD_FAILURE() << "cannot open " << path << ": " << strerror(errno);
  } else {
    close(at);
  }
  return path;
}

bool MakeSocket(const std::string &path) {
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // A path exactly as long as the array is refused too, since the copy below takes the terminating
  // NUL with it.
  if (path.size() >= sizeof address.sun_path) {
    return false;
  }
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) {
    return false;
  }
  const bool bound = bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  close(fd);
  return bound;
}

ScopedFileSizeLimit::ScopedFileSizeLimit(uint64_t bytes) {
  // The default action of SIGXFSZ ends the process; ignored, it lets the write return its error
  // instead.
  previous_handler_ = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit;
  getrlimit(RLIMIT_FSIZE, &limit);
  previous_ = limit.rlim_cur;
  // The hard limit stays as it was, so the destructor may raise the soft one again without
  // privileges.
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
    ADD_FAILURE() << "setrlimit RLIMIT_FSIZE failed: " << strerror(errno);
  }
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
  struct rlimit limit;
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(previous_);
  // The limit goes back before the handler, so the signal's default action never returns while the
  // lowered limit still holds.
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, previous_handler_);
}

RunResult RunProgram(const std::vector<std::string> &argv, const std::string &cwd,
                     const std::vector<std::string> &environment,
                     const std::function<void()> &child_setup) {
  RunResult result;
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
    ADD_FAILURE() << "pipe failed";
    return result;
  }
  // An added entry replaces an inherited one of the same name: getenv would find the inherited
  // one first.
  auto overridden = [&environment](const char *entry) {
    const char *equals = strchr(entry, '=');
    // The length takes in the equals sign, so "PATH=" (5 bytes) does not match an inherited
    // "PATHEXT=...". An inherited entry without one gets 0 and is kept.
    const size_t length = equals != nullptr ? static_cast<size_t>(equals - entry) + 1 : 0;
    return length > 0 &&
           std::any_of(environment.begin(), environment.end(), [&](const std::string &e) {
             return e.compare(0, length, entry, length) == 0;
           });
  };
  std::vector<std::string> env_strings;
  for (char **e = environ; *e != nullptr; ++e) {
    if (!overridden(*e)) {
      env_strings.push_back(*e);
    }
  }
  env_strings.insert(env_strings.end(), environment.begin(), environment.end());
  // These point into argv and env_strings, so they are filled only once env_strings has stopped
  // growing.
  std::vector<char *> child_argv, child_env;
  for (const std::string &a : argv) {
    child_argv.push_back(const_cast<char *>(a.c_str()));
  }
  child_argv.push_back(nullptr);
  for (const std::string &e : env_strings) {
    child_env.push_back(const_cast<char *>(e.c_str()));
  }
  child_env.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
      _exit(126);
    }
    if (child_setup) {
      child_setup();
    }
    // The name is looked up in this process's own PATH, not in one given through `environment`.
    // Only a failed exec reaches the next line.
    execvpe(child_argv[0], child_argv.data(), child_env.data());
    _exit(127);
  }
  // While the parent held these write ends, its reads would never see the end of the output.
  close(out_pipe[1]);
  close(err_pipe[1]);
  // Both streams are polled together: reading one to its end first could hang on a child blocked
  // on the other's full pipe.
  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string *sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0 && errno != EINTR) {
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
        char chunk[4096];
        ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
        if (n > 0) {
          sinks[i]->append(chunk, static_cast<size_t>(n));
        } else {
          close(fds[i].fd);
          // poll skips a negative descriptor, so a finished stream stays in the array without
          // being reported again.
          fds[i].fd = -1;
          --open_count;
        }
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // An exit with 3 gives 3, a death by SIGKILL (9) gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

namespace {

// The process's mapped address space, which is what RLIMIT_AS counts.
size_t CurrentAddressSpace() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

RunResult RunWithAddressSpaceCap(size_t headroom, const std::function<void()> &body) {
  TempDir dir;
  const std::string out_path = dir.File("out");
  const std::string err_path = dir.File("err");
  // Text still buffered at the fork would be copied into the child and could come out a second
  // time, in its files.
  fflush(stdout);
  fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
      _exit(120);
    }
    rlimit limit;
    // Measured in the child itself, after its output files are open.
    limit.rlim_cur = limit.rlim_max = CurrentAddressSpace() + headroom;
    if (setrlimit(RLIMIT_AS, &limit) != 0) {
      _exit(121);
    }
    body();
    // This does not flush stdio, so a body that returns must have flushed what it printed.
    _exit(0);
  }
  RunResult result;
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return result;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadFileBytes(out_path);
  result.err = ReadFileBytes(err_path);
  return result;
}

void ExhaustMemory(size_t largest) {
  // Each block holds the one taken before it and a static the last, so that valgrind, which
  // checks a child's leaks when it ends, counts them as still reachable and not as lost; through
  // a volatile, or the compiler may drop what is never read.
  static void *volatile taken;
  // Each size is asked for until malloc refuses it, then halved to fill the smaller gaps: from 64
  // with 8-byte pointers, 64, 32, 16, 8.
  for (size_t size = largest; size >= sizeof(void *); size /= 2) {
    while (void *block = malloc(size)) {
      *static_cast<void **>(block) = taken;
      taken = block;
    }
  }
}
#endif  // _WIN32

}  // namespace testing_support
