/*
 * Implements the owning string. Texts are built through copyOf or the owning private constructor,
 * so an empty result stays the null text. Comparisons run memcmp over the stored lengths.
 * Concatenation and replacement build a fresh array. Matching recurses at each "*" over the
 * positions of the character that follows it. The stream operators write and read a
 * length-prefixed form.
 */
#include "textString.h"

#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>
#include <utility>

namespace {

// Formats one number into a new string, keeping the whole text.
template <typename T>
textString formatted(const char* format, T value) {
  // With a null buffer, snprintf returns the length the text needs without its terminator: 12345
  // with "%i" gives 5. A negative result (an encoding error) gives the empty string.
  int size = std::snprintf(nullptr, 0, format, value);
  if (size <= 0) return textString();
  std::string buffer(static_cast<std::size_t>(size), '\0');
  // The size passed is one more than the text, for the terminator that snprintf writes;
  // std::string keeps room for it past size().
  std::snprintf(buffer.data(), buffer.size() + 1, format, value);
  return textString(buffer.c_str());
}

}  // namespace

textString textString::copyOf(const char* text, std::int32_t length) {
  // A null text or a length of zero or less gives the empty string, so no heap copy of zero
  // characters is ever made.
  if (text == nullptr || length <= 0) return textString();
  char* copy = new char[static_cast<std::size_t>(length) + 1];
  std::memcpy(copy, text, static_cast<std::size_t>(length));
  copy[length] = '\0';
  return textString(copy, length);
}

// The members start null, so the move assignment from copyOf has nothing to delete.
textString::textString(const char* text) : m_text(nullptr), m_length(0) {
  if (text != nullptr && text[0] != '\0')
    *this = copyOf(text, static_cast<std::int32_t>(std::strlen(text)));
}

textString::textString(char c) : m_text(nullptr), m_length(0) {
  if (c != '\0') *this = copyOf(&c, 1);
}

textString::textString(int value) : textString(formatted("%i", value)) {}

textString::textString(long value) : textString(formatted("%li", value)) {}

textString::textString(float value)
    : textString(formatted("%f", static_cast<double>(value))) {}

textString::textString(double value) : textString(formatted("%lf", value)) {}

textString::textString(const textString& other)
    : textString(copyOf(other.m_text, other.m_length)) {}

textString::textString(textString&& other) noexcept
    : m_text(std::exchange(other.m_text, nullptr)),
      m_length(std::exchange(other.m_length, 0)) {}

textString::~textString() { delete[] m_text; }

textString& textString::operator=(const textString& other) {
  if (this == &other) return *this;
  // A text of the same length is written over the characters this string
  // holds.
  if (m_length == other.m_length && m_length > 0)
    std::memcpy(m_text, other.m_text, static_cast<std::size_t>(m_length));
  else
    *this = copyOf(other.m_text, other.m_length);
  return *this;
}

void textString::swap(textString& other) noexcept {
  std::swap(m_text, other.m_text);
  std::swap(m_length, other.m_length);
}

// The old array is freed before the other's is taken over; the self-move guard keeps a string from
// freeing its own text.
textString& textString::operator=(textString&& other) noexcept {
  if (this != &other) {
    delete[] m_text;
    m_text = std::exchange(other.m_text, nullptr);
    m_length = std::exchange(other.m_length, 0);
  }
  return *this;
}

int textString::operator==(const textString& other) const {
  if (m_length != other.m_length) return 0;
  // Two empty strings both hold null texts, so memcmp is never called on null pointers.
  if (m_length == 0) return 1;
  return std::memcmp(m_text, other.m_text, static_cast<std::size_t>(m_length)) == 0;
}

int textString::operator!=(const textString& other) const {
  return !(*this == other);
}

namespace {

// strcmp over the two texts (no zero byte lies within a text, so comparing
// the common prefix and then the lengths gives the same order).
int compareTexts(const char* a, int aLength, const char* b, int bLength) {
  // "ab" against "abc": the 2 common bytes are equal, so the result is (2>3)-(2<3) = -1. memcmp
  // compares bytes as unsigned char, which gives the unsigned order.
  int common = aLength < bLength ? aLength : bLength;
  if (common > 0) {
    int c = std::memcmp(a, b, static_cast<std::size_t>(common));
    if (c != 0) return c;
  }
  return (aLength > bLength) - (aLength < bLength);
}

}  // namespace

int textString::operator<(const textString& other) const {
  return compareTexts(m_text, m_length, other.m_text, other.m_length) < 0;
}

int textString::operator>(const textString& other) const {
  return compareTexts(m_text, m_length, other.m_text, other.m_length) > 0;
}

textString textString::operator+(const textString& other) const {
  // When one side is empty the result is a copy of the other, with no new array joined.
  if (m_length == 0) return other;
  if (other.m_length == 0) return *this;
  std::int32_t length = m_length + other.m_length;
  char* joined = new char[static_cast<std::size_t>(length) + 1];
  std::memcpy(joined, m_text, static_cast<std::size_t>(m_length));
  std::memcpy(joined + m_length, other.m_text, static_cast<std::size_t>(other.m_length));
  joined[length] = '\0';
  return textString(joined, length);
}

textString& textString::operator+=(const textString& other) {
  // Builds the joined array, then moves it in, which frees the old text.
  if (other.m_length > 0) *this = *this + other;
  return *this;
}

