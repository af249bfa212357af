#ifndef VIEW_PROGRESS_BAR_H
#define VIEW_PROGRESS_BAR_H

#include "eventListener.h"

#include <cstdio>

// A progress bar on a terminal, drawn from the events of the force-directed
// layout: 6000 starts it, each 6001 is one iteration of the expected count,
// 6002 ends it with a line feed. Other events are passed over. It draws
// nothing unless the stream is a terminal.
//
// Whatever the stream, 6000 for a graph so large that the layout takes a
// minute or more (its time grows with the square of the vertices) first
// writes a line that says about how long.
class viewProgressBar : public eventListener {
public:
  // Iterations of the force-directed layout with the settings of its
  // lyConfigure.
  static constexpr int forceIterations = 55;

  explicit viewProgressBar(std::FILE* stream = stderr,
                           int iterations = forceIterations);
  void notify(int code, void* p1, void* p2, void* p3, void* p4) override;

  // Whether the bar is drawn at all.
  bool shown() const { return m_shown; }

  // About how many seconds the force-directed layout takes for that many
  // vertices: each of its iterations visits every ordered pair, about 5 ns
  // a pair on a processor of 2025 (measured with the layout's settings).
  static double forceSeconds(long vertices);
  // The fewest vertices that take a minute or more.
  static long slowForceVertices();

private:
  void draw();

  std::FILE* m_stream;
  int m_iterations;
  int m_done = 0;
  bool m_shown;
};

#endif
