#include "VanonetTextFormat.h"

#include "lxAttribute.h"
#include "lxGraph.h"
#include "messageStream.h"
#include "vector.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>

namespace {

// The C locale, so that numbers read and write the same whatever locale a
// host program has set.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return locale;
}

// Appends one attribute line behind indent; false when its value cannot be
// written so that it reads back. The kind is told by the type code.
bool appendAttribute(std::string& out, const lxAttribute& a, const char* indent,
                     bool expressions) {
  static const char* const keywords[] = {"boolean ", "integer ", "real ",
                                         "string ", "vector "};
  const std::int32_t type = a.getType();
  // An attribute of no kind has no clause in the formats.
  if (type < lxBooleanType || type > lxVectorType) return true;
  // A vector without components has no form that reads back.
  if (type == lxVectorType &&
      static_cast<const lxVectorAttribute&>(a).value().size() <= 0)
    return false;
  out += indent;
  out += keywords[type];
  vanonetText::appendText(out, a.name());
  // A vector holds no expression.
  if (expressions && a.hasExpression() && type != lxVectorType) {
    out += " = [";
    vanonetText::appendText(out, a.expression());
    out += "]\n";
    return true;
  }
  switch (type) {
    case lxBooleanType:
      out += static_cast<const lxBooleanAttribute&>(a).value() == 1
                 ? " = true\n"
                 : " = false\n";
      return true;
    case lxIntegerType:
      out += " = ";
      vanonetText::appendInteger(out, static_cast<const lxIntegerAttribute&>(a).value());
      out += '\n';
      return true;
    case lxRealType:
      out += " = ";
      if (!vanonetText::appendReal(out, static_cast<const lxRealAttribute&>(a).value()))
        return false;
      out += '\n';
      return true;
    case lxStringType:
      out += " = \"";
      vanonetText::appendText(out, static_cast<const lxStringAttribute&>(a).value());
      out += "\"\n";
      return true;
    default: {
      const vector<double>& v = static_cast<const lxVectorAttribute&>(a).value();
      out += " = (";
      for (int i = 0; i < v.size(); ++i) {
        if (i > 0) out += ' ';
        if (!vanonetText::appendReal(out, v[i])) return false;
      }
      out += ")\n";
      return true;
    }
  }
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

namespace vanonetText {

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

double toReal(const std::string& text) {
  return strtod_l(text.c_str(), nullptr, cLocale());
}

vector<double> takeComponents(lxList<double>& values) {
  vector<double> value(values.count());
  int i = 0;
  for (double* c = values.first(); c; c = values.next()) value[i++] = *c;
  values.clear();
  return value;
}

void appendInteger(std::string& out, long long value) {
  char digits[24];
  auto r = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, r.ptr);
}

bool appendReal(std::string& out, double value) {
  if (!std::isfinite(value)) return false;
  char shortForm[32];
  auto general = std::to_chars(shortForm, shortForm + sizeof shortForm, value,
                               std::chars_format::general, 6);
  if (general.ec == std::errc()) {
    *general.ptr = 0;
    if (std::memchr(shortForm, 'e',
                    static_cast<std::size_t>(general.ptr - shortForm)) == nullptr &&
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

void appendText(std::string& out, const textString& s) {
  if (s.length() > 0) out.append(s.text(), static_cast<std::size_t>(s.length()));
}

bool isHidden(const textString& name) {
  return name.length() >= 4 && name.at(0) == '_' && name.at(1) == '_' &&
         name.matches(textString("__*__"));
}

bool appendElementLines(std::string& out, lxElement& element,
                        const char* indent, bool expressions) {
  if (element.label().length() > 0) {
    out += indent;
    out += "label ";
    appendText(out, element.label());
    out += '\n';
  }
  lxList<lxAttribute*>& attributes = element.attributes();
  auto* saved = attributes.getCursor();
  bool written = true;
  for (lxAttribute** p = attributes.first(); p && written; p = attributes.next())
    if (!isHidden((*p)->name()))
      written = appendAttribute(out, **p, indent, expressions);
  attributes.setCursor(saved);
  return written;
}

bool writeTextFile(const textString& fileName, const std::string& text) {
  std::FILE* f = std::fopen(fileName.text(), "w");
  if (f == nullptr) return false;
  bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  written = std::fflush(f) == 0 && written;
  written = std::ferror(f) == 0 && written;
  struct stat info;
  const bool regular = fstat(fileno(f), &info) == 0 && S_ISREG(info.st_mode);
  written = std::fclose(f) == 0 && written;
  if (!written) {
    // A file that was only partly written is not left behind.
    if (regular) std::remove(fileName.text());
    return false;
  }
  return true;
}

void reportReadError(const textString& fileName, int position, int stopLine,
                     const char* context) {
  const int line =
      position >= 0
          ? lineAt(fileName.text() != nullptr ? fileName.text() : "", position)
          : stopLine;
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

}  // namespace vanonetText
