#ifndef CONSOLE_KEYBOARD_H
#define CONSOLE_KEYBOARD_H

// The console key test of the console program.
//
// Only a key typed on a terminal counts. When standard input is a terminal
// and the program runs in its foreground, consoleKeyboardOpen() switches the
// terminal to non-canonical input without echo, so that a single key is
// available at once, without Enter, and is not printed over the spinner.
// The previous settings come back at process end (normal end, exit, or a
// terminating signal such as Ctrl-C); a typed key is never read, so it stays
// in the terminal's input for whatever reads it next.
//
// When standard input is not a terminal (a pipe, a file, /dev/null, or
// closed, as under a batch system), or the program runs in the background of
// its terminal, no key is ever pending: such an input holds no key presses,
// and an end of file or data meant for another reader must not abort a run.

// Prepares the terminal as described; does nothing when there is none.
// Calling it again has no effect.
void consoleKeyboardOpen();

// 1 when a key is pending on the terminal, else 0. Does not block and does
// not remove the key.
int consoleKeyPressed();

// Restores the terminal settings that consoleKeyboardOpen() replaced (also
// done at process end) and the dispositions of the signals it caught to
// restore them, so that a signal from now on acts as it did before.
// Calling it again has no effect.
void consoleKeyboardClose();

#endif
