// The piece layouts: pacman-game pieces and Petri-net tokens are put on top
// of the place they stand on, the target of their first out-edge.

#include "layoutTestSupport.h"

namespace {

using position = std::vector<double>;

class pieceLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(munchboard.loaded()) << munchboard.error();
    ASSERT_TRUE(placeflow.loaded()) << placeflow.error();
  }
  layoutPlugin munchboard{ZELTO_MUNCHBOARD_FILE};
  layoutPlugin placeflow{ZELTO_PLACEFLOW_FILE};
};

TEST_F(pieceLayout, PiecesStandOnTheTargetOfTheirFirstOutEdge) {
  Vanonet g;
  VanonetVertex* field = addVertex(g, "Field", {1.0, 2.0, 3.0});
  VanonetVertex* other = addVertex(g, "Field", {-4.0, 0.5, 7.0});
  VanonetVertex* pacman = addVertex(g, "Pacman", {9.0, 9.0, 9.0});
  VanonetVertex* ghost = addVertex(g, "Ghost", {0.0, 0.0, 0.0});
  VanonetVertex* ghost2 = addVertex(g, "Ghost", {5.0, 5.0, 5.0});
  VanonetVertex* lower = addVertex(g, "pacman", {8.0, 8.0, 8.0});
  g.addEdge(pacman, field);
  g.addEdge(ghost, field);
  g.addEdge(ghost2, other);  // the first out-edge counts
  g.addEdge(ghost2, field);
  g.addEdge(lower, field);
  g.addEdge(field, other);  // places never move
  recordingListener listener;

  munchboard.complete(&g, &listener);

  EXPECT_EQ(positionOf(pacman), (position{1.0, 4.5, 3.0}));
  EXPECT_EQ(positionOf(ghost), (position{1.0, 4.5, 3.0}));
  EXPECT_EQ(positionOf(ghost2), (position{-4.0, 3.0, 7.0}));
  EXPECT_EQ(positionOf(lower), (position{8.0, 8.0, 8.0}));
  EXPECT_EQ(positionOf(field), (position{1.0, 2.0, 3.0}));
  EXPECT_EQ(positionOf(other), (position{-4.0, 0.5, 7.0}));
  ASSERT_EQ(listener.codes(), (std::vector<int>{6002}));
  lxGraph* host = &g;
  EXPECT_EQ(listener.events[0].p1, static_cast<void*>(host));
  EXPECT_EQ(listener.events[0].p2, nullptr);
  EXPECT_EQ(listener.events[0].p3, nullptr);
  EXPECT_EQ(listener.events[0].p4, nullptr);
}

TEST_F(pieceLayout, EachPlugInKnowsOnlyItsOwnPieces) {
  Vanonet g;
  VanonetVertex* place = addVertex(g, "place", {2.0, -1.0, 0.5});
  VanonetVertex* token = addVertex(g, "token", {0.0, 0.0, 0.0});
  VanonetVertex* pacman = addVertex(g, "Pacman", {0.0, 0.0, 0.0});
  g.addEdge(token, place);
  g.addEdge(pacman, place);

  placeflow.complete(&g, nullptr);
  EXPECT_EQ(positionOf(token), (position{2.0, 1.5, 0.5}));
  EXPECT_EQ(positionOf(pacman), (position{0.0, 0.0, 0.0}));

  // The three-argument incremental form runs the same layout and passes its
  // listener on; its second argument is not read.
  Vanonet h;
  VanonetVertex* board = addVertex(h, "Field", {0.0, 0.0, 0.0});
  VanonetVertex* ghost = addVertex(h, "Ghost", {3.0, 3.0, 3.0});
  h.addEdge(ghost, board);
  recordingListener listener;
  auto incremental = munchboard.function<lyIncrementalFn>("lyIncrementalLayout");
  incremental(&h, reinterpret_cast<void*>(0x1234), &listener);
  EXPECT_EQ(positionOf(ghost), (position{0.0, 2.5, 0.0}));
  EXPECT_EQ(listener.codes(), (std::vector<int>{6002}));
}

