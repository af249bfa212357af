#ifndef VANONET_TEXT_FORMAT_H
#define VANONET_TEXT_FORMAT_H

// What the graph and the graph-rule text formats share: reading number
// tokens, writing names, values and the label and attribute lines of an
// element so that they read back, writing a finished text to its file, and
// reporting a file that could not be read.

#include "lxList.h"
#include "textString.h"
#include "vector.h"

#include <cstdint>
#include <string>

class lxElement;

namespace vanonetText {

// The C library's atoi of a number token (an optional "-", digits, an
// optional "." and digits): the digits before the "." read as a decimal
// integer. A value beyond the 32-bit range gives the nearest end of it
// instead of an undefined result.
std::int32_t toInteger(const std::string& text);

// The C library's atof of a number token, read in the C locale whatever
// locale a host program has set.
double toReal(const std::string& text);

// The components of a vector clause as they were read, in order, as a
// vector; the list is emptied.
vector<double> takeComponents(lxList<double>& values);

void appendInteger(std::string& out, long long value);

// Appends a real in a form the number token accepts (an optional "-",
// digits, an optional "." and digits; no exponent) that reads back as the
// same double. What "%g" writes is kept when it has no exponent and reads
// back exactly (0.5, 2.25, 100, -3); other values are written in the
// shortest plain decimal form that reads back exactly. false for a value
// that has no such form (not a number, or infinite).
bool appendReal(std::string& out, double value);

void appendText(std::string& out, const textString& s);

// What one of the two formats lets a name or a label be.
struct textFormat {
  // The keywords that its scanner tries before an identifier: a name that
  // begins with one of them does not read back (null-terminated).
  const char* const* keywords;
  // Whether a label may be the wildcard "*".
  bool wildcardLabel;
};
extern const textFormat graphFormat;
extern const textFormat ruleFormat;

// Appends a name (of an attribute, a variable or a rule) or a label; false
// when it would not read back as an identifier of the format: it is empty,
// holds a character other than a letter, digit or "_", does not begin with
// a letter, or begins with one of the format's keywords. out is then
// incomplete.
bool appendName(std::string& out, const textString& name, const textFormat& format);

// Appends the text of a quoted string (closing '"') or of a bracketed
// expression (closing ']') without its delimiters; false when the token
// would not read back as this text: it holds the closing character or a
// zero byte other than as the second character of a backslash pair, or
// ends in the first character of one.
bool appendDelimited(std::string& out, const textString& text, char closing);

// true for the internal attribute names "__*__", which are never written.
bool isHidden(const textString& name);

// What happens to an attribute that carries an expression.
enum class expressionLines {
  values,   // its value is written (the graph format has no expressions)
  written,  // " = [expression]" is written instead of its value
  refused,  // the element cannot be written: the reader would refuse it
};

// Appends the element's "label" line (when it has a label) and its attribute
// lines, each behind indent, in the given format. false when a label, name
// or value cannot be written so that it reads back; out is then incomplete.
// The attribute list's cursor is left where it was.
bool appendElementLines(std::string& out, lxElement& element,
                        const char* indent, const textFormat& format,
                        expressionLines expressions);

// Writes text as the whole file: true when all of it was written. Where the
// file (after following symbolic links) is a regular file or does not exist
// yet, the text goes to a new file beside it that then replaces it, with
// the earlier file's permission bits, so that the file is either written
// whole or left as it was; a link stays a link to the replaced file. That
// new file is removed when the save fails, and also when SIGHUP, SIGINT,
// SIGQUIT or SIGTERM ends the process during the save (see
// temporaryFileGuard). A file that the process may not write is left as it
// is (false). Any other file (a device, a pipe, a terminal) is written
// directly. A name of one of the process's own descriptors (/dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N, or a link to one of them) is
// written into that descriptor at its current position, whatever file it
// leads to, which is thus never replaced or truncated; a descriptor that is
// not open, or not open for writing, gives false.
bool writeTextFile(const textString& fileName, const std::string& text);

// The two report lines of a file that could not be read: the position where
// the parser stopped and its line (stopLine when an action stopped the read,
// which gives a negative position), then the file's text from 6 bytes
// before that position to 16 after it, whatever they are. The text and the
// file name are shown with their control bytes escaped (escapedText: line
// feeds, tabs, carriage returns and zero bytes as "\n", "\t", "\r" and
// "\0"; the other control bytes, C1 controls included, and every byte that
// is part of no well-formed UTF-8 sequence as "\xNN"), so the dump stays on
// one line and neither can act on the terminal that shows the report.
void reportReadError(const textString& fileName, int position, int stopLine);

}  // namespace vanonetText

#endif
