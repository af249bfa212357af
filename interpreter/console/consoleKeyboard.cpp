#include "consoleKeyboard.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The settings to restore; valid while `changed` is 1. Read by the signal
// handler, so they are plain data written before the handler is installed.
struct termios savedSettings;
std::atomic<int> changed{0};

// The terminating signals after which the terminal is restored: those of
// the keyboard and of other processes, and those of a failing program
// (a failed assertion aborts it).
const int restoredSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                               SIGABRT, SIGSEGV, SIGBUS, SIGFPE};

// Restores the settings: async-signal-safe (tcsetattr is). A process in the
// background would be stopped by SIGTTOU when it changes the terminal, so
// that signal is ignored meanwhile.
void restoreSettings() {
  if (changed.exchange(0) != 1) return;
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTTOU, &ignore, &previous);
  tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
  sigaction(SIGTTOU, &previous, nullptr);
}

// Restores the terminal, then lets the signal end the process as it would
// have without this handler: the default disposition came back as the
// signal was taken (SA_RESETHAND), and the signal, raised again while it is
// blocked, takes its default action as soon as the handler returns. A
// handler put in place over this one (the graph writer's, which removes the
// new file of a save in progress) that hands the signal on to it sees it
// pending again and so knows that the process is about to end.
void onSignal(int signal) {
  restoreSettings();
  raise(signal);
}

void restoreAtExit() { restoreSettings(); }

// 1 when standard input is a terminal whose foreground this process is in.
int inForegroundOfTerminal() {
  if (!isatty(STDIN_FILENO)) return 0;
  const pid_t group = tcgetpgrp(STDIN_FILENO);
  return group != -1 && group == getpgrp() ? 1 : 0;
}

int opened = 0;

// The signals whose handler is onSignal, and the dispositions it replaced.
constexpr int restoredCount = sizeof restoredSignals / sizeof restoredSignals[0];
bool handled[restoredCount] = {};
struct sigaction replaced[restoredCount];

}  // namespace

void consoleKeyboardOpen() {
  if (opened) return;
  opened = 1;
  if (!inForegroundOfTerminal()) return;
  if (tcgetattr(STDIN_FILENO, &savedSettings) != 0) return;

  struct termios raw = savedSettings;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  std::atexit(restoreAtExit);
  for (int i = 0; i < restoredCount; ++i) {
    struct sigaction current {};
    sigaction(restoredSignals[i], nullptr, &current);
    // A signal that is ignored, or handled already (a sanitizer's report of
    // a fault), keeps its disposition.
    if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) {
      continue;
    }
    struct sigaction handler {};
    handler.sa_handler = onSignal;
    handler.sa_flags = SA_RESETHAND;
    sigemptyset(&handler.sa_mask);
    if (sigaction(restoredSignals[i], &handler, nullptr) != 0) continue;
    replaced[i] = current;
    handled[i] = true;
  }
  // TCSANOW keeps what was typed already: a key pressed before the run
  // starts is still pending afterwards.
  changed.store(1);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) changed.store(0);
}

int consoleKeyPressed() {
  if (changed.load() != 1) return 0;
  int pending = 0;
  if (ioctl(STDIN_FILENO, FIONREAD, &pending) != 0) return 0;
  return pending > 0 ? 1 : 0;
}

void consoleKeyboardClose() {
  // The settings first: a signal that comes before its disposition is back
  // then finds nothing left to restore and ends the process as before.
  restoreSettings();
  for (int i = 0; i < restoredCount; ++i) {
    if (!handled[i]) continue;
    handled[i] = false;
    struct sigaction current {};
    if (sigaction(restoredSignals[i], nullptr, &current) == 0 &&
        !(current.sa_flags & SA_SIGINFO) && current.sa_handler == onSignal) {
      sigaction(restoredSignals[i], &replaced[i], nullptr);
    }
  }
}
