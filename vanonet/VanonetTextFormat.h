#ifndef VANONET_TEXT_FORMAT_H
#define VANONET_TEXT_FORMAT_H

// What the graph and the graph-rule text formats share: reading number
// tokens, writing names, values and the label and attribute lines of an
// element so that they read back, writing a text to its file as it is made,
// and reporting a file that could not be read.

#include "lxList.h"
#include "textString.h"
#include "vector.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

class lxElement;

namespace vanonetText {

// Text on its way to a file through a buffer of fixed size that the caller
// gives: whatever the length of the text, writing it needs no memory
// besides. The buffer goes to the file's descriptor whenever it is full and
// when the text is flushed. The first write error is kept: from then on
// nothing more is written and failed() tells. An output without a
// descriptor (-1) writes nothing; it serves to check that a text can be
// made.
class textOutput {
public:
  textOutput(int descriptor, char* buffer, std::size_t size)
      : m_descriptor(descriptor), m_buffer(buffer), m_size(size) {}
  textOutput(const textOutput&) = delete;
  textOutput& operator=(const textOutput&) = delete;

  void append(const char* text, std::size_t length) {
    if (length <= m_size - m_used) {
      std::memcpy(m_buffer + m_used, text, length);
      m_used += length;
    } else {
      appendLong(text, length);
    }
  }
  textOutput& operator+=(const char* text) {
    append(text, std::strlen(text));
    return *this;
  }
  textOutput& operator+=(char c) {
    if (m_used == m_size) drain();
    m_buffer[m_used++] = c;
    return *this;
  }
  // Writes what the buffer holds; false when some of the text could not be
  // written.
  bool flush();
  bool failed() const { return m_failed; }

private:
  void appendLong(const char* text, std::size_t length);
  // Empties the buffer into the file (or drops it after an error).
  void drain();

  int m_descriptor;
  bool m_failed = false;
  char* m_buffer;
  std::size_t m_size;
  std::size_t m_used = 0;
};

// Writes the text of a file into an output: false when the text cannot be
// made so that it reads back, or when the output failed. The writing
// functions below call it once or twice (a text that goes where it cannot be
// taken back is checked first), so it must write the same text each time,
// and making it must need no memory: what the text is made from is had
// before, so that a text that was made once is made whole again when it
// goes into a pipe. It refers to a callable object, which must outlive it.
class textSource {
public:
  template <class F>
  textSource(F& function)
      : m_object(&function), m_call([](void* object, textOutput& out) {
          return static_cast<bool>((*static_cast<F*>(object))(out));
        }) {}
  bool operator()(textOutput& out) const { return m_call(m_object, out); }

private:
  void* m_object;
  bool (*m_call)(void*, textOutput&);
};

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

void appendInteger(textOutput& out, long long value);

// Appends a real in a form the number token accepts (an optional "-",
// digits, an optional "." and digits; no exponent) that reads back as the
// same double. What "%g" writes is kept when it has no exponent and reads
// back exactly (0.5, 2.25, 100, -3); other values are written in the
// shortest plain decimal form that reads back exactly. false for a value
// that has no such form (not a number, or infinite).
bool appendReal(textOutput& out, double value);

void appendText(textOutput& out, const textString& s);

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
bool appendName(textOutput& out, const textString& name, const textFormat& format);

// Appends the text of a quoted string (closing '"') or of a bracketed
// expression (closing ']') without its delimiters; false when the token
// would not read back as this text: it holds the closing character or a
// zero byte other than as the second character of a backslash pair, or
// ends in the first character of one.
bool appendDelimited(textOutput& out, const textString& text, char closing);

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
bool appendElementLines(textOutput& out, lxElement& element,
                        const char* indent, const textFormat& format,
                        expressionLines expressions);

// Writes the text that source makes as the whole file: true when all of it
// was made and written. Where the file (after following symbolic links) is
// a regular file or does not exist yet, the text goes to a new file beside
// it as it is made, which then replaces it, with the earlier file's
// permission bits, so that the file is either written whole or left as it
// was; a link stays a link to the replaced file. That new file is removed
// when the save fails, and also when SIGHUP, SIGINT, SIGQUIT or SIGTERM
// ends the process during the save (see temporaryFileGuard). A file that the process may not write is left as it
// is (false). Any other file (a device, a pipe, a terminal) is written
// directly, once the whole text has been made (and dropped) without a
// failure. A name of one of the process's own descriptors (/dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N, or a link to one of them) is
// written into that descriptor at its current position, whatever file it
// leads to, which is thus never replaced or truncated; a descriptor that is
// not open, or not open for writing, gives false, as does the text that
// source cannot make. A write past the file size limit fails like any other
// (see fileSizeSignalHold): the process goes on.
bool writeTextFile(const textString& fileName, const textSource& source);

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
