#ifndef ZELTO_TEST_TEMPORARY_FILES_H
#define ZELTO_TEST_TEMPORARY_FILES_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <unistd.h>

// A test fixture with a fresh temporary directory, named after the given
// prefix, the process and the test, and removed with the fixture.
class temporaryFiles : public ::testing::Test {
protected:
  explicit temporaryFiles(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           (prefix_ + "." + std::to_string(::getpid()) + "." +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Writes a file of the given bytes into the directory; its path.
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return path;
  }

  std::filesystem::path dir_;

private:
  std::string prefix_;
};

#endif
