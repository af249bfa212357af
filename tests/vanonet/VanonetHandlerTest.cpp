// The handler library Vanonet.gc as the interpreter uses it: loaded with
// dlopen (RTLD_NOW | RTLD_LOCAL, by its absolute path) and bound by name.
// Checked here: which names it exports, what each export does, and that the
// library keeps its globals to itself while its objects and exceptions
// cross into the program that loaded it.

#include "VanonetRule.h"
#include "elfFile.h"
#include "graphClassTestSupport.h"
#include "lxAttribute.h"
#include "lxRule.h"
#include "zeltoException.h"
#include "zeltoGraphClassExpression.h"
#include "zeltoHandlerInterface.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using elfFile::exportedNames;
using elfFile::runPaths;

// Vanonet.gc, loaded as the interpreter loads a handler, with its exports.
class handlerLibrary {
public:
  handlerLibrary() : m_handle(dlopen(ZELTO_VANONET_FILE, RTLD_NOW | RTLD_LOCAL)) {
    if (!m_handle) return;
    loadGraph = reinterpret_cast<gcLoadGraphFunction>(symbol("gcLoadGraph"));
    saveGraph = reinterpret_cast<gcSaveGraphFunction>(symbol("gcSaveGraph"));
    loadGraphRule =
        reinterpret_cast<gcLoadGraphRuleFunction>(symbol("gcLoadGraphRule"));
    graphClassExpression = reinterpret_cast<gcGraphClassExpressionFunction>(
        symbol("gcGraphClassExpression"));
  }
  ~handlerLibrary() {
    if (m_handle) dlclose(m_handle);
  }
  handlerLibrary(const handlerLibrary&) = delete;
  handlerLibrary& operator=(const handlerLibrary&) = delete;

  bool loaded() const { return m_handle != nullptr; }
  void* symbol(const char* name) const { return dlsym(m_handle, name); }

  gcLoadGraphFunction loadGraph = nullptr;
  gcSaveGraphFunction saveGraph = nullptr;
  gcLoadGraphRuleFunction loadGraphRule = nullptr;
  gcGraphClassExpressionFunction graphClassExpression = nullptr;

private:
  void* m_handle;
};

struct graphDeleter {
  void operator()(lxGraph* g) const { delete g; }
};
using graphPtr = std::unique_ptr<lxGraph, graphDeleter>;
struct ruleDeleter {
  void operator()(lxRule* r) const { delete r; }
};
using rulePtr = std::unique_ptr<lxRule, ruleDeleter>;
struct conditionDeleter {
  void operator()(zeltoGraphClassExpression* c) const { delete c; }
};
using conditionPtr = std::unique_ptr<zeltoGraphClassExpression, conditionDeleter>;

class otherGraph : public lxGraph {
public:
  otherGraph() : lxGraph("Other") {}
};

// A rule that relabels a vertex a as b and writes a position without an
// expression on it.
const char* const relabelRule =
    "directed graphrule relabel\n"
    "{\n"
    "  left-hand side { vertex 1 { label a } }\n"
    "  interface { vertex 1 <-> 1 }\n"
    "  right-hand side { vertex 1 { label b vector position = (9 9 9) } }\n"
    "}\n";

class VanonetHandler : public graphClassTest {
protected:
  void SetUp() override {
    graphClassTest::SetUp();
    ASSERT_TRUE(library.loaded()) << dlerror();
  }

  // A graph with a vertex a at (1 2 3), a vertex c and an edge between
  // them, saved by the test's own copy of the graph format.
  std::string writeGraph(const std::string& name) {
    std::unique_ptr<Vanonet> g(makeGraph({"a", "c"}, {{0, 1, "e"}}));
    VanonetVertex* a = *g->vertices().first();
    vector<double> at(3);
    at[0] = 1;
    at[1] = 2;
    at[2] = 3;
    a->addAttribute(new lxVectorAttribute(textString("position"), at));
    a->addAttribute(new lxStringAttribute(textString("name"), textString("x y")));
    EXPECT_EQ(g->save(textString(path(name).c_str())), 1);
    return path(name);
  }

  handlerLibrary library;
};

