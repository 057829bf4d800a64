#include "zarn/gamefiles/game_directory.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dirent.h>
#endif
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace zarn {

namespace {

// Program-wide: constructed before main runs, released after exit is requested.
XString gameDirectory;

#ifdef _WIN32
// Windows takes "/" as well, but "\\" is its own separator, as it was on DOS.
const char kSeparator[] = "\\";
#else
const char kSeparator[] = "/";
#endif

// directory + separator + name, or the bare name for the current directory (null).
XString JoinPath(const char *directory, const char *name) {
  if (directory == nullptr) {
    return XString(name);
  }
  XString path(directory);
  path += kSeparator;
  path += name;
  return path;
}

// The file system is case-sensitive everywhere but on Windows, so a DOS name needs a scan.
#ifndef _WIN32

// Looks through the directory for an entry spelled like `name` in another case. Returns false
// when there is none, or when an entry of exactly that name exists (it wins over every variant,
// even when it could not be opened).
bool FindCaseVariant(const char *directory, const char *name, XString *variant) {
  if (strchr(name, '/') != nullptr) {
    return false;
  }
  // Listing directory + "/" rather than the directory itself keeps "" meaning the root, just
  // as the joined path does.
  XString listed = directory == nullptr ? XString(".") : JoinPath(directory, "");
  DIR *dir = opendir(listed);
  if (dir == nullptr) {
    return false;
  }
  bool found = false;
  XString best;
  while (struct dirent *entry = readdir(dir)) {
    if (strcmp(entry->d_name, name) == 0) {
      found = false;
      break;
    }
    // Only A-Z and a-z fold, as they did on DOS; readdir's order is arbitrary, so the first
    // variant in byte order (strcmp compares bytes as unsigned) is chosen explicitly.
    if (TextCompareNoCase(entry->d_name, name) == 0 &&
        (!found || strcmp(entry->d_name, best) < 0)) {
      best = entry->d_name;
      found = true;
    }
  }
  closedir(dir);
  if (found) {
    *variant = best;
  }
  return found;
}
#endif  // _WIN32

// fopen that also refuses a directory: opening one for reading succeeds on Linux and only the
// reads fail, so a game file that is a directory would load as empty records without a word.
// Opening a directory for writing fails by itself, so only plain reading needs the check.
FILE *OpenFile(const char *path, const char *mode) {
  FILE *stream = fopen(path, mode);
  const bool read_only = mode[0] == 'r' && strchr(mode, '+') == nullptr;
  struct stat status;
  if (stream != nullptr && read_only && fstat(fileno(stream), &status) == 0 &&
      S_ISDIR(status.st_mode)) {
    fclose(stream);
    errno = EISDIR;
    return nullptr;
  }
  return stream;
}

// Opens the file found for `name` in the directory (null: the current one). The exact path is
// tried first so that the common case costs a single open and no directory listing.
FILE *OpenByLookup(const char *directory, const char *name, const char *mode) {
  FILE *stream = OpenFile(JoinPath(directory, name), mode);
#ifdef _WIN32
  // The file system itself ignores case there: no directory scan is needed.
  return stream;
#else
  if (stream != nullptr || errno != ENOENT) {
    return stream;
  }
  XString variant;
  if (!FindCaseVariant(directory, name, &variant)) {
    return nullptr;
  }
  return OpenFile(JoinPath(directory, variant), mode);
#endif
}

bool MissingOrEmpty(const char *directory, const char *name) {
  FILE *stream = OpenByLookup(directory, name, "rb");
  if (stream == nullptr) {
    return true;
  }
  // An ftell error (-1) counts as present: only a size of exactly 0 asks for a copy.
  long size = fseek(stream, 0, SEEK_END) == 0 ? ftell(stream) : -1;
  fclose(stream);
  return size == 0;
}

// No command interpreter is involved, so nothing in the names or the directory is ever
// interpreted, and nothing is printed. A failure is deliberately ignored: it shows in the open
// that follows.
void CopyFromCurrentDirectory(const char *directory, const char *name) {
  try {
    XString source = ResolveGameFileName(nullptr, name);
    XString target = ResolveGameFileName(directory, name);
    // A copy takes the source's permissions along, and the source is often a read-only file of
    // the game's own installation: the game directory's copy has to stay writable, or the update
    // that follows, and every later one, would fail.
#ifdef _WIN32
    // MinGW's copy_file cannot overwrite: it compares inode numbers, which are 0 on Windows, so
    // any two files of one drive look like the same file. An empty game file must be replaced.
    if (CopyFileA(source, target, FALSE)) {
      const DWORD attributes = GetFileAttributesA(target);
      if (attributes != INVALID_FILE_ATTRIBUTES) {
        SetFileAttributesA(target, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
      }
    }
#else
    std::error_code ignored;
    const std::filesystem::path target_path(static_cast<const char *>(target));
    if (std::filesystem::copy_file(static_cast<const char *>(source), target_path,
                                   std::filesystem::copy_options::overwrite_existing, ignored)) {
      std::filesystem::permissions(target_path, std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add, ignored);
    }
#endif
  } catch (...) {
    // Only a failed allocation inside std::filesystem gets here; it counts as a failed copy.
  }
}

}  // namespace

bool SetGameDirectory(const char *directory) {
  gameDirectory = directory;
#ifdef _WIN32
  // The probe has always been written with "/", unlike the game paths.
  XString probePath(gameDirectory);
  probePath += "/gen.hst";
  FILE *probe = OpenFile(probePath, "rb");
#else
  FILE *probe = OpenByLookup(gameDirectory, "gen.hst", "rb");
#endif
  if (probe == nullptr) {
    return false;
  }
  fclose(probe);
  return true;
}

const XString &GameDirectory() {
  return gameDirectory;
}

XString ResolveGameFileName(const char *directory, const char *name) {
  XString path = JoinPath(directory, name);
#ifndef _WIN32
  struct stat status;
  if (lstat(path, &status) == 0 || errno != ENOENT) {
    return path;
  }
  XString variant;
  if (FindCaseVariant(directory, name, &variant)) {
    return JoinPath(directory, variant);
  }
#endif
  return path;
}

FILE *OpenGameFile(const char *name, bool fallback, char mode) {
  if (name == nullptr) {
    return nullptr;
  }
  const char *directory = gameDirectory;
  switch (mode) {
    case 'w':
      if (fallback && MissingOrEmpty(directory, name)) {
        CopyFromCurrentDirectory(directory, name);
      }
      return OpenByLookup(directory, name, "rb+");
    case 'o':
      // "wb" creates: the entry has to be looked up first, or a second file differing only in
      // case would appear beside an existing one.
      return fopen(ResolveGameFileName(directory, name), "wb");
    case 'r': {
      FILE *stream = OpenByLookup(directory, name, "rb");
      if (stream == nullptr && fallback) {
        stream = OpenByLookup(nullptr, name, "rb");
      }
      return stream;
    }
    default:
      return OpenByLookup(directory, name, "rb");
  }
}

}  // namespace zarn