// A piece that cannot be placed ends the layout there: the pieces before it
// are moved, the ones after it are not, and nothing is reported.
TEST_F(pieceLayout, APieceThatCannotBePlacedStopsTheLayout) {
  enum stopper { pieceWithoutPosition, pieceWithoutOutEdge, placeWithoutPosition };
  for (stopper s : {pieceWithoutPosition, pieceWithoutOutEdge, placeWithoutPosition}) {
    SCOPED_TRACE(s);
    Vanonet g;
    VanonetVertex* place = addVertex(g, "p", {1.0, 1.0, 1.0});
    VanonetVertex* bare = addVertex(g, "bare");
    VanonetVertex* before = addVertex(g, "token", {0.0, 0.0, 0.0});
    VanonetVertex* stop =
        s == pieceWithoutPosition ? addVertex(g, "token")
                                  : addVertex(g, "token", {0.0, 0.0, 0.0});
    VanonetVertex* after = addVertex(g, "token", {0.0, 0.0, 0.0});
    g.addEdge(before, place);
    if (s != pieceWithoutOutEdge)
      g.addEdge(stop, s == placeWithoutPosition ? bare : place);
    g.addEdge(after, place);
    recordingListener listener;

    placeflow.complete(&g, &listener);

    EXPECT_EQ(positionOf(before), (position{1.0, 3.5, 1.0}));
    EXPECT_EQ(positionOf(after), (position{0.0, 0.0, 0.0}));
    EXPECT_EQ(positionOf(bare), position{});
    EXPECT_TRUE(listener.events.empty());
  }
}

TEST_F(pieceLayout, AGraphWithoutPiecesIsUnchangedButReported) {
  Vanonet g;
  VanonetVertex* a = addVertex(g, "a", {1.0, 2.0, 3.0});
  VanonetVertex* b = addVertex(g, "b", {4.0, 5.0, 6.0});
  g.addEdge(a, b);
  recordingListener listener;
  munchboard.complete(&g, &listener);
  EXPECT_EQ(positionOf(a), (position{1.0, 2.0, 3.0}));
  EXPECT_EQ(positionOf(b), (position{4.0, 5.0, 6.0}));
  EXPECT_EQ(listener.codes(), (std::vector<int>{6002}));

  Vanonet empty;
  listener.events.clear();
  placeflow.complete(&empty, &listener);
  EXPECT_EQ(listener.codes(), (std::vector<int>{6002}));
}

// A piece takes its place's whole vector, whatever its length; a y that the
// place lacks is added, so the piece still stands 2.5 above it. A "position"
// that is no vector is no position.
TEST_F(pieceLayout, ShortAndForeignPositions) {
  Vanonet g;
  VanonetVertex* shortPlace = addVertex(g, "place", {7.0});
  VanonetVertex* flatPlace = addVertex(g, "place", {1.0, 2.0});
  VanonetVertex* onShort = addVertex(g, "token", {0.0, 0.0, 0.0});
  VanonetVertex* onFlat = addVertex(g, "token", {0.0, 0.0, 0.0});
  g.addEdge(onShort, shortPlace);
  g.addEdge(onFlat, flatPlace);
  recordingListener listener;
  placeflow.complete(&g, &listener);
  EXPECT_EQ(positionOf(onShort), (position{7.0, 2.5}));
  EXPECT_EQ(positionOf(onFlat), (position{1.0, 4.5}));
  EXPECT_EQ(listener.codes(), (std::vector<int>{6002}));

  Vanonet h;
  VanonetVertex* place = addVertex(h, "place");
  place->addAttribute(new lxStringAttribute("position", "(1, 2, 3)"));
  VanonetVertex* token = addVertex(h, "token", {0.0, 0.0, 0.0});
  h.addEdge(token, place);
  listener.events.clear();
  placeflow.complete(&h, &listener);
  EXPECT_EQ(positionOf(token), (position{0.0, 0.0, 0.0}));
  EXPECT_TRUE(listener.events.empty());
}

}  // namespace
