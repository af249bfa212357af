// The module language: parsing every statement form into units and
// statements, binding conditions, calls and apply targets while parsing,
// the parser's messages, trace records, and running a parsed unit.

#include "environmentTestSupport.h"
#include "statementTestSupport.h"

#include "lxRule.h"
#include "zeltoApplyStatement.h"
#include "zeltoCallStatement.h"
#include "zeltoIfStatement.h"
#include "zeltoModule.h"
#include "zeltoUnit.h"
#include "zeltoWhileStatement.h"

#include <climits>

namespace {

// A module of the class Fake with one exported unit Main.
std::string moduleText(const std::string& name, const std::string& body,
                       const std::string& initial = "",
                       const std::string& graphClass = "Fake") {
  // Lays out a whole module around one unit Main that is both exported and defined. For name "x",
  // body "B" and no initial, the text reads "module x\ngraph class : Fake\nexports transformation
  // unit Main\nrealized by\ntransformation unit Main\n  initial : \n  body : B\n  terminal
  // :\nend\nend.\n". The terminal condition is left empty. The text ends in "end.", so inserting
  // before its last "end." adds units after Main.
  return "module " + name + "\ngraph class : " + graphClass +
         "\nexports transformation unit Main\nrealized by\n"
         "transformation unit Main\n  initial : " + initial +
         "\n  body : " + body + "\n  terminal :\nend\nend.\n";
}

template <class T>
T* as(zeltoStatement* statement) {
  // dynamic_cast yields null both for a statement of another kind and for a null statement, so
  // shapeOf can try each kind in turn.
  return dynamic_cast<T*>(statement);
}

// The chain from the statement on, as the kinds of its statements.
std::vector<std::string> shapeOf(zeltoStatement* first) {
  // An empty shape stands for a null chain, such as a missing else part, so nested parts print
  // nothing.
  std::vector<std::string> shape;
  for (zeltoStatement* s = first; s; s = s->next()) {
    if (as<zeltoCallStatement>(s)) {
      shape.push_back("call");
    } else if (auto* apply = as<zeltoApplyStatement>(s)) {
      std::string targets;
      for (const zeltoApplyEntry& e : apply->entries()) {
        // An entry is shown as a rule when its rule pointer is set and as a unit otherwise. For
        // "inc | dec | inc" this gives " rule inc rule dec rule inc".
        targets += e.rule ? " rule " + text(e.rule->getName())
                          : " unit " + text(e.unit->name());
      }
      // Prints mode/passCount/selection as raw numbers. In the expectations below, "once" shows
      // 0/1/0, "as long as possible" with '|' shows 1/1/0, and "3 times" with '<' shows 2/3/1.
      shape.push_back("apply " + std::to_string(apply->mode()) + "/" +
                      std::to_string(apply->passCount()) + "/" +
                      std::to_string(apply->selection()) + targets);
    } else if (auto* branch = as<zeltoIfStatement>(s)) {
      std::string then;
      for (const std::string& part : shapeOf(branch->thenPart())) then += " " + part + ";";
      std::string otherwise;
      for (const std::string& part : shapeOf(branch->elsePart())) otherwise += " " + part + ";";
      // " else" is added only when elsePart is non-null. Each nested statement ends in ";" inside
      // the brackets, so the nesting can be read from one flat string.
      shape.push_back("if then" + then + (branch->elsePart() ? " else" + otherwise : "") +
                      " end");
    } else if (auto* loop = as<zeltoWhileStatement>(s)) {
      std::string body;
      for (const std::string& part : shapeOf(loop->body())) body += " " + part + ";";
      shape.push_back("while do" + body + " end");
    } else {
      // An unexpected statement class still shows up, by its numeric kind, in a failed comparison.
      shape.push_back("kind " + std::to_string(s->kind()));
    }
  }
  return shape;
}

// The trace record of that name on the statement.
struct recordSeen {
  // The fields copied out of a zeltoDebugInfo, so that a test can compare them by value.
  std::string name;
  int code, line, start, end;
  std::string file;
};
recordSeen recordOf(zeltoStatement* statement, const char* name) {
  // The listener collects the records that the statement reports for the name. Only the first of
  // them is inspected.
  recordingListener listener;
  statement->traceDebugInfo(name, &listener);
  // With no record the name comes back as "none", so a missing record fails the name check in the
  // caller's expectations.
  if (listener.records.empty()) return {"none", 0, 0, 0, 0, ""};
  const zeltoDebugInfo* r = listener.records.front();
  return {text(r->name()), r->code(), r->line(), r->start(), r->end(), text(r->file())};
}

// 1 plus the line feeds before the offset.
int lineOf(const std::string& s, std::size_t offset) {
  int line = 1;
  // Counting stops at the end of the string, so an offset past it, npos included, gives 1 plus all
  // line feeds. For "a\nb" and offset 2 the result is 2.
  for (std::size_t i = 0; i < offset && i < s.size(); ++i) line += s[i] == '\n';
  return line;
}

class moduleTest : public environmentTest {
protected:
  // Writes the module file name.mod and looks the module up.
  zeltoModule* parse(const std::string& name, const std::string& contents) {
    // Writes the file under the test directory, then asks the global environment for the module by
    // its bare name. A null result means the parse failed.
    write(name + ".mod", contents);
    return zeltoGlobalEnvironment.findModule(name.c_str());
  }
  zeltoUnit* mainOf(zeltoModule* module) {
    // Passes a null module on, so callers' ASSERT_NE on the unit also catches a failed parse.
    return module ? module->findExportedUnit("Main") : nullptr;
  }
  // The message lines of a module that fails: the given ones, then the
  // parser's closing line.
  std::vector<std::string> failing(const std::string& name,
                                   std::vector<std::string> before) {
    // The closing line names the file as the path that found gives for it, and it follows the
    // specific messages.
    before.push_back("Module '" + found(name + ".mod") + "' contains errors!!!");
    return before;
  }
};

}  // namespace

