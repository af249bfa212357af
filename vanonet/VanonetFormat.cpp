// Reading and writing of the graph text format:
//
//   directed graph [name]
//   {
//     vertex N [{ [label L] attribute... }]     (all vertices first)
//     edge S -> T [{ [label L] attribute... }]
//   }
//
// with the attribute clauses "boolean name = true|false", "integer name = N",
// "real name = N", "string name = "text"" and "vector name = (N N ...)".

#include "Vanonet.h"

#include "lxAttribute.h"
#include "messageStream.h"
#include "vector.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unordered_set>

namespace {

// Token codes of the graph format that the actions look at.
constexpr int trueCode = 4;
constexpr int falseCode = 5;

// The C library's atoi of a number token (an optional "-", digits, an
// optional "." and digits): the digits before the "." read as a decimal
// integer. A value beyond the 32-bit range gives the nearest end of it
// instead of an undefined result.
std::int32_t toInteger(const std::string& text) {
  const char* p = text.c_str();
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' ||
         *p == '\v')
    ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<std::int32_t>(value);
}

// The C locale, so that numbers read and write the same whatever locale a
// host program has set.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return locale;
}

// The C library's atof of a number token.
double toReal(const std::string& text) {
  return strtod_l(text.c_str(), nullptr, cLocale());
}

// Appends a real in a form the number token of the format accepts (an
// optional "-", digits, an optional "." and digits; no exponent) that reads
// back as the same double. What "%g" writes is kept when it has no exponent
// and reads back exactly (0.5, 2.25, 100, -3); other values are written in
// the shortest plain decimal form that reads back exactly. false for a value
// that has no such form (not a number, or infinite).
bool appendReal(std::string& out, double value) {
  if (!std::isfinite(value)) return false;
  char shortForm[32];
  auto general = std::to_chars(shortForm, shortForm + sizeof shortForm, value,
                               std::chars_format::general, 6);
  if (general.ec == std::errc()) {
    *general.ptr = 0;
    if (std::memchr(shortForm, 'e', static_cast<std::size_t>(general.ptr - shortForm)) == nullptr &&
        strtod_l(shortForm, nullptr, cLocale()) == value) {
      out.append(shortForm, general.ptr);
      return true;
    }
  }
  // At most 309 integer digits, or "0." and 324 decimals, and a sign.
  char plain[400];
  auto fixed = std::to_chars(plain, plain + sizeof plain, value,
                             std::chars_format::fixed);
  if (fixed.ec != std::errc()) return false;
  out.append(plain, fixed.ptr);
  return true;
}

void appendInteger(std::string& out, long long value) {
  char digits[24];
  auto r = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, r.ptr);
}

void appendText(std::string& out, const textString& s) {
  if (s.length() > 0) out.append(s.text(), static_cast<std::size_t>(s.length()));
}

// 1 for the internal names "__*__", which are never written.
bool isHidden(const textString& name) {
  return name.length() >= 4 && name.at(0) == '_' && name.at(1) == '_' &&
         name.matches(textString("__*__"));
}

// Appends the attribute lines of an element; false when a value cannot be
// written so that it reads back.
bool appendAttributes(std::string& out, lxElement& element) {
  lxList<lxAttribute*>& attributes = element.attributes();
  for (lxAttribute** p = attributes.first(); p; p = attributes.next()) {
    lxAttribute* a = *p;
    if (isHidden(a->name())) continue;
    switch (a->getType()) {
      case lxBooleanType:
        out += "\t\tboolean ";
        appendText(out, a->name());
        out += static_cast<lxBooleanAttribute*>(a)->value() == 1 ? " = true\n"
                                                                  : " = false\n";
        break;
      case lxIntegerType:
        out += "\t\tinteger ";
        appendText(out, a->name());
        out += " = ";
        appendInteger(out, static_cast<lxIntegerAttribute*>(a)->value());
        out += '\n';
        break;
      case lxRealType:
        out += "\t\treal ";
        appendText(out, a->name());
        out += " = ";
        if (!appendReal(out, static_cast<lxRealAttribute*>(a)->value()))
          return false;
        out += '\n';
        break;
      case lxStringType:
        out += "\t\tstring ";
        appendText(out, a->name());
        out += " = \"";
        appendText(out, static_cast<lxStringAttribute*>(a)->value());
        out += "\"\n";
        break;
      case lxVectorType: {
        const vector<double>& v = static_cast<lxVectorAttribute*>(a)->value();
        // A vector without components has no form that reads back.
        if (v.size() <= 0) return false;
        out += "\t\tvector ";
        appendText(out, a->name());
        out += " = (";
        for (int i = 0; i < v.size(); ++i) {
          if (i > 0) out += ' ';
          if (!appendReal(out, v[i])) return false;
        }
        out += ")\n";
        break;
      }
      default:
        // An attribute of no kind has no clause in the format.
        break;
    }
  }
  return true;
}

