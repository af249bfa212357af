// A host's round trip: a graph file without positions is read, laid out by
// the force-directed plug-in, written, read again and laid out as a tree.

#include "layoutTestSupport.h"
#include "temporaryDirectory.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The whole file as one text; a file that cannot be opened gives an empty text.
std::string readFile(const std::string& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(layoutRoundTrip, PositionsMadeByTheLayoutAreSavedWithoutDisplacements) {
  const temporaryDirectory scratch("zelto-layouts-");
  const std::filesystem::path dir = scratch.path();
  const std::string in = (dir / "in.graph").string();
  const std::string out = (dir / "out.graph").string();
  {
    // The block closes the stream, so the graph text is written out before load reads it.
    std::ofstream file(in);
    file << "directed graph {\n"
            "vertex 1 { label root }\n"
            "vertex 2 { label left }\n"
            "vertex 3 { label right }\n"
            "edge 1 -> 2\n"
            "edge 1 -> 3\n"
            "}\n";
  }

  layoutPlugin springweb(ZELTO_SPRINGWEB_FILE);
  layoutPlugin arborix(ZELTO_ARBORIX_FILE);
  ASSERT_TRUE(springweb.loaded()) << springweb.error();
  ASSERT_TRUE(arborix.loaded()) << arborix.error();
  springweb.configure();

  // Positions in the order the vertex list gives them, compared below with the same walk over the
  // reread graph.
  std::vector<std::vector<double>> placed;
  {
    Vanonet g;
    ASSERT_EQ(g.load(in.c_str()), 1);
    springweb.complete(&g, nullptr);
    for (VanonetVertex** v = g.vertices().first(); v; v = g.vertices().next())
      placed.push_back(positionOf(*v));
    ASSERT_EQ(g.save(out.c_str()), 1);
  }
  const std::string saved = readFile(out);
  // No attribute named __displacement__ may be written; the saved text is shown when one is.
  EXPECT_EQ(saved.find("__displacement__"), std::string::npos) << saved;

  Vanonet h;
  ASSERT_EQ(h.load(out.c_str()), 1);
  std::vector<std::vector<double>> reread;
  for (VanonetVertex** v = h.vertices().first(); v; v = h.vertices().next())
    reread.push_back(positionOf(*v));
  EXPECT_EQ(reread, placed);
  ASSERT_EQ(reread.size(), 3u);

  // Arborix puts the root at y 0 and its two children a row below at y 2, side by side at x 0 and
  // 1.75; the root stands midway over them, (0 + 1.75) / 2 = 0.875.
  arborix.complete(&h, nullptr);
  VanonetVertex** v = h.vertices().first();
  EXPECT_EQ(positionOf(*v), (std::vector<double>{0.875, 0.0, 0.0}));
  v = h.vertices().next();
  EXPECT_EQ(positionOf(*v), (std::vector<double>{0.0, 2.0, 0.0}));
  v = h.vertices().next();
  EXPECT_EQ(positionOf(*v), (std::vector<double>{1.75, 2.0, 0.0}));
}

}  // namespace