TEST_F(moduleTest, ParsesEveryStatementForm) {
  zeltoModule* module = parse("forms", moduleText("forms",
      "call zeltoCallLib.clearGraph;\n"
      "    apply once inc;\n"
      "    apply as long as possible inc | dec | inc;\n"
      "    apply 3 times inc < dec;\n"
      "    if (below 3) then apply once inc end;\n"
      "    if (no) then apply once inc; apply once dec else call zeltoCallLib.clearGraph end;\n"
      "    while (below 2) do apply once inc; while (no) do apply once dec end end",
      "(yes)"));
  // On failure, prints the parser's messages to show why the module was rejected.
  ASSERT_NE(module, nullptr) << testing::PrintToString(lines());
  EXPECT_EQ(lines(), none());
  zeltoUnit* main = mainOf(module);
  ASSERT_NE(main, nullptr);
  // "(yes)" gives an initial condition, while the empty terminal leaves that condition null.
  EXPECT_NE(main->initialCondition(), nullptr);
  EXPECT_EQ(main->terminalCondition(), nullptr);
  // The unit's next() is the first body statement. The expected chain covers call, the three apply
  // modes, if with and without else, and a while nested in a while.
  EXPECT_EQ(shapeOf(main->next()),
            (std::vector<std::string>{
                "call",
                "apply 0/1/0 rule inc",
                "apply 1/1/0 rule inc rule dec rule inc",
                "apply 2/3/1 rule inc rule dec",
                "if then apply 0/1/0 rule inc; end",
                "if then apply 0/1/0 rule inc; apply 0/1/0 rule dec; else call; end",
                "while do apply 0/1/0 rule inc; while do apply 0/1/0 rule dec; end; end"}));
  auto* call = as<zeltoCallStatement>(main->next());
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(text(call->libraryName()), "zeltoCallLib");
  EXPECT_EQ(text(call->methodName()), "clearGraph");
  // The same rule named twice is one rule object.
  auto* alap = as<zeltoApplyStatement>(main->next()->next()->next());
  ASSERT_NE(alap, nullptr);
  // Entries 0 and 2 both name inc and must share one pointer, not hold two lookups of it.
  EXPECT_EQ(alap->entries()[0].rule, alap->entries()[2].rule);
}

TEST_F(moduleTest, NestedBranchesKeepTheirOwnStatements) {
  // Semicolons inside then, else and do bind to the innermost open body. The final "apply once
  // dec" must therefore be a sibling of the outer if.
  zeltoModule* module = parse("nested", moduleText("nested",
      "if (yes) then\n"
      "      if (no) then apply once inc else apply once dec end;\n"
      "      apply once inc\n"
      "    else\n"
      "      while (no) do while (yes) do apply once inc end; apply once dec end\n"
      "    end;\n"
      "    apply once dec"));
  ASSERT_NE(module, nullptr) << testing::PrintToString(lines());
  EXPECT_EQ(shapeOf(mainOf(module)->next()),
            (std::vector<std::string>{
                "if then if then apply 0/1/0 rule inc; else apply 0/1/0 rule dec; end; "
                "apply 0/1/0 rule inc; else while do while do apply 0/1/0 rule inc; end; "
                "apply 0/1/0 rule dec; end; end",
                "apply 0/1/0 rule dec"}));
}

