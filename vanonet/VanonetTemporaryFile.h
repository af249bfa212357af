#ifndef VANONET_TEMPORARY_FILE_H
#define VANONET_TEMPORARY_FILE_H

// Removal of the new file that a save writes beside its target, when the
// process is ended by SIGHUP, SIGINT, SIGQUIT or SIGTERM while that file
// exists.
//
// While at least one guard lives, each of these signals whose disposition
// is the default one is caught: the handler removes every file that a guard
// of this library has armed, then ends the process by the same signal, as
// it would have ended without the handler. A signal that the program
// ignores or handles itself keeps its disposition, and nothing is removed
// for it. When the last guard ends, the dispositions it replaced come back.
// Guards may live on several threads at once; the handler may run on any
// thread and does only async-signal-safe work (unlinkat of names copied
// beforehand).
//
// Every library that compiles the writer has its own guards. While the
// handler of another copy is in place, the signals are not at their default
// disposition, so the guards of this copy leave them alone.

#include <string>

namespace vanonetText {

class temporaryFileGuard {
public:
  temporaryFileGuard();
  // Disarms the guard; the file itself is left as it is.
  ~temporaryFileGuard();
  temporaryFileGuard(const temporaryFileGuard&) = delete;
  temporaryFileGuard& operator=(const temporaryFileGuard&) = delete;

  // Names the file to remove on such a signal (replacing the name given
  // before): name (a single name, without "/") in the directory open as
  // directory, so that a change of the current directory meanwhile does not
  // move the removal; the directory must stay open while the file is named.
  // Called before the file is made, so that no moment is left in which it
  // exists unguarded, and kept until it has been renamed or removed.
  void arm(int directory, const std::string& name);
  // Forgets the name.
  void disarm();

private:
  int m_slot = -1;
};

}  // namespace vanonetText

#endif
