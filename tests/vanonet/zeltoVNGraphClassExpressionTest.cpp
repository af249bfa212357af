// The conditions of the module language for directed graphs: what each form
// of text compiles to, what it decides for a graph, and the messages of a
// text that does not compile.

#include "Cache.h"
#include "graphClassTestSupport.h"
#include "lxGraph.h"
#include "zeltoAbortFlag.h"
#include "zeltoException.h"
#include "zeltoModule.h"
#include "zeltoUnit.h"
#include "zeltoVNGraphClassExpression.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

class eventListener;

namespace {

using expression = zeltoVNGraphClassExpression;

// A graph of another class.
class otherGraph : public lxGraph {
public:
  otherGraph() : lxGraph("Other") {}
};

// Units for unit conditions, running the "call" functions of the
// interpreter tests' library: clearGraph empties the graph, refuse fails,
// throwStandard throws a std::runtime_error, nested.step does nothing.
const char* const checksModule =
    "module checks\n"
    "graph class : Vanonet\n"
    "exports transformation unit Wipe;\n"
    "        transformation unit Refuse;\n"
    "        transformation unit Boom;\n"
    "        transformation unit ClearThenBoom;\n"
    "        transformation unit Picky;\n"
    "        transformation unit Strict;\n"
    "        transformation unit notMain\n"
    "realized by\n"
    "transformation unit Wipe\n"
    "  initial : (vertices labeled a, b)\n"
    "  body : call zeltoCallLib.clearGraph\n"
    "  terminal : (edges unlabeled)\n"
    "end;\n"
    "transformation unit Refuse\n"
    "  initial :\n"
    "  body : call zeltoCallLib.refuse\n"
    "  terminal :\n"
    "end;\n"
    "transformation unit Boom\n"
    "  initial :\n"
    "  body : call zeltoCallLib.throwStandard\n"
    "  terminal :\n"
    "end;\n"
    "transformation unit ClearThenBoom\n"
    "  initial :\n"
    "  body : call zeltoCallLib.clearGraph; call zeltoCallLib.throwStandard\n"
    "  terminal :\n"
    "end;\n"
    "transformation unit Picky\n"
    "  initial : (vertices labeled z)\n"
    "  body : call zeltoCallLib.clearGraph\n"
    "  terminal :\n"
    "end;\n"
    "transformation unit Strict\n"
    "  initial :\n"
    "  body : call zeltoCallLib.nested.step\n"
    "  terminal : (vertices labeled z)\n"
    "end;\n"
    "transformation unit Hidden\n"
    "  initial :\n"
    "  body : call zeltoCallLib.clearGraph\n"
    "  terminal :\n"
    "end;\n"
    "transformation unit notMain\n"
    "  initial :\n"
    "  body : call zeltoCallLib.refuse\n"
    "  terminal :\n"
    "end\n"
    "end.\n";

class graphClassExpression : public graphClassTest {
protected:
  // Compiles the text for the module (may be null) with the global
  // environment; null when it does not compile.
  std::unique_ptr<expression> compile(const char* text,
                                      zeltoModule* module = nullptr) {
    auto e = std::make_unique<expression>();
    if (e->parseExpression(module, textString(text), &zeltoGlobalEnvironment) !=
        1) {
      return nullptr;
    }
    return e;
  }

  // Compiles the text and evaluates it on the graph with the abort flag.
  int holds(const char* text, lxGraph* graph, int abortFlag = 0) {
    auto e = compile(text, module);
    EXPECT_NE(e, nullptr) << text;
    if (!e) return -1;
    return e->evaluate(graph, &abortFlag);
  }

  zeltoModule* loadChecks() {
    write("checks.mod", checksModule);
    module = zeltoGlobalEnvironment.findModule("checks");
    EXPECT_NE(module, nullptr) << ::testing::PrintToString(messages());
    return module;
  }

