/*
 * Keeps the interpreter's message lines, once a recording has begun, in a ring of fixed slots, so
 * the last ones survive even when memory has run out. It also turns the last failure or abort
 * among them into the page's report. runMessagesBegin opens the gate, runMessagesTake echoes and
 * stores each line under stdout's lock, and runMessagesReport reads the ring after the run.
 */
#include "runMessages.h"

#include <atomic>
#include <cstddef>
#include <cstdio>

namespace {

// The last lines, each cut to its first bytes, in fixed storage: a line is
// kept whatever memory is left.
constexpr std::size_t keptLines = 8;
constexpr std::size_t lineBytes = 512;
char kept[keptLines][lineBytes];
std::size_t keptLength[keptLines];
std::size_t lineCount = 0;
std::atomic<bool> taking{false};

}  // namespace

void runMessagesBegin() noexcept { taking.store(true); }

bool runMessagesTake(std::string_view line) noexcept {
  if (!taking.load()) return false;
  std::FILE* out = stdout;
  flockfile(out);
  if (!line.empty()) std::fwrite(line.data(), 1, line.size(), out);
  std::fputc('\n', out);
  std::fflush(out);
  // The slots cycle: the ninth line overwrites the first, and a line longer than 512 bytes keeps
  // only its first 512.
  const std::size_t slot = lineCount % keptLines;
  const std::size_t length = line.size() < lineBytes ? line.size() : lineBytes;
  for (std::size_t k = 0; k < length; ++k) kept[slot][k] = line[k];
  keptLength[slot] = length;
  ++lineCount;
  funlockfile(out);
  return true;
}

std::vector<std::string> runMessagesReport() {
  std::vector<std::string> lines;
  const std::size_t from = lineCount > keptLines ? lineCount - keptLines : 0;
  bool reporting = false;
  for (std::size_t n = from; n < lineCount; ++n) {
    const std::string_view line(kept[n % keptLines], keptLength[n % keptLines]);
    // The report starts at the first failure or abort line still kept, and a later one does not
    // restart it; "READY '" lines are left out of it.
    if (line.starts_with("caugh't: ") || line == "Program aborted by user") {
      if (!reporting) lines.clear();
      reporting = true;
    }
    if (reporting && !line.starts_with("READY '")) lines.emplace_back(line);
  }
  return lines;
}
