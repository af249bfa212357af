// Whole programs run by the console program ZELTOcpu with the handler
// library Vanonet.gc found beside it: an initial graph file, a module whose
// units apply rule files under conditions of every kind, and the terminal
// graph file it saves.

#include "graphClassTestSupport.h"
#include "lxAttribute.h"
#include "lxRule.h"
#include "zeltoApplyStatement.h"
#include "zeltoModule.h"
#include "zeltoUnit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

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
  // its output. streams redirects the output (by default to output.txt;
  // what goes to errors.txt is kept too); before is shell text run ahead of
  // the program.
  int run(const std::string& unit, const std::string& terminal,
          const std::string& initial = "start",
          const std::string& streams = ">output.txt 2>&1",
          const std::string& before = "") {
#ifndef ZELTO_CPU_FILE
#define ZELTO_CPU_FILE "ZELTOcpu"
#endif
    const std::string command =
        before + "zeltoGraphClasses='" + classes + "' '" + program + "' " +
        initial + " " + unit + " " + terminal + " </dev/null " + streams;
    const int status = std::system(command.c_str());
    output = withoutSpinner(read(path("output.txt")) + read(path("errors.txt")));
    // A sanitizer's report (its exit status may equal the program's).
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error:"), std::string::npos) << output;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The text without the spinner's turns: a run that takes longer than the
  // spinner's interval (a slow or busy machine) shows a character and a
  // carriage return between its lines, which the lines looked for do not
  // have.
  static std::string withoutSpinner(const std::string& text) {
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      const bool turn = i + 1 < text.size() && text[i + 1] == '\r' &&
                        std::string_view("|/-\\").find(text[i]) != std::string_view::npos;
      if (turn)
        ++i;
      else
        kept += text[i];
    }
    return kept;
  }

  bool said(const std::string& line) {
    return output.find(line) != std::string::npos;
  }

  std::string output;
  // The program that run starts, and the directory of its graph classes.
  std::string program = ZELTO_CPU_FILE;
  std::string classes = ZELTO_VANONET_DIR;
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

// A graph that is no regular file (a FIFO, with or without a writer, or a
// directory) does not load, at once: as the initial graph the run does not
// start, and as a condition's template graph its module does not load. The
// bytes that a writer put into the FIFO are left there. The runs are killed
// when they do not end (a guard against a hang: a FIFO's open would wait
// for a writer).
TEST_F(consoleRun, AGraphThatIsNoRegularFileDoesNotLoad) {
  ASSERT_EQ(mkfifo(path("net.vn").c_str(), 0600), 0);
  ASSERT_TRUE(std::filesystem::create_directory(path("folder.vn")));
  write("tpl.mod",
        "module tpl\ngraph class : Vanonet\n"
        "exports transformation unit Main\nrealized by\n"
        "transformation unit Main\n  initial : (template net)\n"
        "  body : apply once mark\n  terminal :\nend\nend.\n");
  const std::string guarded = "exec timeout -s KILL 120 env ";
  const std::string graph = read(path("start.vn"));
  for (const bool writer : {false, true}) {
    SCOPED_TRACE(writer ? "with a writer" : "without a writer");
    int held = -1;
    if (writer) {
      held = ::open(path("net.vn").c_str(), O_RDWR | O_NONBLOCK);
      ASSERT_GE(held, 0);
      ASSERT_EQ(::write(held, graph.data(), graph.size()),
                static_cast<ssize_t>(graph.size()));
    }
    for (const char* initial : {"net", "folder"}) {
      SCOPED_TRACE(initial);
      EXPECT_EQ(run("flip.Main", "end.vn", initial, ">output.txt 2>&1", guarded), 0)
          << output;
      EXPECT_EQ(output, std::string("ZELTOcpu - A interpreter for ZELTO\n\n"
                                    "Loading initial graph '") +
                            initial + "'...failed!!!\n");
    }
    EXPECT_EQ(run("tpl.Main", "end.vn", "start", ">output.txt 2>&1", guarded), 0)
        << output;
    EXPECT_TRUE(said("Expression 'template net' contains errors!!!\n")) << output;
    EXPECT_TRUE(said("Could not load program 'tpl.Main' failed!!!\n")) << output;
    EXPECT_FALSE(std::filesystem::exists(path("end.vn")));
    if (writer) {
      std::string left(graph.size() + 1, '\0');
      EXPECT_EQ(::read(held, left.data(), left.size()), static_cast<ssize_t>(graph.size()));
      left.resize(graph.size());
      EXPECT_EQ(left, graph);
      ::close(held);
    }
  }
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

// A module whose unit Main applies the rule of that name once.
std::string applyOnceModule(const std::string& rule) {
  return "module " + rule + "\ngraph class : Vanonet\n"
         "exports transformation unit Main\nrealized by\n"
         "transformation unit Main\n  initial :\n  body : apply once " + rule +
         "\n  terminal :\nend\nend.\n";
}

// An expression that names a library that cannot be loaded does not
// compile. In an application condition, which is compiled when the rule
// file is read, the rule does not load, so neither does the module that
// applies it. In an attribute expression, compiled when the rule is
// applied, the application fails: the run stops with an execution error,
// and the graph is saved as it was before that application.
TEST_F(consoleRun, AnExpressionLibraryThatCannotBeLoaded) {
  const std::string sides =
      "  left-hand side { vertex 1 = x { label a } }\n"
      "  interface { vertex 1 <-> 1 }\n";
  write("guarded.vrule",
        "directed graphrule guarded\n{\n" + sides +
            "  right-hand side { vertex 1 { label b } }\n"
            "  application condition = [$(noSuchLibrary.f)(x.label)]\n}\n");
  write("computed.vrule",
        "directed graphrule computed\n{\n" + sides +
            "  right-hand side\n"
            "  { vertex 1 { label b integer n = [$(noSuchLibrary.f)] } }\n}\n");
  write("guarded.mod", applyOnceModule("guarded"));
  write("computed.mod", applyOnceModule("computed"));

  EXPECT_EQ(run("guarded.Main", "end.vn"), 0) << output;
  EXPECT_TRUE(said("Unit or rule 'guarded' not found!!!\n"
                   "Module '" + path("guarded.mod") + "' contains errors!!!\n"
                   "Could not load program 'guarded.Main' failed!!!\n"))
      << output;
  EXPECT_FALSE(std::filesystem::exists(path("end.vn")));

  ASSERT_EQ(run("computed.Main", "end.vn"), 1) << output;
  EXPECT_TRUE(said("RUNNING 'Main'...\n"
                   "caugh't: Execution error: computed\n"
                   "from class: zeltoEvalApply\n"
                   "of transformation unit: Main\n"))
      << output;
  Vanonet end;
  ASSERT_EQ(end.load(textString(path("end.vn").c_str())), 1);
  std::vector<std::string> labels;
  for (VanonetVertex** v = end.vertices().first(); v; v = end.vertices().next()) {
    labels.push_back(str((*v)->label()));
    EXPECT_EQ((*v)->findAttribute(textString("n")), nullptr);
  }
  std::sort(labels.begin(), labels.end());
  EXPECT_EQ(labels, (std::vector<std::string>{"a", "a", "c"}));
}

// The names in the directory that begin with "." and then name.
std::vector<std::string> hiddenBeside(const std::string& directory,
                                      const std::string& name) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(directory)) {
    const std::string entry = e.path().filename().string();
    if (entry.rfind("." + name, 0) == 0) found.push_back(entry);
  }
  return found;
}

