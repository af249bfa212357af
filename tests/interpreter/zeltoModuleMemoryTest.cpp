// Reading a module when memory runs out. This program's allocator counts its
// calls and fails the one it is told to. For each n, a child process looks a
// module up in the global environment with the n-th allocation failing: a
// module that uses another one, exports units, declares several, and has a
// call, applies with alternatives, if and while statements, conditions and
// rules. Every time, the lookup either gives the whole module, exactly as a
// lookup with memory enough gives it, or throws std::bad_alloc without a
// message. Either way a lookup with memory enough then finds (or reads) the
// whole module, runs it to the same result, and the environment holds the
// same modules and rules as after a lookup that never failed: nothing is
// left registered in part, and the environment then deletes whatever it
// holds, as at the program's end, without reading freed memory. Binding a
// graph-class handler is checked the same way.

#include "childProcess.h"
#include "failingAllocator.h"
#include "environmentTestSupport.h"

#include "lxRule.h"
#include "zeltoApplyStatement.h"
#include "zeltoCallStatement.h"
#include "zeltoIfStatement.h"
#include "zeltoModule.h"
#include "zeltoUnit.h"
#include "zeltoWhileStatement.h"

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <new>

using namespace childProcess;
using namespace failingAllocator;

namespace {

// A module used by the one looked up, reached through its dotted unit name.
const char* const usedModule =
    "module memolib\ngraph class : Fake\n"
    "exports transformation unit Twice\nrealized by\n"
    "transformation unit Twice initial : body : apply 2 times inc terminal : end\n"
    "end.\n";

// The run's result does not depend on the random choices: an apply
// statement seeds its generator from the clock.
const char* const moduleUnderTest =
    "module memo\ngraph class : Fake\nuses memolib;\n"
    "exports transformation unit Main; transformation unit Other\n"
    "realized by\n"
    "transformation unit Helper\n"
    "  initial : (yes)\n"
    "  body : apply once inc; apply 2 times inc < dec\n"
    "  terminal :\n"
    "end;\n"
    "transformation unit Main\n"
    "  initial : (yes)\n"
    "  body : call zeltoCallLib.clearGraph;\n"
    "    apply once inc;\n"
    "    apply 3 times inc | inc;\n"
    "    if (below 5) then apply once inc else apply once dec end;\n"
    "    while (below 20) do apply once Helper < inc; apply once memolib.Twice end;\n"
    "    if (no) then apply once dec end\n"
    "  terminal : (below 30)\n"
    "end;\n"
    "transformation unit Other\n"
    "  initial :\n"
    "  body : apply as long as possible dec\n"
    "  terminal :\n"
    "end\n"
    "end.\n";

template <class T>
T* as(zeltoStatement* statement) {
  return dynamic_cast<T*>(statement);
}

// The statements from the first on, one text.
std::string chainOf(zeltoStatement* first) {
  std::string out;
  for (zeltoStatement* s = first; s; s = s->next()) {
    if (as<zeltoCallStatement>(s)) {
      out += " call;";
    } else if (auto* apply = as<zeltoApplyStatement>(s)) {
      out += " apply " + std::to_string(apply->mode()) + "/" +
             std::to_string(apply->passCount()) + "/" + std::to_string(apply->selection());
      for (const zeltoApplyEntry& e : apply->entries())
        out += e.rule ? " rule " + text(e.rule->getName()) : " unit " + text(e.unit->name());
      out += ";";
    } else if (auto* branch = as<zeltoIfStatement>(s)) {
      out += std::string(" if") + (branch->condition() ? "(c)" : "()") + " then" +
             chainOf(branch->thenPart()) + " else" + chainOf(branch->elsePart()) + " end;";
    } else if (auto* loop = as<zeltoWhileStatement>(s)) {
      out += std::string(" while") + (loop->condition() ? "(c)" : "()") + " do" +
             chainOf(loop->body()) + " end;";
    } else {
      out += " kind " + std::to_string(s->kind()) + ";";
    }
  }
  return out;
}

std::string unitsOf(lxList<zeltoUnit*> units) {
  std::string out;
  for (zeltoUnit** u = units.first(); u; u = units.next()) {
    out += "  unit " + text((*u)->name()) + (((*u)->initialCondition()) ? " initial" : "") +
           (((*u)->terminalCondition()) ? " terminal" : "") + ":" + chainOf((*u)->next()) +
           "\n";
  }
  return out;
}

// The environment's modules (by name: a used module read before a lookup
// that failed stays registered, ahead of memo when memo is read again) and
// rules, the module memo as a lookup with
// memory enough gives it (read again when the lookup under test failed),
// and what its unit Main makes of a graph.
std::string environmentContents(lxGraph* (*newGraph)(int), int (*valueOf)(lxGraph*)) {
  zeltoModule* module = zeltoGlobalEnvironment.findModule("memo");
  std::vector<std::string> names;
  for (zeltoModule** m = zeltoGlobalEnvironment.modules().first(); m;
       m = zeltoGlobalEnvironment.modules().next())
    names.push_back(text((*m)->moduleName()));
  std::sort(names.begin(), names.end());
  std::string out = "modules:";
  for (const std::string& name : names) out += " " + name;
  out += "\nrules:";
  for (lxRule** r = zeltoGlobalEnvironment.rules().first(); r;
       r = zeltoGlobalEnvironment.rules().next())
    out += " " + text((*r)->getName());
  out += "\n";
  if (!module) return out + "no module memo\n";
  out += "module " + text(module->moduleName()) + " : " + text(module->graphClassName()) +
         "\nexported:\n" + unitsOf(module->exportedUnits()) + "local:\n" +
         unitsOf(module->localUnits());
  zeltoUnit* main = module->findExportedUnit("Main");
  if (!main) return out + "no unit Main\n";
  lxGraph* graph = newGraph(7);
  main->evaluate(graph, main, nullptr, nullptr);
  out += "run: " + std::to_string(valueOf(graph)) + "\n";
  delete graph;
  return out;
}

// One lookup as the caller sees it.
struct outcome {
  bool died = false;
  bool failed = false;  // the allocation to fail was reached
  bool threw = false;   // std::bad_alloc reached the caller
  bool found = false;   // the lookup gave a module
  bool registered = false;  // that module is the one registered
  std::string messages;
  std::string contents;
};

// What is looked up with the n-th allocation failing.
enum class kind { module, handler };

// Binds the handler Fake in an environment of its own: the handler list
// then holds exactly the library that the lookup gave.
std::string bindHandler(bool& found) {
  zeltoEnvironment environment;
  zeltoLibrary* library = environment.findGraphClassHandler("Fake");
  toFail = -1;
  found = library != nullptr;
  std::string out = "handlers:";
  for (zeltoHandlerEntry* e = environment.handlers().first(); e;
       e = environment.handlers().next())
    out += " " + text(e->className) + (e->library == library ? " (given)" : "");
  return out + "\n";
}

outcome lookUpFailing(kind k, long n, lxGraph* (*newGraph)(int), int (*valueOf)(lxGraph*)) {
  outcome out;
  toFail = n;
  hasFailed = false;
  try {
    if (k == kind::handler) {
      out.contents = bindHandler(out.found);
      out.registered = true;
    } else {
      zeltoModule* given = zeltoGlobalEnvironment.findModule("memo");
      out.found = given != nullptr;
      toFail = -1;
      for (zeltoModule** m = zeltoGlobalEnvironment.modules().first(); m;
           m = zeltoGlobalEnvironment.modules().next())
        if (*m == given) out.registered = true;
    }
  } catch (const std::bad_alloc&) {
    out.threw = true;
  }
  toFail = -1;
  out.failed = hasFailed;
  for (const std::string& line : zeltoTestMessages.lines) out.messages += line + "\n";
  if (k == kind::module) out.contents = environmentContents(newGraph, valueOf);
  return out;
}

// What is wrong with the lookup's outcome, or the empty text when it is
// whole or a clean failure.
std::string fault(const outcome& o, const outcome& whole) {
  if (o.died) return "the child died";
  if (!o.messages.empty()) return "messages:\n" + o.messages;
  if (o.threw) {
    if (!o.failed) return "threw with memory enough";
    // A handler's environment is gone with the exception.
    if (!o.contents.empty() && o.contents != whole.contents)
      return "threw, leaving\n" + o.contents + "instead of\n" + whole.contents;
    return "";
  }
  if (!o.found) return "gave null";
  if (!o.registered) return "gave a module that is not registered";
  if (o.contents != whole.contents)
    return "gave\n" + o.contents + "instead of\n" + whole.contents;
  return "";
}

class moduleMemoryTest : public environmentTest {
protected:
  outcome inChild(kind k, long n) {
    outcome o;
    o.died = true;
    auto newGraph = fake<lxGraph* (*)(int)>("fakeNewGraph");
    auto value = fake<int (*)(lxGraph*)>("fakeGraphValue");
    const auto text = finishChild(startChild([&] {
      const outcome made = lookUpFailing(k, n, newGraph, value);
      // The child ends as the program does: the environment deletes every
      // module it holds, those that a failed lookup left behind included.
      // A child that cannot do so dies, and its lookup is at fault.
      zeltoGlobalEnvironment.clear();
      return field(std::to_string(made.failed)) + field(std::to_string(made.threw)) +
             field(std::to_string(made.found)) +
             field(std::to_string(made.registered)) + field(made.messages) + field(made.contents);
    }));
    if (text == nullptr || text->empty()) return o;
    std::size_t at = 0;
    o.died = false;
    o.failed = takeField(*text, at) == "1";
    o.threw = takeField(*text, at) == "1";
    o.found = takeField(*text, at) == "1";
    o.registered = takeField(*text, at) == "1";
    o.messages = takeField(*text, at);
    o.contents = takeField(*text, at);
    return o;
  }

