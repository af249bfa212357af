#ifndef ESCAPED_TEXT_H
#define ESCAPED_TEXT_H

#include "textString.h"

#include <string>
#include <string_view>

// Text from outside the system (bytes of a file, a name or text read from
// one, a command-line argument) as it is shown in a message line, where no
// byte of it may act on the terminal that shows the line: line feed, tab,
// carriage return and the zero byte are written as "\n", "\t", "\r" and
// "\0" (so the text stays on its line), every other control byte below 0x20
// and DEL (0x7F) as "\x" and two upper-case hexadecimal digits, and so is
// each byte of a C1 control written in UTF-8 (C2 80 to C2 9F, which some
// terminals obey like ESC and its sequences: C2 9B reads as CSI, C2 9D as
// OSC), so that C2 9B is shown as "\xC2\x9B". Every other byte stays:
// printable ASCII, UTF-8 text, a C2 that begins no such pair and a lone byte
// from 0x80 up. The backslash is not escaped, so escaping a text that was
// escaped already changes nothing (and a backslash written in the text looks
// like the start of an escape).
std::string escapedText(std::string_view bytes);

// The same for the string class, which never holds a zero byte.
textString escapedText(const textString& text);

#endif
