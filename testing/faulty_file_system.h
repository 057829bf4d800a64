// A file system for the tests that makes chosen calls fail in process: it wraps the system's own
// (zarn::internal::FileSystem::System()), hands out the very descriptors that one gives, and
// makes the nth call of a kind on a named file fail with a chosen errno, or moves only the first
// bytes of a read or write and fails the call that would move the rest. Handed to a Game through
// GameOptions::file_system. No GoogleTest: the fuzz targets and the trials may use it too.
//
// For one thread at a time: it counts calls.
#ifndef ZARN_TESTING_FAULTY_FILE_SYSTEM_H_
#define ZARN_TESTING_FAULTY_FILE_SYSTEM_H_

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "zarn/gamefiles/internal/file_system.h"

namespace testing_support {

// The kinds of call that a fault is for.
enum class FaultCall {
  kOpen,      // OpenPath, OpenDirectory, HoldDirectory
  kRead,      // ReadSome, ReadOnceAt
  kWrite,     // WriteSome, WriteOnceAt
  kLength,    // SetFileLength
  kFlush,     // FlushToDevice
  kIdentity,  // DescribeDescriptor, IdentifyPath
  kLock,      // TryLockFile
};

// One fault: the `nth` call (from 1) of `call` on the file `file` (its last path component, A-Z
// and a-z alike in either case, "." for a directory held, its HoldDirectory included; "" for any
// file) fails with `error`, and so does every later one when `lasting`. An open or identify of a
// path where no entry is (a name looked up by case in vain before another spelling is found)
// counts for no file. A call on a descriptor counts for the file it was opened on, which it keeps
// until CloseDescriptor (one that fclose closed, until its number is opened here again); "" for a
// descriptor opened elsewhere. With `cut` of 0 or more, a read or write of that
// call moves at most `cut` bytes and succeeds instead, and it is the call after it that fails. A
// lock that fails with EWOULDBLOCK is busy instead (LockTry::kBusy).
struct FileFault {
  FaultCall call = FaultCall::kOpen;
  std::string file;
  int nth = 1;
  int error = EIO;
  int64_t cut = -1;
  bool lasting = false;
};

class FaultyFileSystem : public zarn::internal::FileSystem {
 public:
  explicit FaultyFileSystem(std::vector<FileFault> faults);

  // How many calls the faults have failed or cut short so far.
  int injected() const { return injected_; }
  // How many calls of `call` on `file` (as FileFault names it) have been made so far.
  int calls(FaultCall call, const std::string &file) const;

  int HoldDirectory(const char *path, bool *readable) override;
  bool LookAtPath(int directory, const char *path, zarn::internal::EntryKind *kind) override;
  bool LookAtEntry(int directory, const char *path, zarn::internal::EntryKind *kind,
                   bool *link) override;
  bool LookAtDescriptor(int descriptor, zarn::internal::EntryKind *kind) override;
  int OpenPath(int directory, const char *path, int flags) override;
  bool MakeBlocking(int descriptor, int flags) override;
  int OpenDirectory(int directory, const char *path) override;
  bool MayBeSpelledOtherwise(int directory, const char *path) override;
  bool FindCaseVariant(int held, const char *path, const char *name,
                       zarn::XString *variant) override;
  FILE *OpenStream(int descriptor, const char *mode) override;
  int DuplicateDescriptor(int descriptor) override;
  bool IdentifyPath(int directory, const char *path, zarn::FileIdentity *identity) override;
  bool DescribeDescriptor(int descriptor, zarn::internal::FileFacts *facts) override;
  bool ReadSome(int descriptor, char *bytes, size_t size, size_t *count) override;
  bool WriteSome(int descriptor, const char *bytes, size_t size, size_t *count) override;
  bool ReadOnceAt(int descriptor, int64_t offset, char *bytes, size_t size, size_t *count) override;
  bool WriteOnceAt(int descriptor, int64_t offset, const char *bytes, size_t size,
                   size_t *count) override;
  bool SetFileLength(int descriptor, int64_t length) override;
  bool FlushToDevice(int descriptor) override;
  bool CloseDescriptor(int descriptor) override;
  zarn::internal::LockTry TryLockFile(int descriptor) override;
  bool UnlockFile(int descriptor) override;

 private:
  // What the faults make of the next call of `call` on `file`.
  enum class Verdict { kPass, kFail, kCut };
  Verdict Next(FaultCall call, const std::string &file, const FileFault **fault);
  // Whether the faults fail the next call of `call` on `file`, a kind that moves no bytes; errno
  // is then the fault's.
  bool Fails(FaultCall call, const std::string &file);
  // Whether a call on `path` in `directory` reaches a file: one that creates does, and so does
  // any other where an entry is there. A call that names nothing counts for no file, so that a
  // name looked up by case first in vain, and found in another spelling, counts once.
  bool Reaches(int directory, const char *path, int flags);
  // The file a descriptor was opened on, as FileFault names it ("" when unknown).
  std::string NameOf(int descriptor) const;
  // A read or write, through `move`, with the faults for it.
  template <typename Move>
  bool Transfer(FaultCall call, int descriptor, size_t size, size_t *count, Move move);

  zarn::internal::FileSystem &system_;
  std::vector<FileFault> faults_;
  std::vector<int> seen_;    // calls of each fault's kind on its file so far
  std::vector<bool> armed_;  // a fault whose cut has been made, whose next call fails
  std::map<std::pair<int, std::string>, int> counts_;
  std::map<int, std::string> names_;
  int injected_ = 0;
};

}  // namespace testing_support

#endif  // ZARN_TESTING_FAULTY_FILE_SYSTEM_H_
