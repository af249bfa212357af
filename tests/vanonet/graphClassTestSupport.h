#ifndef GRAPH_CLASS_TEST_SUPPORT_H
#define GRAPH_CLASS_TEST_SUPPORT_H

// A fixture for the tests of the conditions and of the handler library: a
// fresh temporary directory that is also the current directory (graph names
// in conditions are file names without a path), search lists pointing at it,
// Vanonet.gc found along zeltoGraphClasses, the file extensions of the class
// "Vanonet", an empty global environment and an empty message record.

#include "Vanonet.h"
#include "VanonetEdge.h"
#include "VanonetVertex.h"
#include "recordingMessageStream.h"
#include "temporaryDirectory.h"
#include "textString.h"
#include "zeltoEnvironment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

inline std::string str(const textString& s) {
  return s.length() ? std::string(s.text()) : std::string();
}

// An edge of a graph description: source and target positions (from 0) and
// its label.
using edgeSpec = std::tuple<int, int, const char*>;

// A new graph with vertices of the given labels and the given edges.
inline Vanonet* makeGraph(const std::vector<const char*>& vertexLabels,
                          const std::vector<edgeSpec>& edges = {}) {
  auto* g = new Vanonet();
  std::vector<VanonetVertex*> v;
  for (const char* label : vertexLabels) {
    v.push_back(g->addVertex());
    v.back()->setLabel(textString(label));
  }
  for (const auto& [s, t, label] : edges) {
    g->addEdge(v.at(s), v.at(t))->setLabel(textString(label));
  }
  return g;
}

// The labels of the graph's vertices in list order, then "|" and those of
// its edges as source label "->" target label ":" edge label.
inline std::string describe(Vanonet& g) {
  std::string out;
  for (VanonetVertex** v = g.vertices().first(); v; v = g.vertices().next()) {
    out += str((*v)->label()) + ",";
  }
  out += "|";
  for (VanonetEdge** e = g.edges().first(); e; e = g.edges().next()) {
    out += str((*e)->source()->label()) + "->" + str((*e)->target()->label()) +
           ":" + str((*e)->label()) + ",";
  }
  return out;
}

class graphClassTest : public ::testing::Test {
protected:
  void SetUp() override {
    previousDir = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    setenv("zeltoGraphClasses", ZELTO_VANONET_DIR, 1);
    setenv("zeltoModules", dir.c_str(), 1);
    setenv("zeltoGraphRules", dir.c_str(), 1);
    setenv("VanonetEXTGRAPH", "vn", 1);
    setenv("VanonetEXTRULE", "vrule", 1);
    zeltoGlobalEnvironment.clear();
    zeltoTestMessages.clear();
  }

  void TearDown() override {
    zeltoGlobalEnvironment.clear();
    for (const char* name : {"zeltoGraphClasses", "zeltoModules",
                             "zeltoGraphRules", "VanonetEXTGRAPH",
                             "VanonetEXTRULE"}) {
      unsetenv(name);
    }
    std::filesystem::current_path(previousDir);
  }

  // Writes a file below the temporary directory and gives its path.
  std::string write(const std::string& name, const std::string& contents) {
    const std::filesystem::path path = std::filesystem::path(dir) / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
    return path.string();
  }

  std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string path(const std::string& name) { return dir + "/" + name; }

  std::vector<std::string> messages() { return zeltoTestMessages.lines; }

  temporaryDirectory scratch{"zeltoGcTest"};
  std::string dir = scratch.path();
  std::filesystem::path previousDir;
};

#endif