TEST_F(moduleTest, UnitsExportedAndLocal) {
  // A listed name without a unit is ignored; an unlisted unit is local; of
  // two units of one name the later is found.
  zeltoModule* module = parse("units",
      "module units graph class : Fake\n"
      "exports transformation unit Main; transformation unit Ghost\n"
      "realized by\n"
      "transformation unit Main initial : body : apply once inc terminal : end;\n"
      "transformation unit Local initial : body : apply once inc terminal : end;\n"
      "transformation unit Main initial : body : apply once dec terminal : end\n"
      "end.\n");
  ASSERT_NE(module, nullptr) << testing::PrintToString(lines());
  // The export list holds two entries here, yet Ghost below finds nothing because no unit of that
  // name is defined.
  EXPECT_EQ(module->exportedUnits().count(), 2);
  EXPECT_EQ(module->findExportedUnit("Ghost"), nullptr);
  // Local is defined but not listed under exports, so only findUnit reaches it.
  EXPECT_EQ(module->findExportedUnit("Local"), nullptr);
  ASSERT_NE(module->findUnit("Local"), nullptr);
  // The second Main, whose body applies dec, is the one that lookup returns.
  EXPECT_EQ(shapeOf(module->findUnit("Main")->next()),
            (std::vector<std::string>{"apply 0/1/0 rule dec"}));
}

TEST_F(moduleTest, ConditionsReachTheHandlerAsWritten) {
  zeltoModule* module = parse("cond", moduleText("cond", "apply once inc", "(yes)"));
  ASSERT_NE(module, nullptr);
  // The graph class handler receives the condition without its outer parentheses.
  EXPECT_EQ(lastConditionText(), "yes");
  // The handler is also handed the module being parsed and the global environment.
  EXPECT_EQ(fake<zeltoModule* (*)()>("fakeLastModule")(), module);
  EXPECT_EQ(fake<zeltoEnvironment* (*)()>("fakeLastEnvironment")(), &zeltoGlobalEnvironment);

  // An escaped parenthesis stays in the text, backslash included.
  EXPECT_EQ(parse("escaped", moduleText("escaped", "apply once inc", "(below\\) 3)")), nullptr);
  EXPECT_EQ(lines(), failing("escaped", {"Expression 'below\\) 3' contains errors!!!"}));
}

// The texts the parser repeats from outside, a condition and the module's
// file name, show their control bytes as escapes, so that a module cannot
// retitle or clear the terminal that shows its messages. The handler gets
// the condition as written.
TEST_F(moduleTest, RepeatedTextsShowControlBytesAsEscapes) {
  // The literal is split before "2J" so that those characters are not read as more hex digits of
  // the preceding escape. The last bytes are a C1 control encoded in UTF-8.
  const std::string condition = "\x1b]0;owned\x07\x1b[2J\xc2\x9b" "2J";
  EXPECT_EQ(parse("cond", moduleText("cond", "apply once inc", "(" + condition + ")")),
            nullptr);
  // The raw bytes reach the handler unchanged; only the printed message escapes them.
  EXPECT_EQ(lastConditionText(), condition);
  // Each control byte is printed as \x with two uppercase hex digits, while printable text such as
  // "owned" and "2J" stays as it is.
  EXPECT_EQ(lines(),
            failing("cond", {"Expression '\\x1B]0;owned\\x07\\x1B[2J\\xC2\\x9B2J' "
                             "contains errors!!!"}));

  // Only the file name's bytes are escaped in the expected path; dir is used as it stands.
  const std::string shown = dir + "/x\\x1B[2J\\xC2\\x9B.mod";
  zeltoTestMessages.clear();
  // A module made directly and parsed by file path is not registered in the global environment.
  // parseModuleFile reports failure as 0.
  zeltoModule failed;
  const std::string file = write("x\x1b[2J\xc2\x9b.mod", moduleText("x", "apply once ghost"));
  // The unknown target ghost fails the parse after the syntax was accepted, giving the "not found"
  // line and the closing line.
  EXPECT_EQ(failed.parseModuleFile(file.c_str()), 0);
  EXPECT_EQ(lines(), expected("Unit or rule 'ghost' not found!!!",
                              "Module '" + shown + "' contains errors!!!"));

  zeltoTestMessages.clear();
  zeltoModule syntax;
  // Overwrites the same file with a truncated header, so the second parse fails on syntax rather
  // than on a lookup.
  write("x\x1b[2J\xc2\x9b.mod", "module x graph");
  EXPECT_EQ(syntax.parseModuleFile(file.c_str()), 0);
  // "module x " is nine bytes, so the parse stops at offset 9, on "graph". The dump starts six
  // bytes before that, at "ule", and is cut at the end of the text.
  EXPECT_EQ(lines(), expected("Module '" + shown + "' contains errors near position 9 in line 1",
                              "Dump 'ule x graph' !!!"));
}