// Under a file size limit that the terminal graph exceeds, the save fails
// as any failed write does: the program says so and ends with status 0,
// the earlier file stays and no new file is left beside it.
TEST_F(consoleRun, AGraphBeyondTheFileSizeLimitIsNotSaved) {
  std::unique_ptr<Vanonet> big(makeGraph(
      std::vector<const char*>(5000, "a_label_that_makes_the_graph_file_long")));
  ASSERT_EQ(big->save(textString("big.vn")), 1);
  ASSERT_GT(std::filesystem::file_size(path("big.vn")), 200000u);
  write("end.vn", "earlier");
  // 64 blocks of 512 or 1024 bytes, as the shell counts them: far less than
  // the graph, far more than the program's lines.
  EXPECT_EQ(run("helpers.Any", "end.vn", "big", ">output.txt 2>&1", "ulimit -f 64; "), 0)
      << output;
  EXPECT_TRUE(said("Saving terminal graph 'end.vn'...failed!!!\n")) << output;
  EXPECT_FALSE(said("READY.\n")) << output;
  EXPECT_EQ(read(path("end.vn")), "earlier");
  EXPECT_EQ(hiddenBeside(dir, "end.vn"), std::vector<std::string>{});
}

#ifdef ZELTO_CALL_LIB_DIR
// A save that a "call" library makes during the run past the file size limit
// fails as any failed save: the call fails with the library's message, the
// run ends in order, the earlier snapshot stays and no new file is left
// beside it. The terminal graph goes to /dev/null, which has no size limit.
TEST_F(consoleRun, ASnapshotBeyondTheFileSizeLimitFailsTheCall) {
  std::unique_ptr<Vanonet> big(makeGraph(
      std::vector<const char*>(5000, "a_label_that_makes_the_graph_file_long")));
  ASSERT_EQ(big->save(textString("big.vn")), 1);
  ASSERT_GT(std::filesystem::file_size(path("big.vn")), 200000u);
  write("snapshot.graph", "earlier");
  write("snap.mod",
        "module snap\ngraph class : Vanonet\n"
        "exports transformation unit Main\nrealized by\n"
        "transformation unit Main\n  initial :\n"
        "  body : call zeltoCallLib.snapshot\n"
        "  terminal :\nend\nend.\n");
  EXPECT_EQ(run("snap.Main", "/dev/null", "big", ">output.txt 2>&1",
                std::string("ulimit -f 64; LD_LIBRARY_PATH='") + ZELTO_CALL_LIB_DIR + "' "),
            1)
      << output;
  EXPECT_TRUE(said("caugh't: the snapshot could not be saved\n")) << output;
  EXPECT_TRUE(said("Saving terminal graph '/dev/null'...ok.\n\nREADY.\n:-)\n")) << output;
  EXPECT_EQ(read(path("snapshot.graph")), "earlier");
  EXPECT_EQ(hiddenBeside(dir, "snapshot.graph"), std::vector<std::string>{});
}
#endif

