// The entry points that every layout plug-in offers a host, and the frame
// shared by all four: which names are exported, the texts they give, and
// graphs that a plug-in must leave alone.

#include "elfFile.h"
#include "layoutTestSupport.h"

namespace {

struct pluginCase {
  const char* name;
  const char* file;
  const char* description;
  bool forceDirected;  // lyIncrementalLayout takes the graph only
};

const pluginCase plugins[] = {
    {"Springweb", ZELTO_SPRINGWEB_FILE, "Force directed layout algorithm!!!",
     true},
    {"Arborix", ZELTO_ARBORIX_FILE,
     "A tree layout algorithm!\n"
     "Can handle cyclic trees but requires exactly oneroot node\n"
     "(A node without incomming edges).",
     false},
    {"Munchboard", ZELTO_MUNCHBOARD_FILE,
     "A layout algorithm for the pacman game.\n"
     "The pacman and the ghost are always on topof their places.",
     false},
    {"Placeflow", ZELTO_PLACEFLOW_FILE,
     "A layout algorithm for petri networks.\n"
     "The token are kept on top of their corresponding places.",
     false},
};

using elfFile::exportedNames;

class layoutInterface : public ::testing::TestWithParam<pluginCase> {};

TEST_P(layoutInterface, ExportsExactlyTheFiveEntryPoints) {
  const pluginCase& c = GetParam();
  EXPECT_EQ(exportedNames(c.file),
            (std::vector<std::string>{"lyCompleteLayout", "lyConfigure",
                                      "lyDescription", "lyGraphType",
                                      "lyIncrementalLayout"}));

  layoutPlugin plugin(c.file);
  ASSERT_TRUE(plugin.loaded()) << plugin.error();
  for (const char* name : {"lyCompleteLayout", "lyConfigure", "lyDescription",
                           "lyGraphType", "lyIncrementalLayout"})
    EXPECT_NE(plugin.symbol(name), nullptr) << name;
  // Its own entry points are bound inside it, never through the loader.
  EXPECT_EQ(elfFile::ownNamesBoundByTheLoader(c.file),
            std::vector<std::string>{});
  // The plug-in's own copy of the foundation stays private to it.
  for (const char* name : {"zeltoMessages", "lxAttributeNames",
                           "_Z14exprRandomUnitv", "_ZN7Vanonet9addVertexEv"})
    EXPECT_EQ(plugin.symbol(name), nullptr) << name;
}

TEST_P(layoutInterface, DescribesItselfAndServesDirectedGraphs) {
  const pluginCase& c = GetParam();
  layoutPlugin plugin(c.file);
  ASSERT_TRUE(plugin.loaded()) << plugin.error();
  auto description = plugin.function<lyDescriptionFn>("lyDescription");
  auto graphType = plugin.function<lyGraphTypeFn>("lyGraphType");
  ASSERT_TRUE(description && graphType);
  EXPECT_STREQ(description(), c.description);
  // The text stays where it is while the library is loaded.
  EXPECT_EQ(description(), description());
  const textString type = graphType();
  EXPECT_STREQ(type.text(), "Vanonet");
}

TEST_P(layoutInterface, LeavesNullAndForeignGraphsAloneWithoutEvents) {
  const pluginCase& c = GetParam();
  layoutPlugin plugin(c.file);
  ASSERT_TRUE(plugin.loaded()) << plugin.error();
  plugin.configure();
  recordingListener listener;
  otherGraph other;

  plugin.complete(nullptr, &listener);
  plugin.complete(&other, &listener);
  plugin.complete(&other, nullptr);
  if (c.forceDirected) {
    auto incremental =
        plugin.function<lyForceIncrementalFn>("lyIncrementalLayout");
    incremental(nullptr);
    incremental(&other);
  } else {
    auto incremental = plugin.function<lyIncrementalFn>("lyIncrementalLayout");
    incremental(nullptr, nullptr, &listener);
    incremental(&other, &other, &listener);
  }
  EXPECT_TRUE(listener.events.empty());
  EXPECT_TRUE(other.isEmpty());
}

// Which layout ran on a graph built by traceGraph: each leaves a trace of its
// own there. Only Springweb gives "loose" a position, Placeflow puts "token"
// on top of its place and Munchboard puts "Pacman" there, and Arborix puts
// the root "token" at the top of the tree.
struct tracedGraph {
  Vanonet graph;
  VanonetVertex* token = addVertex(graph, "token", {9.0, 9.0, 9.0});
  VanonetVertex* pacman = addVertex(graph, "Pacman", {9.0, 9.0, 9.0});
  VanonetVertex* place = addVertex(graph, "place", {2.0, -1.0, 0.5});
  VanonetVertex* loose = addVertex(graph, "loose");

  tracedGraph() {
    graph.addEdge(token, place);
    graph.addEdge(pacman, place);
  }

  std::string layoutThatRan() const {
    const std::vector<double> onThePlace{2.0, 1.5, 0.5};
    if (!positionOf(loose).empty()) return "Springweb";
    if (positionOf(token) == onThePlace) return "Placeflow";
    if (positionOf(pacman) == onThePlace) return "Munchboard";
    if (positionOf(token)[1] == 0.0) return "Arborix";
    return "none";
  }
};

TEST_P(layoutInterface, IncrementalLayoutRunsItsOwnLayoutBesideAGlobalPlugIn) {
  const pluginCase& c = GetParam();
  for (const pluginCase& other : plugins) {
    if (std::string(other.name) == c.name) continue;
    SCOPED_TRACE(other.name);
    // The other plug-in's entry points come first in the global scope, so
    // a call that the plug-in left open to interposition would reach them.
    layoutPlugin global(other.file, RTLD_GLOBAL);
    layoutPlugin plugin(c.file);
    ASSERT_TRUE(global.loaded()) << global.error();
    ASSERT_TRUE(plugin.loaded()) << plugin.error();
    tracedGraph traced;
    recordingListener listener;
    if (c.forceDirected) {
      plugin.function<lyForceIncrementalFn>("lyIncrementalLayout")(
          &traced.graph);
    } else {
      plugin.function<lyIncrementalFn>("lyIncrementalLayout")(
          &traced.graph, nullptr, &listener);
      EXPECT_EQ(listener.codes(), (std::vector<int>{6002}));
    }
    EXPECT_EQ(traced.layoutThatRan(), c.name);
  }
}

INSTANTIATE_TEST_SUITE_P(
    plugins, layoutInterface, ::testing::ValuesIn(plugins),
    [](const ::testing::TestParamInfo<pluginCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