TEST_F(moduleTest, ApplyTargetsResolveToRulesThenOwnUnitsThenOtherModules) {
  // Defines a unit named inc, the same name as a rule of the Fake class, to show which one a
  // target resolves to. Loop names itself in its own body.
  zeltoModule* module = parse("order",
      "module order graph class : Fake\n"
      "exports transformation unit Main\n"
      "realized by\n"
      "transformation unit inc initial : body : apply once dec terminal : end;\n"
      "transformation unit Loop initial : (below 3)\n"
      "  body : apply once inc; apply once Loop terminal : end;\n"
      "transformation unit Main initial :\n"
      "  body : apply once inc | Loop | Main | lib.shapes.Grow | lib.shapes.Helper"
      " | steps.double | order.Loop\n"
      "  terminal : end\n"
      "end.\n");
  ASSERT_NE(module, nullptr) << testing::PrintToString(lines());
  zeltoUnit* loop = module->findUnit("Loop");
  ASSERT_NE(loop, nullptr);
  // A unit may apply itself.
  EXPECT_EQ(shapeOf(loop->next()),
            (std::vector<std::string>{"apply 0/1/0 rule inc", "apply 0/1/0 unit Loop"}));
  auto* apply = as<zeltoApplyStatement>(mainOf(module)->next());
  ASSERT_NE(apply, nullptr);
  const std::vector<zeltoApplyEntry>& e = apply->entries();
  ASSERT_EQ(e.size(), 7u);
  // A rule wins over a unit of the same name.
  EXPECT_EQ(e[0].rule, zeltoGlobalEnvironment.findGraphRule("inc", "Fake"));
  EXPECT_EQ(e[1].unit, loop);
  EXPECT_EQ(e[2].unit, mainOf(module));
  // A dotted target outside this module resolves to the unit that the environment's exported
  // lookup returns.
  EXPECT_EQ(e[3].unit, zeltoGlobalEnvironment.findExportedUnit("lib.shapes.Grow", ""));
  // A dotted target may also reach a unit that findUnit finds but that is looked up here without
  // the exported check.
  EXPECT_EQ(e[4].unit, zeltoGlobalEnvironment.findUnit("lib.shapes.Helper", ""));
  // steps.double resolves to a rule, so the entry holds a rule pointer named double.
  EXPECT_EQ(text(e[5].rule->getName()), "double");
  // The module's own dotted name reaches its units declared so far.
  EXPECT_EQ(e[6].unit, loop);
}

TEST_F(moduleTest, TargetsThatCannotBeReached) {
  // A module of graph class Bare whose exported unit Thing cannot be applied from a Fake module.
  write("bareunits.mod",
        "module bareunits graph class : Bare exports transformation unit Thing "
        "realized by transformation unit Thing initial : body : apply once Thing "
        "terminal : end end.");
  const std::vector<std::pair<std::string, std::string>> cases = {
      // Declared further down, by its name or by the module's dotted name.
      {"apply once Later", "Later"},
      {"apply once fwd.Later", "fwd.Later"},
      // A unit of a module of another graph class.
      {"apply once bareunits.Thing", "bareunits.Thing"},
      {"apply once inc | nothing", "nothing"},
  };
  for (const auto& [body, target] : cases) {
    zeltoTestMessages.clear();
    std::string contents = moduleText("fwd", body);
    // rfind finds the final "end.", so Later is added as a second unit after Main. Main's body
    // therefore names a unit that is not yet declared.
    contents.insert(contents.rfind("end."),
                    "; transformation unit Later initial : body : apply once inc "
                    "terminal : end\n");
    EXPECT_EQ(parse("fwd", contents), nullptr) << body;
    // The message repeats the target exactly as written, dotted prefix included.
    EXPECT_EQ(lines(), failing("fwd", {"Unit or rule '" + target + "' not found!!!"})) << body;
  }
}

