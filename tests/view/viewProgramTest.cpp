// ZELTOview run as a child process on small graphs: each format it writes,
// the texts and positions in the pictures, the layouts it binds, and the
// bad input it refuses without writing anything.

#include "temporaryDirectory.h"
#include "viewTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sys/resource.h>

namespace {

using viewTest::run;

// Graphs are named without an extension; the program appends "." and VanonetEXTGRAPH, which run
// sets to "graph".
const std::string examples = ZELTO_TEST_EXAMPLES_DIR;
const std::string data = ZELTO_TEST_DATA_DIR;

class viewProgramTest : public ::testing::Test {
protected:
  // Each test gets its own temporary directory, which is also the program's working directory;
  // at() builds paths inside it.
  temporaryDirectory directory{"viewProgramTest"};
  std::string at(const std::string& name) const { return directory.path() + "/" + name; }
  bool exists(const std::string& name) const {
    return std::filesystem::exists(at(name));
  }
};

// Returns the first element with that label, or null when none has it.
const viewTest::element* find(const std::vector<viewTest::element>& elements,
                              const std::string& label) {
  for (const viewTest::element& e : elements)
    if (e.label == label) return &e;
  return nullptr;
}

TEST_F(viewProgramTest, DrawsTheExampleInEachFormat) {
  // The output format follows the file's extension; every run must succeed and stay silent on both
  // streams.
  for (const char* name : {"tokens.svg", "tokens.png", "tokens.pdf", "tokens.dot"}) {
    const viewTest::result r = run({examples + "/tokens", at(name)}, directory.path());
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_EQ(r.err, "") << name;
    EXPECT_EQ(r.out, "") << name;
  }
  const viewTest::picture svg = viewTest::readSvg(viewTest::readFile(at("tokens.svg")));
  ASSERT_TRUE(svg.wellFormed);
  // The counter comes first and the three tokens follow; only the counter has an attribute, so the
  // tokens' tooltips are empty.
  ASSERT_EQ(svg.nodes.size(), 4u);
  EXPECT_EQ(svg.nodes[0].label, "counter");
  EXPECT_EQ(svg.nodes[0].tooltip, "count = 0");
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(svg.nodes[i].label, "token");
    EXPECT_EQ(svg.nodes[i].tooltip, "");
  }
  ASSERT_EQ(svg.edges.size(), 3u);
  // Titles are tail->head: each token has an edge to the counter, v1.
  const char* const titles[] = {"v2->v1", "v3->v1", "v4->v1"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(svg.edges[i].title, titles[i]);
    EXPECT_EQ(svg.edges[i].label, "feeds");
  }

  int width = 0, height = 0;
  bool varied = false;
  ASSERT_TRUE(viewTest::readPng(at("tokens.png"), width, height, varied));
  // More than 50 pixels a side and more than one colour show that something was drawn.
  EXPECT_GT(width, 50);
  EXPECT_GT(height, 50);
  EXPECT_TRUE(varied) << "the PNG is blank";

  const std::string pdf = viewTest::readFile(at("tokens.pdf"));
  // Only the PDF's leading "%PDF-" and a "%%EOF" somewhere in it are checked.
  EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
  EXPECT_NE(pdf.find("%%EOF"), std::string::npos);

  // Graphviz reads the DOT file back and shows the same picture.
  const viewTest::picture back =
      viewTest::readSvg(viewTest::dotAsSvg(viewTest::readFile(at("tokens.dot"))));
  // Graphviz draws the DOT at the positions it holds, so equal titles, labels and tooltips show
  // that the DOT carries everything the SVG showed; coordinates are not compared.
  ASSERT_TRUE(back.wellFormed);
  ASSERT_EQ(back.nodes.size(), svg.nodes.size());
  ASSERT_EQ(back.edges.size(), svg.edges.size());
  for (std::size_t i = 0; i < svg.nodes.size(); ++i) {
    EXPECT_EQ(back.nodes[i].title, svg.nodes[i].title);
    EXPECT_EQ(back.nodes[i].label, svg.nodes[i].label);
    EXPECT_EQ(back.nodes[i].tooltip, svg.nodes[i].tooltip);
  }
  for (std::size_t i = 0; i < svg.edges.size(); ++i) {
    EXPECT_EQ(back.edges[i].title, svg.edges[i].title);
    EXPECT_EQ(back.edges[i].label, svg.edges[i].label);
  }
}

