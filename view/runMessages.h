#ifndef RUN_MESSAGES_H
#define RUN_MESSAGES_H

#include <string>
#include <string_view>
#include <vector>

// While a run is recorded, the message lines of the interpreter go to
// standard output, as ZELTOcpu shows them, and the last few are kept, so
// that the page can show how the run ended.
void runMessagesBegin() noexcept;
// Whether the line was taken: shown on standard output and kept (needs no
// memory).
bool runMessagesTake(std::string_view line) noexcept;
// The lines of the report with which the run ended on a failure (from the
// first "caugh't: " line kept on), or of its abort; none when it ended
// well. Throws std::bad_alloc.
std::vector<std::string> runMessagesReport();

#endif