TEST_F(moduleTest, ActionFailuresAndTheirMessages) {
  struct failure {
    std::string body, initial, graphClass;
    std::vector<std::string> lines;
  };
  // Each case breaks one thing: a rejected condition, a class handler without the expression
  // function, a class with no handler, a pass count of 1 or less, mixed '|' and '<' separators, or
  // call targets that cannot be loaded.
  const std::vector<failure> cases = {
      {"apply once inc", "(nonsense)", "Fake", {"Expression 'nonsense' contains errors!!!"}},
      {"if (twice) then apply once inc end", "", "Fake",
       {"Expression 'twice' contains errors!!!"}},
      {"apply once inc", "(yes)", "Bare",
       {"Could not find the function 'gcGraphClassExpression' of the graph class "
        "handler for 'Bare' !!!"}},
      {"apply once inc", "", "Nowhere",
       {"Could not open the graph class handler for 'Nowhere' !!!"}},
      {"apply 1 times inc", "", "Fake", {"The number of times must be greater than one!"}},
      {"apply 0 times inc", "", "Fake", {"The number of times must be greater than one!"}},
      {"apply -3 times inc", "", "Fake", {"The number of times must be greater than one!"}},
      {"apply once inc | dec < inc", "", "Fake", {"Expected '|' but got '<'!!!"}},
      {"apply once inc < dec | inc", "", "Fake", {"Expected '<' but got '|'!!!"}},
      {"call nodot", "", "Fake",
       {"caugh't: Could not find the character '.'", "from class: zeltoLibrary"}},
      {"call noSuchLibrary.f", "", "Fake",
       {"caugh't: Could not load the library 'noSuchLibrary' !!!", "from class: zeltoLibrary"}},
      {"call zeltoCallLib.missing", "", "Fake",
       {"caugh't: Could not find the function 'missing' !!!", "from class: zeltoLibrary"}},
  };
  // Counts the conditions alive before the failing parses, to check after them that none outlive
  // their module.
  const int conditionsBefore = liveConditions();
  for (const failure& c : cases) {
    zeltoTestMessages.clear();
    EXPECT_EQ(parse("failing", moduleText("failing", c.body, c.initial, c.graphClass)), nullptr)
        << c.body;
    EXPECT_EQ(lines(), failing("failing", c.lines)) << c.body;
    // A module that failed is not kept in the environment's module list.
    EXPECT_EQ(zeltoGlobalEnvironment.modules().count(), 0);
  }
  // The conditions compiled before the failure were deleted with the module.
  EXPECT_EQ(liveConditions(), conditionsBefore);

  // A used module that cannot be had fails the parse without a line of its own.
  zeltoTestMessages.clear();
  // The used module missing has no file. The parse fails with only the closing line of user.
  EXPECT_EQ(parse("user", "module user graph class : Fake uses missing; exports "
                          "transformation unit Main realized by transformation unit "
                          "Main initial : body : apply once inc terminal : end end."),
            nullptr);
  EXPECT_EQ(lines(), failing("user", {}));
}

TEST_F(moduleTest, OtherExceptionsPassThroughTheParse) {
  // The condition "(throw)" makes the fake handler throw a zeltoException during compilation.
  write("thrower.mod", moduleText("thrower", "apply once inc", "(throw)"));
  try {
    zeltoGlobalEnvironment.findModule("thrower");
    ADD_FAILURE() << "no exception";
  } catch (const zeltoException& e) {
    EXPECT_EQ(text(e.message()), "thrown while compiling");
  }
  // No parser lines and no registered module show that the exception skipped the error reporting
  // and left nothing behind.
  EXPECT_EQ(lines(), none());
  EXPECT_EQ(zeltoGlobalEnvironment.modules().count(), 0);
  // A later module still parses, so the environment stays usable after the exception.
  EXPECT_NE(parse("after", moduleText("after", "apply once inc", "(yes)")), nullptr);
}

TEST_F(moduleTest, PassCountIsReadLikeAtoi) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"2.9", 2}, {"12", 12}, {"99999999999", INT_MAX}};
  for (const auto& [number, count] : cases) {
    // Clears the modules so that the next case, which uses the same module name "count", is parsed
    // from its own file.
    zeltoGlobalEnvironment.clear();
    zeltoModule* module = parse("count", moduleText("count", "apply " + number + " times inc"));
    ASSERT_NE(module, nullptr) << number;
    auto* apply = as<zeltoApplyStatement>(mainOf(module)->next());
    ASSERT_NE(apply, nullptr);
    EXPECT_EQ(apply->passCount(), count) << number;
  }
}

