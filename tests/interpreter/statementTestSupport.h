#ifndef STATEMENT_TEST_SUPPORT_H
#define STATEMENT_TEST_SUPPORT_H

// Conditions, statements, listeners and a graph of the tests' own, for
// running statements without a graph-class handler.

#include "eventListener.h"
#include "lxGraph.h"
#include "zeltoAbortFlag.h"
#include "zeltoDebugInfo.h"
#include "zeltoException.h"
#include "zeltoGraphClassExpression.h"
#include "zeltoStatement.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

inline std::string str(const textString& s) { return s.length() ? s.text() : ""; }

// A condition whose answers the test gives: the answers in order, the last
// one repeated; or a function of its own. Counts its evaluations and its
// deletions.
class testCondition : public zeltoGraphClassExpression {
public:
  explicit testCondition(std::initializer_list<int> answers, int* deletions = nullptr)
      : m_answers(answers), m_deletions(deletions) {}
  explicit testCondition(std::function<int(lxGraph*, int*)> answer,
                         int* deletions = nullptr)
      : m_answer(std::move(answer)), m_deletions(deletions) {}
  ~testCondition() override {
    if (m_deletions) ++*m_deletions;
  }

  int evaluate(lxGraph* graph, int* abortFlag) override {
    ++evaluations;
    if (m_answer) return m_answer(graph, abortFlag);
    std::size_t i = evaluations - 1 < static_cast<int>(m_answers.size())
                        ? static_cast<std::size_t>(evaluations - 1)
                        : m_answers.size() - 1;
    return m_answers[i];
  }

  int evaluations = 0;

private:
  std::vector<int> m_answers;
  std::function<int(lxGraph*, int*)> m_answer;
  int* m_deletions;
};

// A statement that writes its name into a log, records the unit argument it
// received and then runs an optional action (set the abort flag, throw).
class testStep : public zeltoStatement {
public:
  testStep(std::string name, std::vector<std::string>* log,
           std::function<void(int* abortFlag)> action = nullptr,
           int* deletions = nullptr)
      : zeltoStatement(callKind),
        m_name(std::move(name)),
        m_log(log),
        m_action(std::move(action)),
        m_deletions(deletions) {}
  ~testStep() override {
    if (m_deletions) ++*m_deletions;
  }

  void evaluate(lxGraph*, zeltoUnit* unit, eventListener*,
                int* abortFlag) override {
    lastUnit = unit;
    if (m_log) m_log->push_back(m_name);
    if (m_action) m_action(abortFlag);
  }

  zeltoUnit* lastUnit = nullptr;

private:
  std::string m_name;
  std::vector<std::string>* m_log;
  std::function<void(int*)> m_action;
  int* m_deletions;
};

// Links the statements into a chain and gives its first statement.
inline zeltoStatement* chain(std::vector<zeltoStatement*> statements) {
  for (std::size_t i = 0; i + 1 < statements.size(); ++i) {
    statements[i]->setNext(statements[i + 1]);
  }
  return statements.empty() ? nullptr : statements.front();
}

// Records every event: a trace point as "trace NAME" (4000 with its record),
// any other code as "event CODE".
class recordingListener : public eventListener {
public:
  void notify(int code, void* p1, void*, void*, void*) override {
    if (code == 4000 && p1) {
      const zeltoDebugInfo* record = static_cast<const zeltoDebugInfo*>(p1);
      events.push_back("trace " + str(record->name()));
      records.push_back(record);
    } else {
      events.push_back("event " + std::to_string(code));
    }
  }
  std::vector<std::string> events;
  std::vector<const zeltoDebugInfo*> records;
};

// Writes every event into a shared log as well, so the test sees the order of
// trace points and steps.
class loggingListener : public eventListener {
public:
  explicit loggingListener(std::vector<std::string>* log) : m_log(log) {}
  void notify(int code, void* p1, void*, void*, void*) override {
    if (code == 4000 && p1) {
      m_log->push_back("trace " + str(static_cast<const zeltoDebugInfo*>(p1)->name()));
    } else {
      m_log->push_back("event " + std::to_string(code));
    }
  }

private:
  std::vector<std::string>* m_log;
};

// A graph that only counts how often it was cleared.
class plainGraph : public lxGraph {
public:
  plainGraph() : lxGraph("plainGraph") {}
  void clear() override { ++clears; }
  int clears = 0;
};

// Runs the action and gives "className: message" of the zeltoException it
// throws, "no exception" when it throws none.
template <class Action>
std::string failureOf(Action action) {
  try {
    action();
  } catch (const zeltoException& e) {
    return str(e.className()) + ": " + str(e.message());
  }
  return "no exception";
}

#endif
