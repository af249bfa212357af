/*
 * Makes a uniquely named directory under the base with mkdtemp and removes it, with its contents,
 * in the destructor. base reads TMPDIR, makes it absolute when it can and strips trailing slashes.
 * remove tries remove_all first, and only when that fails does unlock grant the owner full
 * permission down the tree before one more try.
 */
#include "temporaryDirectory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Gives the owner every permission on the directories below (and including)
// the given one, so that what is in them can be listed and removed.
void unlock(const fs::path& directory) {
  std::error_code error;
  // symlink_status keeps a link to a directory from being followed, so permissions outside the
  // tree are left alone.
  if (!fs::is_directory(fs::symlink_status(directory, error))) return;
  fs::permissions(directory, fs::perms::owner_all, fs::perm_options::add, error);
  for (fs::directory_iterator entry(directory, error), end; !error && entry != end;
       entry.increment(error)) {
    unlock(entry->path());
  }
}

} // namespace

std::string temporaryDirectory::base() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string directory = tmpdir && *tmpdir ? tmpdir : "/tmp";
  std::error_code error;
  const fs::path absolute = fs::absolute(directory, error);
  if (!error) directory = absolute.string();
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  return directory;
}

temporaryDirectory::temporaryDirectory(const std::string& prefix) {
  std::string pattern = base() + "/" + prefix + "XXXXXX";
  // mkdtemp replaces the six Xs in place, so pattern holds the path that was made.
  if (!::mkdtemp(pattern.data())) {
    throw std::runtime_error("cannot make a temporary directory " + pattern + ": " +
                             std::strerror(errno));
  }
  path_ = pattern;
}

temporaryDirectory::~temporaryDirectory() { remove(path_); }

bool temporaryDirectory::remove(const std::string& directory) {
  std::error_code error;
  fs::remove_all(directory, error);
  if (error) {
    unlock(directory);
    error.clear();
    fs::remove_all(directory, error);
  }
  return !error;
}
