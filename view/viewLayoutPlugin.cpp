/*
 * Finds, loads and binds layout plug-ins. viewLayoutDirectories splits the zeltoLayouts
 * environment variable at ";" into folders, or falls back to the running program's folder.
 * viewFindLayout tries NAME.layout in each folder in turn, and bind hands the first hit to
 * bindFile. bindFile clears the bound pointers, loads the library, requires every entry point,
 * checks the graph class lyGraphType reports, and only then stores the pointers. The wrappers call
 * a pointer only when it is set, so an unbound plug-in does nothing and describes itself as "".
 * viewFoundLayouts lists the names that the same folder search offers.
 */
#include "viewLayoutPlugin.h"

#include "escapedText.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <memory>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The environment variable that viewLayoutDirectories reads; its value is a ";"-separated list of
// folders.
const char* const layoutPathVariable = "zeltoLayouts";
const char* const layoutExtension = ".layout";

// The five entry points every plug-in exports.
const char* const entryPoints[] = {"lyCompleteLayout", "lyConfigure",
                                   "lyDescription", "lyGraphType",
                                   "lyIncrementalLayout"};

// stat follows symbolic links, so a link to a regular file counts; a missing path or a folder
// named like a plug-in gives false.
bool isRegularFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// "lib" or "lib/" with "a.layout" both give "lib/a.layout"; an empty folder gives the bare file
// name, taken relative to the working folder.
std::string joined(const std::string& directory, const std::string& file) {
  if (directory.empty() || directory.back() == '/') return directory + file;
  return directory + "/" + file;
}

}  // namespace

bool viewLayoutPlugin::bind(const std::string& name, std::string& failure) {
  const std::string path = viewFindLayout(name);
  if (path.empty()) {
    std::string folders;
    for (const std::string& d : viewLayoutDirectories())
      folders += (folders.empty() ? "" : ";") + d;
    failure = "Could not find the layout '" + escapedText(name + layoutExtension) +
              "' in " + escapedText(folders) +
              " (zeltoLayouts, else the program's folder)";
    return false;
  }
  return bindFile(path, failure);
}

bool viewLayoutPlugin::bindFile(const std::string& path, std::string& failure) {
  // Cleared first, so a failed bind leaves the wrappers doing nothing even after an earlier bind
  // succeeded.
  m_complete = nullptr;
  m_configure = nullptr;
  m_description = nullptr;
  const std::string shown = "Could not use the layout '" + escapedText(path) + "': ";
  // The loader's own reason, taken at once: a later call replaces it.
  ::dlerror();
  if (!m_library.load(path.c_str())) {
    const char* reason = ::dlerror();
    failure = shown + (reason ? escapedText(std::string(reason)) : "it does not load");
    return false;
  }
  // All five names must resolve before any is cast or called, though lyIncrementalLayout is never
  // bound here.
  for (const char* entry : entryPoints) {
    if (!m_library.symbol(entry)) {
      failure = shown + "it does not export " + entry;
      m_library.release();
      return false;
    }
  }
  const auto graphType =
      reinterpret_cast<graphTypeFunction>(m_library.symbol("lyGraphType"));
  // The plug-in's own code runs here, before its class is known to match; the check rests on
  // textString's comparison.
  const textString served = graphType();
  if (!(served == textString("Vanonet"))) {
    failure = shown + "it lays out graphs of the class '" +
              escapedText(std::string(served.text() ? served.text() : "")) +
              "', not 'Vanonet'";
    m_library.release();
    return false;
  }
  m_complete = reinterpret_cast<completeFunction>(m_library.symbol("lyCompleteLayout"));
  m_configure = reinterpret_cast<configureFunction>(m_library.symbol("lyConfigure"));
  m_description =
      reinterpret_cast<descriptionFunction>(m_library.symbol("lyDescription"));
  return true;
}

const char* viewLayoutPlugin::description() const {
  return m_description ? m_description() : "";
}

void viewLayoutPlugin::configure() const {
  if (m_configure) m_configure();
}

void viewLayoutPlugin::completeLayout(lxGraph* graph,
                                      eventListener* listener) const {
  if (m_complete) m_complete(graph, listener);
}

std::string viewProgramDirectory() {
  char path[PATH_MAX];
  // readlink writes no terminating zero, so the text is built from the returned length; a failure
  // gives ".".
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  const std::string program(path, static_cast<std::size_t>(n));
  const std::size_t slash = program.rfind('/');
  if (slash == std::string::npos) return ".";
  // A program in the root folder gives "/" rather than the empty text.
  return slash == 0 ? "/" : program.substr(0, slash);
}

std::vector<std::string> viewLayoutDirectories() {
  std::vector<std::string> folders;
  const char* list = std::getenv(layoutPathVariable);
  if (list) {
    const std::string text(list);
    std::size_t start = 0;
    // With "a;;b;" (size 5): "a" is taken, the empty entries at 2 and 5 are skipped, "b" is taken,
    // and start reaches 6 and ends the loop.
    while (start <= text.size()) {
      std::size_t end = text.find(';', start);
      if (end == std::string::npos) end = text.size();
      if (end > start) folders.push_back(text.substr(start, end - start));
      start = end + 1;
    }
  }
  // Also taken when the variable holds only separators.
  if (folders.empty()) folders.push_back(viewProgramDirectory());
  return folders;
}

std::string viewFindLayout(const std::string& name) {
  // Without this, an empty name would look for a file named just ".layout".
  if (name.empty()) return std::string();
  for (const std::string& folder : viewLayoutDirectories()) {
    const std::string path = joined(folder, name + layoutExtension);
    if (isRegularFile(path)) return path;
  }
  return std::string();
}

std::vector<std::string> viewFoundLayouts() {
  std::vector<std::string> names;
  const std::string extension(layoutExtension);
  for (const std::string& folder : viewLayoutDirectories()) {
    // Closed on every way out, also when a name cannot have its memory.
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()),
                                                        ::closedir);
    if (!directory) continue;
    std::vector<std::string> here;
    while (const dirent* entry = ::readdir(directory.get())) {
      const std::string file(entry->d_name);
      // Names no longer than the extension, including ".layout" itself, are skipped; the
      // comparison is case-sensitive.
      if (file.size() <= extension.size() ||
          file.compare(file.size() - extension.size(), extension.size(),
                       extension) != 0)
        continue;
      // Each candidate is checked with stat, so folders and broken links ending in ".layout" are
      // left out.
      if (!isRegularFile(joined(folder, file))) continue;
      here.push_back(file.substr(0, file.size() - extension.size()));
    }
    std::sort(here.begin(), here.end());
    // A name already found in an earlier folder is not added again, matching the folder that
    // viewFindLayout would pick.
    for (const std::string& name : here)
      if (std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
  }
  return names;
}
