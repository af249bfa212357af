// The graph class "Fake" of the tests, a graph-class handler library
// (Fake.gc) with the four handler exports.
//
// A Fake graph is a counter: its file holds "fake <value>". A Fake rule adds
// its step to the counter as long as the sum stays within its limit; its file
// holds "<rule name> <class name> <step> <limit>", so a test can write rules
// of another class or with a name of their own. Conditions are the texts
// "yes", "no", "" (holds), "below <n>" (the counter is below n) and
// "unit <name>" (the unit, found at compile time in the module or by its
// dotted name, runs without error on a copy of the graph); "throw" throws an
// interpreter exception; any other text is refused. A graph or rule file
// whose text is "throw", and a save to a file name ending in "throw", throw
// an interpreter exception as well; a graph file "throw other" throws one of
// the standard library. The library also tells the tests what it was handed last.

#include "lxGraph.h"
#include "lxRule.h"
#include "messageStream.h"
#include "zeltoEnvironment.h"
#include "zeltoException.h"
#include "zeltoGraphClassExpression.h"
#include "zeltoHandlerInterface.h"
#include "zeltoModule.h"
#include "zeltoUnit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// The messages of this library go nowhere.
messageStream fakeMessages;

std::string lastConditionText;
zeltoModule* lastModule = nullptr;
zeltoEnvironment* lastEnvironment = nullptr;
int liveConditions = 0;
int ruleLoads = 0;

// Set when the library's static objects are destroyed (when it is unloaded,
// or at process end). Objects the library made must be deleted before: their
// destructors may rely on the library's statics.
bool libraryEnded = false;
struct endMarker {
  ~endMarker() { libraryEnded = true; }
} marker;

void checkLibraryAlive(const char* what) {
  if (libraryEnded) {
    std::fprintf(stderr, "A %s of Fake.gc was deleted after the library ended\n", what);
    std::abort();
  }
}

std::string str(const textString* s) {
  return s && s->length() ? std::string(s->text()) : std::string();
}

// The first line of the file, without its line end; empty when the file
// cannot be read.
std::string firstLineOf(const textString* fileName) {
  std::FILE* file = std::fopen(str(fileName).c_str(), "r");
  if (!file) return std::string();
  char line[256] = {0};
  if (!std::fgets(line, sizeof line, file)) line[0] = 0;
  std::fclose(file);
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

class fakeRule : public lxRule {
public:
  fakeRule(const char* name, const char* className, int step, int limit)
      : lxRule(className), step(step), limit(limit) {
    setName(name);
  }
  ~fakeRule() override { checkLibraryAlive("rule"); }
  int isConsistent() override { return 1; }
  int step;
  int limit;
};

class fakeGraph : public lxGraph {
public:
  explicit fakeGraph(int value) : lxGraph("Fake"), value(value) {}

  lxGraph* clone() override { return new fakeGraph(value); }
  int isEmpty() override { return value == 0; }
  void clear() override { value = 0; }

  int applyRule(lxRule* rule, std::int32_t, eventListener*) override {
    if (!rule) return lxNoRule;
    if (!rule->isType("Fake")) return lxForeignRule;
    auto* r = static_cast<fakeRule*>(rule);
    if (value + r->step > r->limit || value + r->step < 0) return lxNoOccurrence;
    value += r->step;
    return lxApplied;
  }

  int save(const textString& fileName) override {
    if (fileName.length() == 0) return 0;
    std::FILE* file = std::fopen(fileName.text(), "w");
    if (!file) return 0;
    std::fprintf(file, "fake %d\n", value);
    return std::fclose(file) == 0 ? 1 : 0;
  }

  int value;
};

class fakeCondition : public zeltoGraphClassExpression {
public:
  enum kind { always, never, below, unitRuns };
  fakeCondition(kind k, int bound, zeltoUnit* unit)
      : m_kind(k), m_bound(bound), m_unit(unit) {
    ++liveConditions;
  }
  ~fakeCondition() override {
    checkLibraryAlive("condition");
    --liveConditions;
  }

  int evaluate(lxGraph* graph, int* abortFlag) override {
    if (!graph || !graph->isType("Fake")) {
      throw zeltoRuntimeException("fakeCondition", "Only fake graphs here!",
                                  nullptr);
    }
    auto* g = static_cast<fakeGraph*>(graph);
    switch (m_kind) {
      case always: return 1;
      case never: return 0;
      case below: return g->value < m_bound ? 1 : 0;
      case unitRuns: {
        lxGraph* copy = g->clone();
        int result = 1;
        try {
          m_unit->evaluate(copy, m_unit, nullptr, abortFlag);
        } catch (const zeltoRuntimeException&) {
          result = 0;
        } catch (const zeltoInitialConditionViolated&) {
          result = 0;
        } catch (const zeltoTerminalConditionViolated&) {
          result = 0;
        }
        delete copy;
        return result;
      }
    }
    return 0;
  }

private:
  kind m_kind;
  int m_bound;
  zeltoUnit* m_unit;
};

}  // namespace

