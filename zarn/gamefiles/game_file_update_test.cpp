#include "zarn/gamefiles/game_file_update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "testing/test_support.h"
#include "zarn/gamefiles/game_directory.h"

using zarn::GameFileUpdate;
using zarn::SetGameDirectory;

namespace {

using testing_support::ListDirectory;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

class GameFileUpdateTest : public ::testing::Test {
 protected:
  GameFileUpdateTest() {
    SetGameDirectory(game_.path().c_str());
    WriteFileBytes(Path(), "0123456789");
  }

  std::string Path() const { return game_.File("pdata.hst"); }

  // Binds the update to the file as it is now, read through a stream that is closed again.
  static void BindToTheFileRead(GameFileUpdate &update, const std::string &path) {
    FILE *read = fopen(path.c_str(), "rb");
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(update.Bind(read));
    fclose(read);
  }

  TempDir game_;
  TempDir elsewhere_;
};

TEST_F(GameFileUpdateTest, WritesLandAtTheirOffsets) {
  GameFileUpdate update("pdata.hst", false);
  BindToTheFileRead(update, Path());
  EXPECT_TRUE(update.WriteAt(2, "AB", 2));
  EXPECT_TRUE(update.WriteAt(8, "CDEF", 4));  // beyond the end the file grows
  EXPECT_FALSE(update.WriteAt(-1, "X", 1));
  EXPECT_TRUE(update.Close());
  EXPECT_EQ(ReadFileBytes(Path()), "01AB4567CDEF");
  EXPECT_TRUE(update.Close());  // nothing open any more
}

// The first write opens the file, and every later write goes through the same descriptor: a file
// renamed in place of it meanwhile is never written, the one that was opened is.
TEST_F(GameFileUpdateTest, OneDescriptorServesEveryWrite) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows renames no file that is held open";
#endif
  GameFileUpdate update("pdata.hst", false);
  BindToTheFileRead(update, Path());
  ASSERT_TRUE(update.WriteAt(0, "A", 1));
  ASSERT_EQ(rename(Path().c_str(), elsewhere_.File("old").c_str()), 0);
  WriteFileBytes(Path(), "new file");
  EXPECT_TRUE(update.WriteAt(1, "B", 1));
  EXPECT_TRUE(update.Close());
  EXPECT_EQ(ReadFileBytes(elsewhere_.File("old")), "AB23456789");
  EXPECT_EQ(ReadFileBytes(Path()), "new file");
}

// Bound again to another file read under the name, while the one written before is still open:
// nothing more goes into the old file, nor into the new one until the old is closed; then the
// new one is opened and written.
TEST_F(GameFileUpdateTest, ABindToAnotherFileStopsTheWritesToTheOldOne) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows renames no file that is held open";
#endif
  GameFileUpdate update("pdata.hst", false);
  BindToTheFileRead(update, Path());
  ASSERT_TRUE(update.WriteAt(0, "A", 1));
  ASSERT_EQ(rename(Path().c_str(), elsewhere_.File("old").c_str()), 0);
  WriteFileBytes(Path(), "new file");
  BindToTheFileRead(update, Path());
  update.Remember(0, "new file", 8);
  EXPECT_FALSE(update.WriteAt(1, "B", 1));
  EXPECT_FALSE(update.UndoLastWrite());
  EXPECT_TRUE(update.Close());
  EXPECT_EQ(ReadFileBytes(elsewhere_.File("old")), "A123456789");
  EXPECT_EQ(ReadFileBytes(Path()), "new file");
  EXPECT_TRUE(update.WriteAt(1, "B", 1));
  EXPECT_TRUE(update.Close());
  EXPECT_EQ(ReadFileBytes(Path()), "nBw file");
}

// A new file made in `elsewhere` and renamed over `path`, as an editor saves a file anew.
void RenameANewFileOver(const std::string &path, const std::string &elsewhere) {
  WriteFileBytes(elsewhere + "/new", "new file");
  ASSERT_EQ(rename((elsewhere + "/new").c_str(), path.c_str()), 0);
}

