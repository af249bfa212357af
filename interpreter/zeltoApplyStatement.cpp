/*
 * Evaluates an apply statement by picking targets from those still marked, either the first mark
 * in priority order or random draws, and then applying a rule through the graph or evaluating a
 * unit. The marks live in an applyMarks object local to the call. A success sets every mark again,
 * while a rule status of 3 or 4, or a failure of the target unit's own initial condition, clears
 * only that target's mark. The mode decides when a pass ends and whether running out of marked
 * targets throws. The abort flag is read between attempts and between passes.
 */
#include "zeltoApplyStatement.h"

#include "exprRandom.h"
#include "lxGraph.h"
#include "lxRule.h"
#include "zeltoAbortFlag.h"
#include "zeltoException.h"
#include "zeltoUnit.h"

#include <memory>

namespace {

// The marks of one evaluation, one per target: 1 while the target is worth
// trying, 0 once it was found inapplicable since the last successful
// application. They live in automatic storage (on the stack for the usual
// handful of targets), so every way out of an evaluation, exceptions
// included, releases them, and recursive evaluations keep their own.
class applyMarks {
public:
  // Up to 16 targets use the inline array; more get a heap array that the unique_ptr frees.
  explicit applyMarks(int count) : m_count(count), m_marks(m_local) {
    if (count > localSize) {
      m_heap = std::make_unique<std::int16_t[]>(static_cast<std::size_t>(count));
      m_marks = m_heap.get();
    }
    setAll();
  }

  void setAll() {
    for (int i = 0; i < m_count; ++i) m_marks[i] = 1;
    m_candidates = m_count;
  }
  void clear(int i) {
    // Only a set mark lowers the count, so clearing a target twice keeps m_candidates equal to the
    // number of set marks.
    if (m_marks[i] > 0) --m_candidates;
    m_marks[i] = 0;
  }
  bool isSet(int i) const { return m_marks[i] != 0; }
  // True when no mark is above 0.
  bool exhausted() const { return m_candidates == 0; }
  // The first set mark in order.
  int firstSet() const {
    for (int i = 0; i < m_count; ++i) {
      if (m_marks[i] != 0) return i;
    }
    return -1;
  }

private:
  static constexpr int localSize = 16;
  int m_count;
  int m_candidates = 0;
  std::int16_t* m_marks;
  std::int16_t m_local[localSize];
  std::unique_ptr<std::int16_t[]> m_heap;
};

}  // namespace

zeltoApplyStatement::zeltoApplyStatement(std::int32_t mode, std::int32_t count,
                                         std::int32_t selection)
    : zeltoStatement(applyKind),
      m_mode(mode),
      m_selection(selection),
      m_passCount(mode == times ? count : 1) {}

zeltoApplyStatement::~zeltoApplyStatement() = default;

void zeltoApplyStatement::addRule(lxRule* rule) {
  m_entries.push_back(zeltoApplyEntry{rule, nullptr});
}

void zeltoApplyStatement::addUnit(zeltoUnit* unit) {
  m_entries.push_back(zeltoApplyEntry{nullptr, unit});
}

void zeltoApplyStatement::throwForStatus(int status, lxRule* rule,
                                         zeltoUnit* unit) {
  textString name = rule ? rule->getName() : textString();
  textString message;
  switch (status) {
    case 1:
      message = "Rule was a null pointer";
      break;
    case 2:
      message = textString("Inconsistant rule: ") + name;
      break;
    case 5:
      message = textString("Execution error: ") + name;
      break;
    case 6:
      message = "Unkown apply mode";
      break;
    case 7:
      message = textString("The type of the rule '") + name +
                "' and the graph are different!!!";
      break;
    default:
      message = textString("Unkown error occured: ") + name;
      break;
  }
  throw zeltoRuntimeException("zeltoEvalApply", message, unit);
}

void zeltoApplyStatement::evaluate(lxGraph* graph, zeltoUnit* unit,
                                   eventListener* listener, int* abortFlag) {
  const int count = static_cast<int>(m_entries.size());
  if (count == 0) {
    throw zeltoRuntimeException("zeltoEvalApply", "No rule(s) given!!!", unit);
  }
  applyMarks marks(count);
  exprSeedRandom();
  traceDebugInfo("APPLY", listener);

  // Modes once and asLongAsPossible have one pass. In mode times each pass makes exactly one
  // attempt, because the inner loop breaks after it, so a count of 3 means three attempts and a
  // count of 0 or less means none.
  for (std::int32_t pass = 0;
       pass < m_passCount && !zeltoAbortRequested(abortFlag); ++pass) {
    bool exhausted = false;
    for (;;) {
      int chosen;
      if (m_selection == priorityOrder) {
        chosen = marks.firstSet();
      } else {
        // The draw ends because some mark is always set here: a pass only starts after setAll or
        // after a break that found marks left.
        do {
          chosen = exprRandomBelow(count);
        } while (!marks.isSet(chosen));
      }
      const zeltoApplyEntry& entry = m_entries[static_cast<std::size_t>(chosen)];
      bool passEnds = false;
      if (entry.rule || !entry.unit) {
        if (listener) traceDebugInfo(entry.rule ? entry.rule->getName() : textString(), listener);
        int status = graph->applyRule(entry.rule, 1, listener);
        if (status == 0) {
          marks.setAll();
          passEnds = (m_mode == once);
        } else if (status == 3 || status == 4) {
          marks.clear(chosen);
        } else {
          throwForStatus(status, entry.rule, unit);
        }
      } else {
        if (listener) traceDebugInfo(entry.unit->name(), listener);
        bool applied = true;
        try {
          entry.unit->evaluate(graph, unit, listener, abortFlag);
        } catch (const zeltoInitialConditionViolated& violation) {
          // Only this target's own initial condition sets it aside; a violation raised by a unit
          // nested inside it passes on.
          if (violation.unit() != entry.unit) throw;
          marks.clear(chosen);
          applied = false;
        }
        if (applied) {
          // An abort during the unit's run ends the statement at once, leaving the marks
          // untouched.
          if (zeltoAbortRequested(abortFlag)) return;
          marks.setAll();
          passEnds = (m_mode == once);
        }
      }
      exhausted = marks.exhausted();
      if (passEnds || m_mode == times || exhausted ||
          zeltoAbortRequested(abortFlag)) {
        break;
      }
    }
    // For example, in mode once two rules that both return status 3 clear both marks, so this
    // throws; mode asLongAsPossible simply ends there.
    if (exhausted && m_mode == once) {
      throw zeltoRuntimeException(
          "zeltoEvalApply", "Reduced rule set without having applied a rule",
          unit);
    }
    if (exhausted && m_mode == times) {
      textString message = textString("Finished loop ") + textString(pass + 1) +
                           " of " + textString(m_passCount) +
                           "\nBut no one of the rules can be applied anymore!!!";
      throw zeltoRuntimeException("zeltoEvalApply", message, unit);
    }
  }
}
