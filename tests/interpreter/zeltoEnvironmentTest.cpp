// The interpreter environment: binding graph-class handlers, loading and
// saving graphs and loading rules through them, and finding modules and
// units along the search lists.

#include "environmentTestSupport.h"

#include "lxRule.h"
#include "zeltoModule.h"
#include "zeltoUnit.h"

#include <filesystem>
#include <stdexcept>

namespace {

// A graph of a class the test names, made by the test itself.
class namedGraph : public lxGraph {
public:
  explicit namedGraph(const char* className) : lxGraph(className) {}
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST_F(environmentTest, BindsAHandlerOnceAndKeepsIt) {
  zeltoLibrary* fake = zeltoGlobalEnvironment.findGraphClassHandler("Fake");
  ASSERT_NE(fake, nullptr);
  EXPECT_EQ(zeltoGlobalEnvironment.findGraphClassHandler("Fake"), fake);
  EXPECT_EQ(zeltoGlobalEnvironment.handlers().count(), 1);
  EXPECT_EQ(text(zeltoGlobalEnvironment.handlers().first()->className), "Fake");
  EXPECT_EQ(lines(), none());
  // clear() forgets modules and rules, never handlers.
  zeltoGlobalEnvironment.clear();
  EXPECT_EQ(zeltoGlobalEnvironment.findGraphClassHandler("Fake"), fake);
}

TEST_F(environmentTest, AHandlerThatCannotBeBoundIsTriedAndReportedAtEveryUse) {
  const int bound = zeltoGlobalEnvironment.handlers().count();
  // Not along the list at all, and a file that is no library.
  for (const char* name : {"Nowhere", "Broken"}) {
    const std::string line =
        std::string("Could not open the graph class handler for '") + name + "' !!!";
    EXPECT_EQ(zeltoGlobalEnvironment.findGraphClassHandler(name), nullptr);
    EXPECT_EQ(zeltoGlobalEnvironment.openGraphClassHandler(name), nullptr);
    EXPECT_EQ(zeltoGlobalEnvironment.findGraphClassHandler(name), nullptr);
    EXPECT_EQ(lines(), expected(line, line, line));
    zeltoTestMessages.clear();
  }
  EXPECT_EQ(zeltoGlobalEnvironment.handlers().count(), bound);

  // Once the library is there, the next use binds it.
  std::filesystem::copy_file(std::string(ZELTO_TEST_GC_DIR) + "/Fake.gc",
                             dir + "/Later.gc");
  setenv("zeltoGraphClasses", (std::string(ZELTO_TEST_GC_DIR) + ";" + dir).c_str(), 1);
  EXPECT_NE(zeltoGlobalEnvironment.findGraphClassHandler("Later"), nullptr);
  EXPECT_EQ(lines(), none());
}

TEST_F(environmentTest, ClassNamesDifferingInCaseAreDifferentClasses) {
  std::filesystem::copy_file(std::string(ZELTO_TEST_GC_DIR) + "/Fake.gc",
                             dir + "/fake.gc");
  setenv("zeltoGraphClasses", (std::string(ZELTO_TEST_GC_DIR) + ";" + dir).c_str(), 1);
  zeltoLibrary* upper = zeltoGlobalEnvironment.findGraphClassHandler("Fake");
  zeltoLibrary* lower = zeltoGlobalEnvironment.findGraphClassHandler("fake");
  ASSERT_NE(upper, nullptr);
  ASSERT_NE(lower, nullptr);
  EXPECT_NE(upper, lower);
  // Each class has its own extension variable.
  write("g.fg", "fake 1");
  write("g.low", "fake 2");
  setenv("fakeEXTGRAPH", "low", 1);
  lxGraph* a = zeltoGlobalEnvironment.loadGraph((dir + "/g").c_str(), "Fake");
  lxGraph* b = zeltoGlobalEnvironment.loadGraph((dir + "/g").c_str(), "fake");
  unsetenv("fakeEXTGRAPH");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(valueOf(a), 1);
  delete a;
  delete b;
}

TEST_F(environmentTest, LoadsAGraphByItsNameAndTheClassExtension) {
  write("start.fg", "fake 7");
  write("start.", "fake 8");
  write("dotted.name.fg", "fake 9");

  lxGraph* graph = zeltoGlobalEnvironment.loadGraph((dir + "/start").c_str(), "Fake");
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(valueOf(graph), 7);
  delete graph;

  // Dots of the name are kept: no search, no subdirectories.
  graph = zeltoGlobalEnvironment.loadGraph((dir + "/dotted.name").c_str(), "Fake");
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(valueOf(graph), 9);
  delete graph;

  // An unset extension leaves the name followed by "." alone.
  unsetenv("FakeEXTGRAPH");
  graph = zeltoGlobalEnvironment.loadGraph((dir + "/start").c_str(), "Fake");
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(valueOf(graph), 8);
  delete graph;

  // A graph the handler cannot read: null without a message of the
  // environment's. The graph file is not searched along any list.
  EXPECT_EQ(zeltoGlobalEnvironment.loadGraph((dir + "/missing").c_str(), "Fake"), nullptr);
  EXPECT_EQ(zeltoGlobalEnvironment.loadGraph("start", "Fake"), nullptr);
  EXPECT_EQ(lines(), none());
  EXPECT_EQ(zeltoGlobalEnvironment.takeModified(), 0);
}

TEST_F(environmentTest, LoadingAGraphWithoutAUsableHandlerReportsWhy) {
  write("start.fg", "fake 7");
  EXPECT_EQ(zeltoGlobalEnvironment.loadGraph((dir + "/start").c_str(), "Nowhere"), nullptr);
  EXPECT_EQ(zeltoGlobalEnvironment.loadGraph((dir + "/start").c_str(), "Bare"), nullptr);
  EXPECT_EQ(lines(),
              expected("Could not open the graph class handler for 'Nowhere' !!!",
                          "Could not find the function 'gcLoadGraph' of graph class "
                          "handler for 'Bare' !!!"));
}

TEST_F(environmentTest, SavesAGraphThroughTheHandlerOfItsOwnClass) {
  lxGraph* graph = newFakeGraph(12);
  const std::string out = dir + "/result";
  EXPECT_EQ(zeltoGlobalEnvironment.saveGraph(graph, out.c_str()), 1);
  // The file name is used exactly: no extension added.
  EXPECT_EQ(readFile(out), "fake 12\n");
  EXPECT_EQ(zeltoGlobalEnvironment.saveGraph(graph, (dir + "/no/such/dir").c_str()), 0);
  EXPECT_EQ(lines(), none());
  delete graph;
}

TEST_F(environmentTest, SavingWithoutAUsableHandlerGivesZeroAndItsLines) {
  namedGraph nowhere("Nowhere");
  EXPECT_EQ(zeltoGlobalEnvironment.saveGraph(&nowhere, (dir + "/out").c_str()), 0);
  // The binding writes its line and the save writes it again.
  EXPECT_EQ(lines(), expected("Could not open the graph class handler for 'Nowhere' !!!",
                                   "Could not open the graph class handler for 'Nowhere' !!!"));
  zeltoTestMessages.clear();

  namedGraph bare("Bare");
  EXPECT_EQ(zeltoGlobalEnvironment.saveGraph(&bare, (dir + "/out").c_str()), 0);
  EXPECT_EQ(lines(), expected("Could not find the function 'gcSaveGraph' of graph "
                                   "class handler for 'Bare' !!!"));
  EXPECT_EQ(zeltoGlobalEnvironment.saveGraph(nullptr, (dir + "/out").c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(dir + "/out"));
}

// A graph class name comes from a module, an argument or a graph: its
// control bytes are shown as escapes in the lines that repeat it.
TEST_F(environmentTest, AClassNameIsRepeatedWithItsControlBytesEscaped) {
  // A handler without the exports, bound under such a name.
  std::filesystem::copy_file(std::string(ZELTO_TEST_GC_DIR) + "/Bare.gc",
                             dir + "/B\x1b[2Jare.gc");
  setenv("zeltoGraphClasses", (dir + ";" + ZELTO_TEST_GC_DIR).c_str(), 1);
  EXPECT_EQ(zeltoGlobalEnvironment.loadGraph((dir + "/start").c_str(), "No\x1b]0;x\x07"),
            nullptr);
  EXPECT_EQ(zeltoGlobalEnvironment.loadGraph((dir + "/start").c_str(), "B\x1b[2Jare"),
            nullptr);
  namedGraph nowhere("No\xc2\x9b" "2J");
  EXPECT_EQ(zeltoGlobalEnvironment.saveGraph(&nowhere, (dir + "/out").c_str()), 0);
  namedGraph bare("B\x1b[2Jare");
  EXPECT_EQ(zeltoGlobalEnvironment.saveGraph(&bare, (dir + "/out").c_str()), 0);
  EXPECT_EQ(lines(),
            expected("Could not open the graph class handler for 'No\\x1B]0;x\\x07' !!!",
                     "Could not find the function 'gcLoadGraph' of graph class handler "
                     "for 'B\\x1B[2Jare' !!!",
                     "Could not open the graph class handler for 'No\\xC2\\x9B2J' !!!",
                     "Could not open the graph class handler for 'No\\xC2\\x9B2J' !!!",
                     "Could not find the function 'gcSaveGraph' of graph class handler "
                     "for 'B\\x1B[2Jare' !!!"));
}

TEST_F(environmentTest, AnInterpreterExceptionOfTheHandlersFunctionIsReported) {
  // Thrown by the handler's own function while it reads or writes: the same
  // line as for a missing function, and null or 0.
  write("thrower.fg", "throw");
  write("thrower.frule", "throw");
  EXPECT_EQ(zeltoGlobalEnvironment.loadGraph((dir + "/thrower").c_str(), "Fake"), nullptr);
  EXPECT_EQ(zeltoGlobalEnvironment.findGraphRule("thrower", "Fake"), nullptr);
  lxGraph* graph = newFakeGraph(3);
  EXPECT_EQ(zeltoGlobalEnvironment.saveGraph(graph, (dir + "/throw").c_str()), 0);
  delete graph;
  EXPECT_EQ(lines(),
            expected("Could not find the function 'gcLoadGraph' of graph class handler "
                     "for 'Fake' !!!",
                     "Could not find the function 'gcLoadGraphRule' of graph class "
                     "handler for 'Fake' !!!",
                     "Could not find the function 'gcSaveGraph' of graph class handler "
                     "for 'Fake' !!!"));
  EXPECT_EQ(zeltoGlobalEnvironment.rules().count(), 0);
  EXPECT_EQ(zeltoGlobalEnvironment.takeModified(), 0);

  // Any other exception is not the environment's to report.
  zeltoTestMessages.clear();
  write("other.fg", "throw other");
  EXPECT_THROW(zeltoGlobalEnvironment.loadGraph((dir + "/other").c_str(), "Fake"),
               std::runtime_error);
  EXPECT_EQ(lines(), none());
}

TEST_F(environmentTest, FindsARuleOnceByTheLastPartOfItsNameAndItsClass) {
  auto loads = [&] { return fake<int (*)()>("fakeRuleLoads")(); };
  const int before = loads();
  lxRule* inc = zeltoGlobalEnvironment.findGraphRule("inc", "Fake");
  ASSERT_NE(inc, nullptr);
  EXPECT_EQ(text(inc->getName()), "inc");
  EXPECT_EQ(zeltoGlobalEnvironment.takeModified(), 1);
  EXPECT_EQ(zeltoGlobalEnvironment.findGraphRule("inc", "Fake"), inc);
  EXPECT_EQ(zeltoGlobalEnvironment.takeModified(), 0);
  EXPECT_EQ(loads(), before + 1);

  // A dotted name names a subdirectory; the rule is then found by its last
  // part, whatever precedes it.
  lxRule* twice = zeltoGlobalEnvironment.findGraphRule("steps.double", "Fake");
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(text(twice->getName()), "double");
  EXPECT_EQ(zeltoGlobalEnvironment.findGraphRule("elsewhere.double", "Fake"), twice);
  EXPECT_EQ(zeltoGlobalEnvironment.rules().count(), 2);
  EXPECT_EQ(*zeltoGlobalEnvironment.rules().first(), twice);  // newest first
  EXPECT_EQ(lines(), none());
}

TEST_F(environmentTest, ARuleNamedOrTypedOtherwiseIsReadAgainAtEveryLookup) {
  auto loads = [&] { return fake<int (*)()>("fakeRuleLoads")(); };
  const int before = loads();
  write("alias.frule", "renamed Fake 1 10");
  write("foreign.frule", "foreign Other 1 10");
  lxRule* first = zeltoGlobalEnvironment.findGraphRule("alias", "Fake");
  lxRule* second = zeltoGlobalEnvironment.findGraphRule("alias", "Fake");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  // A rule carrying another class name than the one it is looked up under,
  // as the directed-graph class "Vanonet" makes rules of the class
  // "VanonetRule": never found, so every lookup reads the file again.
  lxRule* third = zeltoGlobalEnvironment.findGraphRule("foreign", "Fake");
  lxRule* fourth = zeltoGlobalEnvironment.findGraphRule("foreign", "Fake");
  ASSERT_NE(third, nullptr);
  ASSERT_NE(fourth, nullptr);
  EXPECT_NE(third, fourth);
  EXPECT_EQ(text(third->getType()), "Other");
  EXPECT_EQ(zeltoGlobalEnvironment.rules().count(), 4);
  EXPECT_EQ(loads(), before + 4);
  // The rules are still found by what they carry, the newest first.
  EXPECT_EQ(zeltoGlobalEnvironment.findGraphRule("renamed", "Fake"), second);
  EXPECT_EQ(zeltoGlobalEnvironment.findGraphRule("elsewhere.foreign", "Other"), fourth);
  EXPECT_EQ(loads(), before + 4);
}

TEST_F(environmentTest, RuleFilesAndTheirFailures) {
  // An unset extension searches the name followed by "." alone.
  unsetenv("FakeEXTRULE");
  write("plain.", "plain Fake 1 10");
  EXPECT_NE(zeltoGlobalEnvironment.findGraphRule("plain", "Fake"), nullptr);
  setenv("FakeEXTRULE", "frule", 1);

  // No file: null without a message, and no handler is bound for it.
  EXPECT_EQ(zeltoGlobalEnvironment.findGraphRule("missing", "Fake"), nullptr);
  EXPECT_EQ(zeltoGlobalEnvironment.findGraphRule("inc", "Nowhere"), nullptr);
  EXPECT_EQ(lines(), none());

  // A file the handler does not read: null, nothing registered.
  write("broken.frule", "broken");
  const int before = zeltoGlobalEnvironment.rules().count();
  EXPECT_EQ(zeltoGlobalEnvironment.findGraphRule("broken", "Fake"), nullptr);
  EXPECT_EQ(zeltoGlobalEnvironment.rules().count(), before);
  EXPECT_EQ(lines(), none());

  // A file, but no usable handler.
  write("r.", "r Nowhere 1 1");
  EXPECT_EQ(zeltoGlobalEnvironment.findGraphRule("r", "Nowhere"), nullptr);
  EXPECT_EQ(zeltoGlobalEnvironment.findGraphRule("r", "Bare"), nullptr);
  EXPECT_EQ(lines(),
              expected("Could not open the graph class handler for 'Nowhere' !!!",
                          "Could not find the function 'gcLoadGraphRule' of graph "
                          "class handler for 'Bare' !!!"));
}

TEST_F(environmentTest, ModuleKeyIsTheLastPartOfADottedName) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"a.b.M", "M"}, {"M", "M"}, {"", ""}, {"a.", ""}, {"dir/sub.M", "M"}};
  for (const auto& [name, key] : cases) {
    EXPECT_EQ(text(zeltoEnvironment::moduleKey(name)), key) << name;
  }
}