TEST_F(VanonetHandler, ExportsExactlyTheFourHandlerFunctions) {
  EXPECT_EQ(exportedNames(ZELTO_VANONET_FILE),
            (std::vector<std::string>{"gcGraphClassExpression", "gcLoadGraph",
                                      "gcLoadGraphRule", "gcSaveGraph"}));
  // Its own exports are bound inside it, never through the loader.
  EXPECT_EQ(elfFile::ownNamesBoundByTheLoader(ZELTO_VANONET_FILE),
            std::vector<std::string>{});
  EXPECT_NE(library.loadGraph, nullptr);
  EXPECT_NE(library.saveGraph, nullptr);
  EXPECT_NE(library.loadGraphRule, nullptr);
  EXPECT_NE(library.graphClassExpression, nullptr);
  // The library's own globals and classes stay private to it.
  for (const char* name :
       {"zeltoMessages", "lxAttributeNames", "zeltoGlobalEnvironment",
        "_ZN7Vanonet9addVertexEv", "_ZTI14zeltoException",
        "_ZTI21zeltoRuntimeException"}) {
    EXPECT_EQ(library.symbol(name), nullptr) << name;
  }
}

// Libraries that the library's own code opens by a bare name are looked for
// beside it, never in the current directory (which an empty run path entry
// would add).
// A build with clang's sanitizers names the directory of their shared
// runtime first.
TEST_F(VanonetHandler, RunPathIsTheLibrarysOwnDirectory) {
#ifdef ZELTO_SANITIZER_RUNTIME_DIR
  const std::vector<std::string> own{std::string(ZELTO_SANITIZER_RUNTIME_DIR) + ":$ORIGIN"};
#else
  const std::vector<std::string> own{"$ORIGIN"};
#endif
  EXPECT_EQ(runPaths(ZELTO_VANONET_FILE), own);
#ifdef ZELTO_CPU_FILE
  // The console program beside it: no empty entry, which would stand for
  // the current directory.
  EXPECT_EQ(runPaths(ZELTO_CPU_FILE), own);
#endif
}

TEST_F(VanonetHandler, LoadAndSaveGraphs) {
  const std::string file = writeGraph("g.vn");
  const textString fileName(file.c_str());
  graphPtr g(library.loadGraph(&fileName));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(str(g->getType()), "Vanonet");
  // The graph is a Vanonet, the same class on both sides.
  EXPECT_EQ(describe(*static_cast<Vanonet*>(g.get())), "a,c,|a->c:e,");

  const textString copy(path("copy.vn").c_str());
  EXPECT_EQ(library.saveGraph(g.get(), &copy), 1);
  EXPECT_EQ(read(path("copy.vn")), read(file));

  // A graph made here is saved through its own class's save.
  std::unique_ptr<Vanonet> mine(makeGraph({"m"}));
  const textString mineFile(path("mine.vn").c_str());
  EXPECT_EQ(library.saveGraph(mine.get(), &mineFile), 1);
  EXPECT_EQ(read(path("mine.vn")), "directed graph\n{\n\n\tvertex 1 {\n\t\tlabel m\n\t}\n\n}\n");

  // Failures: nothing is handed out and no message reaches this program.
  const textString missing(path("missing.vn").c_str());
  EXPECT_EQ(library.loadGraph(&missing), nullptr);
  write("broken.vn", "directed graph { edge 1 -> 2 }");
  const textString broken(path("broken.vn").c_str());
  EXPECT_EQ(library.loadGraph(&broken), nullptr);
  const textString noDirectory(path("no/such/dir.vn").c_str());
  EXPECT_EQ(library.saveGraph(g.get(), &noDirectory), 0);
  EXPECT_EQ(library.loadGraph(nullptr), nullptr);
  EXPECT_EQ(library.saveGraph(nullptr, &copy), 0);
  EXPECT_EQ(library.saveGraph(g.get(), nullptr), 0);
  EXPECT_TRUE(messages().empty()) << ::testing::PrintToString(messages());
}

