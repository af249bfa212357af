/*
 * Tests the file helpers: whether a path names a readable regular file, the search for a file
 * along a semicolon-separated list held in an environment variable, splitting a path into
 * directory and file name, and the wall clock in seconds. The fixture enters a fresh scratch
 * directory so that relative names resolve inside it, and it unsets the test variable before and
 * after each test so that no value leaks between tests.
 */
#include "temporaryDirectory.h"
#include "zeltoFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string str(const textString& s) { return s.length() ? s.text() : ""; }

// A scratch directory of its own, entered for the test and removed after it.
class zeltoFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    previous = fs::current_path();
    fs::current_path(root);
    ::unsetenv("zeltoTestPath");
  }
  void TearDown() override {
    // Leaving the scratch directory before the fixture is destroyed and the directory removed
    // keeps the process out of a deleted working directory.
    fs::current_path(previous);
    ::unsetenv("zeltoTestPath");
  }
  static void touch(const fs::path& p) {
    // A bare name such as plain.mod has an empty parent, so . is used instead.
    fs::create_directories(p.parent_path().empty() ? "." : p.parent_path());
    std::ofstream(p) << "x";
  }
  fs::path previous;
  temporaryDirectory scratch{"zeltoFiles"};
  // Declared after scratch, so the directory already exists when root is read from it.
  fs::path root = scratch.path();
};

TEST_F(zeltoFilesTest, FileExistsOnlyForReadableRegularFiles) {
  touch("plain.mod");
  fs::create_directory("dir.mod");
  EXPECT_EQ(zeltoFileExists("plain.mod"), 1);
  EXPECT_EQ(zeltoFileExists("dir.mod"), 0);
  EXPECT_EQ(zeltoFileExists("missing.mod"), 0);
  EXPECT_EQ(zeltoFileExists(""), 0);
  // Permission bits do not stop root from reading, so the locked case runs only for other users.
  if (::geteuid() != 0) {
    touch("locked.mod");
    ::chmod("locked.mod", 0);
    EXPECT_EQ(zeltoFileExists("locked.mod"), 0);
  }
}

TEST_F(zeltoFilesTest, SearchTriesEntriesInOrderAndJoinsWithSlash) {
  touch("b/x.mod");
  touch("c/x.mod");
  ::setenv("zeltoTestPath", "a;b;c/", 1);
  EXPECT_EQ(str(zeltoFindFileInPath("x.mod", "zeltoTestPath")), "b/x.mod");
  fs::remove("b/x.mod");
  EXPECT_EQ(str(zeltoFindFileInPath("x.mod", "zeltoTestPath")), "c/x.mod");
  fs::remove("c/x.mod");
  EXPECT_EQ(str(zeltoFindFileInPath("x.mod", "zeltoTestPath")), "");
}

TEST_F(zeltoFilesTest, EntryEndingInBackslashIsJoinedWithoutSeparator) {
  touch("d\\x.mod");  // a file whose name holds a backslash
  ::setenv("zeltoTestPath", "d\\", 1);
  EXPECT_EQ(str(zeltoFindFileInPath("x.mod", "zeltoTestPath")), "d\\x.mod");
}

TEST_F(zeltoFilesTest, CurrentDirectoryOnlyWhenUnsetEmptyOrNamed) {
  touch("x.mod");
  EXPECT_EQ(str(zeltoFindFileInPath("x.mod", "zeltoTestPath")), "x.mod");
  ::setenv("zeltoTestPath", "", 1);
  EXPECT_EQ(str(zeltoFindFileInPath("x.mod", "zeltoTestPath")), "x.mod");
  ::setenv("zeltoTestPath", "elsewhere", 1);
  // A list without . does not look in the current directory, even though x.mod is there.
  EXPECT_EQ(str(zeltoFindFileInPath("x.mod", "zeltoTestPath")), "");
  ::setenv("zeltoTestPath", "elsewhere;.", 1);
  EXPECT_EQ(str(zeltoFindFileInPath("x.mod", "zeltoTestPath")), "./x.mod");
  ::unsetenv("zeltoTestPath");
  EXPECT_EQ(str(zeltoFindFileInPath("other.mod", "zeltoTestPath")), "");
}

TEST_F(zeltoFilesTest, EmptyEntriesAndTrailingSemicolonAreSkipped) {
  touch("x.mod");
  touch("b/x.mod");
  for (const char* value : {";b", "b;", ";;b;;", "elsewhere;;b"}) {
    ::setenv("zeltoTestPath", value, 1);
    EXPECT_EQ(str(zeltoFindFileInPath("x.mod", "zeltoTestPath")), "b/x.mod")
        << value;
  }
  ::setenv("zeltoTestPath", ";", 1);
  // Unlike an empty value, a list of only empty entries does not fall back to the current
  // directory.
  EXPECT_EQ(str(zeltoFindFileInPath("x.mod", "zeltoTestPath")), "");
}

TEST(zeltoPathParts, FileNameAndDirectoryParts) {
  struct Case {
    const char* path;
    const char* fileName;
    const char* directory;
  };
  // Both slash and backslash split; a trailing separator leaves an empty file name, and a leading
  // one leaves an empty directory.
  for (const Case& c : {Case{"dir\\sub\\name.mod", "name.mod", "dir\\sub"},
                        Case{"dir/sub/name.mod", "name.mod", "dir/sub"},
                        Case{"name", "name", ""},
                        Case{"dir\\", "", "dir"},
                        Case{"/name", "name", ""},
                        Case{"", "", ""}}) {
    EXPECT_EQ(str(zeltoFileNamePart(c.path)), c.fileName) << c.path;
    EXPECT_EQ(str(zeltoDirectoryPart(c.path)), c.directory) << c.path;
  }
}

TEST(zeltoCurrentSeconds, WallClockWithSubsecondResolution) {
  // The interval is measured against a steady clock read around it, so the
  // bound holds however long a busy machine keeps the test waiting.
  const auto outerStart = std::chrono::steady_clock::now();
  double before = zeltoCurrentSeconds();
  EXPECT_NEAR(before, static_cast<double>(std::time(nullptr)), 2.0);
  ::usleep(20000);
  double elapsed = zeltoCurrentSeconds() - before;
  const std::chrono::duration<double> outer = std::chrono::steady_clock::now() - outerStart;
  EXPECT_GE(elapsed, 0.015);
  EXPECT_LT(elapsed, outer.count() + 0.5);
}

}  // namespace
