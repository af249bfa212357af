#ifndef ZELTO_TEST_TEMPORARY_FILES_H
#define ZELTO_TEST_TEMPORARY_FILES_H

#include "temporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

// A test fixture with a fresh temporary directory, named after the given
// prefix, and removed with the fixture.
class temporaryFiles : public ::testing::Test {
protected:
  explicit temporaryFiles(const std::string& prefix)
      : directory_(prefix), dir_(directory_.path()) {}

  // Writes a file of the given bytes into the directory; its path.
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return path;
  }

private:
  temporaryDirectory directory_;

protected:
  std::filesystem::path dir_;
};

#endif