TEST_F(VanonetHandler, LoadRules) {
  // The rule as the test's own copy of the rule class writes it.
  write("relabel.vrule", relabelRule);
  VanonetRule mine;
  ASSERT_EQ(mine.load(textString(path("relabel.vrule").c_str())), 1);
  ASSERT_EQ(mine.save(textString(path("mine.vrule").c_str())), 1);

  const textString file(path("mine.vrule").c_str());
  rulePtr rule(library.loadGraphRule(&file));
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(str(rule->getType()), "VanonetRule");
  EXPECT_EQ(str(rule->getName()), "relabel");
  EXPECT_EQ(rule->isConsistent(), 1);
  ASSERT_EQ(static_cast<VanonetRule*>(rule.get())
                ->save(textString(path("again.vrule").c_str())),
            1);
  EXPECT_EQ(read(path("again.vrule")), read(path("mine.vrule")));

  const textString missing(path("missing.vrule").c_str());
  EXPECT_EQ(library.loadGraphRule(&missing), nullptr);
  write("broken.vrule", "directed graphrule r { left-hand side { vertex x } }");
  const textString broken(path("broken.vrule").c_str());
  EXPECT_EQ(library.loadGraphRule(&broken), nullptr);
  EXPECT_EQ(library.loadGraphRule(nullptr), nullptr);
  EXPECT_TRUE(messages().empty()) << ::testing::PrintToString(messages());
}

// The library registers "position" in its own set of attribute names, so a
// rule applied by its code keeps the host vertex's position; this program's
// set stays empty, so the same rule applied here copies the rule's.
TEST_F(VanonetHandler, PositionIsRegisteredInsideTheLibraryOnly) {
  EXPECT_EQ(lxAttributeNames.find(textString("position")), nullptr);
  write("relabel.vrule", relabelRule);
  const textString ruleFile(path("relabel.vrule").c_str());
  rulePtr rule(library.loadGraphRule(&ruleFile));
  ASSERT_NE(rule, nullptr);

  const std::string file = writeGraph("g.vn");
  const textString graphFile(file.c_str());
  graphPtr theirs(library.loadGraph(&graphFile));
  ASSERT_NE(theirs, nullptr);
  ASSERT_EQ(theirs->applyRule(rule.get(), 1, nullptr), 0);
  const textString theirsFile(path("theirs.vn").c_str());
  ASSERT_EQ(library.saveGraph(theirs.get(), &theirsFile), 1);
  const std::string theirsText = read(path("theirs.vn"));
  EXPECT_NE(theirsText.find("label b\n\t\tvector position = (1 2 3)"),
            std::string::npos)
      << theirsText;

  Vanonet ours;
  ASSERT_EQ(ours.load(graphFile), 1);
  ASSERT_EQ(ours.applyRule(rule.get(), 1, nullptr), 0);
  ASSERT_EQ(ours.save(textString(path("ours.vn").c_str())), 1);
  const std::string oursText = read(path("ours.vn"));
  EXPECT_NE(oursText.find("vector position = (9 9 9)"), std::string::npos)
      << oursText;
  EXPECT_EQ(lxAttributeNames.find(textString("position")), nullptr);
}

