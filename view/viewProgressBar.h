#ifndef VIEW_PROGRESS_BAR_H
#define VIEW_PROGRESS_BAR_H

#include "eventListener.h"

#include <cstdio>

// A progress bar on a terminal, drawn from the events of the force-directed
// layout: 6000 starts it, each 6001 is one iteration of the expected count,
// 6002 ends it with a line feed. Other events are passed over. It draws
// nothing unless the stream is a terminal.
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

private:
  void draw();

  std::FILE* m_stream;
  int m_iterations;
  int m_done = 0;
  bool m_shown;
};

#endif
