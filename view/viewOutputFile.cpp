/*
 * Tells the drawing format from a file name's extension and writes finished drawing data as a
 * whole file. The write goes through vanonetText's graph-file writer, with a source that copies
 * the data already held.
 */
#include "viewOutputFile.h"

#include "VanonetTextFormat.h"
#include "textString.h"

#include <cctype>
#include <cerrno>
#include <cstring>

const char* const viewFormatList = ".svg, .png, .pdf or .dot";

const char* viewFormatOf(const std::string& fileName) {
  static const char* const formats[] = {"svg", "png", "pdf", "dot"};
  // A dot before the last slash belongs to a folder, so "out.d/picture" has no format; "a.SVG"
  // gives "svg" from the static table.
  const std::size_t dot = fileName.rfind('.');
  const std::size_t slash = fileName.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return nullptr;
  std::string extension = fileName.substr(dot + 1);
  for (char& c : extension)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* format : formats)
    if (extension == format) return format;
  return nullptr;
}

bool viewWriteFile(const std::string& fileName, const std::string& data,
                   std::string& failure) {
  // The writer of the graph files: a new file beside, renamed into place
  // when whole. The data is there before; making it needs no memory.
  auto source = [&data](vanonetText::textOutput& out) {
    out.append(data.data(), data.size());
    return true;
  };
  // Cleared so that a failure which sets no system error gives the general text, not a stale
  // reason.
  errno = 0;
  if (vanonetText::writeTextFile(textString(fileName.c_str()),
                                 vanonetText::textSource(source)))
    return true;
  const int reason = errno;
  failure = reason != 0 ? std::strerror(reason) : "it could not be written";
  return false;
}
