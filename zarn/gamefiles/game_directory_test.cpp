#include "zarn/gamefiles/game_directory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/file.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "testing/faulty_file_system.h"
#include "testing/record_values.h"
#include "testing/test_support.h"
#include "zarn/gamefiles/game_files.h"

using zarn::CreateGameFile;
using zarn::GameDirectory;
using zarn::GameLock;
using zarn::OpenGameFile;
using zarn::ResolveGameFileName;
using zarn::SetGameDirectory;

namespace {

using testing_support::ListDirectory;
using testing_support::ReadFileBytes;
using testing_support::ScopedCurrentDir;
using testing_support::TempDir;
using testing_support::Text;
using testing_support::WriteFileBytes;

using Names = std::vector<std::string>;

#ifdef _WIN32
// Why the tests of the lookup by case do not apply on Windows.
const char kWindowsIgnoresCase[] =
    "Windows finds every case of a name itself: no case variant is looked up, and a game path is "
    "the name as given (WindowsJoinsGamePathsWithABackslashAndProbesWithASlash)";
#endif

// Reads what is left of the stream and closes it.
std::string Drain(FILE *stream) {
  std::string bytes;
  for (int c; (c = fgetc(stream)) != EOF;) {
    bytes += static_cast<char>(c);
  }
  fclose(stream);
  return bytes;
}

// Collects everything written to standard output and standard error while it lives.
class CapturedOutput {
 public:
  CapturedOutput() : file_(tmpfile()) {
    fflush(stdout);
    fflush(stderr);
    savedOut_ = dup(1);
    savedErr_ = dup(2);
    dup2(fileno(file_), 1);
    dup2(fileno(file_), 2);
  }
  ~CapturedOutput() { Restore(); }

  std::string Finish() {
    Restore();
    return Drain(file_);
  }

 private:
  void Restore() {
    if (savedOut_ < 0) {
      return;
    }
    fflush(stdout);
    fflush(stderr);
    dup2(savedOut_, 1);
    dup2(savedErr_, 2);
    close(savedOut_);
    close(savedErr_);
    savedOut_ = savedErr_ = -1;
    rewind(file_);
  }

  FILE *file_;
  int savedOut_ = -1;
  int savedErr_ = -1;
};

// A game directory and a separate current directory, with the game directory stored.
class GameDirectoryTest : public ::testing::Test {
 protected:
  GameDirectoryTest() : here_(current_.path()) { SetGameDirectory(game_.path().c_str()); }

  // nullptr leaves the file out.
  static void Place(const TempDir &dir, const char *name, const char *bytes) {
    if (bytes != nullptr) {
      WriteFileBytes(dir.File(name), bytes);
    }
  }