// An element holding this many attributes has its names looked up in a hash
// set while it is read.
constexpr int manyAttributes = 16;

std::string nameKey(const textString& name) {
  return name.length() > 0 ? std::string(name.text(), static_cast<std::size_t>(name.length()))
                           : std::string();
}

// 1 plus the number of line feeds among the first count bytes of the file;
// 1 when it cannot be read.
int lineAt(const char* fileName, long count) {
  std::FILE* f = std::fopen(fileName, "rb");
  if (f == nullptr) return 1;
  int line = 1;
  char block[65536];
  while (count > 0) {
    std::size_t want = count < static_cast<long>(sizeof block)
                           ? static_cast<std::size_t>(count)
                           : sizeof block;
    std::size_t got = std::fread(block, 1, want, f);
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i)
      if (block[i] == '\n') ++line;
    count -= static_cast<long>(got);
  }
  std::fclose(f);
  return line;
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading

int Vanonet::load(const textString& fileName) {
  const char* name = fileName.text() != nullptr ? fileName.text() : "";
  m_currentElement = nullptr;
  m_smallNumbers.clear();
  m_otherNumbers.clear();
  m_namesOf = nullptr;
  m_stopLine = 1;

  char context[6 + 16 + 1] = "";
  int stop = 0;
  const int read = parseFile(name, 6, 16, context, &stop);

  m_currentElement = nullptr;
  std::vector<VanonetVertex*>().swap(m_smallNumbers);
  std::unordered_map<std::int32_t, VanonetVertex*>().swap(m_otherNumbers);
  std::unordered_set<std::string>().swap(m_names);
  m_namesOf = nullptr;
  m_vectorValues.clear();
  // The vertex numbers were kept beside the graph, so no vertex carries a
  // temporary "__ID__" (and a file cannot give one: a name begins with a
  // letter).
  if (read) return 1;
  reportReadError(fileName, stop, context);
  return 0;
}

void Vanonet::reportReadError(const textString& fileName, int position,
                              const char* context) {
  int line = position >= 0 ? lineAt(fileName.text() != nullptr ? fileName.text() : "",
                                    position)
                           : m_stopLine;
  std::string dump;
  if (position >= 0)
    for (const char* c = context; *c; ++c) {
      if (*c == '\n')
        dump += "\\n";
      else if (*c == '\t')
        dump += "\\t";
      else if (*c == '\r')
        dump += "\\r";
      else
        dump += *c;
    }
  if (zeltoMessages == nullptr) return;
  *zeltoMessages << "File '" << fileName << "' contains errors near position "
                 << position << " in line " << line << '\n';
  *zeltoMessages << "Dump '" << dump.c_str() << "' !!!" << '\n';
}

// An action that stops the read remembers the line the reading had reached,
// while the file is still open.
int Vanonet::stopReading() {
  m_stopLine = getSource()->lineOf();
  return 0;
}

