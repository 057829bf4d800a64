/*
 * Reads, writes and removes files for callers that get false or an empty string on failure. Whole
 * files are opened in binary mode, so their bytes pass unchanged. Scratch directories get a name
 * not yet taken, by counting on Windows and by mkdtemp elsewhere; RemoveTree takes them away again
 * and, outside Windows, falls back to RemoveAt when the standard library's removal reports an
 * error.
 */
#include "testing/files.h"

#include <sys/stat.h>
#ifdef _WIN32
#include <direct.h>
#include <process.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace testing_support {

std::string StreamBytes(FILE *stream) {
  fflush(stream);
  rewind(stream);
  std::string bytes;
  for (int c; (c = fgetc(stream)) != EOF;) {
    bytes += static_cast<char>(c);
  }
  return bytes;
}

bool ReadWholeFile(const std::string &path, std::string *bytes) {
  bytes->clear();
  FILE *file = fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return false;
  }
  std::vector<char> block(65536);
  size_t count;
  while ((count = fread(block.data(), 1, block.size(), file)) > 0) {
    bytes->append(block.data(), count);
  }
  // Asked before fclose, which ends the stream's life; fread returns 0 after an error as well as
  // at the end.
  const bool ok = !ferror(file);
  fclose(file);
  if (!ok) {
    bytes->clear();
  }
  return ok;
}

bool WriteWholeFile(const std::string &path, const std::string &bytes) {
  FILE *file = fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  // fwrite returns 0 for an item of size 0, so empty content must not be judged by its result.
  const bool written = bytes.empty() || fwrite(bytes.data(), bytes.size(), 1, file) == 1;
  // The file is closed even after a failed write, and a failing close counts too, as buffered
  // bytes may be written out only there.
  return fclose(file) == 0 && written;
}

bool FileExists(const std::string &path) {
  struct stat st;
#ifdef _WIN32
  return stat(path.c_str(), &st) == 0;
#else
  return lstat(path.c_str(), &st) == 0;
#endif
}

#ifdef _WIN32
// There is no mkdtemp: names made of the process id and a counter are tried until one is new.
std::string MakeTempDirectory(const std::string &prefix) {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) {
    errno = ENOENT;
    return "";
  }
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string name = prefix + std::to_string(_getpid()) + "-" + std::to_string(counter++);
    const std::string candidate = (base / name).string();
    if (_mkdir(candidate.c_str()) == 0) {
      return candidate;
    }
    // Only a name already taken is worth another try; in a missing folder, say, each further name
    // would fail as well.
    if (errno != EEXIST) {
      return "";
    }
  }
  return "";
}
#else
std::string MakeTempDirectory(const std::string &prefix) {
  const char *base = getenv("TMPDIR");
  const std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefix + "XXXXXX";
  // mkdtemp replaces the six X's in place, so it needs a writable copy that ends in a NUL.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    return "";
  }
  return name.data();
}
#endif

#ifndef _WIN32
namespace {

// Removes `name` in `parent` and everything in it, walking down by descriptors, so that a tree
// deeper than any path the system takes whole goes too.
bool RemoveAt(int parent, const char *name) {
  if (unlinkat(parent, name, 0) == 0 || errno == ENOENT) {
    return true;
  }
  // These two are what unlinking a directory gives: EISDIR on Linux, EPERM by POSIX.
  if (errno != EISDIR && errno != EPERM) {
    return false;
  }
  const int directory = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (directory < 0) {
    return false;
  }
  // On success the listing owns the descriptor and closedir closes it; only on failure is it
  // closed here.
  DIR *listing = fdopendir(directory);
  if (listing == nullptr) {
    close(directory);
    return false;
  }
  bool removed = true;
  // Names are gathered first, so that no entry is removed while readdir is still going through the
  // directory.
  std::vector<std::string> names;
  while (struct dirent *entry = readdir(listing)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
      names.push_back(entry->d_name);
    }
  }
  for (const std::string &entry : names) {
    // The call stands left of the &&, so one failure does not keep the remaining entries from
    // being removed.
    removed = RemoveAt(dirfd(listing), entry.c_str()) && removed;
  }
  closedir(listing);
  return unlinkat(parent, name, AT_REMOVEDIR) == 0 && removed;
}

}  // namespace
#endif

bool RemoveTree(const std::string &path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);
#ifndef _WIN32
  // A tree deeper than a path the system takes whole (ENAMETOOLONG at its depths) is walked down.
  if (error) {
    return RemoveAt(AT_FDCWD, path.c_str());
  }
#endif
  return !error;
}

}  // namespace testing_support