// Another file under the name before the first write: nothing is written to it. A second name of
// the very file that was read is the same file and is written.
TEST_F(GameFileUpdateTest, OnlyTheFileThatWasReadIsWritten) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows neither renames nor deletes a file that is held open, and these tests "
                  "make no symbolic links there";
#endif
  struct Case {
    const char *label;
    std::function<void(const std::string &path, const std::string &elsewhere)> swap;
    bool same_file;
  };
  const std::vector<Case> cases = {
      {"renamed over", RenameANewFileOver, false},
      // The new file may well get the inode number of the deleted one.
      {"deleted and made anew",
       [](const std::string &path, const std::string &) {
         ASSERT_EQ(unlink(path.c_str()), 0);
         WriteFileBytes(path, "new file");
       },
       false},
      {"a link to a copy",
       [](const std::string &path, const std::string &elsewhere) {
         WriteFileBytes(elsewhere + "/copy", ReadFileBytes(path));
         ASSERT_EQ(unlink(path.c_str()), 0);
         ASSERT_EQ(symlink((elsewhere + "/copy").c_str(), path.c_str()), 0);
       },
       false},
      {"a link to the file itself",
       [](const std::string &path, const std::string &elsewhere) {
         ASSERT_EQ(rename(path.c_str(), (elsewhere + "/moved").c_str()), 0);
         ASSERT_EQ(symlink((elsewhere + "/moved").c_str(), path.c_str()), 0);
       },
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    TempDir elsewhere;
    WriteFileBytes(Path(), "0123456789");
    GameFileUpdate update("pdata.hst", false);
    BindToTheFileRead(update, Path());
    c.swap(Path(), elsewhere.path());
    const std::string before = ReadFileBytes(Path());
    EXPECT_EQ(update.Open(), c.same_file);
    EXPECT_EQ(update.WriteAt(0, "X", 1), c.same_file);
    EXPECT_TRUE(update.Close());
    EXPECT_EQ(ReadFileBytes(Path()), c.same_file ? "X" + before.substr(1) : before);
    if (!c.same_file) {
      unlink(Path().c_str());
    }
  }
}

// A buffer of bytes read, handed over whole, is kept as bytes handed over in pieces are: taken
// over when nothing is kept yet, else added where it follows on.
TEST_F(GameFileUpdateTest, BytesReadIntoABufferOfTheirOwnAreKeptToo) {
  GameFileUpdate update("pdata.hst", false);
  BindToTheFileRead(update, Path());
  std::vector<char> read = {'2', '3', '4', '5'};
  update.Remember(2, std::move(read));
  EXPECT_TRUE(read.empty());
  std::vector<char> more = {'6', '7'};
  update.Remember(6, std::move(more));
  ASSERT_TRUE(update.WriteAt(3, "ABCD", 4));
  EXPECT_EQ(ReadFileBytes(Path()), "012ABCD789");
  EXPECT_TRUE(update.UndoLastWrite());
  EXPECT_EQ(ReadFileBytes(Path()), "0123456789");
  // Byte 1 was never handed over: a write over it cannot be taken back.
  ASSERT_TRUE(update.WriteAt(1, "X", 1));
  EXPECT_FALSE(update.UndoLastWrite());
  EXPECT_TRUE(update.Close());
}

