/*
 * Builds a trace record, copying name, kind code, line, start, end and file.
 */
#include "zeltoDebugInfo.h"

zeltoDebugInfo::zeltoDebugInfo(const textString& name, int code, int line,
                               int start, int end, const textString& file)
    : m_name(name),
      m_code(code),
      m_line(line),
      m_start(start),
      m_end(end),
      m_file(file) {}
