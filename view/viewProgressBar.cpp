#include "viewProgressBar.h"

#include <unistd.h>

namespace {

constexpr int barWidth = 40;

}  // namespace

viewProgressBar::viewProgressBar(std::FILE* stream, int iterations)
    : m_stream(stream),
      m_iterations(iterations > 0 ? iterations : 1),
      m_shown(stream && ::isatty(::fileno(stream)) == 1) {}

void viewProgressBar::notify(int code, void*, void*, void*, void*) {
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
  const int filled = m_done * barWidth / m_iterations;
  char bar[barWidth + 1];
  for (int i = 0; i < barWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[barWidth] = 0;
  std::fprintf(m_stream, "\rLayout [%s] %d/%d", bar, m_done, m_iterations);
  std::fflush(m_stream);
}