  zeltoModule* module = nullptr;
};

// ---------------------------------------------------------------------------
// Label conditions

TEST_F(graphClassExpression, LabelConditions) {
  struct Case {
    const char* text;
    std::vector<const char*> vertices;
    std::vector<edgeSpec> edges;
    int expected;
  };
  const Case cases[] = {
      {"vertices labeled a, b", {"a", "b", "a"}, {}, 1},
      {"vertices labeled a, b", {"a", ""}, {}, 0},
      {"vertices labeled a,b", {"b", "c"}, {}, 0},
      {"vertices labeled a", {}, {}, 1},
      {"vertices not labeled a", {"b", "", "c"}, {}, 1},
      {"vertices not labeled a, b", {"c", "b"}, {}, 0},
      {"vertices unlabeled", {"", ""}, {}, 1},
      {"vertices unlabeled", {"", "a"}, {}, 0},
      // The edge clause has no "not" of its own.
      {"vertices not labeled a edges labeled b", {"x", "y"}, {{0, 1, "b"}}, 1},
      {"vertices not labeled a edges labeled b", {"a", "y"}, {{0, 1, "b"}}, 0},
      {"vertices not labeled a edges labeled b", {"x", "y"}, {{0, 1, "c"}}, 0},
      {"edges labeled b, c", {"x"}, {{0, 0, "c"}, {0, 0, "b"}}, 1},
      {"edges labeled b, c", {"x"}, {{0, 0, "c"}, {0, 0, ""}}, 0},
      {"edges not labeled b", {"x"}, {{0, 0, "c"}, {0, 0, ""}}, 1},
      {"edges not labeled b", {"x"}, {{0, 0, "b"}}, 0},
      {"edges unlabeled", {"a", "b"}, {}, 1},
      {"edges unlabeled", {"a", "b"}, {{0, 1, ""}}, 1},
      {"edges unlabeled", {"a", "b"}, {{0, 1, ""}, {1, 0, "e"}}, 0},
      {"vertices unlabeled edges unlabeled", {""}, {{0, 0, ""}}, 1},
      {"vertices unlabeled edges unlabeled", {""}, {{0, 0, "e"}}, 0},
      // Labels are compared exactly.
      {"vertices labeled A", {"a"}, {}, 0},
      // Comments and line ends between the tokens.
      {"vertices % only these\n labeled\ta ,\r\n b", {"b"}, {}, 1},
      // The empty condition holds for every directed graph.
      {"", {"a", ""}, {{0, 1, "e"}}, 1},
      {"   ", {"a"}, {}, 1},
      // Only the beginning that the grammar matches is read: an edge clause
      // before a vertex clause ends the condition, and a text beginning
      // with a number is the empty condition.
      {"edges labeled e vertices labeled a", {"b"}, {{0, 0, "e"}}, 1},
      {"42 vertices labeled a", {"b"}, {}, 1},
      // A list ends before a second name without ",".
      {"vertices labeled a b", {"a"}, {}, 1},
      {"vertices labeled a b", {"b"}, {}, 0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Vanonet> g(makeGraph(c.vertices, c.edges));
    const std::string before = describe(*g);
    EXPECT_EQ(holds(c.text, g.get()), c.expected) << c.text;
    EXPECT_EQ(describe(*g), before) << c.text;
  }
  EXPECT_TRUE(messages().empty());
}

TEST_F(graphClassExpression, CompiledCodesAndLists) {
  auto e = compile("vertices not labeled a, b edges labeled c");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->conditionSet(), expression::noVertexLabeledIn |
                                   expression::allEdgesLabeledIn);
  ASSERT_EQ(e->vertexLabels().count(), 2);
  auto& vertexLabels = const_cast<lxList<textString>&>(e->vertexLabels());
  EXPECT_EQ(str(*vertexLabels.at(0)), "a");
  EXPECT_EQ(str(*vertexLabels.at(1)), "b");
  ASSERT_EQ(e->edgeLabels().count(), 1);
  EXPECT_EQ(e->templateGraph(), nullptr);
  EXPECT_EQ(e->unit(), nullptr);

  auto empty = compile("");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->conditionSet(), 0);
}