// The tree layout's positions, scaled alike in x and y: the leaves 1.75
// apart on the level 2.0 below the root, the root centred above them.
TEST_F(viewProgramTest, DrawsATreeWhereTheTreeLayoutPlacesIt) {
  // Arborix is found beside the program because run leaves zeltoLayouts unset.
  const viewTest::result r =
      run({"--layout", "Arborix", data + "/tree", at("tree.svg")}, directory.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const viewTest::picture svg = viewTest::readSvg(viewTest::readFile(at("tree.svg")));
  ASSERT_TRUE(svg.wellFormed);
  ASSERT_EQ(svg.nodes.size(), 3u);
  const viewTest::element* root = find(svg.nodes, "r");
  const viewTest::element* b = find(svg.nodes, "b");
  const viewTest::element* c = find(svg.nodes, "c");
  ASSERT_TRUE(root && b && c);
  // b->y greater than root->y puts b below r; dividing by the 2.0 levels gives picture units per
  // layout unit, so a 60-unit gap gives 30.
  const double scale = (b->y - root->y) / 2.0;
  // At more than 10, the 1.75 gap is at least 17.5, large against the 0.1 tolerances.
  EXPECT_GT(scale, 10.0);
  EXPECT_NEAR(c->x - b->x, 1.75 * scale, 0.1);
  EXPECT_NEAR(c->y, b->y, 0.1);
  EXPECT_NEAR(root->x, (b->x + c->x) / 2, 0.1);
  // The tooltip shows the attributes the file gave, not the positions the
  // program gave the vertices for the layout.
  EXPECT_EQ(root->tooltip, "");
  // Edges come in the file's order, left before right.
  ASSERT_EQ(svg.edges.size(), 2u);
  EXPECT_EQ(svg.edges[0].label, "left");
  EXPECT_EQ(svg.edges[1].label, "right");
}

TEST_F(viewProgramTest, DrawsTheGraphsOwnPositionsScaledWithoutALayout) {
  const viewTest::result r = run({data + "/placed", at("placed.svg")}, directory.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const viewTest::picture svg = viewTest::readSvg(viewTest::readFile(at("placed.svg")));
  ASSERT_EQ(svg.nodes.size(), 3u);
  const viewTest::element* p = find(svg.nodes, "p");
  const viewTest::element* q = find(svg.nodes, "q");
  const viewTest::element* s = find(svg.nodes, "s");
  ASSERT_TRUE(p && q && s);
  // q lies 3 layout units right of p; at the same scale, s must lie 4 units below p, so a scale of
  // 20 gives gaps of 60 and 80.
  const double scale = (q->x - p->x) / 3.0;
  EXPECT_GT(scale, 10.0);
  EXPECT_NEAR(q->y, p->y, 0.1);
  EXPECT_NEAR(s->x, p->x, 0.1);
  // y grows downwards, as the layouts have it; z is not drawn.
  EXPECT_NEAR(s->y - p->y, 4.0 * scale, 0.1);
  // The tooltip shows the position as the file gave it, all three components, though only x and y
  // place the vertex.
  EXPECT_EQ(p->tooltip, "position = (0 0 5)");
}

// Vertices far from the others do not make an immense picture: the PNG is
// at most 30 inches a side at 96 pixels an inch.
TEST_F(viewProgramTest, AFarVertexKeepsThePictureWithinBounds) {
  // The same graph in two formats: the PNG is checked for its size, the SVG for its positions.
  for (const char* name : {"far.svg", "far.png"}) {
    const viewTest::result r = run({data + "/far", at(name)}, directory.path());
    ASSERT_EQ(r.status, 0) << name << ": " << r.err;
  }
  int width = 0, height = 0;
  bool varied = false;
  ASSERT_TRUE(viewTest::readPng(at("far.png"), width, height, varied));
  // 30 inches at 96 pixels an inch is 2880 pixels.
  EXPECT_LE(width, 2880);
  EXPECT_LE(height, 2880);
  EXPECT_TRUE(varied);
  const viewTest::picture svg = viewTest::readSvg(viewTest::readFile(at("far.svg")));
  ASSERT_EQ(svg.nodes.size(), 3u);
  // The 108 below is an inch and a half at the 72 points an inch of Graphviz's SVG.
  const viewTest::element* a = find(svg.nodes, "a");
  const viewTest::element* c = find(svg.nodes, "c");
  ASSERT_TRUE(a && c);
  // 200 times the side of a square of three vertices an inch and a half
  // apart.
  EXPECT_NEAR(c->x - a->x, 200 * std::sqrt(3.0) * 108, 1.0);
}

TEST_F(viewProgramTest, TextsThatNeedEscapingComeOutAsTheyAreShown) {
  // The PNG only has to be written; the SVG and DOT are compared.
  for (const char* name : {"nasty.svg", "nasty.dot", "nasty.png"}) {
    const viewTest::result r = run({data + "/nasty", at(name)}, directory.path());
    ASSERT_EQ(r.status, 0) << name << ": " << r.err;
  }
  const viewTest::picture svg = viewTest::readSvg(viewTest::readFile(at("nasty.svg")));
  ASSERT_TRUE(svg.wellFormed);
  ASSERT_EQ(svg.nodes.size(), 2u);
  // Control bytes and bytes that are not UTF-8 as messages show them;
  // quotes, "<", "&" and backslashes as they are.
  EXPECT_EQ(svg.nodes[0].tooltip,
            "s = \"q\\\"<x>&y \\\\n \\\\N\\x01\\xFF\xc3\xa9\"\ni = -3");
  EXPECT_EQ(svg.nodes[1].tooltip, "f = false");
  ASSERT_EQ(svg.edges.size(), 1u);
  // An element's attributes are joined by newlines in their order; a real shows as 0.1 and a
  // vector in parentheses with spaces.
  EXPECT_EQ(svg.edges[0].tooltip, "t = \"<&>\"\nr = 0.1\nv = (1 2.5 3)");
  EXPECT_EQ(svg.edges[0].label, "e");
  const viewTest::picture back =
      viewTest::readSvg(viewTest::dotAsSvg(viewTest::readFile(at("nasty.dot"))));
  // Read back through Graphviz, the DOT's tooltips must match the SVG's, so its escaping keeps
  // every backslash and quote shown above.
  ASSERT_EQ(back.nodes.size(), 2u);
  ASSERT_EQ(back.edges.size(), 1u);
  EXPECT_EQ(back.nodes[0].tooltip, svg.nodes[0].tooltip);
  EXPECT_EQ(back.edges[0].tooltip, svg.edges[0].tooltip);
}

TEST_F(viewProgramTest, AGraphWithoutVerticesGivesAnEmptyPicture) {
  // The empty name stands for the default; each pass overwrites the same file.
  for (const char* layout : {"", "Springweb", "dot"}) {
    std::vector<std::string> arguments;
    // *layout is false for the empty name, so no --layout is given.
    if (*layout) arguments = {"--layout", layout};
    arguments.push_back(data + "/empty");
    arguments.push_back(at("empty.svg"));
    const viewTest::result r = run(arguments, directory.path());
    ASSERT_EQ(r.status, 0) << layout << ": " << r.err;
    const viewTest::picture svg =
        viewTest::readSvg(viewTest::readFile(at("empty.svg")));
    EXPECT_TRUE(svg.wellFormed) << layout;
    EXPECT_EQ(svg.nodes.size(), 0u);
    EXPECT_EQ(svg.edges.size(), 0u);
  }
}

// Every plug-in and engine draws every vertex; the force-directed layout
// shows no progress where standard error is no terminal.
TEST_F(viewProgramTest, EveryLayoutAndEngineDrawsEveryVertex) {
  // Plug-ins and engines share --layout; tokens has 4 vertices and 3 edges.
  for (const char* layout : {"Springweb", "Arborix", "Munchboard", "Placeflow", "dot",
                             "neato", "fdp", "sfdp", "circo", "twopi"}) {
    const viewTest::result r =
        run({"--layout", layout, examples + "/tokens", at("t.svg")}, directory.path());
    ASSERT_EQ(r.status, 0) << layout << ": " << r.err;
    // run captures standard error into a string, so the program sees no terminal and writes
    // nothing there.
    EXPECT_EQ(r.err, "") << layout;
    const viewTest::picture svg = viewTest::readSvg(viewTest::readFile(at("t.svg")));
    EXPECT_EQ(svg.nodes.size(), 4u) << layout;
    EXPECT_EQ(svg.edges.size(), 3u) << layout;
  }
}

TEST_F(viewProgramTest, PlugInsAreFoundAlongTheSearchList) {
  // The empty entry between ";;" does not stop the search; Arborix is found in the entry after it.
  const std::string list = std::string(ZELTO_TEST_PLUGIN_DIR) + ";;" + ZELTO_TEST_BIN_DIR;
  viewTest::result r = run({"--layout", "Arborix", data + "/tree", at("tree.svg")},
                           directory.path(), {{"zeltoLayouts", list}});
  EXPECT_EQ(r.status, 0) << r.err;
  // A list without the plug-in: not found, though it sits beside the
  // program.
  r = run({"--layout", "Arborix", data + "/tree", at("other.svg")}, directory.path(),
          {{"zeltoLayouts", ZELTO_TEST_PLUGIN_DIR}});
  // A missing layout exits with 1 and writes no picture.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Could not find the layout 'Arborix.layout' in " +
                       std::string(ZELTO_TEST_PLUGIN_DIR)),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(exists("other.svg"));

  // The listing gives each bindable plug-in's name, then its description with each line indented
  // four spaces, then Graphviz's engines; descriptions are compared exactly as the plug-ins give
  // them.
  r = run({"--list-layouts"}, directory.path(), {{"zeltoLayouts", list}});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Arborix\n    A tree layout algorithm!\n"
                       "    Can handle cyclic trees but requires exactly oneroot node\n"
                       "    (A node without incomming edges).\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Springweb\n    Force directed layout algorithm!!!\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("Graphviz's engines: dot neato fdp sfdp circo twopi\n"),
            std::string::npos);
  // The test's plug-ins that cannot be bound are named with the reason.
  EXPECT_NE(r.err.find("viewMissingExport.layout': it does not export lyIncrementalLayout"),
            std::string::npos)
      << r.err;
  // viewOtherClass is bound for another graph class and does not appear on standard output.
  EXPECT_EQ(r.out.find("viewOtherClass"), std::string::npos);
}