VanonetVertex* Vanonet::numberedVertex(std::int32_t number, VanonetVertex* v) {
  // Numbers from 0 up to a bound that grows with the vertices read so far
  // are kept by position, so files numbered 1, 2, 3, ... need no hashing
  // and no file makes the table much larger than its vertex count.
  const std::size_t bound = 4 * static_cast<std::size_t>(m_vertices.count()) + 1024;
  const bool small = number >= 0 && static_cast<std::size_t>(number) < bound;
  const std::size_t at = static_cast<std::size_t>(number);
  if (small && at < m_smallNumbers.size() && m_smallNumbers[at] != nullptr)
    return m_smallNumbers[at];
  auto other = m_otherNumbers.find(number);
  if (other != m_otherNumbers.end()) return other->second;
  if (v == nullptr) return nullptr;
  if (small) {
    if (at >= m_smallNumbers.size())
      m_smallNumbers.resize(std::max(at + 1, 2 * m_smallNumbers.size()), nullptr);
    m_smallNumbers[at] = v;
  } else {
    m_otherNumbers.emplace(number, v);
  }
  return v;
}

int Vanonet::addReadAttribute(lxAttribute* attribute) {
  std::unique_ptr<lxAttribute> owned(attribute);
  if (m_currentElement == nullptr) return stopReading();
  // A second attribute of a name is dropped; the first one stays.
  lxList<lxAttribute*>& held = m_currentElement->attributes();
  if (held.count() < manyAttributes) {
    if (m_currentElement->addAttribute(owned.get())) owned.release();
    return 1;
  }
  // addAttribute walks the attribute list to find a name, which makes an
  // element with many attributes quadratic to read; its names are kept in
  // a hash set instead.
  if (m_namesOf != m_currentElement) {
    m_names.clear();
    for (lxAttribute** a = held.first(); a; a = held.next())
      m_names.insert(nameKey((*a)->name()));
    m_namesOf = m_currentElement;
  }
  if (!m_names.insert(nameKey(owned->name())).second) return 1;
  if (!held.append(owned.get())) return stopReading();
  owned.release();
  return 1;
}

int Vanonet::action(int n) {
  const exprToken* t0 = token(0);
  switch (n) {
    case 0:  // "directed graph": a read starts from an empty graph
      clear();
      m_smallNumbers.clear();
      m_otherNumbers.clear();
      m_currentElement = nullptr;
      m_namesOf = nullptr;
      return 1;
    case 1:  // the graph's name is not kept
      return 1;
    case 2: {  // a vertex clause
      if (t0 == nullptr) return stopReading();
      VanonetVertex* v = addVertex();
      if (v == nullptr) return stopReading();
      m_currentElement = v;
      m_namesOf = nullptr;
      // An edge clause finds the first vertex read with its number.
      numberedVertex(toInteger(t0->text), v);
      return 1;
    }
    case 11:  // a label
      if (t0 == nullptr || m_currentElement == nullptr) return stopReading();
      m_currentElement->setLabel(textString(t0->text.c_str()));
      return 1;
    case 3: {  // boolean name = true | false
      const exprToken* t1 = token(1);
      if (t0 == nullptr || t1 == nullptr) return stopReading();
      std::int32_t value;
      if (t0->code == trueCode)
        value = 1;
      else if (t0->code == falseCode)
        value = 0;
      else
        return stopReading();
      return addReadAttribute(
          new lxBooleanAttribute(textString(t1->text.c_str()), value));
    }
    case 4: {  // integer name = number
      const exprToken* t1 = token(1);
      if (t0 == nullptr || t1 == nullptr) return stopReading();
      return addReadAttribute(new lxIntegerAttribute(
          textString(t1->text.c_str()), toInteger(t0->text)));
    }
    case 5: {  // real name = number
      const exprToken* t1 = token(1);
      if (t0 == nullptr || t1 == nullptr) return stopReading();
      return addReadAttribute(
          new lxRealAttribute(textString(t1->text.c_str()), toReal(t0->text)));
    }
    case 6: {  // string name = "text" (the scanner dropped the quotes)
      const exprToken* t1 = token(1);
      if (t0 == nullptr || t1 == nullptr) return stopReading();
      return addReadAttribute(new lxStringAttribute(
          textString(t1->text.c_str()), textString(t0->text.c_str())));
    }
    case 7:  // vector name
      if (t0 == nullptr) return stopReading();
      m_vectorValues.clear();
      m_vectorName = textString(t0->text.c_str());
      return 1;
    case 8:  // one component of a vector
      if (t0 == nullptr) return stopReading();
      if (!m_vectorValues.append(toReal(t0->text))) return stopReading();
      return 1;
    case 9: {  // the vector's ")"
      const std::int32_t size = m_vectorValues.count();
      if (size <= 0) return stopReading();
      vector<double> value(size);
      int i = 0;
      for (double* c = m_vectorValues.first(); c; c = m_vectorValues.next())
        value[i++] = *c;
      m_vectorValues.clear();
      return addReadAttribute(new lxVectorAttribute(m_vectorName, value));
    }
    case 10: {  // edge S -> T
      const exprToken* t2 = token(2);
      if (t0 == nullptr || t2 == nullptr) return stopReading();
      const std::int32_t sourceNumber = toInteger(t2->text);
      const std::int32_t targetNumber = toInteger(t0->text);
      VanonetVertex* source = numberedVertex(sourceNumber, nullptr);
      VanonetVertex* target = numberedVertex(targetNumber, nullptr);
      bool found = true;
      if (source == nullptr) {
        if (zeltoMessages != nullptr)
          *zeltoMessages << "Vertex with number '" << sourceNumber
                         << "' not found!!!" << '\n';
        found = false;
      }
      if (target == nullptr) {
        if (zeltoMessages != nullptr)
          *zeltoMessages << "Vertex with number '" << targetNumber
                         << "' not found!!!" << '\n';
        found = false;
      }
      if (!found) return stopReading();
      VanonetEdge* e = attachEdge(source, target);
      if (e == nullptr) return stopReading();
      m_currentElement = e;
      m_namesOf = nullptr;
      return 1;
    }
    default:
      if (zeltoMessages != nullptr)
        *zeltoMessages << "Unkown callback number !!!" << '\n';
      return stopReading();
  }
}