// A graph whose class is not "Vanonet": every condition, the empty one
// included, throws the runtime error without a unit.
TEST_F(graphClassExpression, GraphOfAnotherClassThrows) {
  otherGraph other;
  for (const char* text : {"", "vertices labeled a", "edges unlabeled"}) {
    auto e = compile(text);
    ASSERT_NE(e, nullptr);
    int abortFlag = 0;
    try {
      e->evaluate(&other, &abortFlag);
      ADD_FAILURE() << "no exception for " << text;
    } catch (const zeltoRuntimeException& x) {
      EXPECT_EQ(str(x.className()), "zeltoVNGraphClassExpression");
      EXPECT_EQ(str(x.message()), "Only directed graph implemented so far!");
      EXPECT_EQ(x.unit(), nullptr);
    }
    EXPECT_THROW(e->evaluate(nullptr, &abortFlag), zeltoRuntimeException);
  }
}

TEST_F(graphClassExpression, AddCondition) {
  expression e;
  lxList<textString> labels;
  labels.append(textString("a"));
  // Code 0 and code 256 are refused, and so is a code already set.
  EXPECT_EQ(e.addCondition(0, nullptr), 0);
  EXPECT_EQ(e.addCondition(expression::reducedCode, nullptr), 0);
  EXPECT_EQ(e.addCondition(expression::allVerticesLabeledIn, &labels), 1);
  EXPECT_EQ(e.addCondition(expression::allVerticesLabeledIn, &labels), 0);
  // The list is copied.
  labels.append(textString("b"));
  EXPECT_EQ(e.vertexLabels().count(), 1);
  EXPECT_EQ(e.addCondition(expression::noEdges, nullptr), 1);
  EXPECT_EQ(e.conditionSet(),
            expression::allVerticesLabeledIn | expression::noEdges);

  // No clause makes code 64: it holds only without edges.
  int abortFlag = 0;
  std::unique_ptr<Vanonet> loop(makeGraph({"a"}, {{0, 0, ""}}));
  std::unique_ptr<Vanonet> lone(makeGraph({"a"}));
  EXPECT_EQ(e.evaluate(loop.get(), &abortFlag), 0);
  EXPECT_EQ(e.evaluate(lone.get(), &abortFlag), 1);
}

// Texts that do not follow the grammar fail without a line of their own:
// a clause cut short, "not" before "unlabeled", a list ending in ",", a
// label that begins with a keyword, "template" without a graph name (not
// the empty condition, nor the clause after it).
TEST_F(graphClassExpression, SyntaxErrors) {
  for (const char* text :
       {"vertices", "edges", "vertices labeled", "edges not unlabeled",
        "vertices not", "vertices labeled a,", "vertices labeled a edges",
        "vertices labeled note", "edges labeled 7", "template", "template 7",
        "template vertices labeled a"}) {
    EXPECT_EQ(compile(text), nullptr) << text;
  }
  EXPECT_TRUE(messages().empty()) << ::testing::PrintToString(messages());
}

// "reduced" has an action that the grammar never reaches: it writes its
// line and stops the parse. Action numbers that the grammar does not use
// stop it too, silently.
TEST_F(graphClassExpression, ReducedAndUnknownActions) {
  expression e;
  EXPECT_EQ(e.action(14), 0);
  EXPECT_EQ(messages(),
            std::vector<std::string>{"reduced not implemented so far"});
  zeltoTestMessages.clear();
  for (int n : {0, 1, 8, 15, 18, 99}) EXPECT_EQ(e.action(n), 0) << n;
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(e.conditionSet(), 0);
}

// The scanner of the condition language drops the quotes of a string token
// and appends the next input character to an escape token; other tokens
// keep their text. The grammar asks for neither kind, so a specification of
// the same codes shows it.
TEST(exprClassScanner, RewritesStringsAndEscapes) {
  exprClassScanner scanner;
  ASSERT_EQ(scanner.compileTokens(
                "$IDENTIFIER : 1001 = LETTER {LETTER}."
                "$STRING : 1002     = \"\\\"\" {LETTER} \"\\\"\"."
                "$INTERNAL : 1003   = \"\\\\\" \"$CHAR$\"."
                "LETTER             = \"a-z\".."),
            1);
  Cache source(64);
  ASSERT_EQ(source.setText("\"ab\" \"\" \\xy cd"), 1);
  scanner.attach(&source);
  struct Step {
    const char* tokenClass;
    int code;
    const char* text;
  };
  const Step steps[] = {{"STRING", 1002, "ab"},
                        {"STRING", 1002, ""},
                        // The escape is the backslash and x; y is appended
                        // and read.
                        {"INTERNAL", 1003, "\\xy"},
                        {"IDENTIFIER", 1001, "cd"}};
  for (const Step& step : steps) {
    EXPECT_EQ(scanner.matchTokenClass(step.tokenClass), step.code)
        << step.tokenClass;
    ASSERT_NE(scanner.token(0), nullptr);
    EXPECT_EQ(scanner.token(0)->text, step.text);
    EXPECT_EQ(scanner.token(0)->code, step.code);
  }
  scanner.detach();
  source.detachText();
}

