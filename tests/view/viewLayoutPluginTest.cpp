// The host's side of the layout plug-ins: binding one as the program binds
// it, laying a graph out through it, and the progress bar that the
// force-directed layout's events draw on a terminal.

#include "Vanonet.h"
#include "layoutFrame.h"
#include "temporaryDirectory.h"
#include "viewLayoutPlugin.h"
#include "viewPicture.h"
#include "viewPlacement.h"
#include "viewProgressBar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pty.h>
#include <string>
#include <unistd.h>

namespace {

// bin holds the program and the layouts it ships; plugins holds viewMissingExport and
// viewOtherClass, which the tests expect to be refused.
const std::string bin = ZELTO_TEST_BIN_DIR;
const std::string plugins = ZELTO_TEST_PLUGIN_DIR;

// zeltoLayouts set for one test, and unset again after it.
class layoutList {
public:
  // setenv with overwrite 1 replaces any value already set, and the destructor unsets rather than
  // restores, so a value set before the test is lost after it.
  explicit layoutList(const std::string& value) {
    setenv("zeltoLayouts", value.c_str(), 1);
  }
  ~layoutList() { unsetenv("zeltoLayouts"); }
};

// Binding a second file on the same object replaces the first, as the second description shows.
TEST(viewLayoutPluginTest, BindsThePlugInsByTheirEntryPoints) {
  viewLayoutPlugin plugin;
  std::string failure;
  ASSERT_TRUE(plugin.bindFile(bin + "/Springweb.layout", failure)) << failure;
  EXPECT_STREQ(plugin.description(), "Force directed layout algorithm!!!");
  ASSERT_TRUE(plugin.bindFile(bin + "/Placeflow.layout", failure)) << failure;
  EXPECT_STREQ(plugin.description(),
               "A layout algorithm for petri networks.\n"
               "The token are kept on top of their corresponding places.");

  struct refused {
    std::string file;
    std::string reason;
  };
  const refused cases[] = {
      {plugins + "/viewMissingExport.layout", "it does not export lyIncrementalLayout"},
      {plugins + "/viewOtherClass.layout",
       "it lays out graphs of the class 'Other', not 'Vanonet'"},
      {plugins + "/nothere.layout", "nothere.layout: cannot open shared object file"},
      // A file that is no library.
      {std::string(ZELTO_TEST_DATA_DIR) + "/tree.graph", "tree.graph: "},
  };
  for (const refused& c : cases) {
    // A fresh object per case, so each failed bind starts unbound and must leave the description
    // empty.
    viewLayoutPlugin other;
    EXPECT_FALSE(other.bindFile(c.file, failure)) << c.file;
    // rfind with position 0 returns 0 only when the string starts with the prefix, so this checks
    // a prefix.
    EXPECT_EQ(failure.rfind("Could not use the layout '" + c.file + "': ", 0), 0u) << failure;
    EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
    // Nothing stays bound.
    EXPECT_STREQ(other.description(), "");
  }
}

TEST(viewLayoutPluginTest, FindsPlugInsAlongTheListOrBesideTheProgram) {
  {
    // Entries are split at ";". The trailing "/" of the second entry is kept in
    // viewLayoutDirectories, yet the found path has no doubled slash: "bin/" joined with
    // "Arborix.layout" gives "bin/Arborix.layout".
    const layoutList list(plugins + ";" + bin + "/");
    EXPECT_EQ(viewFindLayout("Arborix"), bin + "/Arborix.layout");
    // Found by name, although binding this file fails in the test above.
    EXPECT_EQ(viewFindLayout("viewOtherClass"), plugins + "/viewOtherClass.layout");
    EXPECT_EQ(viewFindLayout("Nope"), "");
    EXPECT_EQ(viewLayoutDirectories(), (std::vector<std::string>{plugins, bin + "/"}));
    // Names come without ".layout"; the first directory's names come before the second's, and each
    // directory's names are in alphabetical order.
    const std::vector<std::string> found = viewFoundLayouts();
    EXPECT_EQ(found, (std::vector<std::string>{"viewMissingExport", "viewOtherClass",
                                               "Arborix", "Munchboard", "Placeflow",
                                               "Springweb"}));
  }
  // Without the list: the folder of the running program, here the test's.
  EXPECT_EQ(viewLayoutDirectories(), std::vector<std::string>{viewProgramDirectory()});
  // readlink does not end the text with a null byte, so its returned length builds the string; one
  // byte of the buffer is left spare.
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  ASSERT_GT(n, 0);
  EXPECT_EQ(viewProgramDirectory(),
            std::filesystem::path(std::string(path, static_cast<std::size_t>(n)))
                .parent_path()
                .string());
}

// Vertices without a position get one before a plug-in that only moves
// positions runs; the plug-in's positions come out scaled alike in x and y.
TEST(viewLayoutPluginTest, GivesEveryVertexAPositionBeforeThePlugInRuns) {
  // Arborix is looked up in bin through the list.
  const layoutList list(bin);
  Vanonet g;
  VanonetVertex* r = g.addVertex();
  VanonetVertex* a = g.addVertex();
  VanonetVertex* b = g.addVertex();
  // Unreached by the tree's walk.
  VanonetVertex* lone = g.addVertex();
  // A "position" that holds text, not a vector: the vertex must still get a real position, and its
  // tooltip keeps the text.
  lone->addAttribute(new lxStringAttribute("position", textString("not a vector")));
  g.addEdge(r, a);
  g.addEdge(r, b);
  g.addEdge(lone, lone);
  viewPicture picture = viewPictureOf(g);
  std::string engine;
  std::string failure;
  // With a plug-in, the engine reported is viewPinnedEngine, the same engine the memory test uses
  // to draw a picture whose vertices are all placed.
  ASSERT_TRUE(viewPlace(&g, picture, "Arborix", nullptr, engine, failure)) << failure;
  EXPECT_EQ(engine, viewPinnedEngine);
  for (VanonetVertex* v : {r, a, b, lone}) ASSERT_NE(findPosition(v), nullptr);
  // Read back from the graph in the tree layout's units: a's y (index 1) is 2.0 and b's x (index
  // 0) is 1.75.
  EXPECT_DOUBLE_EQ(componentOf(findPosition(a)->value(), 1), 2.0);
  EXPECT_DOUBLE_EQ(componentOf(findPosition(b)->value(), 0), 1.75);
  ASSERT_TRUE(viewAllPlaced(picture));
  // If the picture multiplies layout units by one factor f, then with a at x 0 and b at x 1.75,
  // scale is 1.75 f, and a's 2.0 below r becomes -2 f, that is -2 scale / 1.75, once y is turned
  // over.
  const double scale = picture.vertices[2].x - picture.vertices[1].x;
  EXPECT_GT(scale, 0.0);
  // y turned over for Graphviz, whose y grows upwards.
  EXPECT_DOUBLE_EQ(picture.vertices[1].y - picture.vertices[0].y, -2.0 * scale / 1.75);
  // The tooltip tells what the graph held before.
  EXPECT_EQ(picture.vertices[3].tooltip, "position = \"not a vector\"");
}

// Without a name, viewPlace picks a Graphviz engine and places nothing; one vertex with a position
// is not enough for viewAllPlaced.
TEST(viewLayoutPluginTest, AnEngineOrTheGraphsOwnPositionsNeedNoPlugIn) {
  Vanonet g;
  VanonetVertex* a = g.addVertex();
  g.addVertex();
  a->addAttribute(new lxVectorAttribute("position", vector<double>(3)));
  viewPicture picture = viewPictureOf(g);
  std::string engine;
  std::string failure;
  ASSERT_TRUE(viewPlace(&g, picture, "", nullptr, engine, failure));
  EXPECT_EQ(engine, "dot");
  EXPECT_FALSE(viewAllPlaced(picture));
  ASSERT_TRUE(viewPlace(&g, picture, "circo", nullptr, engine, failure));
  EXPECT_EQ(engine, "circo");
  // The default switches from dot to sfdp one vertex above viewDotMostVertices.
  EXPECT_EQ(viewDefaultEngine(viewDotMostVertices), std::string("dot"));
  EXPECT_EQ(viewDefaultEngine(viewDotMostVertices + 1), std::string("sfdp"));
  // Only the test's directory is listed, so Arborix is not found even though it sits in bin; the
  // failure gives the file name with ".layout" and the searched directory.
  const layoutList list(plugins);
  EXPECT_FALSE(viewPlace(&g, picture, "Arborix", nullptr, engine, failure));
  EXPECT_EQ(failure.rfind("Could not find the layout 'Arborix.layout' in " + plugins, 0),
            0u)
      << failure;
}

// What the bar writes on a terminal, read from the other side of a
// pseudo-terminal.
TEST(viewLayoutPluginTest, TheProgressBarShowsTheIterationsOnATerminal) {
  // openpty gives a real terminal, so the bar sees one on its stream and draws; the master side
  // reads back what it wrote.
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::FILE* terminal = fdopen(slave, "w");
  ASSERT_NE(terminal, nullptr);
  {
    // Four steps over 40 marks fill 10 marks a step: two steps give 20 '#' and 20 '.', four steps
    // give 40 '#'.
    viewProgressBar bar(terminal, 4);
    EXPECT_TRUE(bar.shown());
    // The events are given only as numbers; by the expectations below, the first draws 0/4 and the
    // four that follow bring the bar to 4/4.
    bar.notify(6000, nullptr, nullptr, nullptr, nullptr);
    for (int i = 0; i < 4; ++i) bar.notify(6001, nullptr, nullptr, nullptr, nullptr);
    bar.notify(8000, nullptr, nullptr, nullptr, nullptr);
    bar.notify(6002, nullptr, nullptr, nullptr, nullptr);
  }
  // With the slave side closed, read on the master returns 0 or fails, and the loop ends on
  // either.
  std::fclose(terminal);
  std::string shown;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(n));
  }
  close(master);
  // The very first write must be the empty bar: 40 dots and 0/4.
  const std::string empty(40, '.');
  EXPECT_EQ(shown.rfind("\rLayout [" + empty + "] 0/4", 0), 0u) << shown;
  EXPECT_NE(shown.find("\rLayout [" + std::string(20, '#') + std::string(20, '.') + "] 2/4"),
            std::string::npos);
  EXPECT_NE(shown.find("\rLayout [" + std::string(40, '#') + "] 4/4\r\n"), std::string::npos)
      << shown;

  // Into a file: nothing.
  temporaryDirectory directory("viewLayoutPluginTest");
  const std::string file = directory.path() + "/bar";
  std::FILE* plain = std::fopen(file.c_str(), "w");
  ASSERT_NE(plain, nullptr);
  {
    // With no step count the bar writes to a regular file: shown() is false and no event writes
    // anything.
    viewProgressBar bar(plain);
    EXPECT_FALSE(bar.shown());
    bar.notify(6000, nullptr, nullptr, nullptr, nullptr);
    bar.notify(6001, nullptr, nullptr, nullptr, nullptr);
    bar.notify(6002, nullptr, nullptr, nullptr, nullptr);
  }
  std::fclose(plain);
  EXPECT_EQ(std::filesystem::file_size(file), 0u);
}

