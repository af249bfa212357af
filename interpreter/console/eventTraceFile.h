#ifndef EVENT_TRACE_FILE_H
#define EVENT_TRACE_FILE_H

#include "eventListener.h"
#include "textString.h"

#include <cstdio>

// An event listener that writes one line per event it receives to a text
// file, flushed at once: trace points with their source position, the rule
// application events by name, and every other code with the parameters it
// carries. A line that cannot be written (past the file size limit, on a
// full disk) ends the trace: the file is closed and keeps the lines before
// it (and what of that line reached it), later events are dropped and
// failed() tells; the process goes on.
class eventTraceFile : public eventListener {
public:
  // Opens the named file for writing, replacing an existing one; a new file
  // is created with the permissions 0644. When the file cannot be opened,
  // events are dropped.
  explicit eventTraceFile(const textString& fileName);
  // Closes the file.
  ~eventTraceFile();

  eventTraceFile(const eventTraceFile&) = delete;
  eventTraceFile& operator=(const eventTraceFile&) = delete;

  // 1 when the file is open (it was opened and no line failed).
  int isOpen() const { return m_file ? 1 : 0; }
  // 1 when a line could not be written.
  int failed() const { return m_failed ? 1 : 0; }

  void notify(int code, void* p1, void* p2, void* p3, void* p4) override;

private:
  std::FILE* m_file;
  bool m_failed = false;
};

#endif
