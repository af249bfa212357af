// Whole programs run by the console program ZELTOcpu with the handler
// library Vanonet.gc found beside it: an initial graph file, a module whose
// units apply rule files under conditions of every kind, and the terminal
// graph file it saves.

#include "graphClassTestSupport.h"
#include "lxAttribute.h"
#include "zeltoApplyStatement.h"
#include "zeltoModule.h"
#include "zeltoUnit.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>

namespace {

// Relabels a vertex a as b. The rule's position has no expression, so the
// host vertex keeps its own.
const char* const relabelRule =
    "directed graphrule relabel\n"
    "{\n"
    "  left-hand side { vertex 1 { label a } }\n"
    "  interface { vertex 1 <-> 1 }\n"
    "  right-hand side { vertex 1 { label b vector position = (9 9 9) } }\n"
    "}\n";

// Relabels a vertex c as done.
const char* const markRule =
    "directed graphrule mark\n"
    "{\n"
    "  left-hand side { vertex 1 { label c } }\n"
    "  interface { vertex 1 <-> 1 }\n"
    "  right-hand side { vertex 1 { label done } }\n"
    "}\n";

// Main relabels every a as long as the unit condition CanRelabel holds
// (its "apply once" fails without an occurrence), then marks c when the
// graph has the shape of the template graph "expected" and the unit AllB of
// the module helpers runs. Nothing in flip uses helpers, so the handler
// library reads that module itself, on behalf of the condition, and binds
// itself as the handler of its class.
const char* const flipModule =
    "module flip\n"
    "graph class : Vanonet\n"
    "exports transformation unit Main;\n"
    "        transformation unit Wrong\n"
    "realized by\n"
    "transformation unit CanRelabel\n"
    "  initial :\n"
    "  body : apply once relabel\n"
    "  terminal :\n"
    "end;\n"
    "transformation unit Main\n"
    "  initial : (vertices labeled a, c edges labeled e)\n"
    "  body :\n"
    "    while (CanRelabel) do\n"
    "      apply once relabel\n"
    "    end;\n"
    "    if (template expected) then\n"
    "      if (helpers.AllB) then\n"
    "        apply once mark\n"
    "      end\n"
    "    end\n"
    "  terminal : (vertices labeled b, done)\n"
    "end;\n"
    "transformation unit Wrong\n"
    "  initial : (vertices not labeled a)\n"
    "  body : apply once mark\n"
    "  terminal :\n"
    "end\n"
    "end.\n";

const char* const helpersModule =
    "module helpers\n"
    "graph class : Vanonet\n"
    "exports transformation unit AllB;\n"
    "        transformation unit Any;\n"
    "        transformation unit Broken\n"
    "realized by\n"
    "transformation unit AllB\n"
    "  initial : (vertices labeled b, c)\n"
    "  body : apply once mark\n"
    "  terminal : (vertices labeled b, done)\n"
    "end;\n"
    "transformation unit Any\n"
    "  initial :\n"
    "  body : apply as long as possible zap\n"
    "  terminal :\n"
    "end;\n"
    "transformation unit Broken\n"
    "  initial :\n"
    "  body : apply once zap\n"
    "  terminal :\n"
    "end\n"
    "end.\n";

// The initial condition makes the handler library read helpers; the apply
// target helpers.Broken then is a unit made by the library's copy of the
// interpreter, whose runtime error is thrown inside the library.
const char* const crossModule =
    "module cross\n"
    "graph class : Vanonet\n"
    "exports transformation unit Main\n"
    "realized by\n"
    "transformation unit Main\n"
    "  initial : (helpers.Any)\n"
    "  body : apply once helpers.Broken\n"
    "  terminal :\n"
    "end\n"
    "end.\n";

// A condition whose template graph is missing.
const char* const badModule =
    "module bad\n"
    "graph class : Vanonet\n"
    "exports transformation unit Main\n"
    "realized by\n"
    "transformation unit Main\n"
    "  initial : (template missing)\n"
    "  body : apply once mark\n"
    "  terminal :\n"
    "end\n"
    "end.\n";

// A rule that finds nothing in these graphs.
const char* const zapRule =
    "directed graphrule zap\n"
    "{\n"
    "  left-hand side { vertex 1 { label z } }\n"
    "  interface { }\n"
    "  right-hand side { }\n"
    "}\n";

// Adds a vertex labelled with the wildcard itself, a label that no graph
// file can hold.
const char* const starRule =
    "directed graphrule star\n"
    "{\n"
    "  left-hand side { }\n"
    "  interface { }\n"
    "  right-hand side { vertex 1 { label * } }\n"
    "}\n";

const char* const starsModule =
    "module stars\n"
    "graph class : Vanonet\n"
    "exports transformation unit Main\n"
    "realized by\n"
    "transformation unit Main\n"
    "  initial :\n"
    "  body : apply once star\n"
    "  terminal :\n"
    "end\n"
    "end.\n";

class consoleRun : public graphClassTest {
protected:
  void SetUp() override {
    graphClassTest::SetUp();
    write("relabel.vrule", relabelRule);
    write("mark.vrule", markRule);
    write("flip.mod", flipModule);
    write("helpers.mod", helpersModule);
    write("cross.mod", crossModule);
    write("bad.mod", badModule);
    write("zap.vrule", zapRule);
    write("star.vrule", starRule);
    write("stars.mod", starsModule);
    // The initial graph: a at (1 2 3), a, c; edges a -> c labelled e.
    std::unique_ptr<Vanonet> start(
        makeGraph({"a", "a", "c"}, {{0, 2, "e"}, {1, 2, "e"}}));
    vector<double> at(3);
    at[0] = 1;
    at[1] = 2;
    at[2] = 3;
    (*start->vertices().first())
        ->addAttribute(new lxVectorAttribute(textString("position"), at));
    ASSERT_EQ(start->save(textString("start.vn")), 1);
    std::unique_ptr<Vanonet> expected(
        makeGraph({"c", "b", "b"}, {{1, 0, "e"}, {2, 0, "e"}}));
    ASSERT_EQ(expected->save(textString("expected.vn")), 1);
  }