TEST_F(moduleTest, SyntaxErrorsShowPositionLineAndContext) {
  struct syntaxCase {
    std::string contents;
    std::string where;  // the text at which the parse stops
    std::string dump;
  };
  const std::string head = "module syntax graph class : Fake\nexports transformation unit Main\n"
                           "realized by\ntransformation unit Main initial :\n";
  const std::vector<syntaxCase> cases = {
      // A keyword at the start of a name is read as the keyword.
      {head + "body : apply once done terminal : end end.", "done", " once done terminal : "},
      {"module times graph class : Fake", "times", "odule times graph clas"},
      // Before ":" only blanks are passed over, never a comment.
      {"module m graph class % note\n: Fake", "% note", "class % note\\n: Fake"},
      // An unescaped ")" ends the condition.
      {head + "body : if (yes)b) then apply once inc end terminal : end end.", "b)",
       " (yes)b) then apply on"},
      // Tabs in the dump.
      {head + "body :\tapply\ttwice inc terminal : end end.", "twice",
       "apply\\ttwice inc termin"},
      // A statement that has begun must complete: no apply statement is made
      // of what follows "call".
      {head + "body : call applyonce inc terminal : end end.", "applyonce",
       " call applyonce inc te"},
      {head + "body : apply 3 if (no) then apply once inc end terminal : end end.", "if",
       "ply 3 if (no) then app"},
      // A zero byte reads like the end of the text; the dump goes on past it.
      {std::string("module zero\0graph class : Fake", 30), std::string(1, '\0'),
       "e zero\\0graph class : F"},
      // Other control bytes and DEL in hex; UTF-8 text as it is.
      {head + "body : apply \x1b[2J\x7f\xc3\xa4 once inc terminal : end end.", "\x1b",
       "apply \\x1B[2J\\x7F\xc3\xa4 once inc"},
      // Both bytes of a C1 control in UTF-8 too.
      {head + "body : apply \xc2\x9b" "2J once inc terminal : end end.", "\xc2",
       "apply \\xC2\\x9B2J once inc te"},
  };
  for (const syntaxCase& c : cases) {
    zeltoGlobalEnvironment.clear();
    zeltoTestMessages.clear();
    EXPECT_EQ(parse("syntax", c.contents), nullptr) << c.contents;
    // The stop is the first occurrence of where. Its byte offset is the expected position, and the
    // count of line feeds before it gives the line.
    const std::size_t stop = c.contents.find(c.where);
    EXPECT_EQ(lines(),
              expected("Module '" + found("syntax.mod") + "' contains errors near position " +
                           std::to_string(stop) + " in line " +
                           std::to_string(lineOf(c.contents, stop)),
                       "Dump '" + c.dump + "' !!!"))
        << c.contents;
  }
}

TEST_F(moduleTest, AFileThatCannotBeReadIsASyntaxErrorAtItsStart) {
  zeltoModule module;
  const std::string path = dir + "/absent.mod";
  EXPECT_EQ(module.parseModuleFile(path.c_str()), 0);
  EXPECT_EQ(lines(), expected("Module '" + path + "' contains errors near position 0 in line 1",
                              "Dump '' !!!"));
}

TEST_F(moduleTest, CommentsAndTrailingText) {
  // A tab ends a comment; whatever follows "end." is not read.
  zeltoModule* module = parse("comments",
      "% a comment\tmodule comments % another\n"
      "graph class : Fake exports transformation unit Main\n"
      "realized by transformation unit Main initial : body : apply once inc\n"
      "terminal : end end.\n"
      "this ((( is never read");
  ASSERT_NE(module, nullptr) << testing::PrintToString(lines());
  // The name comes from after the comments, showing that the unterminated text after "end." caused
  // no error.
  EXPECT_EQ(text(module->moduleName()), "comments");
}