TEST_F(environmentTest, FindsAModuleAlongTheSearchListOnceByItsDeclaredName) {
  zeltoModule* shapes = zeltoGlobalEnvironment.findModule("lib.shapes");
  ASSERT_NE(shapes, nullptr);
  EXPECT_EQ(text(shapes->moduleName()), "shapes");
  EXPECT_EQ(text(shapes->graphClassName()), "Fake");
  EXPECT_EQ(text(shapes->fileName()), data + "/modules/lib/shapes.mod");
  EXPECT_EQ(zeltoGlobalEnvironment.takeModified(), 1);
  EXPECT_EQ(zeltoGlobalEnvironment.findModule("lib.shapes"), shapes);
  // Found by the declared name, whatever the path says.
  EXPECT_EQ(zeltoGlobalEnvironment.findModule("other.path.shapes"), shapes);
  EXPECT_EQ(zeltoGlobalEnvironment.takeModified(), 0);
  EXPECT_EQ(zeltoGlobalEnvironment.modules().count(), 1);
  // The first directory of the list that holds the file wins.
  write("lib/shapes.mod", "this is not read");
  EXPECT_EQ(zeltoGlobalEnvironment.findModule("lib.shapes"), shapes);
  EXPECT_EQ(lines(), none());

  EXPECT_EQ(zeltoGlobalEnvironment.findModule("no.such.module"), nullptr);
  EXPECT_EQ(lines(), none());
}

