/*
 * Helpers for the view tests: they run the view program, or any program, as a child with a
 * prepared environment and captured output, read an SVG picture into its nodes and edges, read a
 * PNG's size and whether its pixels differ, and turn DOT text into SVG. run only forwards to
 * runProgram with the view program. readSvg parses the text and hands the tree to walk, which
 * calls gather for each node or edge group. dotAsSvg does its rendering through dotAsSvgHere in a
 * child process started by childProcess.
 */
#include "viewTestSupport.h"

#include "childProcess.h"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// The process's own environment, which runProgram copies before changing it.
extern char** environ;

namespace viewTest {

std::string readFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const std::string& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

result run(const std::vector<std::string>& arguments, const std::string& directory,
           const std::map<std::string, std::string>& variables,
           const std::function<void()>& before) {
  return runProgram(ZELTO_TEST_VIEW_PROGRAM, arguments, directory, variables, before);
}

result runProgram(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& directory,
                  const std::map<std::string, std::string>& variables,
                  const std::function<void()>& before) {
  std::map<std::string, std::string> environment;
  // Each entry is split at its first '=', so a value that holds '=' stays whole; an entry with no
  // '=' is dropped.
  for (char** e = environ; *e; ++e) {
    const char* equals = std::strchr(*e, '=');
    if (equals) environment[std::string(static_cast<const char*>(*e), equals)] = equals + 1;
  }
  // These settings replace any inherited value, and zeltoLayouts is removed, before the caller's
  // variables are applied.
  environment["zeltoGraphClasses"] = ZELTO_TEST_BIN_DIR;
  environment["VanonetEXTGRAPH"] = "graph";
  environment.erase("zeltoLayouts");
  // In a sanitizer build, LeakSanitizer's tracer has been seen to crash at
  // the end of the program started from here (not when it is started from a
  // shell), which would turn a picture that was written into a failure; the
  // pieces' own leak checks run in the other test programs.
  {
    std::string& options = environment["ASAN_OPTIONS"];
    // An existing ASAN_OPTIONS keeps its options, with this one joined by ':'.
    options += options.empty() ? "detect_leaks=0" : ":detect_leaks=0";
  }
  for (const auto& [name, value] : variables) {
    // An empty value removes the variable rather than setting it to empty, so a caller can unset
    // an inherited one.
    if (value.empty())
      environment.erase(name);
    else
      environment[name] = value;
  }
  std::vector<std::string> settings;
  for (const auto& [name, value] : environment) settings.push_back(name + "=" + value);
  std::vector<char*> envp;
  // envp and argv point into the strings of settings and args, which must stay alive and unchanged
  // until execve.
  for (std::string& s : settings) envp.push_back(s.data());
  envp.push_back(nullptr);
  // argv[0] is also the path given to execve, so program must be a path; no PATH lookup is done.
  std::vector<std::string> args{program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // Output goes to temporary files that are read only after the child has ended.
  char outName[] = "/tmp/viewOutXXXXXX";
  char errName[] = "/tmp/viewErrXXXXXX";
  const int out = ::mkstemp(outName);
  const int err = ::mkstemp(errName);
  result r;
  const pid_t pid = ::fork();
  // In the child, stdout and stderr go to the files and stdin comes from /dev/null.
  if (pid == 0) {
    ::dup2(out, 1);
    ::dup2(err, 2);
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    // Status 126 means the directory could not be entered; 127 means execve failed.
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    // The program starts with no signal blocked, as from a shell.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // before runs in the child after the directory change and the signal reset, just before the
    // program replaces it.
    if (before) before();
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal gives status -1.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = readFile(outName);
  r.err = readFile(errName);
  ::close(out);
  ::close(err);
  ::unlink(outName);
  ::unlink(errName);
  return r;
}

namespace {

// An absent attribute and an empty one both give an empty string.
std::string attribute(xmlNode* node, const char* name, const char* space = nullptr) {
  xmlChar* value = space ? xmlGetNsProp(node, reinterpret_cast<const xmlChar*>(name),
                                        reinterpret_cast<const xmlChar*>(space))
                         : xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!value) return std::string();
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

std::string contentOf(xmlNode* node) {
  xmlChar* value = xmlNodeGetContent(node);
  std::string text(value ? reinterpret_cast<const char*>(value) : "");
  xmlFree(value);
  return text;
}

bool named(xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE &&
         std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// Gathers the element's title, texts, link title and ellipse below it.
void gather(xmlNode* node, element& into) {
  for (xmlNode* child = node->children; child; child = child->next) {
    if (named(child, "title")) {
      into.title = contentOf(child);
    } else if (named(child, "text")) {
      // Several texts join with '|': "a" then "b" give "a|b".
      if (!into.label.empty()) into.label += "|";
      into.label += contentOf(child);
    } else if (named(child, "ellipse")) {
      // A later ellipse overwrites the position of an earlier one.
      into.x = std::atof(attribute(child, "cx").c_str());
      into.y = std::atof(attribute(child, "cy").c_str());
    } else if (named(child, "a")) {
      into.tooltip = attribute(child, "title", "http://www.w3.org/1999/xlink");
      gather(child, into);
    } else if (named(child, "g")) {
      gather(child, into);
    }
  }
}

// Walks the siblings from node onward; a node or edge group becomes one element and its subtree is
// not walked again, and anything else is descended into.
void walk(xmlNode* node, picture& into) {
  for (xmlNode* child = node; child; child = child->next) {
    if (named(child, "g")) {
      const std::string kind = attribute(child, "class");
      if (kind == "node" || kind == "edge") {
        element e;
        gather(child, e);
        (kind == "node" ? into.nodes : into.edges).push_back(e);
        continue;
      }
    }
    if (child->children) walk(child->children, into);
  }
}

std::string dotAsSvgHere(const std::string& text) {
  Agraph_t* g = agmemread(text.c_str());
  if (!g) return std::string();
  GVC_t* context = gvContext();
  std::string svg;
  // nop2 keeps the positions written in the text instead of computing new ones; a parse or layout
  // failure gives an empty string.
  if (gvLayout(context, g, "nop2") == 0) {
    char* data = nullptr;
    unsigned int length = 0;
    if (gvRenderData(context, g, "svg", &data, &length) == 0 && data)
      svg.assign(data, length);
    gvFreeRenderData(data);
    gvFreeLayout(context, g);
  }
  agclose(g);
  gvFreeContext(context);
  return svg;
}

}  // namespace

picture readSvg(const std::string& text) {
  picture result;
  // XML_PARSE_NONET stops the parser from fetching anything over the network, and wellFormed is
  // set only when a document was built.
  xmlDoc* document = xmlReadMemory(text.data(), static_cast<int>(text.size()),
                                   "picture.svg", nullptr,
                                   XML_PARSE_NONET | XML_PARSE_NOERROR |
                                       XML_PARSE_NOWARNING);
  if (!document) return result;
  result.wellFormed = true;
  walk(xmlDocGetRootElement(document), result);
  xmlFreeDoc(document);
  return result;
}

bool readPng(const std::string& file, int& width, int& height, bool& varied) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // On a read failure false is returned and width, height and varied keep their old values.
  if (!png_image_begin_read_from_file(&image, file.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  varied = false;
  // Each RGBA pixel is compared with the first, so a single-pixel image is never varied.
  for (std::size_t i = 4; i + 4 <= pixels.size() && !varied; i += 4)
    varied = std::memcmp(&pixels[i], &pixels[0], 4) != 0;
  return true;
}

// Graphviz keeps caches of its own to the end of a process, so it works in
// a child of the test, which ends without looking for leaks.
std::string dotAsSvg(const std::string& text) {
  const childProcess::child c =
      childProcess::startChild([&text] { return dotAsSvgHere(text); });
  const std::unique_ptr<std::string> svg = childProcess::finishChild(c);
  // An empty string when the child returns no result.
  return svg ? *svg : std::string();
}

}  // namespace viewTest
