#include "zarn/gamefiles/internal/regular_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "testing/test_support.h"

using zarn::FileIdentity;
using zarn::internal::EntryKind;
using zarn::internal::FileFacts;
using zarn::internal::FileSystem;

namespace {

using testing_support::TempDir;
using testing_support::WriteFileBytes;

// One look at an open file tells what the separate looks tell: its identity, its size and its
// names, the second name of a hard link included; HasOneName gives the identity from that look.
TEST(DescribeDescriptorTest, TellsIdentitySizeAndNamesInOneLook) {
  TempDir dir;
  WriteFileBytes(dir.File("pdata.hst"), "0123456789");
  const int descriptor = zarn::internal::OpenRegularFile(
      FileSystem::System(), dir.File("pdata.hst").c_str(), zarn::internal::OpenFor::kRead);
  ASSERT_GE(descriptor, 0);
  FileFacts facts;
  ASSERT_TRUE(FileSystem::System().DescribeDescriptor(descriptor, &facts));
  FileIdentity identity;
  ASSERT_TRUE(zarn::internal::IdentifyDescriptor(FileSystem::System(), descriptor, &identity));
  EXPECT_NE(facts.identity, FileIdentity());
  EXPECT_EQ(facts.identity, identity);
  EXPECT_EQ(facts.size, 10);
  EXPECT_EQ(facts.names, 1u);
  FileIdentity told;
  EXPECT_TRUE(zarn::internal::HasOneName(FileSystem::System(), descriptor, &told));
  EXPECT_EQ(told, identity);
#ifndef _WIN32
  ASSERT_EQ(link(dir.File("pdata.hst").c_str(), dir.File("second").c_str()), 0);
  ASSERT_TRUE(FileSystem::System().DescribeDescriptor(descriptor, &facts));
  EXPECT_EQ(facts.names, 2u);
  told = FileIdentity();
  errno = 0;
  EXPECT_FALSE(zarn::internal::HasOneName(FileSystem::System(), descriptor, &told));
  EXPECT_EQ(errno, EMLINK);
  EXPECT_EQ(told, identity);
#endif
  EXPECT_TRUE(FileSystem::System().CloseDescriptor(descriptor));
  EXPECT_FALSE(
      FileSystem::System().DescribeDescriptor(descriptor, &facts));  // closed: nothing to tell
  EXPECT_EQ(facts.size, 10);
}

// The entry itself, a link not followed: what it is, and whether it is a link.
TEST(LookAtEntryTest, TellsTheEntryItself) {
  TempDir dir;
  WriteFileBytes(dir.File("file"), "x");
#ifndef _WIN32
  ASSERT_EQ(symlink("file", dir.File("link").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", dir.File("dangling").c_str()), 0);
#endif
  struct Case {
    const char *name;
    bool link;
    EntryKind kind;
  };
  std::vector<Case> cases = {{"file", false, EntryKind::kRegular},
                             {"", false, EntryKind::kDirectory}};
#ifndef _WIN32
  cases.push_back({"link", true, EntryKind::kOther});
  cases.push_back({"dangling", true, EntryKind::kOther});
#endif
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    bool link = !c.link;
    EntryKind kind = EntryKind::kOther;
    ASSERT_TRUE(FileSystem::System().LookAtEntry(zarn::internal::kNoDirectory,
                                                 dir.File(c.name).c_str(), &kind, &link));
    EXPECT_EQ(link, c.link);
    if (!c.link) {
      EXPECT_EQ(kind, c.kind);
    }
  }
  bool link = false;
  EntryKind kind = EntryKind::kOther;
  errno = 0;
  EXPECT_FALSE(FileSystem::System().LookAtEntry(zarn::internal::kNoDirectory,
                                                dir.File("missing").c_str(), &kind, &link));
  EXPECT_EQ(errno, ENOENT);
}

#ifdef _WIN32
}  // namespace

#include "zarn/gamefiles/internal/windows_path.h"

namespace {

using zarn::internal::WindowsPath;

// The current directory's full path, with a separator at its end.
std::wstring CurrentDirectory() {
  // With no buffer the call returns the size including the terminating NUL; the second call
  // returns the length without it, so the resize drops the NUL. For "C:\Games" that is 9, then 8.
  std::wstring here(GetCurrentDirectoryW(0, nullptr), L'\0');
  here.resize(GetCurrentDirectoryW(static_cast<DWORD>(here.size()), &here[0]));
  // A drive's root, such as "C:\", already ends with a separator and must not get a second one.
  if (here.empty() || here.back() != L'\\') {
    here += L'\\';
  }
  return here;
}

// Short paths go to the system as given, only in UTF-16; long ones as the full path in the
// \\?\ form, which is the same file, or as given where that form cannot stand for them.
TEST(WindowsPathTest, LongPathsTakeTheLongForm) {
  // Two such folders still fit in MAX_PATH (260) after a short prefix, three do not: "C:\" with
  // three folders and two separators is 365 characters.
  const std::string folder(120, 'f');
  const std::wstring wide_folder(120, L'f');
  const std::wstring here = CurrentDirectory();
  struct Case {
    const char *label;
    std::string path;
    std::wstring wide;
  };
  // The system does not resolve "/", "." or ".." after \\?\, so the expected long forms have them
  // resolved already, except where the input came in that form and is passed on unchanged. On a
  // share, UNC takes the place of the first of the two leading backslashes.
  const std::vector<Case> cases = {
      {"short, as given", "C:\\Games/../\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0\\zarn.log",
       L"C:\\Games/../\u0418\u0433\u0440\u0430\\zarn.log"},
      {"short and relative, as given", "game\\zarn.log", L"game\\zarn.log"},
      {"long, with / . and ..",
       "C:/" + folder + "/./" + folder + "/x/../" + folder + "\\\\\xE6\xB8\xB8\\zarn.log",
       L"\\\\?\\C:\\" + wide_folder + L"\\" + wide_folder + L"\\" + wide_folder +
           L"\\\u6E38\\zarn.log"},
      {"long and relative", folder + "\\" + folder + "\\" + folder,
       L"\\\\?\\" + here + wide_folder + L"\\" + wide_folder + L"\\" + wide_folder},
      {"long on a share", "\\\\server\\share\\" + folder + "\\" + folder + "\\" + folder,
       L"\\\\?\\UNC\\server\\share\\" + wide_folder + L"\\" + wide_folder + L"\\" + wide_folder},
      {"long, in the long form already", "\\\\?\\C:\\" + folder + "\\..\\" + folder + folder,
       L"\\\\?\\C:\\" + wide_folder + L"\\..\\" + wide_folder + wide_folder},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    std::wstring wide;
    ASSERT_TRUE(WindowsPath(c.path.c_str(), &wide));
    EXPECT_TRUE(wide == c.wide) << std::string(wide.begin(), wide.end());
  }
  // The lone FC byte fails in the UTF-8 conversion, before the output is touched, and its EILSEQ
  // is passed on.
  std::wstring wide = L"left as it was";
  errno = 0;
  EXPECT_FALSE(WindowsPath("J\xFCrgen\\zarn.log", &wide));
  EXPECT_EQ(errno, EILSEQ);
  EXPECT_TRUE(wide == L"left as it was");
}
#endif

}  // namespace