TEST_F(environmentTest, AModuleDeclaredUnderAnotherNameIsParsedAtEveryLookup) {
  write("alias.mod",
        "module other graph class : Fake exports transformation unit A "
        "realized by transformation unit A initial : body : apply once inc "
        "terminal : end end.");
  zeltoModule* first = zeltoGlobalEnvironment.findModule("alias");
  zeltoModule* second = zeltoGlobalEnvironment.findModule("alias");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(zeltoGlobalEnvironment.modules().count(), 2);
  // The declared name finds the newest.
  EXPECT_EQ(zeltoGlobalEnvironment.findModule("other"), second);
}

TEST_F(environmentTest, AModuleFileIsNotReadAgainWhileItIsRead) {
  // Each module is declared under a name other than its file's, so looking
  // the file name up inside it cannot find it: that lookup fails instead of
  // reading the file inside itself without end.
  const std::string unit =
      " exports transformation unit A realized by transformation unit A "
      "initial : body : apply once inc terminal : end end.";
  write("selfish.mod", "module other graph class : Fake uses selfish;" + unit);
  write("loop.mod", "module other graph class : Fake exports transformation unit A "
                    "realized by transformation unit A initial : body : apply once "
                    "loop.A terminal : end end.");
  write("ying.mod", "module one graph class : Fake uses yang;" + unit);
  write("yang.mod", "module two graph class : Fake uses ying;" + unit);
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"selfish", {"Module '" + found("selfish.mod") + "' contains errors!!!"}},
      {"loop",
       {"Unit or rule 'loop.A' not found!!!",
        "Module '" + found("loop.mod") + "' contains errors!!!"}},
      {"ying",
       {"Module '" + found("yang.mod") + "' contains errors!!!",
        "Module '" + found("ying.mod") + "' contains errors!!!"}},
  };
  for (const auto& [name, messages] : cases) {
    // A second lookup reads the file again, with the same result.
    for (int lookup = 0; lookup < 2; ++lookup) {
      zeltoTestMessages.clear();
      EXPECT_EQ(zeltoGlobalEnvironment.findModule(name), nullptr) << name;
      EXPECT_EQ(lines(), messages) << name;
      EXPECT_EQ(zeltoGlobalEnvironment.modules().count(), 0) << name;
    }
  }
}

