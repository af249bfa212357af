#ifndef TEXT_STRING_H
#define TEXT_STRING_H

#include <cstdint>
#include <iosfwd>

// The string class of the whole system: a value that owns a heap copy of its
// characters. The empty string is always a null text with length 0; no
// operation keeps a heap copy of zero characters, and a text never holds a
// zero byte within its length. Comparisons and matching answer 1 or 0.
class textString {
public:
  // The empty string.
  constexpr textString() noexcept : m_text(nullptr), m_length(0) {}
  // A copy of a zero-terminated text; null or "" give the empty string.
  textString(const char* text);
  // The one-character text c; the zero character gives the empty string.
  explicit textString(char c);
  // Numbers, formatted with "%i", "%li", "%f" (the float widened to double)
  // and "%lf"; the whole formatted text is kept, however long. A short is
  // widened to int.
  explicit textString(int value);
  explicit textString(long value);
  explicit textString(float value);
  explicit textString(double value);

  textString(const textString& other);
  // Takes over the other's text and leaves the other empty.
  textString(textString&& other) noexcept;
  ~textString();

  // Replaces the text by a copy of the other's; self-assignment keeps it.
  // Needs no memory when both texts have the same length.
  textString& operator=(const textString& other);
  textString& operator=(textString&& other) noexcept;
  // Exchanges the texts of the two strings; needs no memory.
  void swap(textString& other) noexcept;

  // 1 when the texts are equal character for character (two empty strings
  // are equal, an empty and a non-empty string are not), else 0.
  int operator==(const textString& other) const;
  int operator!=(const textString& other) const;
  // Byte-wise order of the characters as unsigned values; the empty string
  // takes part as "".
  int operator<(const textString& other) const;
  int operator>(const textString& other) const;

  // This string's characters followed by the other's.
  textString operator+(const textString& other) const;
  textString& operator+=(const textString& other);

  // Characters start to end, both included; the empty string when start < 0,
  // end >= length or start > end.
  textString substring(int start, int end) const;
  // Every character c replaced by d (a zero d removes every c).
  textString replaced(char c, char d) const;
  // Every character c replaced by the whole text of s (an empty s removes
  // every c).
  textString replaced(char c, const textString& s) const;
  // Index of the first c at or after from (a negative from searches from 0),
  // or -1 when there is none.
  int find(char c, int from) const;

  // A writable reference to character i; an index outside the string refers
  // to the first character. On the empty string it refers to a zero
  // character that belongs to no string: a write through it changes nothing
  // and is not seen by any later call.
  char& operator[](int i);
  // Character i read the same way (the zero character on the empty string).
  char operator[](int i) const;
  // Character i, or the zero character when i is outside the string.
  char at(int i) const;

  // The zero-terminated text, or null for the empty string.
  const char* text() const { return m_text; }
  int length() const { return m_length; }

  // 1 when the whole string matches the wildcard pattern ("*" a run of
  // characters, "?" any one character), else 0.
  int matches(const textString& pattern) const;

private:
  // Takes ownership of a heap text of the given length (length > 0).
  textString(char* ownedText, std::int32_t length) noexcept
      : m_text(ownedText), m_length(length) {}
  static textString copyOf(const char* text, std::int32_t length);
  int matchFrom(const textString& pattern, int i, int j) const;

  char* m_text;
  std::int32_t m_length;
};

// Writes the length in decimal, one blank, then the characters.
std::ostream& operator<<(std::ostream& out, const textString& s);
// Reads back what insertion wrote: a decimal length n (leading white space
// skipped), its one separating blank, then exactly n characters, blanks and
// line ends included. A negative or unreadable length, a missing separator,
// too few characters or a zero character fail the stream and leave the
// string as it was.
std::istream& operator>>(std::istream& in, textString& s);

#endif
