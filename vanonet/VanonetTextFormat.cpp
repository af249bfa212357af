#include "VanonetTextFormat.h"
#include "VanonetTemporaryFile.h"

#include "escapedText.h"
#include "exprFileContext.h"
#include "fileSizeSignalHold.h"
#include "lxAttribute.h"
#include "lxGraph.h"
#include "messageStream.h"
#include "vector.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <locale.h>
#include <memory>
#include <new>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The C locale, so that numbers read and write the same whatever locale a
// host program has set.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return locale;
}

// Appends one attribute line behind indent; false when its name or value
// cannot be written so that it reads back. The kind is told by the type code.
bool appendAttribute(vanonetText::textOutput& out, const lxAttribute& a,
                     const char* indent, const vanonetText::textFormat& format,
                     vanonetText::expressionLines expressions) {
  using vanonetText::expressionLines;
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
  if (!vanonetText::appendName(out, a.name(), format)) return false;
  // A vector holds no expression.
  if (expressions != expressionLines::values && a.hasExpression() &&
      type != lxVectorType) {
    if (expressions == expressionLines::refused) return false;
    out += " = [";
    if (!vanonetText::appendDelimited(out, a.expression(), ']')) return false;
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
      if (!vanonetText::appendDelimited(
              out, static_cast<const lxStringAttribute&>(a).value(), '"'))
        return false;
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

// Writes all of the bytes to the descriptor; false on an error. A
// descriptor that another part of the process made non-blocking is waited
// for.
bool writeAll(int fd, const char* p, std::size_t left) {
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd ready = {fd, POLLOUT, 0};
      if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return false;
      continue;
    }
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// An open descriptor, closed when it goes out of scope, however that
// happens, unless it was closed before.
class openDescriptor {
public:
  explicit openDescriptor(int fd) : m_fd(fd) {}
  ~openDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  openDescriptor(const openDescriptor&) = delete;
  openDescriptor& operator=(const openDescriptor&) = delete;

  int get() const { return m_fd; }
  // Closes it now; false when closing reports an error (a write that the
  // file system could not complete).
  bool close() {
    const int fd = m_fd;
    m_fd = -1;
    return ::close(fd) == 0;
  }

private:
  int m_fd;
};

// Makes the text that source makes and writes it to the descriptor; false
// when it cannot be made or written. A text that is not made whole sends
// nothing more: what is still in the buffer is dropped.
bool writeSource(int fd, const vanonetText::textSource& source) {
  // Each write to a file has a cost of its own (the file's times are
  // updated, a journal entry may be made), so the text goes out in large
  // pieces; when the memory for them cannot be had, in small ones.
  constexpr std::size_t largeBuffer = std::size_t{1} << 20;
  std::unique_ptr<char[]> large(new (std::nothrow) char[largeBuffer]);
  char small[16384];
  vanonetText::textOutput out(fd, large ? large.get() : small,
                              large ? largeBuffer : sizeof small);
  bool made = false;
  try {
    made = source(out);
  } catch (const std::bad_alloc&) {
    // Memory that making the text needed could not be had: the text is not
    // whole, and the file it went to is removed like any unfinished one.
  }
  return made && out.flush();
}

// Whether source makes its whole text; nothing is written. A text that goes
// where it cannot be taken back is checked so before it is written.
bool makesText(const vanonetText::textSource& source) {
  char buffer[4096];
  vanonetText::textOutput none(-1, buffer, sizeof buffer);
  try {
    return source(none);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Writes the text into a file that is no regular one (a device, a pipe, a
// terminal) as it stands: it is never replaced.
bool writeInPlace(const char* name, const vanonetText::textSource& source) {
  if (!makesText(source)) return false;
  openDescriptor file(::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.get() < 0) return false;
  const bool written = writeSource(file.get(), source);
  return file.close() && written;
}

// Replaces path, a symbolic link, by the path it names, a relative target
// being taken from the link's directory; false when it cannot be read.
bool readLink(std::string& path) {
  std::string target(PATH_MAX, '\0');
  const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
  if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return false;
  target.resize(static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  if (!target.empty() && target[0] != '/' && slash != std::string::npos)
    target.insert(0, path, 0, slash + 1);
  path = target;
  return true;
}

// The path that a symbolic link (or a chain of them) whose final target does
// not exist names, with relative targets taken from the link's directory;
// the path itself when it is no link. false for a chain that does not end.
bool followDanglingLinks(std::string& path) {
  for (int links = 0; links <= 40; ++links) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
    if (!readLink(path)) return false;
  }
  return false;
}

// The descriptor number that base, the name of an entry of a process's
// descriptor directory, stands for: decimal digits without a leading zero,
// as the kernel reads them; -1 for any other name.
int descriptorNumber(const std::string& base) {
  if (base.empty() || base.size() > 10 || (base[0] == '0' && base.size() > 1))
    return -1;
  long long n = 0;
  for (char c : base) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n <= INT_MAX ? static_cast<int>(n) : -1;
}

// The path of a file without links, as realpath makes it; freed with the
// object on every way out, also when what is made of it cannot have its
// memory.
class realPath {
public:
  explicit realPath(const char* name) : m_path(::realpath(name, nullptr)) {}
  ~realPath() { std::free(m_path); }
  realPath(const realPath&) = delete;
  realPath& operator=(const realPath&) = delete;
  explicit operator bool() const { return m_path != nullptr; }
  const char* get() const { return m_path; }

private:
  char* m_path;
};

// Whether directory (a path without links) is this process's descriptor
// directory: /proc/<pid>/fd, or /proc/<pid>/task/<thread>/fd, which
// /proc/self, /proc/thread-self and /dev/fd lead to.
bool isOwnDescriptorDirectory(const std::string& directory) {
  const std::string process = "/proc/" + std::to_string(::getpid());
  if (directory.compare(0, process.size(), process) != 0) return false;
  const std::string rest = directory.substr(process.size());
  if (rest == "/fd") return true;
  const std::string task = "/task/";
  if (rest.compare(0, task.size(), task) != 0 || rest.size() < task.size() + 4 ||
      rest.compare(rest.size() - 3, 3, "/fd") != 0)
    return false;
  return descriptorNumber(rest.substr(task.size(), rest.size() - task.size() - 3)) >= 0;
}

// The descriptor of this process that name reaches as an entry of its
// descriptor directory (/dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N,
// /proc/self/fd/N, ...), directly or through symbolic links; -1 for a name
// that reaches any other file. The descriptor may not be open.
int ownDescriptorNamed(const char* name) {
  std::string path = name;
  for (int links = 0; links <= 40; ++links) {
    const std::size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) return -1;
    const std::string directory = slash == std::string::npos ? std::string(".")
                                  : slash == 0               ? std::string("/")
                                                             : path.substr(0, slash);
    const realPath real(directory.c_str());
    if (!real) return -1;
    std::string entry = real.get();  // the directory, without links
    if (isOwnDescriptorDirectory(entry)) return descriptorNumber(base);
    if (entry != "/") entry += '/';
    path = entry + base;
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode) || !readLink(path))
      return -1;
  }
  return -1;
}

// Writes the text into one of the process's own descriptors at its
// position, as into a pipe: the file behind it is neither replaced nor
// truncated.
bool writeToDescriptor(int fd, const vanonetText::textSource& source) {
  if (::fcntl(fd, F_GETFD) < 0) return false;
  return makesText(source) && writeSource(fd, source);
}

// Makes a new file in the directory open as directory, named after base
// and hidden, that no other file has; its descriptor (or -1) and its name.
// The mode is the one a new file gets from the process's umask.
int createBeside(int directory, const std::string& base, std::string& name,
                 vanonetText::temporaryFileGuard& guard) {
  // Short enough for the longest name a directory entry may have.
  const std::string shortBase = base.substr(0, 200);
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned long long stamp =
        static_cast<unsigned long long>(
            std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<unsigned long long>(counter++) << 40);
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".%d.%llx", static_cast<int>(::getpid()),
                  stamp & 0xffffffffffULL);
    name = "." + shortBase + suffix;
    const int fd = guard.create(directory, name.c_str());
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Writes the text to a new file beside path as it is made and renames it
// over path: path then holds the whole text, or is left as it was and the
// new file is removed, when the text cannot be made or written and also
// when SIGHUP, SIGINT, SIGQUIT or SIGTERM ends the process meanwhile. The
// directory is opened once, so a change of the current directory during
// the save changes nothing. earlier is path's status when
// it exists (null when it does not): its owner (where the process may give
// it) and permission bits go over.
bool replaceFile(const std::string& path, const vanonetText::textSource& source,
                 const struct stat* earlier) {
  const std::size_t slash = path.rfind('/');
  const std::string directoryName = slash == std::string::npos ? std::string(".")
                                    : slash == 0               ? std::string("/")
                                                               : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // The directory is closed on every way out, also when the new file's
  // name cannot be made (std::bad_alloc); the guard, made after it, no
  // longer names the file by then.
  const openDescriptor directory(
      ::open(directoryName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0) return false;
  std::string temporary;
  vanonetText::temporaryFileGuard guard;
  openDescriptor file(createBeside(directory.get(), base, temporary, guard));
  if (file.get() < 0) return false;
  const int fd = file.get();
  bool written = true;
  if (earlier != nullptr) {
    // Only a privileged process may give a file away; for any other the
    // file stays the writer's. A change of owner clears the set-user and
    // set-group bits, so the mode comes after it.
    static_cast<void>(::fchown(fd, earlier->st_uid, earlier->st_gid) == 0);
    written = ::fchmod(fd, earlier->st_mode & 07777) == 0;
  }
  written = written && writeSource(fd, source) && ::fsync(fd) == 0;
  written = file.close() && written;
  written = written && ::renameat(directory.get(), temporary.c_str(), directory.get(),
                                  base.c_str()) == 0;
  if (!written) ::unlinkat(directory.get(), temporary.c_str(), 0);
  return written;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

const char* const graphKeywords[] = {"vertex", "boolean", "true",  "false",
                                     "integer", "real",   "string", "vector",
                                     "edge",   "label",   nullptr};
const char* const ruleKeywords[] = {"vertex", "boolean", "true",   "false",
                                    "integer", "real",   "string", "vector",
                                    "input",  "output",  "edge",   "label",
                                    "interface", nullptr};

}  // namespace

namespace vanonetText {

const textFormat graphFormat = {graphKeywords, false};
const textFormat ruleFormat = {ruleKeywords, true};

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

void appendInteger(textOutput& out, long long value) {
  char digits[24];
  auto r = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, static_cast<std::size_t>(r.ptr - digits));
}

bool appendReal(textOutput& out, double value) {
  if (!std::isfinite(value)) return false;
  char shortForm[32];
  auto general = std::to_chars(shortForm, shortForm + sizeof shortForm, value,
                               std::chars_format::general, 6);
  if (general.ec == std::errc()) {
    *general.ptr = 0;
    if (std::memchr(shortForm, 'e',
                    static_cast<std::size_t>(general.ptr - shortForm)) == nullptr &&
        strtod_l(shortForm, nullptr, cLocale()) == value) {
      out.append(shortForm, static_cast<std::size_t>(general.ptr - shortForm));
      return true;
    }
  }
  // At most 309 integer digits, or "0." and 324 decimals, and a sign.
  char plain[400];
  auto fixed = std::to_chars(plain, plain + sizeof plain, value,
                             std::chars_format::fixed);
  if (fixed.ec != std::errc()) return false;
  out.append(plain, static_cast<std::size_t>(fixed.ptr - plain));
  return true;
}

void appendText(textOutput& out, const textString& s) {
  if (s.length() > 0) out.append(s.text(), static_cast<std::size_t>(s.length()));
}

bool isHidden(const textString& name) {
  // What matching "__*__" gives, without making the pattern: a save needs no
  // memory for it.
  const int length = name.length();
  const char* text = name.text();
  return length >= 4 && text[0] == '_' && text[1] == '_' &&
         text[length - 2] == '_' && text[length - 1] == '_';
}

bool appendName(textOutput& out, const textString& name, const textFormat& format) {
  const int length = name.length();
  if (length <= 0) return false;
  const char* text = name.text();
  if (!isLetter(text[0])) return false;
  for (int i = 1; i < length; ++i) {
    const char c = text[i];
    if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
  }
  // The scanner tries the keywords first and takes the first that matches,
  // without looking for the end of the word.
  for (const char* const* k = format.keywords; *k != nullptr; ++k)
    if ((*k)[0] == text[0] && std::strncmp(text, *k, std::strlen(*k)) == 0)
      return false;
  out.append(text, static_cast<std::size_t>(length));
  return true;
}

bool appendDelimited(textOutput& out, const textString& text, char closing) {
  const int length = text.length();
  const char* p = text.text();
  // The token's items: a backslash and the character after it, whatever it
  // is (the closing delimiter too), or any character but the delimiter.
  for (int i = 0; i < length; ++i) {
    if (p[i] == '\\') {
      if (++i == length || p[i] == 0) return false;
    } else if (p[i] == closing || p[i] == 0) {
      return false;
    }
  }
  if (length > 0) out.append(p, static_cast<std::size_t>(length));
  return true;
}

bool appendElementLines(textOutput& out, lxElement& element,
                        const char* indent, const textFormat& format,
                        expressionLines expressions) {
  const textString& label = element.label();
  if (label.length() > 0) {
    out += indent;
    out += "label ";
    if (format.wildcardLabel && label.length() == 1 && label.at(0) == '*')
      out += '*';
    else if (!appendName(out, label, format))
      return false;
    out += '\n';
  }
  lxList<lxAttribute*>& attributes = element.attributes();
  auto* saved = attributes.getCursor();
  bool written = true;
  for (lxAttribute** p = attributes.first(); p && written; p = attributes.next())
    if (!isHidden((*p)->name()))
      written = appendAttribute(out, **p, indent, format, expressions);
  attributes.setCursor(saved);
  return written;
}

void textOutput::drain() {
  if (m_descriptor >= 0 && !m_failed)
    m_failed = !writeAll(m_descriptor, m_buffer, m_used);
  m_used = 0;
}

void textOutput::appendLong(const char* text, std::size_t length) {
  while (length > 0) {
    if (m_used == m_size) drain();
    const std::size_t part = std::min(length, m_size - m_used);
    std::memcpy(m_buffer + m_used, text, part);
    m_used += part;
    text += part;
    length -= part;
  }
}

bool textOutput::flush() {
  drain();
  return !m_failed;
}

bool writeTextFile(const textString& fileName, const textSource& source) {
  if (fileName.length() <= 0) return false;
  // A write past the file size limit fails with EFBIG instead of ending the
  // process.
  const fileSizeSignalHold hold;
  const char* name = fileName.text();
  const int own = ownDescriptorNamed(name);
  if (own >= 0) return writeToDescriptor(own, source);
  struct stat info;
  if (::stat(name, &info) != 0) {
    if (errno != ENOENT) return false;
    // A new file, or the missing target of a link, which the link then
    // names.
    std::string path = name;
    return followDanglingLinks(path) && replaceFile(path, source, nullptr);
  }
  if (!S_ISREG(info.st_mode)) return writeInPlace(name, source);
  // A file that may not be written is not replaced either.
  if (::faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) != 0) return false;
  // The file that the name reaches through its links is replaced, so a
  // link stays.
  const realPath real(name);
  struct stat reached;
  const bool same = real && ::stat(real.get(), &reached) == 0 &&
                    reached.st_dev == info.st_dev && reached.st_ino == info.st_ino;
  const std::string path = same ? std::string(real.get()) : std::string();
  // A regular file that no path of its own names (such as a link in /proc
  // to a deleted file) can only be written in place.
  return same ? replaceFile(path, source, &info) : writeInPlace(name, source);
}

void reportReadError(const textString& fileName, int position, int stopLine) {
  std::string dump;
  const int line =
      position >= 0 ? exprFileContext(fileName.text() != nullptr ? fileName.text() : "",
                                       position, 6, 16, dump)
                    : stopLine;
  if (zeltoMessages == nullptr) return;
  *zeltoMessages << "File '" << escapedText(fileName)
                 << "' contains errors near position " << position << " in line "
                 << line << '\n';
  *zeltoMessages << "Dump '" << dump.c_str() << "' !!!" << '\n';
}

}  // namespace vanonetText