TEST_F(moduleTest, ModulesThatUseEachOtherOrThemselvesLoad) {
  // ping uses pong, and pong uses ping and itself. pong's body names ping.A.
  write("ping.mod", "module ping graph class : Fake uses pong; exports transformation unit A "
                    "realized by transformation unit A initial : body : apply once inc "
                    "terminal : end end.");
  write("pong.mod", "module pong graph class : Fake uses ping, pong; exports "
                    "transformation unit B realized by transformation unit B initial : "
                    "body : apply once ping.A terminal : end end.");
  // Reading ping first reads pong, before ping's units are declared, so pong cannot resolve ping.A
  // and both fail.
  EXPECT_EQ(parse("ping", "module ping graph class : Fake uses pong; exports "
                          "transformation unit A realized by transformation unit A "
                          "initial : body : apply once inc terminal : end end."),
            nullptr)
      << "ping.A is not declared yet while pong is read";
  // The inner module's lines come first: pong's missing target, then pong's closing line, then
  // ping's.
  EXPECT_EQ(lines(), expected("Unit or rule 'ping.A' not found!!!",
                              "Module '" + found("pong.mod") + "' contains errors!!!",
                              "Module '" + found("ping.mod") + "' contains errors!!!"));
  zeltoTestMessages.clear();
  // Rewrites pong so that it no longer names ping.A. The mutual and self use then load without
  // errors.
  write("pong.mod", "module pong graph class : Fake uses ping, pong; exports "
                    "transformation unit B realized by transformation unit B initial : "
                    "body : apply once inc terminal : end end.");
  // ping.mod is still on disk from the parse above, so findModule reads it again.
  zeltoModule* ping = zeltoGlobalEnvironment.findModule("ping");
  ASSERT_NE(ping, nullptr) << testing::PrintToString(lines());
  EXPECT_EQ(zeltoGlobalEnvironment.modules().count(), 2);
  // pong finishes inside ping's parse, so it stands first in the list and ping second.
  EXPECT_EQ(*zeltoGlobalEnvironment.modules().at(1), ping);
  EXPECT_EQ(zeltoGlobalEnvironment.findModule("pong"), *zeltoGlobalEnvironment.modules().at(0));
}

TEST_F(moduleTest, AFailedModuleStaysAliveForModulesParsedOnItsBehalf) {
  // While first is read, second is loaded for the target second.v, and
  // second.v applies first.u; then first fails.
  write("second.mod", "module second graph class : Fake exports transformation unit v "
                      "realized by transformation unit v initial : body : apply once first.u "
                      "terminal : end end.");
  // Reading unit t loads second, whose unit v applies first.u, already declared. Unit w then fails
  // on nothing, so first as a whole fails.
  EXPECT_EQ(parse("first",
                  "module first graph class : Fake exports transformation unit u\n"
                  "realized by\n"
                  "transformation unit u initial : body : apply once inc terminal : end;\n"
                  "transformation unit t initial : body : apply once second.v terminal : end;\n"
                  "transformation unit w initial : body : apply once nothing terminal : end\n"
                  "end.\n"),
            nullptr);
  // The failed module is not registered, yet second keeps its reference to first.u.
  EXPECT_EQ(zeltoGlobalEnvironment.findModule("first"), nullptr);
  zeltoUnit* v = zeltoGlobalEnvironment.findExportedUnit("second.v", "Fake");
  ASSERT_NE(v, nullptr);
  lxGraph* graph = newFakeGraph(0);
  int abortFlag = 0;
  // Running v applies first.u, which applies inc once, so a graph starting at 0 ends at 1. This
  // shows the unit is still usable.
  v->evaluate(graph, v, nullptr, &abortFlag);
  EXPECT_EQ(valueOf(graph), 1);
  delete graph;
}

