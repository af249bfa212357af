#ifndef VANONET_TEXT_FORMAT_H
#define VANONET_TEXT_FORMAT_H

// What the graph and the graph-rule text formats share: reading number
// tokens, writing values and the label and attribute lines of an element,
// writing a finished text to its file, and reporting a file that could not
// be read.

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

// true for the internal attribute names "__*__", which are never written.
bool isHidden(const textString& name);

// Appends the element's "label" line (when it has a label) and its attribute
// lines, each behind indent. With expressions, an attribute that carries an
// expression is written as " = [expression]" instead of its value. false
// when a value cannot be written so that it reads back; out is then
// incomplete. The attribute list's cursor is left where it was.
bool appendElementLines(std::string& out, lxElement& element,
                        const char* indent, bool expressions);

// Writes text as the whole file: true when all of it was written. Where the
// file (after following symbolic links) is a regular file or does not exist
// yet, the text goes to a new file beside it that then replaces it, with
// the earlier file's permission bits, so that the file is either written
// whole or left as it was; a link stays a link to the replaced file. Any
// other file (a device, a pipe, a terminal) is written directly.
bool writeTextFile(const textString& fileName, const std::string& text);

// The two report lines of a file that could not be read: the position where
// the parser stopped and its line (stopLine when an action stopped the read,
// which gives a negative position), then the text around it with line
// feeds, tabs and carriage returns shown as "\n", "\t" and "\r".
void reportReadError(const textString& fileName, int position, int stopLine,
                     const char* context);

}  // namespace vanonetText

#endif
