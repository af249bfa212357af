/*
 * Tests zeltoLibrary, which loads a shared library and resolves functions from it by name: loading
 * by bare name, loading a file found along a path variable or in the current directory, unloading,
 * moving, and the message of each failure. As the expected texts show, failureOf turns a thrown
 * exception into its class name and message joined by a colon.
 */
#include "statementTestSupport.h"
#include "zeltoException.h"
#include "zeltoLibrary.h"
#include "temporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Where the build puts the test library; the path tests copy it from here under a name of their
// own.
const fs::path libraryDirectory =
    fs::path(ZELTO_BINARY_DIR) / "tests" / "interpreter" / "calllib";

TEST(zeltoLibrary, IsMoveOnly) {
  EXPECT_FALSE(std::is_copy_constructible_v<zeltoLibrary>);
  EXPECT_FALSE(std::is_copy_assignable_v<zeltoLibrary>);
  EXPECT_TRUE(std::is_move_constructible_v<zeltoLibrary>);

  zeltoLibrary first("zeltoCallLib");
  zeltoLibrary second(std::move(first));
  // The moved-from object no longer holds the library, and the new one resolves functions from it.
  EXPECT_EQ(first.isLoaded(), 0);
  EXPECT_NE(second.resolveFunction("Error"), nullptr);
}

TEST(zeltoLibrary, BareNameFindsLibPrefixedFileThroughLoaderSearch) {
  zeltoLibrary library("zeltoCallLib");
  EXPECT_EQ(library.isLoaded(), 1);
  EXPECT_NE(library.resolveFunction("clearGraph"), nullptr);
  EXPECT_NE(library.resolveFunction("nested.step"), nullptr);
}

TEST(zeltoLibrary, FailuresCarryTheirMessages) {
  EXPECT_EQ(failureOf([] { zeltoLibrary l("noSuchLibrary"); }),
            "zeltoLibrary: Could not load the library 'noSuchLibrary' !!!");
  EXPECT_EQ(failureOf([] { zeltoLibrary l(textString("")); }),
            "zeltoLibrary: Could not load the library '' !!!");
  EXPECT_EQ(failureOf([] {
              zeltoLibrary l("zeltoCallLib");
              l.resolveFunction("noSuchFunction");
            }),
            "zeltoLibrary: Could not find the function 'noSuchFunction' !!!");
  // A default-constructed object holds no library, so resolving fails with the no-library message
  // rather than a missing-function one.
  EXPECT_EQ(failureOf([] { zeltoLibrary().resolveFunction("Error"); }),
            "zeltoLibrary: No library loaded!!!");
}

TEST(zeltoLibrary, UnloadTwiceUnloadsOnceAndLeavesNothingToResolve) {
  zeltoLibrary library("zeltoCallLib");
  library.unload();
  // The second unload finds nothing loaded and does not throw.
  library.unload();
  EXPECT_EQ(library.isLoaded(), 0);
  EXPECT_EQ(failureOf([&] { library.resolveFunction("Error"); }),
            "zeltoLibrary: No library loaded!!!");
}

TEST(zeltoLibrary, FailedLoadLeavesNoLibrary) {
  zeltoLibrary library("zeltoCallLib");
  // Loading into an object that already holds a library gives that library up even when the new
  // load fails.
  EXPECT_NE(failureOf([&] { library.load("noSuchLibrary"); }), "no exception");
  EXPECT_EQ(library.isLoaded(), 0);
}

class zeltoLibraryPathTest : public ::testing::Test {
protected:
  // Copies the test library into handlers under the name Test.gc without entering the scratch
  // directory; the test that needs to be there enters it itself.
  void SetUp() override {
    previous = fs::current_path();
    fs::create_directories(root / "handlers");
    // A name the loader's own search cannot find.
    fs::copy_file(libraryDirectory / "libzeltoCallLib.so", root / "handlers" / "Test.gc");
    ::unsetenv("zeltoTestClasses");
  }
  void TearDown() override {
    fs::current_path(previous);
    ::unsetenv("zeltoTestClasses");
  }
  fs::path previous;
  temporaryDirectory scratch{"zeltoLibrary"};
  fs::path root = scratch.path();
};

TEST_F(zeltoLibraryPathTest, LoadsTheFileFoundAlongTheVariable) {
  ::setenv("zeltoTestClasses", ("nowhere;" + (root / "handlers").string()).c_str(), 1);
  zeltoLibrary library("Test.gc", "zeltoTestClasses");
  EXPECT_NE(library.resolveFunction("refuse"), nullptr);
}

TEST_F(zeltoLibraryPathTest, FileFoundInTheCurrentDirectoryIsOpenedThere) {
  // With the variable unset, the search falls back to the current directory, which is handlers
  // here.
  fs::current_path(root / "handlers");
  zeltoLibrary library("Test.gc", "zeltoTestClasses");
  EXPECT_NE(library.resolveFunction("refuse"), nullptr);
}

TEST_F(zeltoLibraryPathTest, MissingFileNamesTheFileAsPassed) {
  ::setenv("zeltoTestClasses", "nowhere", 1);
  EXPECT_EQ(failureOf([] { zeltoLibrary l("Test.gc", "zeltoTestClasses"); }),
            "zeltoLibrary: Could not load the library 'Test.gc' !!!");
  fs::create_directories(root / "broken");
  { std::ofstream(root / "broken" / "Test.gc") << "not a library"; }
  ::setenv("zeltoTestClasses", (root / "broken").c_str(), 1);
  // A file that is found but is not a library fails with the same message, which names the file as
  // passed and not the path where it was found.
  EXPECT_EQ(failureOf([] { zeltoLibrary l("Test.gc", "zeltoTestClasses"); }),
            "zeltoLibrary: Could not load the library 'Test.gc' !!!");
}

}  // namespace