TEST_F(moduleTest, TraceRecordsCoverTheirTokens) {
  const std::string contents =
      "module trace graph class : Fake\n"
      "exports transformation unit Main\n"
      "realized by\n"
      "transformation unit Main\n"
      "  initial : (yes)\n"
      "  body : call zeltoCallLib.clearGraph ;\n"
      "    apply 2 times inc | Main;\n"
      "    if (yes) then apply once dec end;\n"
      "    while (no) do apply as long as possible inc end;\n"
      "    apply 2 times dec\n"
      "  terminal : (below 9)\n"
      "end\n"
      "end.\n";
  zeltoModule* module = parse("trace", contents);
  ASSERT_NE(module, nullptr) << testing::PrintToString(lines());
  zeltoUnit* main = mainOf(module);
  zeltoStatement* call = main->next();
  zeltoStatement* apply = call->next();
  zeltoStatement* branch = apply->next();
  zeltoStatement* loop = branch->next();
  const std::string file = found("trace.mod");
  // The record of the token text at its first occurrence from `from`, with
  // the line of the next non-blank character after it.
  auto expect = [&](zeltoStatement* s, const char* name, int code, const std::string& token,
                    const std::string& from) {
    // The token is searched only from the first occurrence of from, so that the search hits the
    // intended occurrence, for example Main after "| " and not the unit name.
    const std::size_t start = contents.find(token, contents.find(from));
    std::size_t next = start + token.size();
    while (contents[next] == ' ' || contents[next] == '\n') ++next;
    const recordSeen r = recordOf(s, name);
    EXPECT_EQ(r.name, name);
    EXPECT_EQ(r.code, code) << name;
    EXPECT_EQ(r.start, static_cast<int>(start)) << name;
    EXPECT_EQ(r.end, static_cast<int>(start + token.size())) << name;
    EXPECT_EQ(r.line, lineOf(contents, next)) << name;
    EXPECT_EQ(r.file, file) << name;
  };
  // Starting from "realized by" picks the unit's own name, not its mention under exports.
  expect(main, "UNIT", 4004, "Main", "realized by");
  expect(main, "INITIAL", 4005, "(yes)", "initial");
  expect(main, "TERMINAL", 4006, "(below 9)", "terminal");
  // A statement followed by ";" on the same line carries its own line...
  expect(call, "CALL", 4007, "zeltoCallLib.clearGraph", "call");
  // An apply record spans its mode words, here "times", and each target has a record under its own
  // name.
  expect(apply, "APPLY", 4001, "times", "apply 2");
  expect(apply, "inc", 4002, "inc", "apply 2");
  expect(apply, "Main", 4003, "Main", "| Main");
  expect(branch, "IF", 4008, "(yes)", "if");
  expect(loop, "WHILE", 4009, "(no)", "while");
  // The while body's apply record covers the whole phrase "as long as possible".
  expect(as<zeltoWhileStatement>(loop)->body(), "APPLY", 4001, "as long as possible", "while");
  // ...while the last one of a body carries the line of "terminal".
  zeltoStatement* last = loop->next();
  // In "apply 2 times dec" the next text after dec is the terminal line, so the record carries
  // that line.
  expect(last, "APPLY", 4001, "times", "apply 2 times dec");
  expect(last, "dec", 4002, "dec", "apply 2 times dec");
  // Checks directly that the last record's line is the line of "terminal :", not the line of dec.
  EXPECT_EQ(recordOf(last, "dec").line, lineOf(contents, contents.find("terminal :")));
}

TEST_F(moduleTest, AParsedUnitRunsOnAGraph) {
  write("zero.fg", "fake 0");
  // Loads zero.fg through the Fake class handler. The path is given without its extension.
  lxGraph* graph = zeltoGlobalEnvironment.loadGraph((dir + "/zero").c_str(), "Fake");
  ASSERT_NE(graph, nullptr);
  // counter.Main and counter.Step are reached through the environment by their dotted names.
  zeltoUnit* main = zeltoGlobalEnvironment.findExportedUnit("counter.Main", "");
  ASSERT_NE(main, nullptr) << testing::PrintToString(lines());
  EXPECT_NE(zeltoGlobalEnvironment.findExportedUnit("counter.Step", ""), nullptr);
  int abortFlag = 0;
  // Up to five, three down, up to four.
  main->evaluate(graph, main, nullptr, &abortFlag);
  EXPECT_EQ(valueOf(graph), 4);
  // saveGraph reports success as 1.
  EXPECT_EQ(zeltoGlobalEnvironment.saveGraph(graph, (dir + "/out").c_str()), 1);
  delete graph;
  // Loading counter and running it wrote no messages.
  EXPECT_EQ(lines(), none());
}

TEST_F(moduleTest, AUnitConditionRunsAUnitOfTheModuleOnACopy) {
  // Main's initial condition "(unit Helper)" names another unit of this module instead of an
  // expression.
  zeltoModule* module = parse("unitcond",
      "module unitcond graph class : Fake exports transformation unit Main\n"
      "realized by\n"
      "transformation unit Helper initial : (below 2) body : apply once inc terminal : end;\n"
      "transformation unit Main initial : (unit Helper) body : apply once inc terminal : end\n"
      "end.\n");
  ASSERT_NE(module, nullptr) << testing::PrintToString(lines());
  zeltoUnit* main = mainOf(module);
  int abortFlag = 0;
  lxGraph* graph = newFakeGraph(0);
  // On a graph of 0, Helper's own initial condition (below 2) holds, so Main's condition holds and
  // its body adds one.
  main->evaluate(graph, main, nullptr, &abortFlag);
  // Helper ran on a copy only.
  EXPECT_EQ(valueOf(graph), 1);
  delete graph;
  // On a graph of 5, Helper's initial condition fails, so Main's initial condition fails too. Main
  // throws before its body runs, and the graph stays at 5.
  graph = newFakeGraph(5);
  EXPECT_THROW(main->evaluate(graph, main, nullptr, &abortFlag), zeltoInitialConditionViolated);
  EXPECT_EQ(valueOf(graph), 5);
  delete graph;
}