  // Runs ZELTOcpu in the temporary directory on the initial graph (by
  // default start), with the handler library's directory as
  // zeltoGraphClasses and no console input; gives its exit status and keeps
  // its output.
  int run(const std::string& unit, const std::string& terminal,
          const std::string& initial = "start") {
#ifndef ZELTO_CPU_FILE
#define ZELTO_CPU_FILE "ZELTOcpu"
#endif
    const std::string command =
        std::string("zeltoGraphClasses='") + ZELTO_VANONET_DIR + "' '" +
        ZELTO_CPU_FILE + "' " + initial + " " + unit + " " + terminal +
        " </dev/null >output.txt 2>&1";
    const int status = std::system(command.c_str());
    output = read(path("output.txt"));
    // A sanitizer's report (its exit status may equal the program's).
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error:"), std::string::npos) << output;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  bool said(const std::string& line) {
    return output.find(line) != std::string::npos;
  }

  std::string output;
};

TEST_F(consoleRun, RunsAProgramAndSavesTheTerminalGraph) {
  ASSERT_EQ(run("flip.Main", "end.graph"), 1) << output;
  EXPECT_EQ(output.rfind("ZELTOcpu - A interpreter for ZELTO\n\n"
                         "Loading initial graph 'start'...ok.\n"
                         "RUNNING 'Main'...\n",
                         0),
            0u)
      << output;
  EXPECT_TRUE(said("READY 'Main'...")) << output;
  EXPECT_TRUE(said("Saving terminal graph 'end.graph'...ok.\n\nREADY.\n:-)\n"))
      << output;
  EXPECT_FALSE(said("caugh't")) << output;

  // The randomised search shuffles the vertex order, so the graph is
  // compared by its labels and the position of the first vertex.
  Vanonet end;
  ASSERT_EQ(end.load(textString(path("end.graph").c_str())), 1);
  std::vector<std::string> labels;
  for (VanonetVertex** v = end.vertices().first(); v; v = end.vertices().next()) {
    labels.push_back(str((*v)->label()));
    auto* position = static_cast<lxVectorAttribute*>(
        (*v)->findAttribute(textString("position")));
    if (position) {
      EXPECT_EQ(str((*v)->label()), "b");
      ASSERT_EQ(position->getType(), 4);
      EXPECT_EQ(position->value()[0], 1.0);
      EXPECT_EQ(position->value()[1], 2.0);
      EXPECT_EQ(position->value()[2], 3.0);
    }
  }
  std::sort(labels.begin(), labels.end());
  EXPECT_EQ(labels, (std::vector<std::string>{"b", "b", "done"}));
  EXPECT_EQ(end.edgeCount(), 2);
  for (VanonetEdge** e = end.edges().first(); e; e = end.edges().next()) {
    EXPECT_EQ(str((*e)->target()->label()), "done");
  }
}

// A violated initial condition stops the unit; the graph is saved as it
// was, with status 1.
TEST_F(consoleRun, ViolatedConditionSavesTheGraphAsItIs) {
  ASSERT_EQ(run("flip.Wrong", "end.vn"), 1) << output;
  EXPECT_TRUE(said("caugh't: Initial condition violated!\n"
                   "of transformation unit: Wrong\n"))
      << output;
  EXPECT_FALSE(said("READY 'Wrong'")) << output;
  EXPECT_TRUE(said("READY.\n:-)\n")) << output;
  EXPECT_EQ(read(path("end.vn")), read(path("start.vn")));
}

// A unit that the module does not export cannot be started.
TEST_F(consoleRun, UnitNotExported) {
  EXPECT_EQ(run("flip.CanRelabel", "end.vn"), 0) << output;
  EXPECT_TRUE(said("Could not load program 'flip.CanRelabel' failed!!!"))
      << output;
  EXPECT_FALSE(std::filesystem::exists(path("end.vn")));
}

// A runtime error thrown by the library's code while the unit runs is
// caught by the console program's runner like its own; the graph is saved.
TEST_F(consoleRun, ErrorThrownInsideTheLibraryIsCaught) {
  ASSERT_EQ(run("cross.Main", "end.vn"), 1) << output;
  EXPECT_TRUE(said("caugh't: Reduced rule set without having applied a rule\n"
                   "from class: zeltoEvalApply\n"
                   "of transformation unit: Broken\n"))
      << output;
  EXPECT_TRUE(said("READY.\n:-)\n")) << output;
  // Unchanged but for the vertex order, which the search shuffles.
  Vanonet start;
  Vanonet end;
  ASSERT_EQ(start.load(textString("start.vn")), 1);
  ASSERT_EQ(end.load(textString("end.vn")), 1);
  EXPECT_EQ(end.isIsomorphic(&start), 1);
}

// An initial graph with a clause that breaks off does not load: the console
// program says so, saves nothing and ends with status 0.
TEST_F(consoleRun, AGraphWithABrokenClauseDoesNotLoad) {
  write("start.vn", "directed graph { vertex 1 { label edge1 } vertex 2 vertex 3 }");
  EXPECT_EQ(run("flip.Main", "end.vn"), 0) << output;
  EXPECT_TRUE(said("Loading initial graph 'start'...failed!!!\n")) << output;
  EXPECT_FALSE(std::filesystem::exists(path("end.vn")));
}

// A terminal graph whose file would not read back is not written: the
// earlier file stays, the save reports its failure and the status is 0.
TEST_F(consoleRun, AGraphThatWouldNotReadBackIsNotSaved) {
  write("end.vn", "earlier");
  EXPECT_EQ(run("stars.Main", "end.vn"), 0) << output;
  EXPECT_TRUE(said("READY 'Main'...")) << output;
  EXPECT_TRUE(said("Saving terminal graph 'end.vn'...failed!!!\n")) << output;
  EXPECT_FALSE(said("READY.\n")) << output;
  EXPECT_EQ(read(path("end.vn")), "earlier");
}

// What the library reports goes nowhere: only the console program's own
// lines are shown.
TEST_F(consoleRun, MessagesOfTheLibraryAreNotShown) {
  EXPECT_EQ(run("bad.Main", "end.vn"), 0) << output;
  EXPECT_TRUE(said("Expression 'template missing' contains errors!!!\n"))
      << output;
  EXPECT_FALSE(said("Could not load graph")) << output;

  write("broken.vn", "directed graph { edge 1 -> 2 }");
  const std::string command =
      std::string("'") + ZELTO_CPU_FILE +
      "' broken flip.Main end.vn </dev/null >output.txt 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  output = read(path("output.txt"));
  EXPECT_TRUE(said("Loading initial graph 'broken'...failed!!!\n")) << output;
  EXPECT_FALSE(said("contains errors")) << output;
  EXPECT_FALSE(std::filesystem::exists(path("end.vn")));
}

// Consumes a token of weight above 1 that feeds the counter: the weight is
// added to the count, and a vertex "spent" takes the token's place among its
// other neighbours.
const char* const takeRule =
    "directed graphrule take\n"
    "{\n"
    "  left-hand side\n"
    "  {\n"
    "    vertex 1 = c { label counter }\n"
    "    vertex @ 2 = t { label token }\n"
    "    edge 1 : 2 -> 1 { label feeds }\n"
    "  }\n"
    "  interface { vertex 1 <-> 1 }\n"
    "  right-hand side\n"
    "  {\n"
    "    vertex 1 { label counter integer count = [c.count + t.w] }\n"
    "    vertex 3 @ 2 { label spent }\n"
    "  }\n"
    "  application condition = [t.w > 1]\n"
    "}\n";

// Two statements, in two units, name the rule.
const char* const twiceModule =
    "module twice\n"
    "graph class : Vanonet\n"
    "exports transformation unit Main\n"
    "realized by\n"
    "transformation unit Rest\n"
    "  initial :\n"
    "  body : apply as long as possible take\n"
    "  terminal :\n"
    "end;\n"
    "transformation unit Main\n"
    "  initial : (vertices labeled counter, token, source)\n"
    "  body : apply once take; apply once Rest\n"
    "  terminal : (vertices labeled counter, token, source, spent)\n"
    "end\n"
    "end.\n";

// The vertex labels with their integer attributes, and the edges as source
// label "->" target label ":" edge label, each sorted: the randomised search
// leaves the lists in an order of its own.
std::vector<std::string> sortedContents(Vanonet& g) {
  std::vector<std::string> out;
  for (VanonetVertex** v = g.vertices().first(); v; v = g.vertices().next()) {
    std::string text = str((*v)->label());
    for (const char* name : {"count", "w"}) {
      auto* a = static_cast<lxIntegerAttribute*>((*v)->findAttribute(textString(name)));
      if (a) text += std::string(" ") + name + "=" + std::to_string(a->value());
    }
    out.push_back(text);
  }
  for (VanonetEdge** e = g.edges().first(); e; e = g.edges().next()) {
    out.push_back(str((*e)->source()->label()) + "->" + str((*e)->target()->label()) +
                  ":" + str((*e)->label()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The two statements share the one rule, read once; each application binds
// its own variables, tests its own condition and makes its own references,
// so the terminal graph is what reading the rule for each statement gave.
TEST_F(consoleRun, TwoStatementsNamingOneRuleShareItAndApplyItAsBefore) {
  write("take.vrule", takeRule);
  write("twice.mod", twiceModule);
  // A source gives five tokens of weights 1 to 5 that feed the counter.
  std::string vertices = "directed graph tokens\n{\n"
                         "  vertex 1 { label counter integer count = 0 }\n"
                         "  vertex 2 { label source }\n";
  std::string edges;
  for (int w = 1; w <= 5; ++w) {
    const std::string v = std::to_string(w + 2);
    vertices += "  vertex " + v + " { label token integer w = " + std::to_string(w) + " }\n";
    edges += "  edge " + v + " -> 1 { label feeds }\n  edge 2 -> " + v + " { label gives }\n";
  }
  write("tokens.vn", vertices + edges + "}\n");

  zeltoModule* module = zeltoGlobalEnvironment.findModule("twice");
  ASSERT_NE(module, nullptr) << testing::PrintToString(messages());
  auto* first = dynamic_cast<zeltoApplyStatement*>(module->findUnit("Main")->next());
  auto* second = dynamic_cast<zeltoApplyStatement*>(module->findUnit("Rest")->next());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->entries()[0].rule, second->entries()[0].rule);
  EXPECT_EQ(zeltoGlobalEnvironment.rules().count(), 1);

  ASSERT_EQ(run("twice.Main", "end.vn", "tokens"), 1) << output;
  EXPECT_TRUE(said("READY 'Main'...")) << output;
  Vanonet end;
  ASSERT_EQ(end.load(textString(path("end.vn").c_str())), 1);
  EXPECT_EQ(sortedContents(end),
            (std::vector<std::string>{
                "counter count=14", "source", "source->spent:", "source->spent:",
                "source->spent:", "source->spent:", "source->token:gives", "spent",
                "spent", "spent", "spent", "spent->counter:", "spent->counter:",
                "spent->counter:", "spent->counter:", "token w=1",
                "token->counter:feeds"}));
}

// Keeps v, relabelled u, with a new w and a d that divides by zero; deletes
// gone; adds a vertex and an edge.
const char* const brokenRule =
    "directed graphrule broken\n"
    "{\n"
    "  left-hand side { vertex 1 = x { label v } vertex 2 { label gone } }\n"
    "  interface { vertex 1 <-> 1 }\n"
    "  right-hand side\n"
    "  {\n"
    "    vertex 1 { label u integer w = [x.w + 1] integer d = [x.w / 0] }\n"
    "    vertex 3 { label added }\n"
    "    edge 1 : 3 -> 1 { label e }\n"
    "  }\n"
    "}\n";

const char* const brokenModule =
    "module broken\n"
    "graph class : Vanonet\n"
    "exports transformation unit Main\n"
    "realized by\n"
    "transformation unit Main\n"
    "  initial :\n"
    "  body : apply once broken\n"
    "  terminal :\n"
    "end\n"
    "end.\n";

// A rule whose expression fails ends the run with an execution error, and
// the graph saved is the initial graph: the failing application changed
// nothing.
TEST_F(consoleRun, AnExecutionErrorSavesTheGraphAsItWasBeforeTheRule) {
  write("broken.vrule", brokenRule);
  write("broken.mod", brokenModule);
  write("host.vn",
        "directed graph host { vertex 1 { label v integer w = 5 } vertex 2 { label gone } }\n");
  ASSERT_EQ(run("broken.Main", "end.vn", "host"), 1) << output;
  EXPECT_TRUE(said("caugh't: Execution error: broken\n"
                   "from class: zeltoEvalApply\n"
                   "of transformation unit: Main\n"))
      << output;
  EXPECT_FALSE(said("READY 'Main'")) << output;
  EXPECT_TRUE(said("READY.\n:-)\n")) << output;
  // The file the writer makes of the initial graph, in the one vertex
  // order or the other (the randomised search shuffles them).
  std::vector<std::string> unchanged;
  for (const char* text :
       {"directed graph host { vertex 1 { label v integer w = 5 } vertex 2 { label gone } }\n",
        "directed graph host { vertex 1 { label gone } vertex 2 { label v integer w = 5 } }\n"}) {
    write("order.vn", text);
    Vanonet g;
    ASSERT_EQ(g.load(textString("order.vn")), 1);
    ASSERT_EQ(g.save(textString("order.graph")), 1);
    unchanged.push_back(read(path("order.graph")));
  }
  const std::string saved = read(path("end.vn"));
  EXPECT_TRUE(saved == unchanged[0] || saved == unchanged[1]) << saved;
}

}  // namespace