// Conditions made by the library are evaluated here; the runtime error of
// a graph of another class, thrown by the library's code, is caught here as
// the interpreter's own exception class.
TEST_F(VanonetHandler, GraphClassExpressions) {
  const textString text("vertices labeled a, c edges labeled e");
  conditionPtr condition(
      library.graphClassExpression(nullptr, &text, &zeltoGlobalEnvironment));
  ASSERT_NE(condition, nullptr);
  std::unique_ptr<Vanonet> yes(makeGraph({"a", "c"}, {{0, 1, "e"}}));
  std::unique_ptr<Vanonet> no(makeGraph({"a", "d"}, {{0, 1, "e"}}));
  int abortFlag = 0;
  EXPECT_EQ(condition->evaluate(yes.get(), &abortFlag), 1);
  EXPECT_EQ(condition->evaluate(no.get(), &abortFlag), 0);

  otherGraph other;
  try {
    condition->evaluate(&other, &abortFlag);
    ADD_FAILURE() << "no exception";
  } catch (const zeltoRuntimeException& x) {
    EXPECT_EQ(str(x.className()), "zeltoVNGraphClassExpression");
    EXPECT_EQ(str(x.message()), "Only directed graph implemented so far!");
    EXPECT_EQ(x.unit(), nullptr);
  }
  // Also as the base class.
  EXPECT_THROW(condition->evaluate(&other, &abortFlag), zeltoException);

  // A template graph loaded through this program's environment, which binds
  // the library as the handler of "Vanonet" along zeltoGraphClasses.
  writeGraph("shape.vn");
  const textString templateText("template shape");
  conditionPtr shape(library.graphClassExpression(nullptr, &templateText,
                                                  &zeltoGlobalEnvironment));
  ASSERT_NE(shape, nullptr);
  // Attributes are not compared.
  EXPECT_EQ(shape->evaluate(yes.get(), &abortFlag), 1);
  EXPECT_EQ(shape->evaluate(no.get(), &abortFlag), 0);
  std::unique_ptr<Vanonet> same(makeGraph({"c", "a"}, {{1, 0, "e"}}));
  EXPECT_EQ(shape->evaluate(same.get(), &abortFlag), 1);

  // Texts with errors give null; the library's lines stay inside it.
  for (const char* bad : {"template nowhere", "Nobody", "nowhere.Main",
                          "vertices labeled", "edges not unlabeled"}) {
    const textString badText(bad);
    EXPECT_EQ(library.graphClassExpression(nullptr, &badText,
                                           &zeltoGlobalEnvironment),
              nullptr)
        << bad;
  }
  EXPECT_EQ(library.graphClassExpression(nullptr, nullptr,
                                         &zeltoGlobalEnvironment),
            nullptr);
  EXPECT_TRUE(messages().empty()) << ::testing::PrintToString(messages());
}

// Loads the library three times into this process, with nothing else
// holding it: each load sets it up anew (a rule applied by its code keeps the
// host vertex's position), each unload takes it out of the process. The
// files go into dir. Gives 0, or 1 after a line saying what went wrong.
int loadAndUnloadThreeTimesIn(const std::string& dir) {
  auto fail = [](const char* what) {
    std::fprintf(stderr, "%s\n", what);
    return 1;
  };
  std::ofstream(dir + "/relabel.vrule") << relabelRule;
  {
    std::unique_ptr<Vanonet> g(makeGraph({"a"}));
    vector<double> at(3);
    at[0] = 1;
    at[1] = 2;
    at[2] = 3;
    (*g->vertices().first())
        ->addAttribute(new lxVectorAttribute(textString("position"), at));
    if (g->save(textString((dir + "/g.vn").c_str())) != 1) return fail("no graph file");
  }
  const textString graphFile((dir + "/g.vn").c_str());
  const textString ruleFile((dir + "/relabel.vrule").c_str());
  const textString outFile((dir + "/out.vn").c_str());
  for (int i = 0; i < 3; ++i) {
    {
      handlerLibrary library;
      if (!library.loaded()) return fail("not loaded");
      graphPtr g(library.loadGraph(&graphFile));
      rulePtr rule(library.loadGraphRule(&ruleFile));
      if (!g || !rule) return fail("graph or rule not read");
      if (g->applyRule(rule.get(), 1, nullptr) != 0) return fail("rule not applied");
      if (library.saveGraph(g.get(), &outFile) != 1) return fail("graph not saved");
      std::ifstream in(dir + "/out.vn");
      std::stringstream text;
      text << in.rdbuf();
      if (text.str().find("label b\n\t\tvector position = (1 2 3)") ==
          std::string::npos) {
        return fail("position not kept");
      }
    }
    void* still = dlopen(ZELTO_VANONET_FILE, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (still) return fail("still loaded after the last dlclose");
  }
  return 0;
}

// Exits with the status of loadAndUnloadThreeTimesIn, its temporary
// directory removed.
[[noreturn]] void loadAndUnloadThreeTimes() {
  int status = 1;
  {
    temporaryDirectory scratch("zeltoGcUnload");
    status = loadAndUnloadThreeTimesIn(scratch.path());
  }
  std::exit(status);
}

// Run in a fresh copy of this program, where no earlier test has bound the
// library (the test environment keeps the handlers it bound).
TEST(VanonetHandlerLibrary, LoadsAndUnloadsCompletely) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(loadAndUnloadThreeTimes(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