  // The lookups with the n-th allocation failing for n = first, first +
  // step, ..., each in a child of its own, up to the first n at which no
  // allocation fails: n, whether the allocation was reached, and the fault,
  // for each.
  std::string check(kind k, const outcome& whole, long first, long step) {
    std::string out;
    for (long n = first; n < 1000000; n += step) {
      const outcome o = inChild(k, n);
      const std::string wrong = fault(o, whole);
      out += field(std::to_string(n)) + field(o.failed ? "1" : "0") + field(wrong);
      if (!o.failed) break;
    }
    return out;
  }
};

// The processes that fork the lookups' children, run side by side.
const long sideBySide = childProcess::workersSideBySide();

TEST_F(moduleMemoryTest, AModuleIsWholeOrFailsWhicheverAllocationFails) {
  write("memolib.mod", usedModule);
  write("memo.mod", moduleUnderTest);
  // The first exception of a process makes the unwinder read its tables:
  // done here once for all children.
  try {
    throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
  }
  // Everything a process makes at its first lookup and keeps (the grammars
  // of the module language, the handler, the library of the call) is made
  // here, so that each child reads the modules as a process does after its
  // first module.
  ASSERT_NE(zeltoGlobalEnvironment.findModule("memo"), nullptr) << testing::PrintToString(lines());
  void* callLibrary = ::dlopen("libzeltoCallLib.so", RTLD_NOW);
  ASSERT_NE(callLibrary, nullptr);
  zeltoGlobalEnvironment.clear();
  zeltoGlobalEnvironment.takeModified();
  *zeltoMessages << std::string(1000, '-').c_str() << '\n';
  std::vector<std::string>().swap(lines());

  for (const kind k : {kind::module, kind::handler}) {
    const char* what = k == kind::module ? "module" : "handler";
    const outcome whole = inChild(k, -1);
    ASSERT_FALSE(whole.died) << what;
    ASSERT_TRUE(whole.found) << what;
    ASSERT_FALSE(whole.threw) << what;
    ASSERT_EQ(whole.messages, "") << what;
    // What the lookup is meant to give, so that a part of it missing shows.
    if (k == kind::module) {
      EXPECT_EQ(whole.contents,
                "modules: memo memolib\n"
                "rules: dec inc\n"
                "module memo : Fake\n"
                "exported:\n"
                "  unit Other: apply 1/1/0 rule dec;\n"
                "  unit Main initial terminal: call; apply 0/1/0 rule inc; "
                "apply 2/3/0 rule inc rule inc; "
                "if(c) then apply 0/1/0 rule inc; else apply 0/1/0 rule dec; end; "
                "while(c) do apply 0/1/1 unit Helper rule inc; apply 0/1/0 unit Twice; end; "
                "if(c) then apply 0/1/0 rule dec; else end;\n"
                "local:\n"
                "  unit Helper initial: apply 0/1/0 rule inc; apply 2/2/1 rule inc rule dec;\n"
                "run: 20\n");
    } else {
      EXPECT_EQ(whole.contents, "handlers: Fake (given)\n");
    }

    // Each worker takes every sideBySide-th n and forks the children for
    // them itself.
    std::vector<child> workers;
    for (long w = 0; w < sideBySide; ++w)
      workers.push_back(startChild([&, w] { return check(k, whole, w, sideBySide); }));
    std::vector<std::unique_ptr<std::string>> reports;
    for (const child& w : workers) reports.push_back(finishChild(w));
    long failures = 0;
    long end = -1;
    long faultAt = -1;
    std::string firstFault;
    std::map<long, std::string> faults;  // by n, the first line of each
    for (const auto& report : reports) {
      ASSERT_NE(report, nullptr) << what << ": a worker died";
      for (std::size_t at = 0; at < report->size();) {
        const long n = std::stol(takeField(*report, at));
        const bool failed = takeField(*report, at) == "1";
        const std::string wrong = takeField(*report, at);
        if (!wrong.empty()) faults[n] = wrong.substr(0, wrong.find('\n'));
        if (!wrong.empty() && (faultAt < 0 || n < faultAt)) {
          faultAt = n;
          firstFault = wrong;
        }
        if (failed)
          ++failures;
        else if (end < 0 || n < end)
          end = n;
      }
    }
    std::string all;
    for (const auto& [n, wrong] : faults) all += "\n  " + std::to_string(n) + ": " + wrong;
    ASSERT_EQ(faultAt, -1) << what << ", allocation " << faultAt << ": " << firstFault
                           << "\nall faults:" << all;
    // Every allocation of the lookup failed once, up to its end.
    EXPECT_GT(end, 1) << what;
    EXPECT_EQ(failures, end) << what;
  }
  ::dlclose(callLibrary);
}

}  // namespace
