#include "viewGraphSource.h"

#include "Vanonet.h"
#include "escapedText.h"
#include "lxGraph.h"
#include "textString.h"
#include "zeltoEnvironment.h"
#include "zeltoFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const graphClass = "Vanonet";

// The file that the handler is asked to read: the name, ".", and the value
// of VanonetEXTGRAPH (empty when it is unset), as the environment makes it.
std::string triedFile(const char* name) {
  const char* extension = std::getenv("VanonetEXTGRAPH");
  return std::string(name) + "." + (extension ? extension : "");
}

// Why the file that the handler could not read was not read. It is opened
// again to tell a file that is not there or may not be read from one that
// is no graph; for the latter the graph reader of this program reads it
// once more, which reports on zeltoMessages where the text went wrong.
std::string whyNotRead(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat info;
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  if (!regular) return "it is not a regular file";
  Vanonet reader;
  if (reader.load(textString(file.c_str())) == 1)
    return "the graph-class handler did not read it";
  return "it is not a directed graph in the graph text format";
}

}  // namespace

lxGraph* viewLoadGraph(const char* name, std::string& failure) {
  {
    const std::string file = triedFile(name);
    if (!zeltoGlobalEnvironment.findGraphClassHandler(textString(graphClass))) {
      failure = "Could not read the graph '" + escapedText(file) +
                "': the graph-class handler '" + graphClass +
                ".gc' was not found along zeltoGraphClasses or does not load";
      return nullptr;
    }
    // Code of the handler may throw; that is a failure like the others.
    lxGraph* graph = nullptr;
    try {
      graph = zeltoGlobalEnvironment.loadGraph(textString(name),
                                               textString(graphClass));
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      graph = nullptr;
    }
    if (graph && graph->isType(textString(graphClass))) return graph;
    if (graph) {
      const textString made = graph->getType();
      // Deleted through its own destructor, by the handler that made it.
      delete graph;
      failure = "Could not read the graph '" + escapedText(file) +
                "': the graph-class handler made a graph of the class '" +
                escapedText(std::string(made.text() ? made.text() : "")) +
                "', not 'Vanonet'";
      return nullptr;
    }
    failure = "Could not read the graph '" + escapedText(file) +
              "': " + whyNotRead(file);
  }
  return nullptr;
}
