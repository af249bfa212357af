#ifndef ZELTO_DEBUG_INFO_H
#define ZELTO_DEBUG_INFO_H

#include "textString.h"

// Trace record of a statement: ties one step of the statement to its place
// in the module source. A statement sends its record as event 4000 (the
// record as first parameter) before it takes that step, when it runs with a
// listener. Records are kept in a tree ordered by name, so the comparisons
// compare names only.
class zeltoDebugInfo {
public:
  // Kinds of records.
  static constexpr int apply = 4001;        // "APPLY"
  static constexpr int ruleTarget = 4002;   // a rule target, by its name
  static constexpr int unitTarget = 4003;   // a unit target, by its name
  static constexpr int unitStart = 4004;    // "UNIT"
  static constexpr int initial = 4005;      // "INITIAL"
  static constexpr int terminal = 4006;     // "TERMINAL"
  static constexpr int call = 4007;         // "CALL"
  static constexpr int ifCondition = 4008;  // "IF"
  static constexpr int whileCondition = 4009;  // "WHILE"

  zeltoDebugInfo(const textString& name, int code, int line, int start,
                 int end, const textString& file);

  const textString& name() const { return m_name; }
  int code() const { return m_code; }
  int line() const { return m_line; }
  int start() const { return m_start; }
  int end() const { return m_end; }
  const textString& file() const { return m_file; }

  int operator<(const zeltoDebugInfo& other) const {
    return m_name < other.m_name;
  }
  int operator>(const zeltoDebugInfo& other) const {
    return m_name > other.m_name;
  }
  int operator==(const zeltoDebugInfo& other) const {
    return m_name == other.m_name;
  }
  // Lookups in the record tree compare a record with a bare name.
  int operator>(const textString& name) const { return m_name > name; }
  int operator==(const textString& name) const { return m_name == name; }

private:
  textString m_name;
  int m_code;
  int m_line;
  int m_start;
  int m_end;
  textString m_file;
};

#endif