// ---------------------------------------------------------------------------
// Template conditions

class templateCondition : public graphClassExpression {
protected:
  void SetUp() override {
    graphClassExpression::SetUp();
    // A path a -> b -> c with a back edge c -> a labelled "back".
    std::unique_ptr<Vanonet> t(
        makeGraph({"a", "b", "c"}, {{0, 1, ""}, {1, 2, ""}, {2, 0, "back"}}));
    ASSERT_EQ(t->save(textString("tri.vn")), 1);
  }
};

TEST_F(templateCondition, IsomorphismWithEqualLabels) {
  struct Case {
    const char* what;
    std::vector<const char*> vertices;
    std::vector<edgeSpec> edges;
    int expected;
  };
  const Case cases[] = {
      {"the same graph", {"a", "b", "c"}, {{0, 1, ""}, {1, 2, ""}, {2, 0, "back"}}, 1},
      {"vertices and edges in another order",
       {"c", "a", "b"}, {{0, 1, "back"}, {2, 0, ""}, {1, 2, ""}}, 1},
      {"a vertex label differs", {"a", "b", "d"}, {{0, 1, ""}, {1, 2, ""}, {2, 0, "back"}}, 0},
      {"an edge label differs", {"a", "b", "c"}, {{0, 1, ""}, {1, 2, "x"}, {2, 0, "back"}}, 0},
      {"an edge turned round", {"a", "b", "c"}, {{1, 0, ""}, {1, 2, ""}, {2, 0, "back"}}, 0},
      {"one vertex more", {"a", "b", "c", "d"}, {{0, 1, ""}, {1, 2, ""}, {2, 0, "back"}}, 0},
      {"one edge less", {"a", "b", "c"}, {{0, 1, ""}, {2, 0, "back"}}, 0},
  };
  auto e = compile("template tri");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->conditionSet(), expression::isomorphicToTemplate);
  ASSERT_NE(e->templateGraph(), nullptr);
  EXPECT_EQ(str(e->templateGraph()->getType()), "Vanonet");
  for (const Case& c : cases) {
    std::unique_ptr<Vanonet> g(makeGraph(c.vertices, c.edges));
    int abortFlag = 0;
    EXPECT_EQ(e->evaluate(g.get(), &abortFlag), c.expected) << c.what;
    // Evaluated again, the same answer.
    EXPECT_EQ(e->evaluate(g.get(), &abortFlag), c.expected) << c.what;
  }
}

// A template that cannot be loaded fails the compilation with a line of its
// own; the graph reader's lines stay inside the handler library.
TEST_F(templateCondition, MissingTemplate) {
  EXPECT_EQ(compile("template nowhere"), nullptr);
  EXPECT_EQ(messages(), std::vector<std::string>{"Could not load graph 'nowhere'!!!"});

  zeltoTestMessages.clear();
  write("broken.vn", "no graph at all");
  EXPECT_EQ(compile("template broken"), nullptr);
  EXPECT_EQ(messages(), std::vector<std::string>{"Could not load graph 'broken'!!!"});

  // Without the extension variable the file is "tri." .
  zeltoTestMessages.clear();
  unsetenv("VanonetEXTGRAPH");
  EXPECT_EQ(compile("template tri"), nullptr);
  EXPECT_EQ(messages(), std::vector<std::string>{"Could not load graph 'tri'!!!"});
}

// ---------------------------------------------------------------------------
// Unit conditions

