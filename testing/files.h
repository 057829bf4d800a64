// Whole files and scratch directories for the tests, fuzz targets, fault trials and benchmark.
// Every helper reports failure by its return value and leaves the wording to its caller (a test
// fails, a fuzz target aborts, a trial program exits); errno tells why where the C library set it.
#ifndef ZARN_TESTING_FILES_H_
#define ZARN_TESTING_FILES_H_

#include <cstdio>
#include <string>

namespace testing_support {

// Everything in the open stream, whatever was read or written through it before: the stream is
// flushed and rewound first, and left at its end.
std::string StreamBytes(FILE *stream);

// Reads the whole file into *bytes. Returns false (and *bytes empty) when it cannot be read.
bool ReadWholeFile(const std::string &path, std::string *bytes);

// Creates or truncates the file and writes the bytes. Returns false when any step fails.
bool WriteWholeFile(const std::string &path, const std::string &bytes);

// Whether anything, a dangling symbolic link included, is there.
bool FileExists(const std::string &path);

// Makes a new, empty directory under $TMPDIR (or the system's temporary folder) whose name begins
// with `prefix`. Returns its path, which the caller removes (RemoveTree), or "" on failure.
std::string MakeTempDirectory(const std::string &prefix);

// Removes the directory and everything in it; a path that is not there is no error. Returns false
// when something could not be removed.
bool RemoveTree(const std::string &path);

// A directory made by MakeTempDirectory on construction and removed with everything in it on
// destruction. path() is "" when it could not be made (errno tells why).
class TempDirectory {
 public:
  explicit TempDirectory(const std::string &prefix) : path_(MakeTempDirectory(prefix)) {}
  ~TempDirectory() {
    if (!path_.empty()) {
      RemoveTree(path_);
    }
  }
  TempDirectory(const TempDirectory &) = delete;
  TempDirectory &operator=(const TempDirectory &) = delete;

  const std::string &path() const { return path_; }
  std::string File(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace testing_support

#endif  // ZARN_TESTING_FILES_H_
