#ifndef ESCAPED_TEXT_H
#define ESCAPED_TEXT_H

#include "textString.h"

#include <string>
#include <string_view>

// Text from outside the system (bytes of a file, a name or text read from
// one, a command-line argument) as it is shown in a message line, where no
// byte of it may act on the terminal that shows the line: line feed, tab,
// carriage return and the zero byte are written as "\n", "\t", "\r" and
// "\0" (so the text stays on its line), and as "\x" and two upper-case
// hexadecimal digits:
// - every other control byte below 0x20 and DEL (0x7F);
// - each byte of a C1 control written in UTF-8 (C2 80 to C2 9F, which some
//   terminals obey like ESC and its sequences: C2 9B reads as CSI, C2 9D as
//   OSC), so that C2 9B is shown as "\xC2\x9B";
// - each byte from 0x80 up that is not part of a well-formed UTF-8 sequence,
//   which a terminal in an 8-bit mode may obey as a C1 control (a lone 9B
//   as CSI) or a terminal in UTF-8 may join with the bytes after it.
// Well-formed means as the Unicode standard's table of them has it: C2-DF
// and one byte 80-BF; E0 A0-BF, E1-EC 80-BF, ED 80-9F or EE-EF 80-BF, then
// one byte 80-BF; F0 90-BF, F1-F3 80-BF or F4 80-8F, then two bytes 80-BF.
// So an overlong form (C0 AF, E0 80 AF), a surrogate (ED A0 80), a code
// point above U+10FFFF, a sequence cut short (by another byte or by the end
// of the text), a lone continuation byte (80-BF), C0, C1 and F5-FF are
// shown byte by byte in hex, and what follows a broken sequence is read
// again from its first byte that the sequence could not take. Every other
// byte stays: printable ASCII and UTF-8 text outside C1. The backslash is
// not escaped, so escaping a text that was escaped already changes nothing
// (and a backslash written in the text looks like the start of an escape).
std::string escapedText(std::string_view bytes);

// The same for the string class, which never holds a zero byte.
textString escapedText(const textString& text);

// The same shown text, handed piece by piece, in order, to
// write(context, piece, length) and kept nowhere: it needs no memory, for a
// line that must be shown when none is left.
void writeEscapedText(std::string_view bytes,
                      void (*write)(void* context, const char* piece, std::size_t length),
                      void* context);

#endif
