/*
 * Opens the name without blocking, checks the descriptor itself with fstat, then clears O_NONBLOCK
 * and wraps it in a stream. A failure at any step closes the descriptor and returns null.
 */
#include "regularFile.h"

#include <fcntl.h>
#include <unistd.h>

std::FILE* openRegularFile(const char* fileName, struct stat* info) {
  if (fileName == nullptr) return nullptr;
  const int fd = ::open(fileName, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat opened;
  const int flags = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)
                        ? ::fcntl(fd, F_GETFL)
                        : -1;
  // Reads wait for their bytes again, as those of any file opened for
  // reading.
  std::FILE* file = nullptr;
  if (flags != -1 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
    file = ::fdopen(fd, "rb");
  // Reached with flags -1 when fstat fails or the file is not regular, so this one close covers
  // every failure after the open.
  if (file == nullptr) {
    ::close(fd);
    return nullptr;
  }
  if (info != nullptr) *info = opened;
  return file;
}
