#ifndef VANONET_TEMPORARY_FILE_H
#define VANONET_TEMPORARY_FILE_H

// Removal of the new file that a save writes beside its target, when the
// process is ended by SIGHUP, SIGINT, SIGQUIT or SIGTERM while that file
// exists.
//
// While at least one guard lives, each of these signals that is not ignored
// is caught: the handler removes every file that a guard of this library has
// created in this process and not yet disarmed, then ends the process by the
// same signal, as it would have ended without the handler (SIGQUIT with its
// core dump). An ignored signal stays ignored. A signal that the program
// handles itself (the console program restores its terminal) goes first to
// the program's handler, as it would have; the files are removed after it
// only when the signal is then about to end the process (the handler made
// it pending again under the default disposition, or under a disposition
// that the system resets to the default as the handler is called), and
// otherwise stay, and the program goes on. When the last guard ends, the
// dispositions it replaced come back. Guards may live on several threads at
// once; the handler may run on any thread and does only async-signal-safe
// work.
//
// A guard names only a file that this process made itself: it creates the
// file, with the signals blocked on the calling thread until the outcome is
// recorded, so a name that another process took first is never removed and
// a file that was made is never missed, also when the signal goes to another
// thread. The file is named relative to a directory descriptor, so a change
// of the current directory meanwhile does not move the removal. A process
// forked meanwhile inherits the guard's record but removes nothing when it
// is ended by such a signal: the file belongs to the process that made it.
//
// Every library that compiles the writer has its own guards. The handler
// of another copy is handed the signal like any handler of the program, so
// each copy removes its own files.

namespace vanonetText {

class temporaryFileGuard {
public:
  temporaryFileGuard();
  // Disarms the guard; the file itself is left as it is.
  ~temporaryFileGuard();
  temporaryFileGuard(const temporaryFileGuard&) = delete;
  temporaryFileGuard& operator=(const temporaryFileGuard&) = delete;

  // Creates the new file name (a single name, without "/") in the directory
  // open as directory, for writing, exclusively (it must not exist yet) and
  // with the mode that the umask gives a new file; the guard then names it
  // (instead of any file it named before) until it is disarmed. The
  // directory must stay open as long as the guard names the file. Gives the
  // file's descriptor, or -1 with errno set (EEXIST when the name is taken)
  // and nothing named. Once the process has begun to end by one of the
  // signals, no file is created any more (-1, EINTR).
  int create(int directory, const char* name);
  // Forgets the file, which has been renamed or removed; errno is left as
  // it was.
  void disarm();

private:
  int m_slot = -1;
};

}  // namespace vanonetText

#endif