TEST_F(environmentTest, FindsUnitsByQualifiedNames) {
  zeltoUnit* grow = zeltoGlobalEnvironment.findExportedUnit("lib.shapes.Grow", "");
  ASSERT_NE(grow, nullptr);
  EXPECT_EQ(text(grow->name()), "Grow");
  EXPECT_EQ(zeltoGlobalEnvironment.findUnit("lib.shapes.Grow", "Fake"), grow);

  // A local unit is found by findUnit only.
  zeltoUnit* helper = zeltoGlobalEnvironment.findUnit("lib.shapes.Helper", "");
  ASSERT_NE(helper, nullptr);
  EXPECT_EQ(zeltoGlobalEnvironment.findExportedUnit("lib.shapes.Helper", ""), nullptr);

  // Another class, a bare name, a leading dot only, no such unit or module.
  EXPECT_EQ(zeltoGlobalEnvironment.findUnit("lib.shapes.Grow", "Other"), nullptr);
  EXPECT_EQ(zeltoGlobalEnvironment.findUnit("Grow", ""), nullptr);
  EXPECT_EQ(zeltoGlobalEnvironment.findUnit(".Grow", ""), nullptr);
  EXPECT_EQ(zeltoGlobalEnvironment.findUnit("lib.shapes.Shrink", ""), nullptr);
  EXPECT_EQ(zeltoGlobalEnvironment.findUnit("lib.none.Grow", ""), nullptr);
  EXPECT_EQ(zeltoGlobalEnvironment.findUnit("lib.shapes.", ""), nullptr);
  EXPECT_EQ(lines(), none());

  // A module path of one character is a module path like any other.
  write("M.mod",
        "module M graph class : Fake exports transformation unit Main "
        "realized by transformation unit Main initial : body : apply once inc "
        "terminal : end end.");
  EXPECT_NE(zeltoGlobalEnvironment.findExportedUnit("M.Main", ""), nullptr);
}