// A terminal graph named by one of the program's own streams is written into
// that stream where it stands, among the program's lines, like into a pipe:
// a log that the output is appended to keeps its earlier lines and gets the
// graph and every line after it; a link to such a name stays a link.
TEST_F(consoleRun, AGraphSavedToAStreamOfTheProgramGoesIntoTheStream) {
  std::unique_ptr<Vanonet> one(makeGraph({"x"}));
  ASSERT_EQ(one->save(textString("one.vn")), 1);
  const std::string graph = read(path("one.vn"));
  std::filesystem::create_symlink("/dev/stdout", path("link.vn"));
  const std::string done = "ok.\n\nREADY.\n:-)\n";
  struct Case {
    const char* target;
    bool toErrors;  // the graph goes to standard error
  } cases[] = {
      {"/dev/stdout", false}, {"/dev/fd/1", false}, {"/proc/self/fd/1", false},
      {"link.vn", false},     {"/dev/stderr", true}, {"/dev/fd/2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    write("log.txt", "earlier line\n");
    write("errors.txt", "earlier error\n");
    EXPECT_EQ(run("helpers.Any", c.target, "one", ">>log.txt 2>>errors.txt"), 1);
    const std::string log = read(path("log.txt"));
    const std::string errors = read(path("errors.txt"));
    EXPECT_EQ(log.rfind("earlier line\nZELTOcpu - A interpreter for ZELTO\n", 0), 0u)
        << log;
    const std::string saving =
        std::string("Saving terminal graph '") + c.target + "'..." +
        (c.toErrors ? "" : graph) + done;
    ASSERT_GE(log.size(), saving.size()) << log;
    EXPECT_EQ(log.substr(log.size() - saving.size()), saving) << log;
    EXPECT_EQ(errors, "earlier error\n" + (c.toErrors ? graph : ""));
  }
  EXPECT_EQ(std::filesystem::read_symlink(path("link.vn")), "/dev/stdout");

  // A descriptor that is not open: the save fails and writes nothing.
  write("log.txt", "earlier line\n");
  EXPECT_EQ(run("helpers.Any", "/dev/fd/9", "one", ">>log.txt 2>&1 9>&-"), 0);
  const std::string log = read(path("log.txt"));
  const std::string failed = "Saving terminal graph '/dev/fd/9'...failed!!!\n";
  ASSERT_GE(log.size(), failed.size()) << log;
  EXPECT_EQ(log.substr(log.size() - failed.size()), failed) << log;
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

// The labels of a graph's vertices in list order, joined by ",".
std::string vertexOrder(lxGraph* g) {
  std::string out;
  Vanonet& v = *static_cast<Vanonet*>(g);
  for (VanonetVertex** x = v.vertices().first(); x; x = v.vertices().next())
    out += (out.empty() ? "" : ",") + str((*x)->label());
  return out;
}

// Each statement that names a rule reads the rule file into a rule object
// of its own. The match sorts a rule's left-hand vertices in place, so what
// one statement's search leaves behind never steers another's.
TEST_F(consoleRun, TwoStatementsNamingOneRuleReadItEach) {
  // A left-hand side whose file order the degree sort changes: the
  // isolated vertex a goes behind b and c.
  write("r.vrule",
        "directed graphrule r\n{\n"
        "  left-hand side { vertex 1 { label a } vertex 2 { label b }"
        " vertex 3 { label c } edge 1 : 2 -> 3 }\n"
        "  interface { vertex 1 <-> 1 vertex 2 <-> 2 vertex 3 <-> 3"
        " edge 1 <-> 1 }\n"
        "  right-hand side { vertex 1 { label a } vertex 2 { label b }"
        " vertex 3 { label c } edge 1 : 2 -> 3 }\n}\n");
  write("both.mod",
        "module both\ngraph class : Vanonet\n"
        "exports transformation unit Main\nrealized by\n"
        "transformation unit Main\n  initial :\n"
        "  body : apply once r; apply once r\n  terminal :\nend\nend.\n");
  zeltoModule* module = zeltoGlobalEnvironment.findModule("both");
  ASSERT_NE(module, nullptr) << testing::PrintToString(messages());
  auto* first = dynamic_cast<zeltoApplyStatement*>(module->findUnit("Main")->next());
  ASSERT_NE(first, nullptr);
  auto* second = dynamic_cast<zeltoApplyStatement*>(first->next());
  ASSERT_NE(second, nullptr);
  lxRule* one = first->entries()[0].rule;
  lxRule* other = second->entries()[0].rule;
  ASSERT_NE(one, nullptr);
  EXPECT_NE(one, other);
  EXPECT_EQ(zeltoGlobalEnvironment.rules().count(), 2);
  EXPECT_EQ(vertexOrder(one->leftSide()), "a,b,c");
  EXPECT_EQ(vertexOrder(other->leftSide()), "a,b,c");

  std::unique_ptr<Vanonet> host(makeGraph({"a", "b", "c"}, {{1, 2, ""}}));
  ASSERT_EQ(host->applyRule(one, 1, nullptr), 0);
  EXPECT_NE(vertexOrder(one->leftSide()), "a,b,c");
  EXPECT_EQ(vertexOrder(other->leftSide()), "a,b,c");
}

// A statement applies the rule of the file it names, also when another
// file declares a rule of the same name, or when the file it names
// declares the name of another statement's target.
TEST_F(consoleRun, EachApplyTargetAppliesItsOwnFile) {
  // A rule that adds one vertex with the given label.
  auto adding = [](const char* rule, const char* label) {
    return std::string("directed graphrule ") + rule +
           "\n{\n  left-hand side { }\n  interface { }\n"
           "  right-hand side { vertex 1 { label " + label + " } }\n}\n";
  };
  std::filesystem::create_directory(path("lib"));
  write("lib/r.vrule", adding("r", "fromlib"));
  write("r.vrule", adding("r", "fromtop"));
  write("foo.vrule", adding("bar", "fromfoo"));
  write("bar.vrule", adding("bar", "frombar"));
  write("empty.vn", "directed graph empty\n{\n}\n");
  struct {
    const char* body;
    std::vector<std::string> labels;
  } cases[] = {
      {"apply once lib.r; apply once r", {"fromlib", "fromtop"}},
      {"apply once foo; apply once bar", {"frombar", "fromfoo"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    write("two.mod", std::string("module two\ngraph class : Vanonet\n"
                                 "exports transformation unit Main\nrealized by\n"
                                 "transformation unit Main\n  initial :\n  body : ") +
                         c.body + "\n  terminal :\nend\nend.\n");
    ASSERT_EQ(run("two.Main", "end.vn", "empty"), 1) << output;
    EXPECT_FALSE(said("caugh't")) << output;
    Vanonet end;
    ASSERT_EQ(end.load(textString(path("end.vn").c_str())), 1);
    std::vector<std::string> labels;
    for (VanonetVertex** v = end.vertices().first(); v; v = end.vertices().next())
      labels.push_back(str((*v)->label()));
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, c.labels);
  }
}

// Two statements, in two units, name one rule; each application binds its
// own variables, tests its own condition and makes its own references.
TEST_F(consoleRun, TwoStatementsNamingOneRuleApplyItWithItsOwnBindings) {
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

#ifdef ZELTO_ADDRESS_LIMIT_DIR
// Memory running out in the middle of a run. The rule burst adds 64 loops
// at its vertex at each application; 8191 applications make 524,224 of
// them, and the call then limits the address space to what the program has
// and 8 MiB more. The next application brings the vertex to 2^19 loops;
// the one after would have its index of out-edges grow to 2^21 entries of
// 16 bytes, 32 MiB, which is more than is left. The saved text, 7 MiB,
// would not fit either, but the save writes it to the file through a
// buffer of fixed size. The application that runs out of memory changes
// nothing, the run ends as for any runtime error, and the graph is saved as
// the applications before left it. The program runs with
// one allocator arena, whose heap grows by what it needs: the worker
// thread's own arena would reserve 64 MiB ahead, which the limit does not
// see.
TEST_F(consoleRun, MemoryRunningOutEndsTheRunWithTheGraphAsBefore) {
  std::string burst = "directed graphrule burst\n{\n"
                      "  left-hand side { vertex 1 { label a } }\n"
                      "  interface { vertex 1 <-> 1 }\n"
                      "  right-hand side { vertex 1 { label a }\n";
  for (int i = 1; i <= 64; ++i) burst += "    edge " + std::to_string(i) + " : 1 -> 1\n";
  write("burst.vrule", burst + "  }\n}\n");
  write("grow.mod",
        "module grow\ngraph class : Vanonet\n"
        "exports transformation unit Main\nrealized by\n"
        "transformation unit Main\n  initial :\n"
        "  body : apply 8191 times burst;\n"
        "    call addresslimit.limit;\n"
        "    apply as long as possible burst\n"
        "  terminal :\nend\nend.\n");
  write("one.vn", "directed graph { vertex 1 { label a } }");
  program = ZELTO_PLAIN_CPU_FILE;
  classes = ZELTO_PLAIN_VANONET_DIR;
  const int status = run("grow.Main", "end.vn", "one", ">output.txt 2>&1",
                         std::string("LD_LIBRARY_PATH='") + ZELTO_ADDRESS_LIMIT_DIR +
                             "' ZELTO_ADDRESS_ROOM=" + std::to_string(8 << 20) +
                             " MALLOC_ARENA_MAX=1 ");
  EXPECT_EQ(status, 1) << output;
  EXPECT_TRUE(said("caugh't: std::bad_alloc\nof transformation unit: Main\n")) << output;
  EXPECT_TRUE(said("Saving terminal graph 'end.vn'...ok.\n\nREADY.\n:-)\n")) << output;
  Vanonet end;
  ASSERT_EQ(end.load(textString(path("end.vn").c_str())), 1) << output;
  ASSERT_EQ(end.vertexCount(), 1);
  VanonetVertex* a = *end.vertices().first();
  EXPECT_EQ(str(a->label()), "a");
  // Whole applications only, the last of them after the limit was set.
  EXPECT_EQ(end.edgeCount(), 8192 * 64);
  EXPECT_EQ(a->outDegree(), end.edgeCount());
  EXPECT_EQ(a->inDegree(), end.edgeCount());
}

// A run's memory follows its graph, not the number of its steps: 6,000
// applications of a rule that adds a loop to the one vertex of the graph
// peak at about what loading their terminal graph does, the program's own
// part of it included (the peaks are the program's own, read by the call
// library as the run ends).
TEST_F(consoleRun, ARunsPeakMemoryIsAboutThatOfLoadingItsTerminalGraph) {
  write("loop.vrule",
        "directed graphrule loop\n{\n"
        "  left-hand side { vertex 1 }\n"
        "  interface { vertex 1 <-> 1 }\n"
        "  right-hand side { vertex 1 edge 1 : 1 -> 1 }\n}\n");
  write("loops.mod",
        "module loops\ngraph class : Vanonet\n"
        "exports transformation unit Grow; transformation unit Keep\nrealized by\n"
        "transformation unit Grow\n  initial :\n"
        "  body : apply 6000 times loop;\n    call addresslimit.peak\n"
        "  terminal :\nend;\n"
        "transformation unit Keep\n  initial :\n"
        "  body : call addresslimit.peak\n  terminal :\nend\nend.\n");
  write("one.vn", "directed graph { vertex 1 }");
  program = ZELTO_PLAIN_CPU_FILE;
  classes = ZELTO_PLAIN_VANONET_DIR;
  const std::string library =
      std::string("LD_LIBRARY_PATH='") + ZELTO_ADDRESS_LIMIT_DIR + "' ";
  auto peakOf = [&](const std::string& unit, const std::string& initial,
                    const std::string& terminal) {
    const std::string file = path(unit + ".peak");
    EXPECT_EQ(run("loops." + unit, terminal, initial, ">output.txt 2>&1",
                  library + "ZELTO_PEAK_FILE='" + file + "' "),
              1)
        << output;
    EXPECT_TRUE(said("Saving terminal graph '" + terminal + "'...ok.\n")) << output;
    return std::strtoull(read(file).c_str(), nullptr, 10);
  };
  const unsigned long long run = peakOf("Grow", "one", "grown.vn");
  Vanonet grown;
  ASSERT_EQ(grown.load(textString(path("grown.vn").c_str())), 1) << output;
  ASSERT_EQ(grown.edgeCount(), 6000);
  const unsigned long long load = peakOf("Keep", "grown", "kept.vn");
  ASSERT_GT(run, 0u);
  ASSERT_GT(load, 0u);
  // The rule, the module and the steps' own working memory on top of the
  // graph: a few MiB at most (each step kept 10 KiB before).
  EXPECT_LE(run, load + 4096) << "peak of the run " << run << " KiB, of loading its result "
                              << load << " KiB";
}
#endif

#ifdef ZELTO_ADDRESS_LIMIT_DIR
// Adds a loop to its vertex at each application, as long as memory lasts.
const char* const growRule =
    "directed graphrule grow {\n"
    "  left-hand side { vertex 1 { label a } edge 1 : 1 -> 1 { label e } }\n"
    "  interface { vertex 1 <-> 1 edge 1 <-> 1 }\n"
    "  right-hand side { vertex 1 { label a } edge 1 : 1 -> 1 { label e }"
    " edge 2 : 1 -> 1 }\n}\n";

// A module grow whose unit Main applies grow three times, calls the
// function of the library addresslimit and applies grow as long as possible.
std::string growModule(const std::string& function) {
  return "module grow\ngraph class : Vanonet\n"
         "exports transformation unit Main\nrealized by\n"
         "transformation unit Main\n  initial :\n"
         "  body : apply 3 times grow; call addresslimit." + function +
         ";\n    apply as long as possible grow\n  terminal :\nend\nend.\n";
}

// Memory that runs out for the plain program: the library addresslimit on
// its search path, and preloaded, so that its operator new fails the
// allocations the test asks for.
class consoleMemoryRun : public consoleRun {
protected:
  void SetUp() override {
    consoleRun::SetUp();
    program = ZELTO_PLAIN_CPU_FILE;
    classes = ZELTO_PLAIN_VANONET_DIR;
    write("grow.vrule", growRule);
    write("one.vn", "directed graph one { vertex 1 { label a } edge 1 -> 1 { label e } }");
  }

  // Runs the unit with allocation n after the library's call failing, and
  // with every one after it too when every is set; the allocations made
  // after the call are counted into allocations.
  int runFailing(const std::string& unit, const std::string& terminal, long n,
                 long& allocations, const std::string& initial = "one") {
    const std::string counted = path("allocations.txt");
    std::filesystem::remove(counted);
    std::filesystem::remove(path(terminal));
    const std::string directory = ZELTO_ADDRESS_LIMIT_DIR;
    const int status =
        run(unit, terminal, initial, ">output.txt 2>&1",
            "LD_LIBRARY_PATH='" + directory + "' LD_PRELOAD='" + directory +
                "/libaddresslimit.so' ZELTO_FAIL_AT=" + std::to_string(n) +
                " ZELTO_ALLOCATIONS_FILE='" + counted + "' ");
    allocations = std::strtol(read(counted).c_str(), nullptr, 10);
    return status;
  }

  // The saved graph is whole: its one vertex a with loops only, at least
  // those of the applications before memory ran out.
  void expectLoops(const std::string& terminal, int atLeast) {
    Vanonet end;
    ASSERT_EQ(end.load(textString(path(terminal).c_str())), 1) << output;
    ASSERT_EQ(end.vertexCount(), 1);
    VanonetVertex* a = *end.vertices().first();
    EXPECT_EQ(str(a->label()), "a");
    EXPECT_GE(end.edgeCount(), atLeast);
    EXPECT_EQ(a->outDegree(), end.edgeCount());
    EXPECT_EQ(a->inDegree(), end.edgeCount());
  }
};

const char* const outOfMemory = "caugh't: std::bad_alloc\nof transformation unit: Main\n";

// A run that grows its graph until the address space it may have is used
// up says that memory ran out, however little was left when it did (the
// heap of one allocator arena grows by what it needs, up to the limit that
// the call sets); the graph is saved whole.
TEST_F(consoleMemoryRun, MemoryRunningOutUnderAnAddressLimitIsReported) {
  write("grow.mod", growModule("limit"));
  for (const long room : {1L << 20, 4L << 20, 16L << 20}) {
    SCOPED_TRACE("room " + std::to_string(room));
    std::filesystem::remove(path("end.vn"));
    const std::string directory = ZELTO_ADDRESS_LIMIT_DIR;
    EXPECT_EQ(run("grow.Main", "end.vn", "one", ">output.txt 2>&1",
                  "LD_LIBRARY_PATH='" + directory + "' MALLOC_ARENA_MAX=1 ZELTO_ADDRESS_ROOM=" +
                      std::to_string(room) + " "),
              1)
        << output;
    EXPECT_TRUE(said(outOfMemory)) << output;
    EXPECT_FALSE(said("READY 'Main'")) << output;
    EXPECT_TRUE(said("Saving terminal graph 'end.vn'...ok.\n\nREADY.\n:-)\n")) << output;
    expectLoops("end.vn", 4);
  }
}

// With every allocation failing from the n-th after the call on, for each n
// up to past the next applications of the rule: the run says that memory ran
// out (its report has no memory at all), and the program ends in order, the
// save failing or the graph saved whole. The terminal graph's name is too
// long to be kept without the heap.
TEST_F(consoleMemoryRun, EveryAllocationFailingFromTheNthOnIsReported) {
  write("grow.mod", growModule("failFrom"));
  const std::string terminal = "the-terminal-graph-of-loops.vn";
  for (long n = 0; n < 60; n += n < 30 ? 1 : 10) {
    SCOPED_TRACE("failing from allocation " + std::to_string(n));
    long allocations = 0;
    const int status = runFailing("grow.Main", terminal, n, allocations);
    EXPECT_GT(allocations, n) << output;
    EXPECT_TRUE(said(outOfMemory)) << output;
    EXPECT_FALSE(said("READY 'Main'")) << output;
    if (status == 1) {
      EXPECT_TRUE(said("Saving terminal graph '" + terminal + "'...ok.\n\nREADY.\n:-)\n"))
          << output;
      expectLoops(terminal, 4);
    } else {
      EXPECT_EQ(status, 0) << output;
      EXPECT_TRUE(said("Saving terminal graph '" + terminal + "'...failed!!!\n")) << output;
    }
  }
}

// A unit condition whose copy of the graph cannot be made for want of
// memory has no answer: with one allocation failing at a time, the run ends
// on std::bad_alloc, or it goes on as without the failure (Probe holds, so
// the vertex a is relabelled); it never takes the condition for false.
TEST_F(consoleMemoryRun, AConditionWithoutItsCopyIsNoFalseCondition) {
  write("relabel.vrule", relabelRule);
  write("probe.mod",
        "module probe\ngraph class : Vanonet\n"
        "exports transformation unit Main\nrealized by\n"
        "transformation unit Probe\n  initial :\n  body : apply once relabel\n"
        "  terminal :\nend;\n"
        "transformation unit Main\n  initial :\n"
        "  body : call addresslimit.failOne; if (Probe) then apply once relabel end\n"
        "  terminal :\nend\nend.\n");
  int reported = 0;
  long allocations = 1;
  for (long n = 0; n < allocations; ++n) {
    SCOPED_TRACE("failing allocation " + std::to_string(n));
    const int status = runFailing("probe.Main", "end.vn", n, allocations);
    const bool saved = said("Saving terminal graph 'end.vn'...ok.\n");
    EXPECT_EQ(status, saved ? 1 : 0) << output;
    if (said(outOfMemory)) {
      ++reported;
      EXPECT_FALSE(said("READY 'Main'")) << output;
    } else if (saved) {
      EXPECT_TRUE(said("READY 'Main'")) << output;
      Vanonet end;
      ASSERT_EQ(end.load(textString(path("end.vn").c_str())), 1) << output;
      ASSERT_EQ(end.vertexCount(), 1);
      EXPECT_EQ(str((*end.vertices().first())->label()), "b") << output;
    }
  }
  EXPECT_GT(reported, 0);
}

// A rule that keeps its vertex and gives it values computed from the
// matched vertex's attributes, under an application condition.
const char* const computeRule =
    "directed graphrule compute\n{\n"
    "  left-hand side { vertex 1 = x { label a } }\n"
    "  interface { vertex 1 <-> 1 }\n"
    "  right-hand side { vertex 1 { label a integer n = [x.k * 3 + 1]"
    " real q = [2.5 * 2.0] string note = [\"from \" + x.name] } }\n"
    "  application condition = [x.k > 1]\n}\n";

// Main takes the branch that its unit condition Probe, which applies
// compute, chooses; Direct applies compute itself.
const char* const computeModule =
    "module values\ngraph class : Vanonet\n"
    "exports transformation unit Main; transformation unit Direct\nrealized by\n"
    "transformation unit Probe\n  initial :\n  body : apply once compute\n"
    "  terminal :\nend;\n"
    "transformation unit Main\n  initial :\n"
    "  body : call addresslimit.failOne;\n"
    "    if (Probe) then apply once yes else apply once no end\n"
    "  terminal :\nend;\n"
    "transformation unit Direct\n  initial :\n"
    "  body : call addresslimit.failOne; apply once compute\n"
    "  terminal :\nend\nend.\n";

// Relabels the vertex a as the name says.
std::string relabelTo(const std::string& name, const std::string& label) {
  return "directed graphrule " + name + "\n{\n"
         "  left-hand side { vertex 1 { label a } }\n"
         "  interface { vertex 1 <-> 1 }\n"
         "  right-hand side { vertex 1 { label " + label + " } }\n}\n";
}

// Memory that runs out while a rule's values are computed is memory, in a
// unit condition as in the unit that runs: with one allocation failing at a
// time, the run ends on std::bad_alloc or goes on as without the failure. It
// is never an execution error of the rule, nor a false condition after which
// the other branch runs. The last run, with the allocation after the last
// one failing, is the run without a failure.
TEST_F(consoleMemoryRun, MemoryRunningOutInARulesValuesIsNoFailureOfTheRule) {
  write("compute.vrule", computeRule);
  write("values.mod", computeModule);
  write("yes.vrule", relabelTo("yes", "y"));
  write("no.vrule", relabelTo("no", "n"));
  write("g.vn",
        "directed graph g { vertex 1 { label a integer k = 4 string name = \"first\" } }");
  for (const std::string unit : {"Main", "Direct"}) {
    int reported = 0;
    int ready = 0;
    long allocations = 1;
    for (long n = 0; n <= allocations; ++n) {
      SCOPED_TRACE(unit + ", failing allocation " + std::to_string(n));
      const int status = runFailing("values." + unit, "end.vn", n, allocations, "g");
      EXPECT_FALSE(said("Execution error")) << output;
      const bool saved = said("Saving terminal graph 'end.vn'...ok.\n");
      EXPECT_EQ(status, saved ? 1 : 0) << output;
      if (said("caugh't")) {
        ++reported;
        EXPECT_TRUE(said("caugh't: std::bad_alloc\nof transformation unit: " + unit + "\n"))
            << output;
        EXPECT_FALSE(said("READY '")) << output;
        continue;
      }
      EXPECT_TRUE(said("READY '" + unit + "'...")) << output;
      if (!saved) continue;
      ++ready;
      Vanonet end;
      ASSERT_EQ(end.load(textString(path("end.vn").c_str())), 1) << output;
      ASSERT_EQ(end.vertexCount(), 1);
      VanonetVertex* v = *end.vertices().first();
      if (unit == "Main") {
        EXPECT_EQ(str(v->label()), "y") << output;
      } else {
        auto* n = static_cast<lxIntegerAttribute*>(v->findAttribute(textString("n")));
        auto* note = static_cast<lxStringAttribute*>(v->findAttribute(textString("note")));
        ASSERT_TRUE(n != nullptr && note != nullptr) << output;
        EXPECT_EQ(n->value(), 13);
        EXPECT_EQ(str(note->value()), "from first");
      }
    }
    EXPECT_GT(reported, 0) << unit;
    EXPECT_GT(ready, 0) << unit;
  }
}

// The lines that the worker writes, with one of its allocations failing at
// a time, from its first on: the "RUNNING '" line, cut short where memory ran
// out, ends before the report, which begins on a line of its own; and a run
// is reported once, its failure (the apply of zap finds nothing) with every
// line, whatever allocation of the report fails.
TEST_F(consoleMemoryRun, AReportBeginsOnItsOwnLineAndIsGivenOnce) {
  write("zap.vrule", zapRule);
  write("report.mod",
        "module report\ngraph class : Vanonet\n"
        "exports transformation unit Works; transformation unit Fails\nrealized by\n"
        "transformation unit Works\n  initial :\n  body : apply once grow\n"
        "  terminal :\nend;\n"
        "transformation unit Fails\n  initial :\n  body : apply once zap\n"
        "  terminal :\nend\nend.\n");
  const std::string directory = ZELTO_ADDRESS_LIMIT_DIR;
  const std::string counted = path("allocations.txt");
  for (const std::string unit : {"Works", "Fails"}) {
    const std::string running = "RUNNING '" + unit + "'...";
    const std::vector<std::string> memory{"caugh't: std::bad_alloc",
                                          "of transformation unit: " + unit};
    const std::vector<std::string> failure{
        "caugh't: Reduced rule set without having applied a rule",
        "from class: zeltoEvalApply", "of transformation unit: " + unit};
    int cut = 0;
    long allocations = 1;
    for (long n = 0; n <= allocations; ++n) {
      SCOPED_TRACE(unit + ", failing allocation " + std::to_string(n) + " of the worker");
      std::filesystem::remove(counted);
      run("report." + unit, "end.vn", "one", ">output.txt 2>&1",
          "LD_PRELOAD='" + directory + "/libaddresslimit.so' ZELTO_FAIL_WORKER_AT=" +
              std::to_string(n) + " ZELTO_ALLOCATIONS_FILE='" + counted + "' ");
      allocations = std::strtol(read(counted).c_str(), nullptr, 10);
      // The worker's lines, between the loading and the saving.
      const std::string loaded = "Loading initial graph 'one'...ok.\n";
      const std::size_t from = output.find(loaded);
      const std::size_t to = output.find("Saving terminal graph");
      ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << output;
      std::vector<std::string> lines;
      std::istringstream worker(output.substr(from + loaded.size(), to - from - loaded.size()));
      for (std::string line; std::getline(worker, line);) lines.push_back(line);
      // What there is of the "RUNNING '" line, unless memory ran out at its
      // first piece.
      if (!lines.empty() && lines[0].rfind("RUNNING '", 0) == 0) {
        EXPECT_EQ(running.rfind(lines[0], 0), 0u) << output;
        if (lines[0] != running) ++cut;
        lines.erase(lines.begin());
      }
      const bool ready = lines.size() == 1 && lines[0].rfind("READY '" + unit + "'...", 0) == 0;
      EXPECT_TRUE(lines == memory || (unit == "Fails" ? lines == failure : ready)) << output;
    }
    EXPECT_GT(cut, 0) << unit;
  }
}

// When any one of the worker's calls of malloc fails (made for the handler
// library's thread-local data among them, were it had at the worker's first
// use of it), the run ends as memory running out ends it, or goes on as
// without the failure, or does not start, saying so; never with the C
// library's own end of the process (status 127). Over the example and over
// a program whose initial and terminal conditions hold and whose unit
// condition runs a unit on a copy of the graph.
// Every call is failed in turn until one is no longer reached; the runs,
// which mostly wait for the worker, go a batch at a time side by side.
TEST_F(consoleMemoryRun, AnyCallOfMallocOfTheWorkerFailingEndsTheRunInOrder) {
  write("example.mod", read(ZELTO_EXAMPLES_DIR "/example.mod"));
  write("consume.vrule", read(ZELTO_EXAMPLES_DIR "/consume.vrule"));
  write("tokens.vn", read(ZELTO_EXAMPLES_DIR "/tokens.graph"));
  write("probe.mod",
        "module probe\ngraph class : Vanonet\n"
        "exports transformation unit Main\nrealized by\n"
        "transformation unit Probe\n  initial :\n  body : apply once relabel\n"
        "  terminal :\nend;\n"
        "transformation unit Main\n  initial : (vertices labeled a edges labeled e)\n"
        "  body : if (Probe) then apply once relabel end\n"
        "  terminal : (vertices labeled b edges labeled e)\nend\nend.\n");
  const std::string directory = ZELTO_ADDRESS_LIMIT_DIR;
  const struct {
    std::string module;
    std::string unit;
    std::string initial;
  } programs[] = {{"example", "CountTokens", "tokens"}, {"probe", "Main", "one"}};
  constexpr long batch = 8;
  // Far more calls than either run makes: the sweep is bounded.
  constexpr long most = 4000;
  for (const auto& sweep : programs) {
    int reported = 0;
    int ran = 0;
    bool reached = true;
    long from = 0;
    for (; reached && from < most; from += batch) {
      reached = false;
      std::vector<std::thread> runs;
      for (long n = from; n < from + batch; ++n) {
        const std::string at = std::to_string(n);
        const std::string command =
            "LD_PRELOAD='" + directory + "/libaddresslimit.so' ZELTO_FAIL_WORKER_MALLOC_AT=" + at +
            " ZELTO_ALLOCATIONS_FILE=calls" + at + ".txt zeltoGraphClasses='" + classes + "' '" +
            program + "' " + sweep.initial + " " + sweep.module + "." + sweep.unit +
            " end" + at + ".vn </dev/null >output" + at + ".txt 2>&1";
        std::filesystem::remove(path("calls" + at + ".txt"));
        std::filesystem::remove(path("end" + at + ".vn"));
        runs.emplace_back([command, n, this] {
          const int status = std::system(command.c_str());
          std::ofstream(path("status" + std::to_string(n) + ".txt"))
              << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        });
      }
      for (std::thread& run : runs) run.join();
      for (long n = from; n < from + batch; ++n) {
        const std::string at = std::to_string(n);
        SCOPED_TRACE(sweep.module + ", failing call " + at + " of the worker");
        const int status = std::stoi(read(path("status" + at + ".txt")));
        output = withoutSpinner(read(path("output" + at + ".txt")));
        if (std::strtol(read(path("calls" + at + ".txt")).c_str(), nullptr, 10) > n)
          reached = true;
        EXPECT_FALSE(said("thread-local data")) << output;
        const std::string terminal = "end" + at + ".vn";
        const bool saved = said("Saving terminal graph '" + terminal + "'...ok.\n");
        EXPECT_EQ(status, saved ? 1 : 0) << output;
        if (said("caugh't: std::bad_alloc\nof transformation unit: " + sweep.unit + "\n")) {
          ++reported;
          EXPECT_FALSE(said("READY '" + sweep.unit + "'")) << output;
        } else if (said("READY '" + sweep.unit + "'...")) {
          ++ran;
        } else {
          EXPECT_TRUE(said("Could not create the thread for the ZELTO CPU\n")) << output;
        }
        if (saved) {
          Vanonet end;
          EXPECT_EQ(end.load(textString(path(terminal).c_str())), 1) << output;
        }
      }
    }
    EXPECT_FALSE(reached) << sweep.module << ": the last call failed still";
    EXPECT_GT(reported, 0) << sweep.module;
    EXPECT_GT(ran, 0) << sweep.module;
  }
}

// Under a limit of the address space that leaves no room for the worker's
// full stack, the worker runs on a smaller one: the program runs, and a
// recursion through a unit condition without end stops at the interpreter's
// limit on nesting (whichever of its limits comes first), the graph saved.
TEST_F(consoleMemoryRun, UnderATightAddressLimitTheWorkerRunsOnASmallerStack) {
  write("deep.mod",
        "module deep\ngraph class : Vanonet\n"
        "exports transformation unit Main\nrealized by\n"
        "transformation unit Main\n  initial :\n"
        "  body : if (Main) then apply once relabel end\n  terminal :\nend\nend.\n");
  const std::string limit = "ulimit -v 196608; ";
  ASSERT_EQ(run("flip.Main", "end.vn", "start", ">output.txt 2>&1", limit), 1) << output;
  EXPECT_TRUE(said("READY 'Main'...")) << output;
  EXPECT_TRUE(said("Saving terminal graph 'end.vn'...ok.\n\nREADY.\n:-)\n")) << output;

  write("a.vn", "directed graph\n{\n\n\tvertex 1 {\n\t\tlabel a\n\t}\n\n}\n");
  ASSERT_EQ(run("deep.Main", "deep.vn", "a", ">output.txt 2>&1", limit), 1) << output;
  EXPECT_TRUE(said("RUNNING 'Main'...")) << output;
  EXPECT_TRUE(said("caugh't: Transformation units nested too deeply (")) << output;
  EXPECT_TRUE(said("Saving terminal graph 'deep.vn'...ok.\n\nREADY.\n:-)\n")) << output;
  EXPECT_EQ(read(path("deep.vn")), read(path("a.vn")));
}

// Under a limit of the address space a run holds about as much as it does
// with one allocator arena asked for from outside: the worker's allocations
// take what the limit leaves, not a mapping each.
TEST_F(consoleMemoryRun, UnderAnAddressLimitARunHoldsWhatOneArenaHolds) {
  write("grow.mod",
        "module grow\ngraph class : Vanonet\nexports transformation unit Main\nrealized by\n"
        "transformation unit Main\n  initial :\n  body : apply as long as possible grow\n"
        "  terminal :\nend\nend.\n");
  auto edgesUnder = [&](const std::string& before) {
    std::filesystem::remove(path("end.vn"));
    EXPECT_EQ(run("grow.Main", "end.vn", "one", ">output.txt 2>&1", before), 1) << output;
    EXPECT_TRUE(said(outOfMemory)) << output;
    Vanonet end;
    EXPECT_EQ(end.load(textString(path("end.vn").c_str())), 1) << output;
    return static_cast<long>(end.edgeCount());
  };
  const long held = edgesUnder("ulimit -v 60000; ");
  const long oneArena = edgesUnder("ulimit -v 60000; MALLOC_ARENA_MAX=1 ");
  EXPECT_GT(oneArena, 10000);
  EXPECT_GE(held * 5, oneArena * 4) << held << " edges held, " << oneArena << " with one arena";
}

// Recursions that a program decides the depth of, on the smallest stack the
// worker is given (4 MiB, under a limit of the data or of the address
// space): each ends the run on the interpreter's limit, never on a signal,
// and the graph is saved whole. Each unit applies itself after
// - Deep: applying a rule that computes a sum of 7,000 terms;
// - Check: applying a rule whose application condition compares such a sum;
// - Probe: taking a unit condition that applies the rule of Deep to its copy
//   of the graph.
TEST_F(consoleMemoryRun, RecursionsEndCleanlyOnTheSmallestStack) {
  std::string sum = "1";
  for (int i = 1; i < 7000; ++i) sum += " + 1";
  write("deep.vrule",
        "directed graphrule deep {\n  left-hand side { vertex 1 = x { label s } }\n"
        "  interface { vertex 1 <-> 1 }\n"
        "  right-hand side { vertex 1 { label s integer w = [" + sum + "] } }\n}\n");
  write("check.vrule",
        "directed graphrule check {\n  left-hand side { vertex 1 = x { label s } }\n"
        "  interface { vertex 1 <-> 1 }\n  right-hand side { vertex 1 { label s } }\n"
        "  application condition = [" + sum + " > 0]\n}\n");
  write("s.vn", "directed graph s { vertex 1 { label s } }\n");
  write("rec.mod",
        "module rec\ngraph class : Vanonet\n"
        "exports transformation unit Deep; transformation unit Check;\n"
        "  transformation unit Probe\nrealized by\n"
        "transformation unit Deep\n  initial :\n"
        "  body : apply once deep; apply once Deep\n  terminal :\nend;\n"
        "transformation unit Check\n  initial :\n"
        "  body : apply once check; apply once Check\n  terminal :\nend;\n"
        "transformation unit Once\n  initial :\n"
        "  body : apply once deep\n  terminal :\nend;\n"
        "transformation unit Probe\n  initial :\n"
        "  body : if (Once) then apply once Probe end\n  terminal :\nend\nend.\n");
  for (const std::string unit : {"Deep", "Check", "Probe"}) {
    for (const char* limit : {"ulimit -d 12000; ", "ulimit -v 30000; "}) {
      SCOPED_TRACE(unit + " under " + limit);
      std::filesystem::remove(path("end.vn"));
      ASSERT_EQ(run("rec." + unit, "end.vn", "s", ">output.txt 2>&1", limit), 1) << output;
      EXPECT_TRUE(said("caugh't: Transformation units nested too deeply (the stack is used "
                       "up)\nfrom class: zeltoEvalUnit\nof transformation unit: "))
          << output;
      EXPECT_TRUE(said("Saving terminal graph 'end.vn'...ok.\n\nREADY.\n:-)\n")) << output;
      Vanonet end;
      ASSERT_EQ(end.load(textString(path("end.vn").c_str())), 1) << output;
      ASSERT_EQ(end.vertexCount(), 1);
      // The rule that computes the sum has applied, whole, in Deep alone.
      lxAttribute* w = (*end.vertices().first())->findAttribute(textString("w"));
      if (unit == "Deep") {
        ASSERT_NE(w, nullptr) << output;
        EXPECT_EQ(static_cast<lxIntegerAttribute*>(w)->value(), 7000);
      } else {
        EXPECT_EQ(w, nullptr);
      }
    }
  }
}
#endif

}  // namespace
