/*
 * Path and time helpers for the interpreter. A file counts as present when openRegularFile can
 * open it. zeltoFindFileInPath walks a ";"-separated environment variable and tests each joined
 * candidate with that check. The two path-splitting functions share lastSeparator, which treats
 * "/" and backslash alike.
 */
#include "zeltoFiles.h"

#include "regularFile.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Index of the last "/" or backslash, or -1.
int lastSeparator(const textString& path) {
  // Scans from the end so the last separator wins; "a/b\c" gives 3.
  for (int i = path.length() - 1; i >= 0; --i) {
    if (isSeparator(path.at(i))) return i;
  }
  return -1;
}

}  // namespace

int zeltoFileExists(const textString& fileName) {
  // An empty name is rejected before any open is tried.
  if (fileName.length() == 0) return 0;
  std::FILE* file = openRegularFile(fileName.text());
  if (!file) return 0;
  std::fclose(file);
  return 1;
}

textString zeltoFindFileInPath(const textString& fileName,
                               const textString& variableName) {
  const char* value =
      variableName.length() > 0 ? std::getenv(variableName.text()) : nullptr;
  // With no variable name, or an unset or empty variable, only the bare file name is tried.
  if (!value || !*value) {
    return zeltoFileExists(fileName) ? fileName : textString();
  }
  const char* entry = value;
  while (*entry) {
    // Each entry runs up to the next ";" or to the end of the value; "a;;b" yields "a", an empty
    // entry and then "b".
    const char* end = std::strchr(entry, ';');
    std::size_t length = end ? static_cast<std::size_t>(end - entry)
                             : std::strlen(entry);
    if (length > 0) {
      std::string candidate(entry, length);
      // "dir" becomes "dir/" while "dir/" and "dir\" stay as they are, so no separator is ever
      // doubled.
      if (!isSeparator(candidate.back())) candidate += '/';
      // With an empty file name the candidate is the directory itself plus the separator.
      if (fileName.length() > 0) candidate += fileName.text();
      textString path(candidate.c_str());
      if (zeltoFileExists(path)) return path;
    }
    // The last entry has no ";" after it, so the loop ends here rather than stepping past the end
    // of the string.
    if (!end) break;
    entry = end + 1;
  }
  return textString();
}

textString zeltoFileNamePart(const textString& path) {
  int separator = lastSeparator(path);
  if (separator < 0) return path;
  // The substring end is inclusive. For "a/b.gc" the separator is at 1, so this takes indices 2 to
  // 5, which is "b.gc".
  return path.substring(separator + 1, path.length() - 1);
}

textString zeltoDirectoryPart(const textString& path) {
  int separator = lastSeparator(path);
  // A separator at index 0 also gives the empty text, so "/x" has no directory part. For "a/b.gc"
  // this takes indices 0 to 0, which is "a".
  if (separator <= 0) return textString();
  return path.substring(0, separator - 1);
}

double zeltoCurrentSeconds() {
  using namespace std::chrono;
  auto sinceEpoch = system_clock::now().time_since_epoch();
  // Converts the clock's native ticks to fractional seconds as a double.
  return duration_cast<duration<double>>(sinceEpoch).count();
}