TEST_F(graphClassExpression, UnitConditions) {
  ASSERT_NE(loadChecks(), nullptr);
  struct Case {
    const char* text;
    std::vector<const char*> vertices;
    int abortFlag;
    int expected;
  };
  const Case cases[] = {
      // The unit runs to its end (it empties its copy of the graph).
      {"Wipe", {"a", "b"}, 0, 1},
      // A local unit of the module is found as well.
      {"Hidden", {"q"}, 0, 1},
      // A unit of a module found by its dotted name.
      {"checks.Wipe", {"a"}, 0, 1},
      // Initial condition violated, runtime errors (a "call" turns every
      // exception of its function into one), terminal condition violated.
      {"Wipe", {"a", "c"}, 0, 0},
      {"Refuse", {"a"}, 0, 0},
      {"Picky", {"a"}, 0, 0},
      {"Strict", {"a"}, 0, 0},
      {"Boom", {"a"}, 0, 0},
      {"ClearThenBoom", {"a"}, 0, 0},
      // An abort makes the condition false.
      {"Wipe", {"a", "b"}, 1, 0},
      // With the caller's abort flag set the unit stops after its first
      // statement and never reaches the one that throws.
      {"ClearThenBoom", {"a"}, 1, 0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Vanonet> g(makeGraph(c.vertices, {{0, 0, "e"}}));
    const std::string before = describe(*g);
    auto e = compile(c.text, module);
    ASSERT_NE(e, nullptr) << c.text;
    EXPECT_EQ(e->conditionSet(), expression::unitSucceeds) << c.text;
    ASSERT_NE(e->unit(), nullptr);
    int abortFlag = c.abortFlag;
    EXPECT_EQ(e->evaluate(g.get(), &abortFlag), c.expected) << c.text;
    EXPECT_EQ(abortFlag, c.abortFlag) << c.text;
    // Whatever the unit did, it did to a copy.
    EXPECT_EQ(describe(*g), before) << c.text;
  }
  EXPECT_TRUE(messages().empty()) << ::testing::PrintToString(messages());
}

TEST_F(graphClassExpression, UnitConditionFindsUnitsAtCompileTime) {
  ASSERT_NE(loadChecks(), nullptr);
  auto local = compile("Wipe", module);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->unit(), module->findUnit("Wipe"));
  auto dotted = compile("checks.Hidden");
  ASSERT_NE(dotted, nullptr);
  EXPECT_EQ(dotted->unit(), module->findUnit("Hidden"));

  // Not in the module and no module of that path.
  EXPECT_EQ(compile("Nobody", module), nullptr);
  EXPECT_EQ(compile("nowhere.Wipe", module), nullptr);
  EXPECT_EQ(compile("checks.Nobody"), nullptr);
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "Could not find unit 'Nobody'!!!",
                            "Could not find unit 'nowhere.Wipe'!!!",
                            "Could not find unit 'checks.Nobody'!!!"}));
}

// A unit that records how it was run and then throws what it is told to.
class recordingUnit : public zeltoUnit {
public:
  recordingUnit() : zeltoUnit("Recorder") {}
  void evaluate(lxGraph* graph, zeltoUnit* unit, eventListener* listener,
                int* abortFlag) override {
    ranOn = graph;
    ranAs = unit;
    heard = listener;
    flag = abortFlag;
    vertices = graph ? static_cast<Vanonet*>(graph)->vertexCount() : -1;
    static_cast<Vanonet*>(graph)->addVertex();
    if (toThrow == 1) throw std::runtime_error("out of cheese");
    if (toThrow == 2) throw zeltoException("somewhere", "plain");
    if (toThrow == 3) throw zeltoRuntimeException("somewhere", "runtime", this);
    if (toThrow == 4) throw zeltoNestingLimitReached("somewhere", "deep", this);
  }
  lxGraph* ranOn = nullptr;
  zeltoUnit* ranAs = nullptr;
  eventListener* heard = nullptr;
  int* flag = nullptr;
  int vertices = -1;
  int toThrow = 0;
};

// A directed graph that cannot be copied, as when memory runs out.
class uncopyable : public Vanonet {
public:
  lxGraph* clone() override { return nullptr; }
};