// One refused run: its arguments, extra variables (an empty value unsets one), text that standard
// error must contain, and the exit status.
struct badInput {
  const char* what;
  std::vector<std::string> arguments;  // "@" stands for the output file
  std::map<std::string, std::string> variables;
  std::string message;
  int status;
};

TEST_F(viewProgramTest, BadInputIsRefusedAndNothingIsWritten) {
  const std::string plugins = ZELTO_TEST_PLUGIN_DIR;
  // By these cases, input that cannot be read or used exits with 1 and wrong usage with 2. An
  // unset VanonetEXTGRAPH leaves the name ending in "." alone.
  std::vector<badInput> cases = {
      {"missing graph", {"nothere", "@.svg"}, {},
       "Could not read the graph 'nothere.graph': No such file or directory", 1},
      {"broken graph", {data + "/broken", "@.svg"}, {},
       "Could not read the graph '" + data +
           "/broken.graph': it is not a directed graph in the graph text format",
       1},
      {"no handler", {data + "/tree", "@.svg"}, {{"zeltoGraphClasses", plugins}},
       "Could not read the graph '" + data +
           "/tree.graph': the graph-class handler 'Vanonet.gc' was not found",
       1},
      {"no extension variable", {data + "/tree", "@.svg"}, {{"VanonetEXTGRAPH", ""}},
       "Could not read the graph '" + data + "/tree.': No such file or directory", 1},
      {"missing plug-in", {"--layout", "Nope", data + "/tree", "@.svg"}, {},
       "Could not find the layout 'Nope.layout'", 1},
      {"missing entry point",
       {"--layout", "viewMissingExport", data + "/tree", "@.svg"},
       {{"zeltoLayouts", plugins}},
       "Could not use the layout '" + plugins +
           "/viewMissingExport.layout': it does not export lyIncrementalLayout",
       1},
      {"other graph class", {"--layout", "viewOtherClass", data + "/tree", "@.svg"},
       {{"zeltoLayouts", plugins}},
       "Could not use the layout '" + plugins +
           "/viewOtherClass.layout': it lays out graphs of the class 'Other', not "
           "'Vanonet'",
       1},
      {"unknown extension", {data + "/tree", "@.txt"}, {},
       "the file's extension must be .svg, .png, .pdf or .dot", 1},
      {"no extension", {data + "/tree", "@"}, {},
       "the file's extension must be .svg, .png, .pdf or .dot", 1},
      {"missing folder", {data + "/tree", "nofolder/@.svg"}, {},
       "No such file or directory; an earlier file of that name is kept", 1},
      {"no arguments", {}, {}, "Usage: ZELTOview [--layout NAME] GRAPH OUT", 2},
      {"one argument", {data + "/tree"}, {}, "Usage:", 2},
      {"empty layout", {"--layout", "", data + "/tree", "@.svg"}, {},
       "The layout's name is empty", 2},
  };
#ifdef ZELTO_TEST_FOREIGN_GC_DIR
  // Only when ZELTO_TEST_FOREIGN_GC_DIR is defined: a handler there makes a graph of the class
  // Fake, which the program refuses.
  temporaryDirectory graphs("viewProgramTest");
  const std::string fake = graphs.path() + "/fake";
  viewTest::writeFile(fake + ".graph", "fake 3\n");
  cases.push_back({"graph of another class", {fake, "@.svg"},
                   {{"zeltoGraphClasses", ZELTO_TEST_FOREIGN_GC_DIR}},
                   "Could not read the graph '" + fake + ".graph" +
                       "': the graph-class handler made a graph of the class 'Fake', "
                       "not 'Vanonet'",
                   1});
#endif
  for (const badInput& c : cases) {
    std::vector<std::string> arguments;
    std::string out;
    for (const std::string& a : c.arguments) {
      // The "@" is replaced by "out": "@.svg" gives "out.svg" and "nofolder/@.svg" gives
      // "nofolder/out.svg".
      const std::size_t mark = a.find('@');
      if (mark == std::string::npos) {
        arguments.push_back(a);
        continue;
      }
      out = a.substr(0, mark) + "out" + a.substr(mark + 1);
      arguments.push_back(out);
      // An earlier file of that name stays as it was.
      if (out.find('/') == std::string::npos) viewTest::writeFile(at(out), "earlier");
    }
    // The working directory is the test's, so a relative out resolves inside it.
    const viewTest::result r = run(arguments, directory.path(), c.variables);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    if (!out.empty() && out.find('/') == std::string::npos) {
      EXPECT_EQ(viewTest::readFile(at(out)), "earlier") << c.what;
    }
    // Nothing else appears beside it.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory.path())) {
      (void)entry;
      ++files;
    }
    // The directory must hold the earlier file alone when one was written, and nothing otherwise:
    // a refused run leaves no other file.
    EXPECT_EQ(files, out.empty() || out.find('/') != std::string::npos ? 0u : 1u)
        << c.what;
    // Removed so the next case starts from an empty directory.
    if (!out.empty()) std::filesystem::remove(at(out));
  }
}

