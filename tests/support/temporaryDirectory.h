#ifndef ZELTO_TEST_TEMPORARY_DIRECTORY_H
#define ZELTO_TEST_TEMPORARY_DIRECTORY_H

#include <string>

// A fresh directory of a test's own, made under $TMPDIR (under /tmp when
// TMPDIR is unset or empty) with a name that begins with the given prefix,
// and removed with everything in it when the object goes.
class temporaryDirectory {
public:
  // Throws std::runtime_error when the directory cannot be made.
  explicit temporaryDirectory(const std::string& prefix);
  ~temporaryDirectory();
  temporaryDirectory(const temporaryDirectory&) = delete;
  temporaryDirectory& operator=(const temporaryDirectory&) = delete;

  // The directory's absolute path, without a trailing "/".
  const std::string& path() const { return path_; }

  // The directory in which temporary directories are made: $TMPDIR, or /tmp.
  static std::string base();

  // Removes the directory and everything below it, also what a test left
  // without write or search permission; false when something stays.
  static bool remove(const std::string& directory);

private:
  std::string path_;
};

#endif