messageStream* zeltoMessages = &fakeMessages;

ZELTO_HANDLER_EXPORT lxGraph* gcLoadGraph(const textString* fileName) {
  const std::string contents = firstLineOf(fileName);
  if (contents == "throw") {
    throw zeltoException("fakeGraphClass", "thrown while reading a graph");
  }
  if (contents == "throw other") throw std::runtime_error("not an interpreter exception");
  int value = 0;
  return std::sscanf(contents.c_str(), "fake %d", &value) == 1 ? new fakeGraph(value)
                                                               : nullptr;
}

ZELTO_HANDLER_EXPORT int gcSaveGraph(lxGraph* graph,
                                     const textString* fileName) {
  const std::string name = str(fileName);
  if (name.size() >= 5 && name.compare(name.size() - 5, 5, "throw") == 0) {
    throw zeltoException("fakeGraphClass", "thrown while writing a graph");
  }
  return graph && fileName ? graph->save(*fileName) : 0;
}

ZELTO_HANDLER_EXPORT lxRule* gcLoadGraphRule(const textString* fileName) {
  ++ruleLoads;
  if (firstLineOf(fileName) == "throw") {
    throw zeltoException("fakeGraphClass", "thrown while reading a rule");
  }
  std::FILE* file = std::fopen(str(fileName).c_str(), "r");
  if (!file) return nullptr;
  char name[128];
  char className[128];
  int step = 0;
  int limit = 0;
  const int read =
      std::fscanf(file, "%127s %127s %d %d", name, className, &step, &limit);
  std::fclose(file);
  return read == 4 ? new fakeRule(name, className, step, limit) : nullptr;
}

ZELTO_HANDLER_EXPORT zeltoGraphClassExpression* gcGraphClassExpression(
    zeltoModule* module, const textString* text,
    zeltoEnvironment* environment) {
  const std::string t = str(text);
  lastConditionText = t;
  lastModule = module;
  lastEnvironment = environment;
  if (t.empty() || t == "yes") {
    return new fakeCondition(fakeCondition::always, 0, nullptr);
  }
  if (t == "no") return new fakeCondition(fakeCondition::never, 0, nullptr);
  if (t == "throw") {
    throw zeltoException("fakeGraphClass", "thrown while compiling");
  }
  if (t.rfind("below ", 0) == 0) {
    return new fakeCondition(fakeCondition::below, std::atoi(t.c_str() + 6),
                             nullptr);
  }
  if (t.rfind("unit ", 0) == 0) {
    const textString name(t.c_str() + 5);
    zeltoUnit* unit = module ? module->findUnit(name) : nullptr;
    if (!unit && environment) unit = environment->findUnit(name, "");
    if (!unit) return nullptr;
    return new fakeCondition(fakeCondition::unitRuns, 0, unit);
  }
  return nullptr;
}

// What the tests ask the library.
ZELTO_HANDLER_EXPORT const char* fakeLastConditionText() {
  return lastConditionText.c_str();
}
ZELTO_HANDLER_EXPORT zeltoModule* fakeLastModule() { return lastModule; }
ZELTO_HANDLER_EXPORT zeltoEnvironment* fakeLastEnvironment() {
  return lastEnvironment;
}
ZELTO_HANDLER_EXPORT int fakeLiveConditions() { return liveConditions; }
ZELTO_HANDLER_EXPORT int fakeRuleLoads() { return ruleLoads; }
ZELTO_HANDLER_EXPORT int fakeGraphValue(lxGraph* graph) {
  return graph && graph->isType("Fake") ? static_cast<fakeGraph*>(graph)->value
                                        : -1;
}
ZELTO_HANDLER_EXPORT lxGraph* fakeNewGraph(int value) {
  return new fakeGraph(value);
}