TEST_F(environmentTest, AFailedModuleIsTakenOutWhileTheModulesItUsedStay) {
  write("a.mod", "module a graph class : Fake exports transformation unit A "
                 "realized by transformation unit A initial : body : apply once inc "
                 "terminal : end end.");
  write("b.mod", "module b graph class : Fake exports transformation unit B "
                 "realized by transformation unit B initial : body : apply once inc "
                 "terminal : end end.");
  write("bad.mod", "module bad graph class : Fake uses a, b; exports transformation "
                   "unit X realized by transformation unit X initial : body : "
                   "apply once nothing terminal : end end.");
  EXPECT_EQ(zeltoGlobalEnvironment.findModule("bad"), nullptr);
  EXPECT_EQ(lines(), expected("Unit or rule 'nothing' not found!!!",
                                   "Module '" + found("bad.mod") + "' contains errors!!!"));
  ASSERT_EQ(zeltoGlobalEnvironment.modules().count(), 2);
  EXPECT_EQ(text((*zeltoGlobalEnvironment.modules().at(0))->moduleName()), "b");
  EXPECT_EQ(text((*zeltoGlobalEnvironment.modules().at(1))->moduleName()), "a");

  // The next lookup reads the file again.
  zeltoTestMessages.clear();
  EXPECT_EQ(zeltoGlobalEnvironment.findModule("bad"), nullptr);
  EXPECT_EQ(lines().size(), 2u);
}