// ---------------------------------------------------------------------------
// Writing

int Vanonet::save(const textString& fileName) {
  if (fileName.length() == 0) return 0;

  // The whole text is made first, so a graph that cannot be written leaves
  // the file as it was.
  std::string out;
  out.reserve(64 + 48 * static_cast<std::size_t>(m_vertices.count()) +
              32 * static_cast<std::size_t>(m_edges.count()));
  out += "directed graph\n{\n";

  // The vertices are numbered by their positions, counted from 1.
  VanonetIndex<std::int32_t> numbers;
  numbers.reserve(static_cast<std::size_t>(m_vertices.count()));
  std::int32_t number = 0;
  for (VanonetVertex** p = m_vertices.first(); p; p = m_vertices.next()) {
    VanonetVertex* v = *p;
    numbers.insert(v, ++number);
    out += "\n\tvertex ";
    appendInteger(out, number);
    out += " {\n";
    if (v->label().length() > 0) {
      out += "\t\tlabel ";
      appendText(out, v->label());
      out += '\n';
    }
    if (!appendAttributes(out, *v)) return 0;
    out += "\t}\n";
  }
  out += '\n';

  for (VanonetEdge** p = m_edges.first(); p; p = m_edges.next()) {
    VanonetEdge* e = *p;
    const std::int32_t* s = numbers.find(e->source());
    const std::int32_t* t = numbers.find(e->target());
    // An edge whose end is no vertex of this graph cannot be written.
    if (s == nullptr || t == nullptr) return 0;
    out += "\n\tedge ";
    appendInteger(out, *s);
    out += " -> ";
    appendInteger(out, *t);
    out += '\n';
    if (e->label().length() > 0 || e->attributes().count() > 0) {
      out += "\t{\n";
      if (e->label().length() > 0) {
        out += "\t\tlabel ";
        appendText(out, e->label());
        out += '\n';
      }
      if (!appendAttributes(out, *e)) return 0;
      out += "\t}\n";
    }
  }
  out += "}\n";

  std::FILE* f = std::fopen(fileName.text(), "w");
  if (f == nullptr) return 0;
  bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  written = std::fflush(f) == 0 && written;
  written = std::ferror(f) == 0 && written;
  struct stat info;
  const bool regular = fstat(fileno(f), &info) == 0 && S_ISREG(info.st_mode);
  written = std::fclose(f) == 0 && written;
  if (!written) {
    // A file that was only partly written is not left behind.
    if (regular) std::remove(fileName.text());
    return 0;
  }
  return 1;
}
