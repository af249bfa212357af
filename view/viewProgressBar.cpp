/*
 * Reports the force-directed layout's progress on a stream. notify handles the listener codes: at
 * 6000 it may print a one-line time estimate, and only when the stream is a terminal it redraws
 * the bar through draw. The bar rewrites one line with a carriage return. m_done counts iterations
 * from 6000 to 6002 and never passes m_iterations.
 */
#include "viewProgressBar.h"

#include "layoutFrame.h"

#include <cmath>
#include <unistd.h>

namespace {

constexpr int barWidth = 40;
constexpr double secondsPerPair = 5e-9;

}  // namespace

double viewProgressBar::forceSeconds(long vertices) {
  const double n = static_cast<double>(vertices);
  return n * n * forceIterations * secondsPerPair;
}

long viewProgressBar::slowForceVertices() {
  // 60 / (55 × 5e-9) is about 2.18e8, whose square root rounds up to 14771 vertices (about 60.0002
  // seconds).
  return static_cast<long>(
             std::ceil(std::sqrt(60.0 / (forceIterations * secondsPerPair))));
}

viewProgressBar::viewProgressBar(std::FILE* stream, int iterations)
    : m_stream(stream),
      m_iterations(iterations > 0 ? iterations : 1),
      m_shown(stream && ::isatty(::fileno(stream)) == 1) {}

void viewProgressBar::notify(int code, void* graph, void*, void*, void*) {
  if (code == 6000 && m_stream) {
    const Vanonet* directed = layoutTarget(static_cast<lxGraph*>(graph));
    // A null target counts as zero vertices, which stays under the threshold.
    const long vertices = directed ? directed->vertexCount() : 0;
    if (vertices >= slowForceVertices()) {
      // For example, 20000 vertices take 110 seconds, which rounds to 2 minutes.
      const double minutes = std::round(forceSeconds(vertices) / 60.0);
      std::fprintf(m_stream,
                   "The force-directed layout of %ld vertices takes about %.0f "
                   "minute%s (its time grows with the square of the vertices)\n",
                   vertices, minutes, minutes == 1.0 ? "" : "s");
      std::fflush(m_stream);
    }
  }
  if (!m_shown) return;
  switch (code) {
    case 6000:
      m_done = 0;
      draw();
      break;
    case 6001:
      if (m_done < m_iterations) ++m_done;
      draw();
      break;
    case 6002:
      m_done = m_iterations;
      draw();
      std::fputc('\n', m_stream);
      std::fflush(m_stream);
      break;
    default:
      break;
  }
}

void viewProgressBar::draw() {
  // For example, 27 of 55 iterations fill 1080 / 55 = 19 cells.
  const int filled = m_done * barWidth / m_iterations;
  char bar[barWidth + 1];
  for (int i = 0; i < barWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[barWidth] = 0;
  std::fprintf(m_stream, "\rLayout [%s] %d/%d", bar, m_done, m_iterations);
  std::fflush(m_stream);
}