TEST_F(environmentTest, ClearDeletesModulesWithTheirConditionsAndRules) {
  ASSERT_NE(zeltoGlobalEnvironment.findModule("lib.shapes"), nullptr);
  ASSERT_NE(zeltoGlobalEnvironment.findGraphRule("inc", "Fake"), nullptr);
  EXPECT_EQ(liveConditions(), 2);
  zeltoGlobalEnvironment.clear();
  EXPECT_EQ(liveConditions(), 0);
  EXPECT_EQ(zeltoGlobalEnvironment.modules().count(), 0);
  EXPECT_EQ(zeltoGlobalEnvironment.rules().count(), 0);
}

TEST_F(environmentTest, AnEnvironmentOfItsOwnUnloadsItsHandlersLast) {
  auto* environment = new zeltoEnvironment();
  zeltoLibrary* library = environment->findGraphClassHandler("Fake");
  ASSERT_NE(library, nullptr);
  write("g.fg", "fake 3");
  lxGraph* graph = environment->loadGraph((dir + "/g").c_str(), "Fake");
  ASSERT_NE(graph, nullptr);
  lxRule* rule = environment->findGraphRule("inc", "Fake");
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(graph->applyRule(rule, 1, nullptr), 0);
  EXPECT_EQ(environment->saveGraph(graph, (dir + "/out").c_str()), 1);
  EXPECT_EQ(readFile(dir + "/out"), "fake 4\n");
  delete graph;
  // The rule made by the handler is deleted before the handler is unloaded.
  delete environment;
}

