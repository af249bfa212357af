#include "viewGraphviz.h"

#include "viewPlacement.h"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// What the child hands back first: the drawing follows 'D', a message 'E'.
constexpr char drawingMark = 'D';
constexpr char failureMark = 'E';
// The child's own memory ran out.
constexpr char memoryMark = 'M';

// The child's pipe and the last error Graphviz reported in it, kept where
// no memory is needed to reach them: Graphviz may end the process (exit)
// when its memory runs out, and the hook that then runs hands this back.
int childPipe = -1;
char graphvizError[512];

bool writeAll(int fd, const char* p, std::size_t left) {
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Ends the child with a message to the parent.
[[noreturn]] void failInChild(const char* message) {
  char mark = failureMark;
  writeAll(childPipe, &mark, 1);
  writeAll(childPipe, message, std::strlen(message));
  ::_exit(1);
}

// Graphviz's error messages, kept (the last one) for the report.
int keepGraphvizError(char* message) {
  if (!message) return 0;
  std::size_t length = std::strlen(message);
  while (length > 0 && (message[length - 1] == '\n' || message[length - 1] == ' '))
    --length;
  if (length >= sizeof graphvizError) length = sizeof graphvizError - 1;
  std::memcpy(graphvizError, message, length);
  graphvizError[length] = 0;
  return 0;
}

// Runs when Graphviz ends the child with exit(): nothing else that was
// registered runs, and the parent hears why.
void graphvizEnded() {
  if (graphvizError[0] == 0)
    std::strcpy(graphvizError, "Graphviz gave up (memory may have run out)");
  failInChild(graphvizError);
}

// Graphviz's functions take texts that they do not change as char*.
char* text(const std::string& s) { return const_cast<char*>(s.c_str()); }
char* text(const char* s) { return const_cast<char*>(s); }

// Builds the graph, lays it out and renders it; the drawing goes into the
// pipe. Returns only on success.
void drawInChild(const viewPicture& picture, const std::string& engine,
                 const std::string& format) {
  GVC_t* context = gvContext();
  if (!context) failInChild("Graphviz could not start");
  Agraph_t* g = agopen(text("G"), Agdirected, nullptr);
  if (!g) failInChild("Graphviz could not make the graph");
  Agsym_t* nodeLabel = agattr(g, AGNODE, text("label"), text(""));
  Agsym_t* nodeTooltip = agattr(g, AGNODE, text("tooltip"), text(""));
  Agsym_t* nodePosition = agattr(g, AGNODE, text("pos"), text(""));
  Agsym_t* edgeLabel = agattr(g, AGEDGE, text("label"), text(""));
  Agsym_t* edgeTooltip = agattr(g, AGEDGE, text("tooltip"), text(""));
  if (!nodeLabel || !nodeTooltip || !nodePosition || !edgeLabel || !edgeTooltip)
    failInChild("Graphviz could not make the graph");
  // A bitmap or a page is at most 30 or 200 inches a side (2880 pixels at
  // Graphviz's 96 per inch): a larger drawing is scaled down to it, where
  // Graphviz would otherwise make bitmaps of gigabytes.
  if (format == "png" && !agattr(g, AGRAPH, text("size"), text("30,30")))
    failInChild("Graphviz could not make the graph");
  if (format == "pdf" && !agattr(g, AGRAPH, text("size"), text("200,200")))
    failInChild("Graphviz could not make the graph");
  std::vector<Agnode_t*> nodes(picture.vertices.size());
  char name[32];
  char position[96];
  for (std::size_t i = 0; i < picture.vertices.size(); ++i) {
    const viewVertex& v = picture.vertices[i];
    std::snprintf(name, sizeof name, "v%zu", i + 1);
    Agnode_t* n = agnode(g, name, 1);
    if (!n) failInChild("Graphviz could not make a node");
    agxset(n, nodeLabel, text(viewGraphvizLabel(v.label)));
    agxset(n, nodeTooltip, text(viewGraphvizTooltip(v.tooltip)));
    if (v.placed) {
      std::snprintf(position, sizeof position, "%.17g,%.17g", v.x, v.y);
      agxset(n, nodePosition, position);
    }
    nodes[i] = n;
  }
  for (const viewEdge& e : picture.edges) {
    Agedge_t* edge = agedge(g, nodes[e.source], nodes[e.target], nullptr, 1);
    if (!edge) failInChild("Graphviz could not make an edge");
    agxset(edge, edgeLabel, text(viewGraphvizLabel(e.label)));
    agxset(edge, edgeTooltip, text(viewGraphvizTooltip(e.tooltip)));
  }
  if (gvLayout(context, g, engine.c_str()) != 0) {
    if (graphvizError[0] == 0)
      std::snprintf(graphvizError, sizeof graphvizError,
                    "Graphviz could not lay the graph out with '%s'",
                    engine.c_str());
    failInChild(graphvizError);
  }
  // The drawing goes straight into the pipe behind its mark: Graphviz's
  // own buffer in memory grows a page at a time, which costs the square of
  // a large drawing's length.
  char mark = drawingMark;
  if (!writeAll(childPipe, &mark, 1)) ::_exit(1);
  std::FILE* out = ::fdopen(childPipe, "w");
  if (!out) failInChild("Graphviz could not write the drawing");
  static char buffer[1 << 16];
  std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
  if (gvRender(context, g, format.c_str(), out) != 0 || std::fflush(out) != 0) {
    // What went into the pipe is no drawing; the status tells.
    ::_exit(1);
  }
  // The process ends at once; what Graphviz holds goes with it.
  ::_exit(0);
}

// Reads everything from the descriptor after the mark, which it gives
// apart; throws std::bad_alloc. The drawing is read straight into the
// string's room, which is reserved ahead (memory that is reserved and not
// written costs nothing), so a large drawing is seldom copied.
bool readDrawing(int fd, char& mark, std::string& into, std::size_t expected) {
  mark = 0;
  for (;;) {
    const ssize_t n = ::read(fd, &mark, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    break;
  }
  into.reserve(expected);
  std::size_t used = 0;
  for (;;) {
    if (into.size() - used < 65536)
      into.resize(std::max(into.size() * 2, used + 65536));
    const ssize_t n = ::read(fd, into.data() + used, into.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  into.resize(used);
  return true;
}

}  // namespace

namespace {

// The text with every backslash written count times.
std::string repeatedBackslashes(const std::string& text, int count) {
  std::string written;
  written.reserve(text.size());
  for (char c : text) {
    if (c == '\\') written.append(static_cast<std::size_t>(count - 1), '\\');
    written += c;
  }
  return written;
}

}  // namespace

std::string viewGraphvizLabel(const std::string& text) {
  return repeatedBackslashes(text, 2);
}

std::string viewGraphvizTooltip(const std::string& text) {
  return repeatedBackslashes(text, 4);
}

namespace {

// The child at work and the end of the pipe it writes to: on every way out
// the pipe is closed (a child still writing then ends on SIGPIPE) and the
// child is waited for, so none is left behind.
class drawingChild {
public:
  drawingChild(pid_t pid, int fd) : m_pid(pid), m_fd(fd) {}
  drawingChild(const drawingChild&) = delete;
  drawingChild& operator=(const drawingChild&) = delete;
  ~drawingChild() { finish(); }

  int fd() const { return m_fd; }
  // Closes the pipe and waits for the child; its status.
  int finish() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (m_pid > 0) {
      while (::waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {
      }
      m_pid = -1;
    }
    return m_status;
  }

private:
  pid_t m_pid;
  int m_fd;
  int m_status = 0;
};

}  // namespace

bool viewDraw(const viewPicture& picture, const std::string& engine,
              const std::string& format, std::string& data,
              std::string& failure) {
  data.clear();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    failure = std::string("Could not start Graphviz: ") + std::strerror(errno);
    return false;
  }
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int reason = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    failure = std::string("Could not start Graphviz: ") + std::strerror(reason);
    return false;
  }
  if (pid == 0) {
    ::close(fds[0]);
    childPipe = fds[1];
    graphvizError[0] = 0;
    std::signal(SIGPIPE, SIG_DFL);
    agseterr(AGERR);
    agseterrf(keepGraphvizError);
    std::atexit(graphvizEnded);
    try {
      drawInChild(picture, engine, format);
    } catch (const std::bad_alloc&) {
      char mark = memoryMark;
      writeAll(childPipe, &mark, 1);
      ::_exit(1);
    } catch (...) {
      failInChild("Graphviz failed");
    }
    ::_exit(1);
  }
  ::close(fds[1]);
  drawingChild child(pid, fds[0]);
  // Fewer, larger reads where the system allows it.
  ::fcntl(child.fd(), F_SETPIPE_SZ, 1 << 20);
  bool read = false;
  char mark = 0;
  try {
    // About what a drawing of this many elements takes in SVG.
    const std::size_t expected =
        (picture.vertices.size() + picture.edges.size()) * 768 + 4096;
    read = readDrawing(child.fd(), mark, data, expected);
  } catch (const std::bad_alloc&) {
    // Nothing of a drawing that could not be had whole is kept.
    std::string().swap(data);
    throw;
  }
  const int status = child.finish();
  const bool exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // Room reserved and never written takes no memory: it is not given back,
  // which would copy the whole drawing.
  if (read && exited && mark == drawingMark) return true;
  std::string reason;
  if (mark == failureMark) reason.swap(data);
  std::string().swap(data);
  if (mark == memoryMark) throw std::bad_alloc();
  if (mark == failureMark) {
    failure = "Could not draw the graph: " + reason;
  } else if (WIFSIGNALED(status)) {
    failure = "Could not draw the graph: Graphviz ended by signal " +
              std::to_string(WTERMSIG(status)) + " (" +
              strsignal(WTERMSIG(status)) + "); memory may have run out";
  } else {
    failure = "Could not draw the graph: Graphviz ended without a drawing";
  }
  return false;
}
