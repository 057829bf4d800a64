/*
 * Checks FaultyFileSystem against files in temporary directories: what a struck call returns, the
 * errno it leaves, what is counted and what reaches the file. The first test runs a table of
 * faults over the same three writes, the second strikes the other kinds of call one after another
 * on a single object, and the third covers held directories. Fault counts last as long as the
 * object does, so the order of calls within a test decides which of them fail.
 */
#include "testing/faulty_file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "testing/test_support.h"

namespace {

using testing_support::FaultCall;
using testing_support::FaultyFileSystem;
using testing_support::FileFault;
using testing_support::TempDir;
using zarn::internal::kNoDirectory;
using zarn::internal::kOpenFlags;

// What one write of the faulty file system gave.
struct Written {
  bool ok;
  size_t count;
  int error;  // 0 where the write succeeded

  bool operator==(const Written &other) const {
    return ok == other.ok && count == other.count && error == other.error;
  }
};

// Lets GoogleTest print a mismatch as text; it is found because it stands in the namespace of
// Written.
std::ostream &operator<<(std::ostream &out, const Written &w) {
  return out << (w.ok ? "wrote " : "failed ") << w.count << " (errno " << w.error << ")";
}

// Three writes of 10 bytes each to f.bin under the fault: which fail, which are cut short, and
// what the file holds afterwards. A fault counts only the calls of its kind on its file.
TEST(FaultyFileSystemTest, FailsOrCutsTheNthCallOnItsFileOnly) {
  struct Case {
    const char *name;
    FileFault fault;
    std::vector<Written> writes;
    size_t file_size;
  };
  const Written whole = {true, 10, 0};
  // File sizes follow from the offsets: a cut to 3 bytes, a failure and a whole write leave 3 + 0
  // + 10 = 13, and a failure between two whole writes leaves 20, since the third starts at 10,
  // where the second failed.
  const std::vector<Case> cases = {
      {"the second write fails",
       {FaultCall::kWrite, "f.bin", 2, ENOSPC},
       {whole, {false, 0, ENOSPC}, whole},
       20},
      {"the name is matched in any case",
       {FaultCall::kWrite, "F.BIN", 1, EIO},
       {{false, 0, EIO}, whole, whole},
       20},
      {"every write from the second on fails",
       {FaultCall::kWrite, "f.bin", 2, EIO, -1, true},
       {whole, {false, 0, EIO}, {false, 0, EIO}},
       10},
      {"the first write is cut after 3 bytes and the next fails",
       {FaultCall::kWrite, "f.bin", 1, EFBIG, 3},
       {{true, 3, 0}, {false, 0, EFBIG}, whole},
       13},
      {"the cut is lasting",
       {FaultCall::kWrite, "f.bin", 1, EFBIG, 3, true},
       {{true, 3, 0}, {false, 0, EFBIG}, {false, 0, EFBIG}},
       3},
      {"another file's fault", {FaultCall::kWrite, "g.bin", 1, EIO}, {whole, whole, whole}, 30},
      {"another kind's fault", {FaultCall::kRead, "f.bin", 1, EIO}, {whole, whole, whole}, 30},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    FaultyFileSystem fs({c.fault});
    const int descriptor =
        fs.OpenPath(kNoDirectory, dir.File("f.bin").c_str(),
                    kOpenFlags.always | kOpenFlags.read_write | kOpenFlags.create_new);
    ASSERT_GE(descriptor, 0);
    std::vector<Written> writes;
    int64_t offset = 0;
    for (int i = 0; i < 3; ++i) {
      // No write here moves 99 bytes, so a failing call that left the count unset would show.
      size_t count = 99;
      errno = 0;
      const bool ok = fs.WriteOnceAt(descriptor, offset, "0123456789", 10, &count);
      writes.push_back({ok, count, ok ? 0 : errno});
      // Going on from what was moved, as a caller finishing a short write would, leaves no gap in
      // the file.
      offset += static_cast<int64_t>(count);
    }
    EXPECT_EQ(writes, c.writes);
    // Calls are counted before the faults judge them, so failed and cut writes count too, and so
    // do those that no fault matches.
    EXPECT_EQ(fs.calls(FaultCall::kWrite, "f.bin"), 3);
    EXPECT_TRUE(fs.CloseDescriptor(descriptor));
    EXPECT_EQ(testing_support::ReadFileBytes(dir.File("f.bin")).size(), c.file_size);
  }
}

// The other kinds: an open, a flush, a length, an identity and a lock that fail, and a lock
// that is another's; a call on a name that names nothing counts for no file.
TEST(FaultyFileSystemTest, FailsEveryKindOfCall) {
  TempDir dir;
  const std::string path = dir.File("f.bin");
  testing_support::WriteFileBytes(path, "0123456789");
  // Both lock faults count each lock call, so the second strikes on the second call, after the
  // first has spent itself.
  FaultyFileSystem fs({{FaultCall::kOpen, "f.bin", 2, EACCES},
                       {FaultCall::kFlush, "f.bin", 1, EIO},
                       {FaultCall::kLength, "f.bin", 1, ENOSPC},
                       {FaultCall::kIdentity, "f.bin", 1, ENOMEM},
                       {FaultCall::kLock, "f.bin", 1, ENOLCK},
                       {FaultCall::kLock, "f.bin", 2, EWOULDBLOCK}});
  const int flags = kOpenFlags.always | kOpenFlags.read_write;
  // Without create_new the open fails by itself, and as no entry is there it is counted under no
  // name.
  EXPECT_EQ(fs.OpenPath(kNoDirectory, dir.File("missing").c_str(), flags), -1);
  EXPECT_EQ(fs.calls(FaultCall::kOpen, "missing"), 0);
  const int descriptor = fs.OpenPath(kNoDirectory, path.c_str(), flags);
  ASSERT_GE(descriptor, 0);
  errno = 0;
  EXPECT_EQ(fs.OpenPath(kNoDirectory, path.c_str(), flags), -1);
  EXPECT_EQ(errno, EACCES);
  errno = 0;
  EXPECT_FALSE(fs.FlushToDevice(descriptor));
  EXPECT_EQ(errno, EIO);
  // The fault was for the first flush only, so this one reaches the system.
  EXPECT_TRUE(fs.FlushToDevice(descriptor));
  errno = 0;
  EXPECT_FALSE(fs.SetFileLength(descriptor, 4));
  EXPECT_EQ(errno, ENOSPC);
  zarn::internal::FileFacts facts;
  errno = 0;
  EXPECT_FALSE(fs.DescribeDescriptor(descriptor, &facts));
  EXPECT_EQ(errno, ENOMEM);
  ASSERT_TRUE(fs.DescribeDescriptor(descriptor, &facts));
  EXPECT_EQ(facts.size, 10);  // the failed length changed nothing
  errno = 0;
  EXPECT_EQ(fs.TryLockFile(descriptor), zarn::internal::LockTry::kFailed);
  EXPECT_EQ(errno, ENOLCK);
  EXPECT_EQ(fs.TryLockFile(descriptor), zarn::internal::LockTry::kBusy);
  // One open, one flush, one length, one identity and two locks; the busy lock counts as injected
  // too, the open of the missing name does not.
  EXPECT_EQ(fs.injected(), 6);
  EXPECT_TRUE(fs.CloseDescriptor(descriptor));
}

// A directory held counts as "." from its HoldDirectory on, whatever its path is called.
TEST(FaultyFileSystemTest, ADirectoryHeldIsDot) {
  if (!zarn::internal::kHoldsDirectories) {
    GTEST_SKIP() << "no directory is held on this system";
  }
  TempDir dir;
  // The open fault lets the first hold through, and the lock fault shows that the descriptor
  // carries the name "." into later calls.
  FaultyFileSystem fs({{FaultCall::kOpen, ".", 2, EMFILE}, {FaultCall::kLock, ".", 1, ENOLCK}});
  bool readable = false;
  const int held = fs.HoldDirectory(dir.path().c_str(), &readable);
  ASSERT_GE(held, 0);
  EXPECT_EQ(fs.calls(FaultCall::kOpen, "."), 1);
  errno = 0;
  EXPECT_EQ(fs.HoldDirectory(dir.path().c_str(), &readable), -1);
  EXPECT_EQ(errno, EMFILE);
  EXPECT_EQ(fs.TryLockFile(held), zarn::internal::LockTry::kFailed);
  EXPECT_EQ(errno, ENOLCK);
  EXPECT_TRUE(fs.CloseDescriptor(held));
}

}  // namespace