// The unit runs on a copy of the graph, as its own unit, without a listener
// and with the caller's abort flag; the copy is deleted on every way out
// (the leak checker would see one that is not). A runtime error or a
// violated condition makes the condition false; a limit reached, and every
// exception that is not the interpreter's, passes on.
TEST_F(graphClassExpression, UnitRunsOnACopy) {
  recordingUnit unit;
  expression e;
  ASSERT_EQ(e.addCondition(expression::unitSucceeds, &unit), 1);
  std::unique_ptr<Vanonet> g(makeGraph({"a", "b"}));
  int abortFlag = 0;
  EXPECT_EQ(e.evaluate(g.get(), &abortFlag), 1);
  EXPECT_NE(unit.ranOn, nullptr);
  EXPECT_NE(unit.ranOn, static_cast<lxGraph*>(g.get()));
  EXPECT_EQ(unit.ranAs, &unit);
  EXPECT_EQ(unit.heard, nullptr);
  EXPECT_EQ(unit.flag, &abortFlag);
  EXPECT_EQ(unit.vertices, 2);
  EXPECT_EQ(g->vertexCount(), 2);

  unit.toThrow = 1;
  EXPECT_THROW(e.evaluate(g.get(), &abortFlag), std::runtime_error);
  unit.toThrow = 2;
  EXPECT_THROW(e.evaluate(g.get(), &abortFlag), zeltoException);
  unit.toThrow = 3;
  EXPECT_EQ(e.evaluate(g.get(), &abortFlag), 0);
  unit.toThrow = 4;
  EXPECT_THROW(e.evaluate(g.get(), &abortFlag), zeltoNestingLimitReached);
  EXPECT_EQ(g->vertexCount(), 2);

  // No copy (for want of memory), no run: the condition has no answer, and
  // memory running out is what reaches the caller.
  unit.toThrow = 0;
  unit.ranOn = nullptr;
  uncopyable u;
  EXPECT_THROW(e.evaluate(&u, &abortFlag), std::bad_alloc);
  EXPECT_EQ(unit.ranOn, nullptr);
}

// A unit that evaluates its own condition again on the copy it runs on,
// recording how deep that nests and what each level saw pass.
class selfTestingUnit : public zeltoUnit {
public:
  selfTestingUnit() : zeltoUnit("Again") {}
  void evaluate(lxGraph* graph, zeltoUnit*, eventListener*,
                int* abortFlag) override {
    deepest = std::max(deepest, ++depth);
    try {
      condition->evaluate(graph, abortFlag);
    } catch (const zeltoNestingLimitReached& e) {
      --depth;
      ++passed;
      carried = e.unit();
      throw;
    }
    --depth;
  }
  expression* condition = nullptr;
  int depth = 0;
  int deepest = 0;
  int passed = 0;
  zeltoUnit* carried = nullptr;
};

// A unit condition that runs a unit testing the same condition nests only so
// far: at most maxNestedUnitConditions levels, and on a larger graph only as
// many copies as hold maxNestedCopyElements vertices and edges together. The
// condition that would go further throws the error of a limit reached, which
// passes through every level above it, up to the caller.
TEST_F(graphClassExpression, SelfTestingUnitConditionNestsOnlySoFar) {
  struct {
    int vertices;
    int deepest;
    const char* message;
  } cases[] = {
      {2, expression::maxNestedUnitConditions,
       "zeltoVNGraphClassExpression: Transformation units nested too deeply "
       "(more than 1000 levels of unit conditions)"},
      {1000, 250,
       "zeltoVNGraphClassExpression: Transformation units nested too deeply "
       "(the copies of the graph in unit conditions would hold more than "
       "250000 vertices and edges)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vertices);
    selfTestingUnit unit;
    expression e;
    ASSERT_EQ(e.addCondition(expression::unitSucceeds, &unit), 1);
    unit.condition = &e;
    Vanonet g;
    for (int i = 0; i < c.vertices; ++i) g.addVertex();
    // Twice: the counts went back down, so the second evaluation nests as
    // deep.
    for (int run = 1; run <= 2; ++run) {
      int abortFlag = 0;
      std::string stopped;
      try {
        e.evaluate(&g, &abortFlag);
      } catch (const zeltoNestingLimitReached& limit) {
        stopped = str(limit.className()) + ": " + str(limit.message());
        EXPECT_EQ(limit.unit(), &unit);
      }
      EXPECT_EQ(stopped, c.message);
      EXPECT_EQ(unit.deepest, c.deepest);
      EXPECT_EQ(unit.passed, run * c.deepest);
      EXPECT_EQ(unit.depth, 0);
      EXPECT_EQ(unit.carried, &unit);
      EXPECT_EQ(g.vertexCount(), c.vertices);
    }
  }
}

// A unit that runs until the caller's abort flag is set (at most ten
// seconds).
class waitingUnit : public zeltoUnit {
public:
  waitingUnit() : zeltoUnit("Waiting") {}
  void evaluate(lxGraph*, zeltoUnit*, eventListener*, int* abortFlag) override {
    started.store(true);
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!zeltoAbortRequested(abortFlag) &&
           std::chrono::steady_clock::now() < until) {
      std::this_thread::yield();
    }
  }
  std::atomic<bool> started{false};
};