textString textString::substring(int start, int end) const {
  // "hello".substring(1, 3): end 3 < 5, so 3 - 1 + 1 = 3 characters are copied, giving "ell".
  if (start < 0 || end >= m_length || start > end) return textString();
  return copyOf(m_text + start, end - start + 1);
}

textString textString::replaced(char c, char d) const {
  // A zero d would put a zero byte inside the text, so the string version with an empty s is used,
  // which drops each c.
  if (d == '\0') return replaced(c, textString());
  if (m_length == 0) return textString();
  textString result(*this);
  for (int i = 0; i < result.m_length; ++i)
    if (result.m_text[i] == c) result.m_text[i] = d;
  return result;
}

textString textString::replaced(char c, const textString& s) const {
  if (m_length == 0) return textString();
  std::string result;
  result.reserve(static_cast<std::size_t>(m_length));
  for (int i = 0; i < m_length; ++i) {
    if (m_text[i] == c) {
      if (s.m_length > 0) result.append(s.m_text, static_cast<std::size_t>(s.m_length));
    } else {
      result.push_back(m_text[i]);
    }
  }
  // When every character was c and s is empty, the size is 0 and copyOf returns the empty string.
  return copyOf(result.data(), static_cast<std::int32_t>(result.size()));
}

int textString::find(char c, int from) const {
  if (from < 0) from = 0;
  for (int i = from; i < m_length; ++i)
    if (m_text[i] == c) return i;
  return -1;
}

char& textString::operator[](int i) {
  if (m_length == 0) {
    // A cell of the calling thread, zeroed on every call, so an earlier
    // write through it is never seen.
    thread_local char detached;
    // The cell is reset on each call, so a value written through an earlier reference is not seen.
    detached = '\0';
    return detached;
  }
  // An out-of-range index is clamped to 0 rather than rejected.
  if (i < 0 || i >= m_length) i = 0;
  return m_text[i];
}

char textString::operator[](int i) const {
  if (m_length == 0) return '\0';
  if (i < 0 || i >= m_length) i = 0;
  return m_text[i];
}

char textString::at(int i) const {
  if (i < 0 || i >= m_length) return '\0';
  return m_text[i];
}

int textString::matches(const textString& pattern) const {
  return matchFrom(pattern, 0, 0);
}

// Matches the text from index i against the pattern from index j.
int textString::matchFrom(const textString& pattern, int i, int j) const {
  // Both ends reached at once is a match; this covers an empty text against an empty pattern.
  if (i == m_length && j == pattern.m_length) return 1;
  do {
    char c = pattern.at(j);
    if (c == '*') {
      // A trailing "*" accepts any rest of the text, including none.
      if (j + 1 == pattern.m_length) return 1;
      // The character after the "*" is searched as a plain character.
      char next = pattern.at(j + 1);
      // "abcbd" against "*bd": next is 'b'. At k=1, "bcbd" fails on 'c' against 'd'. At k=3, "bd"
      // matches to both ends, so the result is 1.
      for (int k = find(next, i); k >= 0; k = find(next, k + 1))
        if (matchFrom(pattern, k, j + 1)) return 1;
      return 0;
    }
    // at() returns '\0' past the end, which no pattern character equals. A "?" there still
    // advances, and the test after the loop rejects it.
    if (c != '?' && at(i) != c) return 0;
    ++i;
    ++j;
  } while (i < m_length && j < pattern.m_length);
  // Text or pattern left over means no match: "a" against "a?" gives 0.
  return i == m_length && j == pattern.m_length;
}

std::ostream& operator<<(std::ostream& out, const textString& s) {
  // "ab" is written as "2 ab"; the empty string as "0 ".
  out << s.length() << ' ';
  if (s.length() > 0) out.write(s.text(), s.length());
  return out;
}

std::istream& operator>>(std::istream& in, textString& s) {
  int n = 0;
  // Extracting n skips leading white space and fails the stream on a non-number, leaving s
  // unchanged.
  if (!(in >> n)) return in;
  if (n < 0) {
    in.setstate(std::ios::failbit);
    return in;
  }
  if (n == 0) {
    // The separating blank, when the stream still holds it.
    if (!in.eof()) {
      int next = in.peek();
      if (next == ' ' || next == '\t' || next == '\n' || next == '\r') in.get();
    }
    s = textString();
    return in;
  }
  // Exactly one separator is consumed; any further blank is taken as part of the text.
  int separator = in.get();
  if (separator != ' ' && separator != '\t' && separator != '\n' && separator != '\r') {
    in.setstate(std::ios::failbit);
    return in;
  }
  // Read in pieces, so a bogus length does not allocate before the
  // characters are there.
  std::string text;
  char piece[4096];
  // n = 10000 is read as 4096, 4096 and 1808 characters.
  while (static_cast<int>(text.size()) < n) {
    std::size_t wanted = static_cast<std::size_t>(n) - text.size();
    if (wanted > sizeof piece) wanted = sizeof piece;
    in.read(piece, static_cast<std::streamsize>(wanted));
    text.append(piece, static_cast<std::size_t>(in.gcount()));
    // A short read leaves the stream failed, with s not yet assigned.
    if (!in) return in;
  }
  // A zero byte would break the rule that no text holds one.
  if (text.find('\0') != std::string::npos) {
    in.setstate(std::ios::failbit);
    return in;
  }
  s = textString(text.c_str());
  return in;
}
