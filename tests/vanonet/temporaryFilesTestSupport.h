#ifndef TEMPORARY_FILES_TEST_SUPPORT_H
#define TEMPORARY_FILES_TEST_SUPPORT_H

// A fixture for the tests that read and write files: a temporary directory
// of the test's own, removed after it, the message lines recorded while the
// test runs, and a way to run a step in a child process under limits of its
// own.

#include "recordingMessageStream.h"
#include "temporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class temporaryFilesTest : public ::testing::Test {
 protected:
  // prefix begins the name of the directory.
  explicit temporaryFilesTest(const char* prefix)
      : m_directory(prefix), m_dir(m_directory.path()) {}

  void SetUp() override { zeltoTestMessages.clear(); }

  std::string path(const std::string& name) const { return m_dir + "/" + name; }

  // Writes text as the file name in the directory; its path.
  std::string write(const std::string& name, const std::string& text) {
    std::ofstream out(path(name), std::ios::binary);
    out << text;
    return path(name);
  }

  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The names in a directory, sorted, without "." and "..".
  static std::vector<std::string> entries(const std::string& directory) {
    std::vector<std::string> names;
    if (DIR* d = opendir(directory.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs step in a child process (where it may lower a limit or give up
  // privileges without touching the test) and gives its exit status: the
  // value step returns, or -1 when the child did not end normally.
  static int inChild(const std::function<int()>& step) {
    const pid_t pid = fork();
    if (pid == 0) _exit(step());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // inChild with a file size limit of the given number of bytes in the
  // child: a write past it fails (the signal it would raise is ignored).
  static int inChildWithFileSizeLimit(rlim_t bytes, const std::function<int()>& step) {
    return inChild([bytes, &step] {
      std::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit;
      if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
      limit.rlim_cur = bytes;
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
      return step();
    });
  }

  std::vector<std::string>& messages() { return zeltoTestMessages.lines; }

  // The two report lines of the file, written from text, whose reading
  // stopped at the offset: position and line, then the characters from 6
  // before to 16 after it with line ends and tabs shown as escapes.
  static std::vector<std::string> readReport(const std::string& file,
                                             const std::string& text,
                                             std::size_t at) {
    int line = 1;
    for (std::size_t i = 0; i < at && i < text.size(); ++i) line += text[i] == '\n';
    const std::size_t from = at < 6 ? 0 : at - 6;
    std::string dump;
    for (const char c : text.substr(from, at + 16 - from)) {
      if (c == '\n')
        dump += "\\n";
      else if (c == '\t')
        dump += "\\t";
      else if (c == '\r')
        dump += "\\r";
      else
        dump += c;
    }
    return {"File '" + file + "' contains errors near position " + std::to_string(at) +
                " in line " + std::to_string(line),
            "Dump '" + dump + "' !!!"};
  }

 private:
  temporaryDirectory m_directory;

 protected:
  std::string m_dir;
};

#endif