// A write taken back leaves the bytes it replaced: those handed over as read, or those the update
// itself wrote last; what it added beyond the end is cut away again. Only the last good write can
// be taken back, once, and only where the update knows the bytes it replaced.
TEST_F(GameFileUpdateTest, UndoPutsBackWhatTheLastWriteReplaced) {
  GameFileUpdate update("pdata.hst", false);
  BindToTheFileRead(update, Path());
  update.Remember(0, "0123", 4);
  update.Remember(4, "456789", 6);
  EXPECT_FALSE(update.UndoLastWrite());  // nothing written yet

  ASSERT_TRUE(update.WriteAt(2, "AB", 2));
  ASSERT_TRUE(update.WriteAt(2, "CD", 2));
  EXPECT_TRUE(update.UndoLastWrite());
  EXPECT_EQ(ReadFileBytes(Path()), "01AB456789");
  EXPECT_FALSE(update.UndoLastWrite());
  EXPECT_EQ(ReadFileBytes(Path()), "01AB456789");

  struct Case {
    const char *label;
    int64_t offset;
    std::string bytes;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"over the end", 8, "WXYZ", "01AB4567WXYZ"},
      {"beyond the end, with a gap", 12, "Q", std::string("01AB456789\0\0Q", 13)},
      {"at the start", 0, "S", "S1AB456789"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(update.WriteAt(c.offset, c.bytes.data(), c.bytes.size()));
    EXPECT_EQ(ReadFileBytes(Path()), c.written);
    EXPECT_TRUE(update.UndoLastWrite());
    EXPECT_EQ(ReadFileBytes(Path()), "01AB456789");
  }
  EXPECT_TRUE(update.Close());

  // Bytes never handed over are not known: that write stays.
  GameFileUpdate unknown("pdata.hst", false);
  ASSERT_TRUE(unknown.WriteAt(5, "X", 1));
  EXPECT_FALSE(unknown.UndoLastWrite());
  EXPECT_TRUE(unknown.Close());
  EXPECT_EQ(ReadFileBytes(Path()), "01AB4X6789");
}

// At the end of the work, the file written must still be the one under its name; a file that was
// not written needs nothing.
TEST_F(GameFileUpdateTest, FinishChecksTheFileWrittenIsStillTheOneNamed) {
  {
    GameFileUpdate update("pdata.hst", false);
    BindToTheFileRead(update, Path());
    EXPECT_TRUE(update.Finish());  // nothing written
    ASSERT_TRUE(update.WriteAt(0, "A", 1));
    EXPECT_TRUE(update.Finish());
    EXPECT_TRUE(update.Close());
  }
#ifdef _WIN32
  GTEST_SKIP() << "Windows neither renames nor deletes a file that is held open";
#else
  struct Case {
    const char *label;
    std::function<void(const std::string &path, const std::string &elsewhere)> change;
    bool still_named;
  };
  const std::vector<Case> cases = {
      {"renamed over", RenameANewFileOver, false},
      {"deleted",
       [](const std::string &path, const std::string &) { ASSERT_EQ(unlink(path.c_str()), 0); },
       false},
      {"deleted, a second name left",
       [](const std::string &path, const std::string &elsewhere) {
         ASSERT_EQ(link(path.c_str(), (elsewhere + "/second").c_str()), 0);
         ASSERT_EQ(unlink(path.c_str()), 0);
       },
       false},
      {"given a second name",
       [](const std::string &path, const std::string &elsewhere) {
         ASSERT_EQ(link(path.c_str(), (elsewhere + "/second").c_str()), 0);
       },
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    TempDir elsewhere;
    WriteFileBytes(Path(), "0123456789");
    GameFileUpdate update("pdata.hst", false);
    BindToTheFileRead(update, Path());
    ASSERT_TRUE(update.WriteAt(0, "X", 1));
    c.change(Path(), elsewhere.path());
    EXPECT_EQ(update.Finish(), c.still_named);
    EXPECT_TRUE(update.Close());
    unlink(Path().c_str());
  }
#endif
}

// Without a file bound, any regular file of that name is updated, but none created.
TEST_F(GameFileUpdateTest, AnUpdateNeverCreatesTheFile) {
  GameFileUpdate update("ship.hst", false);
  EXPECT_FALSE(update.Open());
  EXPECT_FALSE(update.WriteAt(0, "X", 1));
  EXPECT_EQ(ListDirectory(game_.path()), std::vector<std::string>{"pdata.hst"});
  GameFileUpdate planets("pdata.hst", false);
  EXPECT_TRUE(planets.WriteAt(9, "Z", 1));
  EXPECT_TRUE(planets.Close());
  EXPECT_EQ(ReadFileBytes(Path()), "012345678Z");
}

}  // namespace