// A write beyond the file-size limit fails like any other: the earlier
// file is kept and no new file stays beside it.
TEST_F(viewProgramTest, TheFileSizeLimitKeepsTheEarlierFile) {
  // An earlier file that the failing run must keep.
  viewTest::writeFile(at("tree.svg"), "earlier");
  const viewTest::result r =
      run({data + "/tree", at("tree.svg")}, directory.path(), {}, [] {
        const rlimit limit{200, 200};
        setrlimit(RLIMIT_FSIZE, &limit);
      });
  // Status 1 shows a normal exit: the program was not ended by SIGXFSZ, which going past
  // RLIMIT_FSIZE raises by default.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Could not write '" + at("tree.svg") +
                       "': File too large; an earlier file of that name is kept"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(viewTest::readFile(at("tree.svg")), "earlier");
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(directory.path())) {
    (void)entry;
    ++files;
  }
  // Only the earlier file remains.
  EXPECT_EQ(files, 1u);
}

TEST_F(viewProgramTest, HelpSaysWhichLayoutTheDefaultChooses) {
  // --help exits with 0 and writes to standard output, naming the default's vertex bound and which
  // coordinates are drawn.
  const viewTest::result r = run({"--help"}, directory.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("dot lays out graphs of up\n         to 1000 vertices and sfdp larger ones"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("x and y are drawn"), std::string::npos);
}

}  // namespace
