#ifndef RULE_TEST_SUPPORT_H
#define RULE_TEST_SUPPORT_H

// Rules and a graph of the tests' own, whose rule applications answer the
// statuses a test scripts for each rule.

#include "lxRule.h"
#include "statementTestSupport.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

class testRule : public lxRule {
public:
  explicit testRule(const char* name) : lxRule("testRule") { setName(name); }
};

class testGraph : public lxGraph {
public:
  testGraph() : lxGraph("testGraph") {}

  // The statuses a rule answers: the listed ones in order, then `then` for
  // every later application.
  void script(lxRule* rule, std::deque<int> answers, int then) {
    m_scripts[rule] = Script{std::move(answers), then};
  }

  int applyRule(lxRule* rule, std::int32_t mode, eventListener* listener) override {
    modes.push_back(mode);
    int status = 1;
    if (rule) {
      Script& s = m_scripts[rule];
      if (s.answers.empty()) {
        status = s.then;
      } else {
        status = s.answers.front();
        s.answers.pop_front();
      }
      if (log) log->push_back(str(rule->getName()) + ":" + std::to_string(status));
      if (status == 0) ++applied[str(rule->getName())];
    }
    if (listener) listener->notify(2001, rule, nullptr, nullptr, nullptr);
    ++attempts;
    if (afterApply) afterApply(status);
    return status;
  }

  std::vector<std::string>* log = nullptr;
  std::vector<std::int32_t> modes;
  std::map<std::string, int> applied;
  int attempts = 0;
  std::function<void(int status)> afterApply;

private:
  struct Script {
    std::deque<int> answers;
    int then = 3;
  };
  std::map<lxRule*, Script> m_scripts;
};

#endif
