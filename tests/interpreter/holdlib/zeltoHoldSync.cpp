// Preloaded into the console program by its tests, to stop a save at a
// known point: its fsync, which a save calls on its new file once the whole
// text is in it, just before the rename. When the variables
// ZELTO_TEST_HOLD_NOTIFY and ZELTO_TEST_HOLD_RELEASE name two inherited
// descriptors, fsync writes one byte to the first, then waits until the
// second gives a byte or its end, and only then syncs. Meanwhile the test
// sees the new file and sends its signal.

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace {

int descriptorOf(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != 0 ? std::atoi(value) : -1;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int fsync(int fd) {
  const int notify = descriptorOf("ZELTO_TEST_HOLD_NOTIFY");
  const int release = descriptorOf("ZELTO_TEST_HOLD_RELEASE");
  if (notify >= 0 && release >= 0) {
    char byte = 'h';
    while (::write(notify, &byte, 1) < 0 && errno == EINTR) {
    }
    while (::read(release, &byte, 1) < 0 && errno == EINTR) {
    }
  }
  using syncFunction = int (*)(int);
  static const syncFunction real =
      reinterpret_cast<syncFunction>(dlsym(RTLD_NEXT, "fsync"));
  return real != nullptr ? real(fd) : 0;
}
