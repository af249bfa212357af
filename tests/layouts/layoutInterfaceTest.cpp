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

INSTANTIATE_TEST_SUITE_P(
    plugins, layoutInterface, ::testing::ValuesIn(plugins),
    [](const ::testing::TestParamInfo<pluginCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