  TempDir game_;
  TempDir current_;
  ScopedCurrentDir here_;
};

TEST_F(GameDirectoryTest, SetGameDirectoryStoresTheTextAsGivenAndProbesGenHst) {
  struct Case {
    const char *label;
    const char *genEntry;  // entry placed in the game directory, or nullptr
    std::string suffix;    // appended to the directory's path
    bool expected;
  };
  const Case cases[] = {
      {"gen.hst present", "gen.hst", "", true},
      {"gen.hst absent", nullptr, "", false},
      {"only another file", "gen.dat", "", false},
      {"GEN.HST from DOS", "GEN.HST", "", true},
      {"mixed case", "Gen.Hst", "", true},
      {"trailing separator", "gen.hst", "/", true},
      {"trailing separator, DOS name", "GEN.HST", "/", true},
      {"directory missing", "gen.hst", "/nowhere", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    if (c.genEntry != nullptr) {
      Place(dir, c.genEntry, "g");
    }
    std::string given = dir.path() + c.suffix;
    EXPECT_EQ(SetGameDirectory(given.c_str()), c.expected);
    EXPECT_EQ(Text(GameDirectory()), given);
  }
}

TEST_F(GameDirectoryTest, SetGameDirectoryReplacesTheEarlierDirectory) {
  Place(game_, "pdata.hst", "first");
  TempDir second;
  Place(second, "pdata.hst", "second");
  ASSERT_FALSE(SetGameDirectory(second.path().c_str()));
  EXPECT_EQ(Drain(OpenGameFile("pdata.hst", false, 'r')), "second");
}

// One row of the opening table: what the two directories hold before, what the open yields.
struct OpenCase {
  const char *label;
  char mode;
  bool fallback;
  const char *inGame;     // nullptr: no such file
  const char *inCurrent;  // nullptr: no such file
  bool opens;
  const char *reads;      // what the stream reads from its start
  const char *gameAfter;  // the game directory's file after the stream is closed
};

TEST_F(GameDirectoryTest, OpenGameFileFollowsTheModeAndFallbackTable) {
  const OpenCase cases[] = {
      {"r: game file wins", 'r', false, "game", "cur", true, "game", "game"},
      {"r+fallback: game file wins", 'r', true, "game", "cur", true, "game", "game"},
      {"r: current dir not consulted", 'r', false, nullptr, "cur", false, "", nullptr},
      {"r+fallback: current dir", 'r', true, nullptr, "cur", true, "cur", nullptr},
      {"r+fallback: empty game file still opens", 'r', true, "", "cur", true, "", ""},
      {"r+fallback: neither", 'r', true, nullptr, nullptr, false, "", nullptr},
      {"w: updates the game file", 'w', false, "game", "cur", true, "game", "game"},
      {"w: never creates", 'w', false, nullptr, "cur", false, "", nullptr},
      {"w: empty file not replaced", 'w', false, "", "cur", true, "", ""},
      {"w+fallback: present, no copy", 'w', true, "game", "cur", true, "game", "game"},
      {"w+fallback: missing, copied", 'w', true, nullptr, "cur", true, "cur", "cur"},
      {"w+fallback: empty, copied", 'w', true, "", "cur", true, "cur", "cur"},
      {"w+fallback: nothing to copy", 'w', true, nullptr, nullptr, false, "", nullptr},
      {"w+fallback: empty stays empty", 'w', true, "", nullptr, true, "", ""},
      {"o: truncates", 'o', false, "game", "cur", true, "", ""},
      {"o+fallback: truncates", 'o', true, "game", "cur", true, "", ""},
      {"o+fallback: creates, no copy", 'o', true, nullptr, "cur", true, "", ""},
      {"other code reads", 'x', true, "game", "cur", true, "game", "game"},
      {"other code: no fallback", 'x', true, nullptr, "cur", false, "", nullptr},
      {"upper-case R is another code", 'R', true, nullptr, "cur", false, "", nullptr},
  };
  const char *name = "xyplan.dat";
  for (const OpenCase &c : cases) {
    SCOPED_TRACE(c.label);
    TempDir game;
    TempDir current;
    ScopedCurrentDir here(current.path());
    SetGameDirectory(game.path().c_str());
    Place(game, name, c.inGame);
    Place(current, name, c.inCurrent);

    FILE *stream = OpenGameFile(name, c.fallback, c.mode);
    EXPECT_EQ(stream != nullptr, c.opens);
    if (stream != nullptr) {
      EXPECT_EQ(Drain(stream), c.reads);
    }
    if (c.gameAfter == nullptr) {
      EXPECT_EQ(ListDirectory(game.path()), Names{});
    } else {
      EXPECT_EQ(ListDirectory(game.path()), Names{name});
      EXPECT_EQ(ReadFileBytes(game.File(name)), c.gameAfter);
    }
    // The current directory is only ever read.
    if (c.inCurrent == nullptr) {
      EXPECT_EQ(ListDirectory(current.path()), Names{});
    } else {
      EXPECT_EQ(ReadFileBytes(current.File(name)), c.inCurrent);
    }
  }
}

// A write through the stream of mode 'w' or 'o' lands in the one file found for the name, which
// keeps the bytes it does not overwrite ('w') or is cut first ('o'); no second file appears.
TEST_F(GameDirectoryTest, WritesGoToTheFileFoundAndCreateNoSecondFile) {
  struct Case {
    const char *label;
    const char *entry;  // the game directory's file before, or nullptr
    const char *before;
    const char *name;  // opened by this name
    char mode;
    long offset;  // where the stream writes
    const char *written;
    const char *after;  // the entry's bytes after the stream is closed
  };
  const Case cases[] = {
      {"update writes in place without truncating", "pdata.hst", "abcdef", "pdata.hst", 'w', 2,
       "XY", "abXYef"},
      {"create writes a new file", nullptr, nullptr, "zarn.log", 'o', 0, "log\r\n", "log\r\n"},
      {"update uses the case variant", "PDATA.HST", "abcd", "pdata.hst", 'w', 0, "X", "Xbcd"},
      {"create truncates and reuses an existing DOS log", "ZARN.LOG", "an old run's log",
       "zarn.log", 'o', 0, "new", "new"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    TempDir game;
    SetGameDirectory(game.path().c_str());
    Place(game, c.entry, c.before);
    const std::string entry = c.entry != nullptr ? c.entry : c.name;

    FILE *stream = OpenGameFile(c.name, false, c.mode);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(fseek(stream, c.offset, SEEK_SET), 0);
    ASSERT_EQ(fwrite(c.written, strlen(c.written), 1, stream), 1u);
    ASSERT_EQ(fclose(stream), 0);
    EXPECT_EQ(ListDirectory(game.path()), Names{entry});
    EXPECT_EQ(ReadFileBytes(game.File(entry)), c.after);
  }
}

TEST_F(GameDirectoryTest, LookupPrefersTheExactNameThenTheFirstCaseVariantInByteOrder) {
#ifdef _WIN32
  GTEST_SKIP() << kWindowsIgnoresCase;
#endif
  struct Case {
    const char *label;
    Names entries;
    const char *name;
    const char *found;  // nullptr: nothing matches
  };
  const Case cases[] = {
      {"DOS name", {"PDATA.HST"}, "pdata.hst", "PDATA.HST"},
      {"exact name preferred", {"PDATA.HST", "pdata.hst", "Pdata.hst"}, "pdata.hst", "pdata.hst"},
      {"first variant in byte order",
       {"pDATA.hst", "Pdata.hst", "PDATA.HST"},
       "pdata.hst",
       "PDATA.HST"},
      {"upper-case name, lower-case entries", {"pdata.hsT", "pDATA.hst"}, "PDATA.HST", "pDATA.hst"},
      {"only letters fold: [ vs {", {"x[1].dat"}, "x{1}.dat", nullptr},
      {"only letters fold: @ vs `", {"a@b"}, "a`b", nullptr},
      {"accented letters do not fold", {"\xc4.dat"}, "\xe4.dat", nullptr},
      {"a prefix is no match", {"pdata.hs"}, "pdata.hst", nullptr},
      {"a longer name is no match", {"pdata.hst.bak"}, "pdata.hst", nullptr},
  };
  for (const Case &c : cases) {
    // readdir hands entries out in no fixed order; creating them both ways round catches a
    // lookup that takes the first variant it meets.
    for (bool reversed : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (reversed ? ", created in reverse" : ""));
      TempDir game;
      Names entries = c.entries;
      if (reversed) {
        std::reverse(entries.begin(), entries.end());
      }
      for (const std::string &entry : entries) {
        WriteFileBytes(game.File(entry), entry);
      }
      SetGameDirectory(game.path().c_str());

      std::string expected = game.File(c.found == nullptr ? c.name : c.found);
      EXPECT_EQ(Text(ResolveGameFileName(game.path().c_str(), c.name)), expected);
      FILE *stream = OpenGameFile(c.name, false, 'r');
      if (c.found == nullptr) {
        EXPECT_EQ(stream, nullptr);
        if (stream != nullptr) {
          fclose(stream);
        }
      } else {
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(Drain(stream), c.found);
      }
    }
  }
}

TEST_F(GameDirectoryTest, LookupInTheCurrentDirectoryGivesTheBareEntryName) {
#ifdef _WIN32
  GTEST_SKIP() << kWindowsIgnoresCase;
#endif
  EXPECT_EQ(Text(ResolveGameFileName(nullptr, "xyplan.dat")), "xyplan.dat");
  Place(current_, "XYPLAN.DAT", "cur");
  EXPECT_EQ(Text(ResolveGameFileName(nullptr, "xyplan.dat")), "XYPLAN.DAT");
  Place(current_, "xyplan.dat", "exact");
  EXPECT_EQ(Text(ResolveGameFileName(nullptr, "xyplan.dat")), "xyplan.dat");
}

TEST_F(GameDirectoryTest, AnExactEntryThatCannotBeOpenedHidesItsCaseVariants) {
#ifdef _WIN32
  GTEST_SKIP() << kWindowsIgnoresCase << "; nor do these tests make symbolic links there";
#endif
  // A dangling symbolic link is an entry of that exact name; DOS would not look further.
  ASSERT_EQ(symlink("nowhere", game_.File("pdata.hst").c_str()), 0);
  Place(game_, "PDATA.HST", "variant");
  EXPECT_EQ(Text(ResolveGameFileName(game_.path().c_str(), "pdata.hst")), game_.File("pdata.hst"));
  EXPECT_EQ(OpenGameFile("pdata.hst", false, 'r'), nullptr);
}

// Something in a file's place that is no regular file, made by `make` at the path.
struct Oddity {
  const char *label;
  std::function<bool(const std::string &path)> make;
};

// Windows has no FIFOs, sockets or device files in a directory, and these tests make no symbolic
// links there: only a directory stands in the way of a game file.
const std::vector<Oddity> &Oddities() {
  static const std::vector<Oddity> oddities = {
      {"directory", [](const std::string &path) { return mkdir(path.c_str(), 0755) == 0; }},
#ifndef _WIN32
      {"FIFO", [](const std::string &path) { return mkfifo(path.c_str(), 0644) == 0; }},
      {"socket", [](const std::string &path) { return testing_support::MakeSocket(path); }},
      {"link to /dev/zero",
       [](const std::string &path) { return symlink("/dev/zero", path.c_str()) == 0; }},
      {"link to /dev/null",
       [](const std::string &path) { return symlink("/dev/null", path.c_str()) == 0; }},
      {"dangling link",
       [](const std::string &path) { return symlink("nowhere", path.c_str()) == 0; }},
#endif
  };
  return oddities;
}

// A second name of the file `target`: a hard link.
bool HardLink(const std::string &target, const std::string &name) {
#ifdef _WIN32
  return CreateHardLinkA(name.c_str(), target.c_str(), nullptr) != 0;
#else
  return link(target.c_str(), name.c_str()) == 0;
#endif
}

// Only regular files are game files: a directory opens for reading on Linux and only its reads
// fail, a FIFO would block the open, a device would feed endless or random bytes. None of them
// may pass for a file in any mode, nor for gen.hst, nor be taken from the current directory, and
// none of them may be waited for (the alarm ends a test that hangs).
TEST_F(GameDirectoryTest, OnlyRegularFilesAreGameFiles) {
#ifndef _WIN32
  alarm(60);
#endif
  for (const Oddity &oddity : Oddities()) {
    SCOPED_TRACE(oddity.label);
    TempDir game;
    TempDir current;
    ScopedCurrentDir here(current.path());
    for (const char *name : {"pdata.hst", "zarn.log", "gen.hst"}) {
      ASSERT_TRUE(oddity.make(game.File(name)));
    }
    ASSERT_TRUE(oddity.make(current.File("xyplan.dat")));
    EXPECT_FALSE(SetGameDirectory(game.path().c_str()));
    for (char mode : {'r', 'w', 'o', 'x'}) {
      SCOPED_TRACE(mode);
      EXPECT_EQ(OpenGameFile("pdata.hst", false, mode), nullptr);
    }
    EXPECT_EQ(CreateGameFile("zarn.log", {}), nullptr);
    // Neither the read fallback nor the copy for update takes the current directory's entry.
    EXPECT_EQ(OpenGameFile("xyplan.dat", true, 'r'), nullptr);
    EXPECT_EQ(OpenGameFile("xyplan.dat", true, 'w'), nullptr);
    EXPECT_EQ(ListDirectory(game.path()), (Names{"gen.hst", "pdata.hst", "zarn.log"}));
    // A dangling link's target is never created.
    EXPECT_EQ(ListDirectory(current.path()), Names{"xyplan.dat"});
  }
#ifndef _WIN32
  alarm(0);
#endif
}

// A symbolic link to a regular file, wherever that lies, is followed for reading and updating;
// a file to be created and cut never is one (CreateRefusesALinkOrASecondName).
TEST_F(GameDirectoryTest, LinksToRegularFilesAreFollowed) {
#ifdef _WIN32
  GTEST_SKIP() << "these tests make no symbolic links on Windows";
#endif
  TempDir outside;
  Place(outside, "planets", "abcdef");
  Place(outside, "log", "old log");
  Place(outside, "gen", "g");
  ASSERT_EQ(symlink(outside.File("planets").c_str(), game_.File("pdata.hst").c_str()), 0);
  ASSERT_EQ(symlink(outside.File("log").c_str(), game_.File("zarn.log").c_str()), 0);
  ASSERT_EQ(symlink(outside.File("gen").c_str(), game_.File("gen.hst").c_str()), 0);
  EXPECT_TRUE(SetGameDirectory(game_.path().c_str()));
  EXPECT_EQ(Drain(OpenGameFile("pdata.hst", false, 'r')), "abcdef");
  FILE *update = OpenGameFile("pdata.hst", false, 'w');
  ASSERT_NE(update, nullptr);
  ASSERT_EQ(fwrite("XY", 2, 1, update), 1u);
  ASSERT_EQ(fclose(update), 0);
  EXPECT_EQ(OpenGameFile("zarn.log", false, 'o'), nullptr);
  EXPECT_EQ(ReadFileBytes(outside.File("planets")), "XYcdef");
  EXPECT_EQ(ReadFileBytes(outside.File("log")), "old log");
}

// "" would make every game path absolute: it is a directory that does not exist.
TEST_F(GameDirectoryTest, TheEmptyDirectoryNamesNoDirectory) {
  Place(current_, "xyplan.dat", "cur");
  EXPECT_FALSE(SetGameDirectory(""));
  EXPECT_EQ(OpenGameFile("zarn.log", false, 'o'), nullptr);
  EXPECT_EQ(CreateGameFile("zarn.log", {}), nullptr);
  EXPECT_EQ(OpenGameFile("etc/passwd", false, 'r'), nullptr);
  EXPECT_EQ(OpenGameFile("xyplan.dat", true, 'w'), nullptr);
  // A read with the fallback still finds the current directory's file, as for any directory
  // that lacks it.
  EXPECT_EQ(Drain(OpenGameFile("xyplan.dat", true, 'r')), "cur");
  EXPECT_FALSE(testing_support::FileExists("/zarn.log"));
  EXPECT_FALSE(testing_support::FileExists("/xyplan.dat"));
  EXPECT_EQ(ListDirectory(current_.path()), Names{"xyplan.dat"});
#ifndef _WIN32
  // Nor is the root looked through for a name in another case: an entry of the root spelled in
  // capitals, where only its own spelling is there, is given back as asked for.
  const Names root = ListDirectory("/");
  std::string shouted;
  for (const std::string &entry : root) {
    std::string upper = entry;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    if (upper != entry && std::find(root.begin(), root.end(), upper) == root.end()) {
      shouted = upper;
      break;
    }
  }
  ASSERT_NE(shouted, "") << "the root has no entry with a small letter";
  EXPECT_EQ(Text(ResolveGameFileName("", shouted.c_str())), "/" + shouted);
#endif
}

// The created file is cut, so it must be the game directory's own file: an entry that is a
// symbolic link (wherever it leads, or nowhere) or a file with a second name is refused before
// anything is cut, by both ways of creating, whatever the others. The link and every file keep
// their bytes, and nothing is created.
TEST_F(GameDirectoryTest, CreateRefusesALinkOrASecondName) {
  struct Case {
    const char *label;
    const char *entry;   // the name found for zarn.log
    const char *target;  // a file of the game, or of the outside directory ("../")
    bool hard;
  };
  const Case cases[] = {
      {"symbolic link to a file of the game", "zarn.log", "bdata.hst", false},
      {"symbolic link to a file outside", "zarn.log", "../outside/log", false},
      {"symbolic link of another case", "ZARN.LOG", "bdata.hst", false},
      {"symbolic link to a symbolic link", "zarn.log", "link", false},
      {"dangling symbolic link", "zarn.log", "nowhere", false},
      {"hard link of a file of the game", "zarn.log", "bdata.hst", true},
      {"hard link of a file outside", "zarn.log", "../outside/log", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
#ifdef _WIN32
    if (!c.hard) {
      continue;  // these tests make no symbolic links on Windows
    }
#endif
    TempDir root;
    const std::string game = root.File("game");
    const std::string outside = root.File("outside");
    ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    SetGameDirectory(game.c_str());
    WriteFileBytes(game + "/bdata.hst", "bases");
    WriteFileBytes(outside + "/log", "another log");
#ifndef _WIN32
    ASSERT_EQ(symlink("bdata.hst", (game + "/link").c_str()), 0);
#endif
    const std::string entry = game + "/" + c.entry;
    const std::string target = game + "/" + c.target;
    ASSERT_TRUE(c.hard ? HardLink(target, entry) : symlink(c.target, entry.c_str()) == 0);
    const Names game_names = ListDirectory(game);

    // A stream wrongly had is closed at once: its lock would hold up the next open.
    auto expect_refused = [](FILE *stream) {
      EXPECT_EQ(stream, nullptr);
      if (stream != nullptr) {
        fclose(stream);
      }
    };
    expect_refused(CreateGameFile("zarn.log", {}));
    expect_refused(OpenGameFile("zarn.log", false, 'o'));
    EXPECT_EQ(ReadFileBytes(game + "/bdata.hst"), "bases");
    EXPECT_EQ(ReadFileBytes(outside + "/log"), "another log");
    EXPECT_EQ(ListDirectory(game), game_names);
    EXPECT_EQ(ListDirectory(outside), Names{"log"});
  }
}

// A file that is no link may still be one of the others under another name: a game file that is
// a symbolic link to it. It is told by identity and refused before it is cut, so that a log that
// pdata.hst leads to does not wipe the planets; not among the others, it is reused.
TEST_F(GameDirectoryTest, CreateRefusesAFileThatIsAlsoAnotherGameFile) {
#ifdef _WIN32
  GTEST_SKIP() << "these tests make no symbolic links on Windows";
#else
  for (const char *other : {"pdata.hst", "ZARN.INI", "gen.hst"}) {
    SCOPED_TRACE(other);
    TempDir game;
    SetGameDirectory(game.path().c_str());
    Place(game, "zarn.log", "the game's own bytes");
    ASSERT_EQ(symlink("zarn.log", game.File(other).c_str()), 0);
    EXPECT_EQ(CreateGameFile("zarn.log", {"pdata.hst", "ship.hst", "zarn.ini", "gen.hst"}),
              nullptr);
    EXPECT_EQ(ReadFileBytes(game.File("zarn.log")), "the game's own bytes");
    FILE *stream = CreateGameFile("zarn.log", {"ship.hst"});
    ASSERT_NE(stream, nullptr);
    fclose(stream);
    EXPECT_EQ(ReadFileBytes(game.File("zarn.log")), "");
  }
#endif
}

// One holder at a time, whichever object of whichever process asks; the holder itself still
// creates and cuts the log, and a release, explicit or by the destructor, lets the next one in.
// The bytes come from the file itself at the offset asked for, however far the stream has read:
// all of them where the file has them, what is left where it ends, none beyond it.
TEST_F(GameDirectoryTest, ReadGameFileAtReadsTheFileAtTheOffsetAskedFor) {
  Place(game_, "ship.hst", "0123456789");
  FILE *stream = OpenGameFile("ship.hst", false, 'r');
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(fgetc(stream), '0');  // the stream's own position and buffer play no part
  struct Case {
    int64_t offset;
    size_t size;
    int64_t read;
    std::string bytes;
  };
  for (const Case &c : {Case{2, 5, 5, "23456"}, Case{0, 10, 10, "0123456789"}, Case{7, 8, 3, "789"},
                        Case{10, 4, 0, ""}, Case{50, 4, 0, ""}, Case{3, 0, 0, ""}}) {
    SCOPED_TRACE(c.offset);
    std::vector<char> bytes(c.size + 1, '#');
    EXPECT_EQ(zarn::ReadGameFileAt(stream, c.offset, bytes.data(), c.size), c.read);
    EXPECT_EQ(std::string(bytes.data(), static_cast<size_t>(c.read)), c.bytes);
    // Nothing is put beyond the bytes read.
    EXPECT_EQ(std::string(bytes.begin() + c.read, bytes.end()),
              std::string(c.size + 1 - static_cast<size_t>(c.read), '#'));
  }
  char byte = 0;
  errno = 0;
  EXPECT_EQ(zarn::ReadGameFileAt(stream, -1, &byte, 1), -1);
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  EXPECT_EQ(zarn::ReadGameFileAt(nullptr, 0, &byte, 1), -1);
  EXPECT_EQ(errno, EINVAL);
  fclose(stream);
}

// The log's checks look the other files up as every lookup does: an entry of the exact name, even
// a dangling link, hides a case variant, which is then no other game file of the log's; with no
// exact entry, the variant is the file, and a link of it to the log is refused.
TEST_F(GameDirectoryTest, CreateLooksUpTheOtherFilesByCaseOnlyWhereNoExactEntryIs) {
#ifdef _WIN32
  GTEST_SKIP() << kWindowsIgnoresCase;
#else
  for (const bool exact_dangles : {true, false}) {
    SCOPED_TRACE(exact_dangles ? "a dangling zarn.ini" : "no zarn.ini");
    TempDir game;
    SetGameDirectory(game.path().c_str());
    Place(game, "zarn.log", "the game's own bytes");
    ASSERT_EQ(symlink("zarn.log", game.File("ZARN.INI").c_str()), 0);
    if (exact_dangles) {
      ASSERT_EQ(symlink("nowhere", game.File("zarn.ini").c_str()), 0);
    }
    FILE *stream = CreateGameFile("zarn.log", {"zarn.ini"});
    EXPECT_EQ(stream != nullptr, exact_dangles);
    if (stream != nullptr) {
      fclose(stream);
    }
    EXPECT_EQ(ReadFileBytes(game.File("zarn.log")), exact_dangles ? "" : "the game's own bytes");
  }
#endif
}

TEST_F(GameDirectoryTest, GameLockHasOneHolderAtATime) {
  using Outcome = GameLock::Outcome;
  Place(game_, "zarn.log", "old");
  GameLock first;
  ASSERT_EQ(first.TryTake("zarn.log"), Outcome::kTaken);
  EXPECT_TRUE(first.held());
  EXPECT_EQ(first.TryTake("zarn.log"), Outcome::kTaken);
  GameLock second;
  EXPECT_EQ(second.TryTake("zarn.log"), Outcome::kBusy);
  EXPECT_FALSE(second.held());
  EXPECT_EQ(ReadFileBytes(game_.File("zarn.log")), "old");
  FILE *log = CreateGameFile("zarn.log", {});
  ASSERT_NE(log, nullptr);
  ASSERT_EQ(fwrite("new", 3, 1, log), 1u);
  ASSERT_EQ(fclose(log), 0);
  EXPECT_EQ(ReadFileBytes(game_.File("zarn.log")), "new");
  EXPECT_EQ(second.TryTake("zarn.log"), Outcome::kBusy);
  first.Release();
  EXPECT_FALSE(first.held());
  {
    GameLock scoped;
    EXPECT_EQ(scoped.TryTake("zarn.log"), Outcome::kTaken);
    EXPECT_EQ(second.TryTake("zarn.log"), Outcome::kBusy);
  }
  EXPECT_EQ(second.TryTake("zarn.log"), Outcome::kTaken);
  EXPECT_EQ(first.TryTake("zarn.log"), Outcome::kBusy);
  EXPECT_EQ(ListDirectory(game_.path()), Names{"zarn.log"});
}

// On POSIX the lock is the directory's own: it creates nothing, a reader's shared lock on the
// log does not stop it, and the log deleted under a holder lets no second holder in.
TEST_F(GameDirectoryTest, GameLockIsOnTheDirectoryItself) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows locks the log: a directory cannot be locked there";
#else
  using Outcome = GameLock::Outcome;
  const int directory = open(game_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  {
    GameLock lock;
    ASSERT_EQ(lock.TryTake("zarn.log"), Outcome::kTaken);
    EXPECT_EQ(ListDirectory(game_.path()), Names{});
    EXPECT_NE(flock(directory, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
  }
  Place(game_, "zarn.log", "old");
  const int reader = open(game_.File("zarn.log").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(flock(reader, LOCK_SH | LOCK_NB), 0);
  GameLock first;
  EXPECT_EQ(first.TryTake("zarn.log"), Outcome::kTaken);
  ASSERT_EQ(unlink(game_.File("zarn.log").c_str()), 0);
  Place(game_, "zarn.log", "another log");
  GameLock second;
  EXPECT_EQ(second.TryTake("zarn.log"), Outcome::kBusy);
  first.Release();
  EXPECT_EQ(second.TryTake("zarn.log"), Outcome::kTaken);
  EXPECT_EQ(ReadFileBytes(game_.File("zarn.log")), "another log");
  close(reader);
  close(directory);
#endif
}

// No directory to lock: the lock fails, and nothing is created anywhere.
TEST_F(GameDirectoryTest, GameLockFailsWithoutADirectory) {
  Place(game_, "plain", "not a directory");
  struct Case {
    const char *label;
    std::string directory;
  };
  for (const Case &c : {Case{"the empty name", ""}, Case{"a missing directory", game_.File("gone")},
                        Case{"a regular file", game_.File("plain")}}) {
    SCOPED_TRACE(c.label);
    SetGameDirectory(c.directory.c_str());
    GameLock lock;
    EXPECT_EQ(lock.TryTake("zarn.log"), GameLock::Outcome::kFailed);
    EXPECT_FALSE(lock.held());
  }
  EXPECT_EQ(ListDirectory(game_.path()), Names{"plain"});
  EXPECT_EQ(ListDirectory(current_.path()), Names{});
  EXPECT_FALSE(testing_support::FileExists("/zarn.log"));
}

TEST_F(GameDirectoryTest, ReadFallbackFindsACaseVariantInTheCurrentDirectory) {
  Place(current_, "XYPLAN.DAT", "cur");
  FILE *stream = OpenGameFile("xyplan.dat", true, 'r');
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(Drain(stream), "cur");
}

TEST_F(GameDirectoryTest, FallbackCopyLooksUpBothEndsIgnoringCase) {
  struct Case {
    const char *label;
    const char *gameEntry;  // an empty file, or nullptr
    const char *currentEntry;
    const char *copiedTo;
  };
  const Case cases[] = {
      {"source in DOS case", nullptr, "XYPLAN.DAT", "xyplan.dat"},
      {"empty target in another case", "Xyplan.dat", "xyplan.dat", "Xyplan.dat"},
      {"both in other cases", "Xyplan.dat", "XYPLAN.DAT", "Xyplan.dat"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    TempDir game;
    TempDir current;
    ScopedCurrentDir here(current.path());
    SetGameDirectory(game.path().c_str());
    if (c.gameEntry != nullptr) {
      Place(game, c.gameEntry, "");
    }
    Place(current, c.currentEntry, "cur");

    FILE *stream = OpenGameFile("xyplan.dat", true, 'w');
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(Drain(stream), "cur");
    EXPECT_EQ(ListDirectory(game.path()), Names{c.copiedTo});
    EXPECT_EQ(ReadFileBytes(game.File(c.copiedTo)), "cur");
  }
}

// Whether the file is writable by its mode (its read-only flag on Windows).
bool Writable(const std::string &path) {
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesA(path.c_str());
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES) << path;
  return (attributes & FILE_ATTRIBUTE_READONLY) == 0;
#else
  struct stat status;
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return (status.st_mode & S_IWUSR) != 0;
#endif
}

// The copy must stay writable when the source is read-only, as installed data often is; running
// as root, the open itself would not show it, so the mode is looked at (on Windows the read-only
// flag). A new copy is made with the default permissions, whatever those of its source.
TEST_F(GameDirectoryTest, FallbackCopyOfAReadOnlyFileStaysWritable) {
  for (bool empty_target : {false, true}) {
    SCOPED_TRACE(empty_target ? "empty target" : "no target");
    TempDir game;
    TempDir current;
    ScopedCurrentDir here(current.path());
    SetGameDirectory(game.path().c_str());
    if (empty_target) {
      Place(game, "planet.nm", "");
    }
    Place(current, "planet.nm", "names");
    ASSERT_EQ(chmod(current.File("planet.nm").c_str(), 0444), 0);
    ASSERT_FALSE(Writable(current.File("planet.nm")));

    FILE *stream = OpenGameFile("planet.nm", true, 'w');
    ASSERT_NE(stream, nullptr);
    fclose(stream);
    EXPECT_TRUE(Writable(game.File("planet.nm")));
    EXPECT_EQ(ReadFileBytes(game.File("planet.nm")), "names");
    // Windows removes no read-only file, so the folder could not be cleaned up.
    chmod(current.File("planet.nm").c_str(), 0644);
  }
}

TEST_F(GameDirectoryTest, TrailingSeparatorIsKeptAndStillWorks) {
  std::string given = game_.path() + "/";
  Place(game_, "gen.hst", "g");
  Place(game_, "PDATA.HST", "planets");
  ASSERT_TRUE(SetGameDirectory(given.c_str()));
  EXPECT_EQ(Text(GameDirectory()), given);
#ifdef _WIN32
  EXPECT_EQ(Text(ResolveGameFileName(given.c_str(), "gen.hst")), game_.path() + "/\\gen.hst");
  EXPECT_EQ(Text(ResolveGameFileName(given.c_str(), "pdata.hst")), game_.path() + "/\\pdata.hst");
#else
  EXPECT_EQ(Text(ResolveGameFileName(given.c_str(), "gen.hst")), game_.path() + "//gen.hst");
  EXPECT_EQ(Text(ResolveGameFileName(given.c_str(), "pdata.hst")), game_.path() + "//PDATA.HST");
#endif
  EXPECT_EQ(Drain(OpenGameFile("pdata.hst", false, 'r')), "planets");

  Place(current_, "xyplan.dat", "cur");
  FILE *stream = OpenGameFile("xyplan.dat", true, 'w');
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(Drain(stream), "cur");
  EXPECT_EQ(ReadFileBytes(game_.File("xyplan.dat")), "cur");
}

#ifdef _WIN32
// Windows joins a game path with its own "\\", as DOS did, and leaves case to the file system,
// while the probe keeps the "/" it has always had. Behind the \\?\ prefix Windows takes "/" for
// a character of a name, which tells the two joins apart.
TEST_F(GameDirectoryTest, WindowsJoinsGamePathsWithABackslashAndProbesWithASlash) {
  EXPECT_EQ(Text(ResolveGameFileName("C:\\games\\one", "pdata.hst")), "C:\\games\\one\\pdata.hst");
  Place(game_, "PDATA.HST", "planets");
  EXPECT_EQ(Text(ResolveGameFileName(game_.path().c_str(), "pdata.hst")),
            game_.path() + "\\pdata.hst");

  Place(game_, "gen.hst", "g");
  std::string verbatim = game_.path();
  std::replace(verbatim.begin(), verbatim.end(), '/', '\\');
  verbatim = "\\\\?\\" + verbatim;
  EXPECT_FALSE(SetGameDirectory(verbatim.c_str()));
  const std::pair<const char *, const char *> files[] = {{"gen.hst", "g"},
                                                         {"pdata.hst", "planets"}};
  for (const auto &[name, bytes] : files) {
    SCOPED_TRACE(name);
    FILE *stream = OpenGameFile(name, false, 'r');
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(Drain(stream), bytes);
  }
}
#endif

TEST_F(GameDirectoryTest, ShellMetacharactersInTheDirectoryAreJustCharacters) {
#ifdef _WIN32
  // Windows names cannot hold " < > | * ?; the command interpreter's % and ^ stand in for them.
  TempDir game("sp ace 'q' ; $(touch pwned) `touch pwned2` & %PATH% ^ out");
#else
  TempDir game("sp ace 'q' \"dq\" ; $(touch pwned) `touch pwned2` & | > out");
#endif
  std::string parent = game.path().substr(0, game.path().rfind('/'));
  Place(game, "gen.hst", "g");
  Place(current_, "xyplan.dat", "cur");
  ASSERT_TRUE(SetGameDirectory(game.path().c_str()));

  CapturedOutput output;
  FILE *copied = OpenGameFile("xyplan.dat", true, 'w');
  FILE *failed = OpenGameFile("planet.nm", true, 'w');  // nothing to copy
  std::string printed = output.Finish();

  EXPECT_EQ(printed, "");
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(Drain(copied), "cur");
  EXPECT_EQ(failed, nullptr);
  EXPECT_EQ(ListDirectory(game.path()), (Names{"gen.hst", "xyplan.dat"}));
  EXPECT_EQ(ListDirectory(parent), Names{game.path().substr(parent.size() + 1)});
  EXPECT_EQ(ListDirectory(current_.path()), Names{"xyplan.dat"});
}

TEST_F(GameDirectoryTest, FailedCopyPrintsNothingAndShowsOnlyInTheOpen) {
  Place(game_, "truehull.dat", "");
  ASSERT_EQ(mkdir(current_.File("truehull.dat").c_str(), 0755), 0);  // cannot be copied
  CapturedOutput output;
  FILE *stream = OpenGameFile("truehull.dat", true, 'w');
  EXPECT_EQ(output.Finish(), "");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(Drain(stream), "");
}

}  // namespace

#ifndef _WIN32
// GameFiles assigned over lets go of its file system and of the directory it held through it:
// the directory is closed through that file system before the file system goes.
TEST(GameFilesTest, AHeldDirectoryIsClosedBeforeItsFileSystemGoes) {
  struct Recording : testing_support::FaultyFileSystem {
    explicit Recording(std::vector<std::string> *events) : FaultyFileSystem({}), events(events) {}
    ~Recording() override { events->push_back("file system gone"); }
    bool CloseDescriptor(int descriptor) override {
      events->push_back("closed");
      return FaultyFileSystem::CloseDescriptor(descriptor);
    }
    std::vector<std::string> *events;
  };
  TempDir dir;
  std::vector<std::string> events;
  zarn::GameFiles files(dir.path().c_str(), false, std::make_shared<Recording>(&events));
  ASSERT_TRUE(files.HoldDirectory().ok());
  ASSERT_TRUE(files.holds_directory());
  files = zarn::GameFiles(dir.path().c_str());
  EXPECT_EQ(events, (std::vector<std::string>{"closed", "file system gone"}));
}
#endif