// The console's main thread sets the abort flag at any time, as often as it
// is asked to, while the worker evaluates a unit condition: the condition is
// false, and the flag is read as the atomic it is shared as.
TEST_F(graphClassExpression, AbortSetByAnotherThread) {
  waitingUnit unit;
  expression e;
  ASSERT_EQ(e.addCondition(expression::unitSucceeds, &unit), 1);
  std::unique_ptr<Vanonet> g(makeGraph({"a"}));
  int abortFlag = 0;
  std::atomic<bool> done{false};
  int result = -1;
  std::thread worker([&] {
    result = e.evaluate(g.get(), &abortFlag);
    done.store(true);
  });
  while (!unit.started.load()) std::this_thread::yield();
  while (!done.load()) {
    zeltoSetAbortFlag(&abortFlag, 1);
    std::this_thread::yield();
  }
  worker.join();
  EXPECT_EQ(result, 0);
}

// A unit condition replaces every other code; nothing else is tested then.
TEST_F(graphClassExpression, UnitConditionAlone) {
  recordingUnit unit;
  expression e;
  lxList<textString> labels;
  labels.append(textString("z"));
  ASSERT_EQ(e.addCondition(expression::allVerticesLabeledIn, &labels), 1);
  ASSERT_EQ(e.addCondition(expression::unitSucceeds, &unit), 1);
  EXPECT_EQ(e.conditionSet(), expression::unitSucceeds);
  EXPECT_EQ(e.addCondition(expression::unitSucceeds, &unit), 0);
  std::unique_ptr<Vanonet> g(makeGraph({"a"}));
  int abortFlag = 0;
  EXPECT_EQ(e.evaluate(g.get(), &abortFlag), 1);
}

// A name that begins with a keyword is read as that keyword: "notMain" is
// the empty condition, which holds whatever unit notMain would do.
TEST_F(graphClassExpression, UnitNameBeginningWithAKeyword) {
  ASSERT_NE(loadChecks(), nullptr);
  auto e = compile("notMain", module);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->conditionSet(), 0);
  std::unique_ptr<Vanonet> g(makeGraph({"a"}));
  int abortFlag = 0;
  EXPECT_EQ(e->evaluate(g.get(), &abortFlag), 1);
}

// A module whose condition does not compile fails to parse, with the
// module parser's line; the condition's own line stays in the handler.
TEST_F(graphClassExpression, ModuleWithAFailedCondition) {
  write("bad.mod",
        "module bad\n"
        "graph class : Vanonet\n"
        "exports transformation unit Main\n"
        "realized by\n"
        "transformation unit Main\n"
        "  initial : (template missing)\n"
        "  body : call zeltoCallLib.clearGraph\n"
        "  terminal :\n"
        "end\n"
        "end.\n");
  EXPECT_EQ(zeltoGlobalEnvironment.findModule("bad"), nullptr);
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "Expression 'template missing' contains errors!!!",
                            "Module '" + path("bad.mod") + "' contains errors!!!"}));
}

}  // namespace
