#ifndef ENVIRONMENT_TEST_SUPPORT_H
#define ENVIRONMENT_TEST_SUPPORT_H

// A fixture for tests of the environment and the module parser: search
// lists pointing at a fresh temporary directory (for files a test writes)
// and at the test data, the graph class "Fake" of fakegc/ with its file
// extensions, an empty global environment and an empty message record.

#include "lxGraph.h"
#include "recordingMessageStream.h"
#include "temporaryDirectory.h"
#include "zeltoEnvironment.h"
#include "zeltoLibrary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline std::string text(const textString& s) {
  return s.length() ? std::string(s.text()) : std::string();
}

// The message lines a test expects.
template <class... Lines>
std::vector<std::string> expected(const Lines&... lines) {
  return std::vector<std::string>{std::string(lines)...};
}
inline std::vector<std::string> none() { return {}; }

class environmentTest : public ::testing::Test {
protected:
  void SetUp() override {
    data = ZELTO_TEST_DATA_DIR;
    setenv("zeltoGraphClasses",
           (std::string(ZELTO_TEST_GC_DIR) + ";" + data + "/gc").c_str(), 1);
    setenv("zeltoModules", (dir + "/;" + data + "/modules").c_str(), 1);
    setenv("zeltoGraphRules", (dir + ";" + data + "/rules").c_str(), 1);
    setenv("FakeEXTGRAPH", "fg", 1);
    setenv("FakeEXTRULE", "frule", 1);
    zeltoGlobalEnvironment.clear();
    zeltoGlobalEnvironment.takeModified();
    zeltoTestMessages.clear();
  }

  void TearDown() override {
    zeltoGlobalEnvironment.clear();
    for (const char* name : {"zeltoGraphClasses", "zeltoModules",
                             "zeltoGraphRules", "FakeEXTGRAPH", "FakeEXTRULE"}) {
      unsetenv(name);
    }
  }

  // Writes a file below the temporary directory (subdirectories made) and
  // gives its path.
  std::string write(const std::string& name, const std::string& contents) {
    const std::filesystem::path path = std::filesystem::path(dir) / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
    return path.string();
  }

  // The path under which the module search finds a module file written by
  // write(): the temporary directory's entry ends in "/".
  std::string found(const std::string& name) { return dir + "/" + name; }

  std::vector<std::string>& lines() { return zeltoTestMessages.lines; }

  // An export of the Fake handler (bound on first use).
  template <class Function>
  Function fake(const char* name) {
    zeltoLibrary* library = zeltoGlobalEnvironment.findGraphClassHandler("Fake");
    if (!library) return nullptr;
    return reinterpret_cast<Function>(library->resolveFunction(name));
  }
  int valueOf(lxGraph* graph) {
    return fake<int (*)(lxGraph*)>("fakeGraphValue")(graph);
  }
  lxGraph* newFakeGraph(int value) {
    return fake<lxGraph* (*)(int)>("fakeNewGraph")(value);
  }
  int liveConditions() { return fake<int (*)()>("fakeLiveConditions")(); }
  std::string lastConditionText() {
    return fake<const char* (*)()>("fakeLastConditionText")();
  }

  temporaryDirectory scratch{"zeltoEnvTest"};
  std::string dir = scratch.path();
  std::string data;
};

#endif
