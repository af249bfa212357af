#ifndef ZELTO_APPLY_STATEMENT_H
#define ZELTO_APPLY_STATEMENT_H

#include "zeltoStatement.h"

#include <cstdint>
#include <vector>

class lxRule;

// One target of an apply statement: a graph rule or a unit, exactly one of
// the two set. Neither is owned: rules belong to the environment, units to
// their modules.
struct zeltoApplyEntry {
  lxRule* rule;
  zeltoUnit* unit;
};

// "apply" mode targets: applies graph rules (through the graph's
// applyRule, always with apply mode 1) and units (through their own
// evaluation), chosen at random ("|") or by priority in the written order
// ("<"), once, as long as possible or a number of times.
class zeltoApplyStatement : public zeltoStatement {
public:
  // Modes.
  static constexpr std::int32_t once = 0;
  static constexpr std::int32_t asLongAsPossible = 1;
  static constexpr std::int32_t times = 2;
  // Selections.
  static constexpr std::int32_t randomChoice = 0;
  static constexpr std::int32_t priorityOrder = 1;

  // The pass count is 1 in modes 0 and 1 whatever count says, and count in
  // mode 2.
  zeltoApplyStatement(std::int32_t mode, std::int32_t count,
                      std::int32_t selection);
  // Frees the entries only.
  ~zeltoApplyStatement() override;

  // Append a target in the written order.
  void addRule(lxRule* rule);
  void addUnit(zeltoUnit* unit);

  void setSelection(std::int32_t selection) { m_selection = selection; }
  std::int32_t selection() const { return m_selection; }
  std::int32_t mode() const { return m_mode; }
  std::int32_t passCount() const { return m_passCount; }
  const std::vector<zeltoApplyEntry>& entries() const { return m_entries; }

  // Applies the targets. Every failure throws zeltoRuntimeException with the
  // class name "zeltoEvalApply" and the unit argument; an initial condition
  // of a unit target that does not hold only sets that target aside, every
  // other exception of a target passes on.
  void evaluate(lxGraph* graph, zeltoUnit* unit, eventListener* listener,
                int* abortFlag) override;

private:
  // Throws the runtime error that answers a failed status of a rule.
  [[noreturn]] void throwForStatus(int status, lxRule* rule, zeltoUnit* unit);

  // Targets, in the written order; an array, so a random draw reaches its
  // entry at once.
  std::vector<zeltoApplyEntry> m_entries;
  std::int32_t m_mode;
  std::int32_t m_selection;
  std::int32_t m_passCount;
};

#endif