// A graph that the force-directed layout takes minutes for is announced
// before the layout starts, also where no bar is drawn.
TEST(viewLayoutPluginTest, ALayoutOfMinutesIsAnnouncedBeforeItStarts) {
  // The two expectations pin slowForceVertices as the least vertex count whose estimate reaches 60
  // seconds.
  const long slow = viewProgressBar::slowForceVertices();
  EXPECT_GE(viewProgressBar::forceSeconds(slow), 60.0);
  EXPECT_LT(viewProgressBar::forceSeconds(slow - 1), 60.0);
  temporaryDirectory directory("viewLayoutPluginTest");
  const std::string file = directory.path() + "/announced";
  Vanonet g;
  // With one vertex short of slow, the start event writes nothing; fflush makes any buffered text
  // visible before the size is checked.
  for (long i = 0; i < slow - 1; ++i) g.addVertex();
  std::FILE* plain = std::fopen(file.c_str(), "w");
  ASSERT_NE(plain, nullptr);
  viewProgressBar bar(plain);
  bar.notify(6000, static_cast<lxGraph*>(&g), nullptr, nullptr, nullptr);
  std::fflush(plain);
  EXPECT_EQ(std::filesystem::file_size(file), 0u);
  // At slow vertices the start event writes its line, though the bar is not shown on a file.
  g.addVertex();
  bar.notify(6000, static_cast<lxGraph*>(&g), nullptr, nullptr, nullptr);
  bar.notify(6001, static_cast<lxGraph*>(&g), nullptr, nullptr, nullptr);
  std::fclose(plain);
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "The force-directed layout of " + std::to_string(slow) +
                      " vertices takes about 1 minute (its time grows with the "
                      "square of the vertices)");
  // A single line: the event after the start adds nothing to a plain file.
  EXPECT_FALSE(std::getline(in, line));
}

}  // namespace
