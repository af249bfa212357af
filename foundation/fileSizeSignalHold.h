#ifndef FILE_SIZE_SIGNAL_HOLD_H
#define FILE_SIZE_SIGNAL_HOLD_H

// Keeps SIGXFSZ from ending the process while one thread writes a file.
//
// A write past the file size limit (RLIMIT_FSIZE) raises SIGXFSZ on the
// writing thread, whose default action ends the process. While a hold lives,
// the signal is blocked on the thread that made it, so such a write fails
// with EFBIG instead and the writer reports the failure as it reports any
// other. When the hold ends, a SIGXFSZ that became pending meanwhile is
// taken (the one the write raised) and the thread's mask is restored. Other
// threads, the signal's disposition and what a child process inherits stay
// as they were. A thread that already blocks SIGXFSZ keeps it blocked and
// keeps what is pending; the hold then does nothing.
//
// Holds may be nested on one thread; each must end on the thread that made
// it, in the reverse order of their making.
class fileSizeSignalHold {
public:
  fileSizeSignalHold() noexcept;
  ~fileSizeSignalHold();
  fileSizeSignalHold(const fileSizeSignalHold&) = delete;
  fileSizeSignalHold& operator=(const fileSizeSignalHold&) = delete;

private:
  // Whether this hold blocked the signal (it was not blocked before).
  bool m_blocked = false;
};

#endif
