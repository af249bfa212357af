#include "eventTraceFile.h"

#include "fileSizeSignalHold.h"
#include "zeltoDebugInfo.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

void writeText(std::FILE* file, const textString& text) {
  if (text.length() > 0) {
    std::fwrite(text.text(), 1, static_cast<std::size_t>(text.length()), file);
  }
}

}  // namespace

eventTraceFile::eventTraceFile(const textString& fileName) : m_file(nullptr) {
  if (fileName.length() == 0) return;
  int descriptor = ::open(fileName.text(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (descriptor < 0) return;
  m_file = ::fdopen(descriptor, "w");
  if (!m_file) ::close(descriptor);
}

eventTraceFile::~eventTraceFile() {
  if (!m_file) return;
  const fileSizeSignalHold hold;
  std::fclose(m_file);
}

void eventTraceFile::notify(int code, void* p1, void* p2, void* p3, void* p4) {
  if (!m_file || m_failed) return;
  // A line past the file size limit is not written (EFBIG) instead of
  // ending the process.
  const fileSizeSignalHold hold;
  if (code == 4000 && p1) {
    const zeltoDebugInfo* record = static_cast<const zeltoDebugInfo*>(p1);
    std::fputs("\tName: ", m_file);
    writeText(m_file, record->name());
    std::fprintf(m_file, ", Line: %d, Start: %d, End: %d, File: ",
                 record->line(), record->start(), record->end());
    writeText(m_file, record->file());
  } else if (code == 2000) {
    std::fputs("Rule matched...", m_file);
  } else if (code == 2001) {
    std::fputs("Rule executed...", m_file);
  } else if (code == 2002) {
    std::fputs("Intermediate step of rule execution...", m_file);
  } else {
    std::fprintf(m_file, "Event: %d", code);
    void* parameters[4] = {p1, p2, p3, p4};
    for (int i = 0; i < 4; ++i) {
      std::fprintf(m_file, parameters[i] ? ", P%d" : ", [P%d]", i + 1);
    }
    std::fputs(code >= 8000 ? "==> User defined event..." : "== >Unkown event...",
               m_file);
  }
  std::fputc('\n', m_file);
  if (std::fflush(m_file) != 0 || std::ferror(m_file)) {
    // The line is not in the file whole; the trace ends here, so it has no
    // gap. What stdio still holds of it is dropped.
    m_failed = true;
    std::fclose(m_file);
    m_file = nullptr;
  }
}
