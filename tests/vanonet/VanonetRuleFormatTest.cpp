// The rule text format: the messages and clean failures of rule files that
// do not read, and writing a rule back.

#include "VanonetRuleTestSupport.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sys/stat.h>

namespace {

using namespace ruleTest;

using VanonetRuleFormat = RuleFiles;

// Builds a one-line rule from the bodies of the three blocks, and the tail goes between the
// right-hand side and the closing brace. For example, ruleText("vertex 1", "", "") gives "directed
// graphrule r { left-hand side { vertex 1 } interface {  } right-hand side {  } }". A condition
// passed as tail needs its own trailing space before that brace.
std::string ruleText(const std::string& left, const std::string& interface,
                     const std::string& right, const std::string& tail = "") {
  return "directed graphrule r { left-hand side { " + left + " } interface { " +
         interface + " } right-hand side { " + right + " } " + tail + "}";
}

// ---------------------------------------------------------------------------
// Reading: what stops it

// A semantic action that stops the read: its own lines, if any, then the two
// report lines with the position -1 and an empty dump.
TEST_F(VanonetRuleFormat, StoppedReadsGiveTheirMessages) {
  // One stopped read: what labels the trace, text is the rule, and lines are the messages the
  // action prints before the two report lines. Lines is left empty where the action stops the read
  // without a message of its own.
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
  };
  const std::string xDeclared = "vertex 1 = x";
  // Each case breaks one rule that a semantic action enforces, not the grammar: a reference or
  // variable on the wrong side, a duplicate variable, an expression without variables, an edge end
  // with no vertex, a condition that fails to compile, or an empty vector.
  const Case cases[] = {
      {"a reference in the left-hand side", ruleText("vertex @ 1 vertex 2 @ 1", "", ""),
       {"You can't reference a node in the left hand side of the rule!!!"}},
      {"a reference to no left-hand vertex", ruleText("vertex @ 2", "", "vertex 5 @ 01"),
       {"Could not resolve the reference to vertex with the number '01' !!!"}},
      {"a reference to a negative number", ruleText("vertex @ 2", "", "vertex 5 @ -3.5"),
       {"Could not resolve the reference to vertex with the number '-3.5' !!!"}},
      {"a reference to an unmarked vertex", ruleText("vertex 1", "", "vertex 5 @ 1"), {}},
      {"a variable on a right-hand vertex", ruleText("", "", "vertex 1 = x"),
       {"Variables are only allowed on the left hand side of the rule!!!"}},
      {"a variable on a right-hand edge", ruleText("", "", "vertex 1 edge 1 : 1 -> 1 = x"),
       {"Variables are only allowed on the left hand side of the rule!!!"}},
      {"a variable name used twice", ruleText("vertex 1 = x vertex 2 edge 1 : 1 -> 2 = x", "", ""),
       {}},
      {"an integer expression on the left",
       ruleText(xDeclared + " { integer n = [x.weight + 1] }", "", ""),
       {"Expressions are only allowed on the right hand side of the rule!!!"}},
      {"a boolean expression on the left",
       ruleText(xDeclared + " vertex 2 { boolean b = [true] }", "", ""),
       {"Expressions are only allowed on the right hand side of the rule!!!"}},
      {"a string expression on a left-hand edge",
       ruleText(xDeclared + " edge 1 : 1 -> 1 { string s = [x.label] }", "", ""),
       {"Expressions are only allowed on the right hand side of the rule!!!"}},
      {"an integer expression without variables",
       ruleText("vertex 1", "", "vertex 1 { integer n = [x.weight + 1] }"),
       {"No variables defined!!!"}},
      {"a real expression on an edge without variables",
       ruleText("", "", "vertex 1 edge 1 : 1 -> 1 { real r = [1.5] }"),
       {"No variables defined!!!"}},
      {"an edge end that only the other side has",
       ruleText("vertex 1 vertex 2", "", "vertex 1 edge 1 : 2 -> 1"), {}},
      {"an edge end that no vertex has", ruleText("vertex 1 edge 1 : 1 -> 7", "", ""), {}},
      {"a condition that does not compile",
       ruleText(xDeclared, "", "", "application condition = [x.n +] "), {}},
      {"a condition calling a library that does not exist",
       ruleText(xDeclared, "", "", "application condition = [$(noSuchLibrary.f)(x.n) > 0] "),
       {}},
      {"a vector without components", ruleText("vertex 1 { vector v = () }", "", ""), {}},
  };
  // The messages are cleared per case so that only the lines of this read are compared.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages().clear();
    auto* rule = new VanonetRule();
    // The half-built rule is released through its rule interface.
    std::unique_ptr<lxRule> owner(rule);
    // Every case overwrites the same file, and the report lines quote this path.
    const std::string file = write("stop.rule", c.text);
    // A read that fails returns 0.
    EXPECT_EQ(rule->load(textString(file.c_str())), 0);
    std::vector<std::string> expected = c.lines;
    // Order matters here: the case's own lines come first, then the report line, then the dump.
    expected.push_back("File '" + file + "' contains errors near position -1 in line 1");
    expected.push_back("Dump '' !!!");
    EXPECT_EQ(messages(), expected);
  }
}

// The line is the one the reading had reached: the walk has passed the line
// end after the variable's name when the action stops it.
TEST_F(VanonetRuleFormat, TheStoppedReadReportsTheLineItReached) {
  VanonetRule rule;
  const std::string file = write("line.rule",
                                 "directed graphrule r\n{\n\tleft-hand side\n\t{\n"
                                 "\t\tvertex 1 = x\n\t\tvertex 2 = x\n\t\tvertex 3\n\t}\n}\n");
  EXPECT_EQ(rule.load(textString(file.c_str())), 0);
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "File '" + file + "' contains errors near position -1 in line 7",
                            "Dump '' !!!"}));
}

TEST_F(VanonetRuleFormat, SyntaxErrorsGivePositionLineAndDump) {
  VanonetRule rule;
  const std::string file =
      write("syntax.rule", "directed graphrule r\n{\n\tleft-hand side\n\t{\n\t\tvertex x\r\n}\n");
  // A failed read returns 0 here too, and the report names the offset of the token where the walk
  // stopped.
  EXPECT_EQ(rule.load(textString(file.c_str())), 0);
  // The walk passes the blank after "vertex" and stops at the x, offset 51
  // in line 5.
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "File '" + file + "' contains errors near position 51 in line 5",
                            "Dump 'ertex x\\r\\n}\\n' !!!"}));
}

// A zero byte reads like the end of the text, but the dump shows what stands
// around the position whatever it is.
TEST_F(VanonetRuleFormat, TheDumpGoesOnPastAZeroByte) {
  VanonetRule rule;
  const char text[] = "directed graphrule r\n{ left-hand side { vertex 1 \0 } }";
  // The "- 1" drops only the array's closing zero, so the zero byte inside the text reaches the
  // file. Building the string from the pointer alone would stop at that zero.
  const std::string file = write("z.rule", std::string(text, sizeof text - 1));
  EXPECT_EQ(rule.load(textString(file.c_str())), 0);
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "File '" + file + "' contains errors near position 49 in line 2",
                            "Dump 'tex 1 \\0 } }' !!!"}));
}

TEST_F(VanonetRuleFormat, AFileThatDoesNotOpen) {
  VanonetRule rule;
  const std::string file = path("none.rule");
  EXPECT_EQ(rule.load(textString(file.c_str())), 0);
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "File '" + file + "' contains errors near position 0 in line 1",
                            "Dump '' !!!"}));
  messages().clear();
  // A default textString gives an empty name, and the report then quotes an empty file name.
  EXPECT_EQ(rule.load(textString()), 0);
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "File '' contains errors near position 0 in line 1",
                            "Dump '' !!!"}));
  messages().clear();
  // A directory name also fails, but only the count of the two report lines is checked here.
  EXPECT_EQ(rule.load(textString(m_dir.c_str())), 0);
  EXPECT_EQ(messages().size(), 2u);
}

// Rules with a clause that begins and does not complete, each with the
// clause and the word after it where the read breaks off.
struct brokenClause {
  // The whole rule text, with the unfinished clause inside it.
  std::string text;
  // Text that finds the clause in the rule, so the search for where starts from there.
  const char* clause;
  // The token at which the read breaks off, searched for at or after the clause.
  const char* where;
};
// Each entry ends one clause early. An assignment lacks its value, a reference its number, an edge
// its target, an interface pair its right number, or a condition its expression. In the label
// case, a name begins with the keyword "output".
std::vector<brokenClause> brokenClauses() {
  return {
      {ruleText("vertex 1", "", "vertex 1 { integer a = }"), "integer a", "}"},
      {ruleText("vertex @ 1", "", "vertex 5 @"), "vertex 5", "}"},
      {ruleText("vertex 1 edge 1 : 1 ->", "", ""), "edge 1", "}"},
      {ruleText("vertex 1 { label output2 }", "", ""), "label", "output2"},
      {ruleText("vertex 1", "vertex 1 <->", "vertex 1"), "vertex 1 <->", "}"},
      {ruleText("", "", "", "application condition = "), "application", "}"},
  };
}

// Such a clause fails the read where it breaks off, with the two report
// lines, instead of being dropped.
TEST_F(VanonetRuleFormat, ABrokenClauseFailsTheReadWhereItBreaksOff) {
  for (const brokenClause& c : brokenClauses()) {
    const std::string file = write("broken.rule", c.text);
    VanonetRule rule;
    messages().clear();
    EXPECT_EQ(rule.load(textString(file.c_str())), 0) << c.text;
    // The expected position is the first where-token at or after the clause. For "vertex 1 edge 1
    // : 1 ->", that is the "}" that closes the left-hand side. readReport builds the expected
    // lines from the file, the text and that offset.
    EXPECT_EQ(messages(), readReport(file, c.text, c.text.find(c.where, c.text.find(c.clause))))
        << c.text;
  }
}

// The reference rule of the malformed inputs below, which reads.
const char* const validRule =
    "directed graphrule v {\n left-hand side {\n vertex @ 1 = x { label a integer n = 1 }\n"
    " vertex 2 { real r = 2.5 string s = \"t\" vector p = (1 2) boolean b = true }\n"
    " edge 1 : 1 -> 2 = e { label * }\n }\n"
    " interface { vertex 1 <-> 1 edge 1 <-> 1 }\n"
    " right-hand side {\n vertex 1 { integer n = [x.n + 1] }\n vertex 3 @ 1\n"
    " edge 1 : 1 -> 1 { label f }\n }\n"
    " application condition = [x.n > 0]\n}";

// Texts that do not read: each gives the two report lines and a clean
// failure (the sanitizers check for leaks and bad accesses).
TEST_F(VanonetRuleFormat, MalformedInputsFailCleanly) {
  // Fills a fixed, repeatable block of 4096 bytes.
  std::string binary;
  // Because the factor is odd, i * 7919 runs through all 256 remainders in every 256 steps. Each
  // byte value, the zero byte included, therefore appears sixteen times.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919 + 13) % 256);
  const std::string x = "vertex 1 = x";
  // Each text breaks the grammar once. The kinds are a missing or misspelt header, blocks missing
  // or out of order, bad tokens in assignments, names that start with a keyword, expressions or
  // conditions without their closing bracket, and inputs made deep, long or binary.
  const std::vector<std::string> inputs = {
      "",
      "directed graphrule",
      "directed graphrule r",
      "directed  graphrule r { left-hand side { } interface { } right-hand side { } }",
      "directed graph r { left-hand side { } interface { } right-hand side { } }",
      "directed graphrule { left-hand side { } interface { } right-hand side { } }",
      // No interface block.
      "directed graphrule r { left-hand side { } right-hand side { } }",
      // The sides in the other order.
      "directed graphrule r { right-hand side { } interface { } left-hand side { } }",
      "directed graphrule r { left-hand side { } interface { } }",
      ruleText("vertex 1 edge 1 : 1 -> 1 vertex 2", "", ""),
      ruleText("vertex 1 edge 1 -> 1", "", ""),
      ruleText("vertex 1", "vertex 1 -> 1", "vertex 1"),
      ruleText("vertex 1", "label 1 <-> 1", "vertex 1"),
      ruleText("vertex 1 { real r = 1e5 }", "", ""),
      ruleText("vertex 1 { integer i = +5 }", "", ""),
      ruleText("vertex 1 { vector v = 1 2 }", "", ""),
      ruleText("vertex 1 { boolean b = yes }", "", ""),
      ruleText("vertex 1 { string s = \"open }", "", ""),
      ruleText("vertex 1 { label a label b }", "", ""),
      ruleText("vertex @ @ 1", "", ""),
      ruleText("vertex 1 = 2", "", ""),
      // Names that begin with a keyword.
      ruleText("vertex 1 { label output2 }", "", ""),
      ruleText("vertex 1 { integer interfaceWidth = 1 }", "", ""),
      ruleText("vertex 1 = vertexA", "", ""),
      // An expression whose "]" is missing.
      ruleText(x, "", "vertex 1 { integer n = [x.n + 1 }"),
      ruleText(x, "", "vertex 1 { integer n = [x.n + 1\\] }"),
      // Conditions.
      ruleText(x, "", "", "application condition [x.n > 0] "),
      ruleText(x, "", "", "application condition = x.n > 0 "),
      ruleText(x, "", "", "application condition = [x.n > 0] application condition = [1] "),
      ruleText("", "", "", "application condition = ["),
      // Deep or huge inputs.
      "directed graphrule r {" + std::string(100000, '{'),
      ruleText("vertex 1 { vector v = (" + std::string(100000, '(') + ") }", "", ""),
      std::string("directed graphrule r { left-hand side { vertex 1 ") + '\0' + " } } ",
      binary,
      ruleText("vertex " + std::string(5000, '9') + " edge 1 : 1 -> 2", "", ""),
      ruleText(x, "", "vertex 1 { string s = [" + std::string(100000, 'a') + " }"),
  };
  // The broken clauses are added here. This test checks only the general shape of their report,
  // while the earlier test checks its exact position.
  std::vector<std::string> all = inputs;
  for (const brokenClause& c : brokenClauses()) all.push_back(c.text);
  // The prefixes run from the empty text up to the text without its last character, one per
  // length.
  const std::string valid = validRule;
  // Every text cut short of the closing "}" does not read.
  for (std::size_t cut = 0; cut < valid.size(); ++cut) all.push_back(valid.substr(0, cut));

  // Each text is loaded into a fresh rule, so nothing left by an earlier failure can affect the
  // next one.
  for (const std::string& text : all) {
    auto* rule = new VanonetRule();
    // The half-built rule is released through its rule interface.
    std::unique_ptr<lxRule> owner(rule);
    messages().clear();
    EXPECT_EQ(loadText(*rule, text), 0) << text.substr(0, 120);
    // The test stops here on fewer than two lines, because the checks below read back() and the
    // line before it.
    ASSERT_GE(messages().size(), 2u) << text.substr(0, 120);
    const std::string& last = messages().back();
    // rfind with a start of 0 looks only at offset 0, so this tests that the line starts with the
    // prefix.
    EXPECT_EQ(last.rfind("Dump '", 0), 0u) << last;
    // The size guard is needed because substr with a start past the end throws std::out_of_range.
    EXPECT_EQ(last.size() >= 5 ? last.substr(last.size() - 5) : last, "' !!!");
    // Only the line's prefixes are checked, since positions and dumps differ from input to input.
    EXPECT_EQ(messages()[messages().size() - 2].rfind("File '", 0), 0u);
  }
  // The untouched text reads.
  VanonetRule rule;
  messages().clear();
  // The whole text reads with 1 and no messages, so every failure above comes from the cut or the
  // change alone.
  EXPECT_EQ(loadText(rule, valid), 1);
  EXPECT_TRUE(messages().empty());
}

TEST_F(VanonetRuleFormat, LongTokensReadWhole) {
  // Labels, names, expressions and conditions beyond 127 characters.
  const std::string label(1000, 'L');
  // The number has a thousand digits, so the expression is kept as text and is not evaluated
  // during the read.
  const std::string expression = "x.n + " + std::string(1000, '1');
  VanonetRule rule;
  ASSERT_EQ(loadText(rule, ruleText("vertex 1 = x { label " + label + " }", "",
                                    "vertex 1 { integer n = [" + expression + "] }",
                                    "application condition = [x.n > " +
                                        std::string(200, '0') + "] ")),
            1);
  // The label read back must be the full thousand characters, not a cut prefix.
  EXPECT_EQ(str((*rule.leftGraph()->vertices().first())->label()), label);
  EXPECT_EQ(str((*rule.rightGraph()->vertices().first())
                    ->findAttribute(textString("n"))
                    ->expression()),
            expression);
  // The condition is stored without its square brackets.
  EXPECT_EQ(str(rule.getCondition()), "x.n > " + std::string(200, '0'));
}

// ---------------------------------------------------------------------------
// Writing

TEST_F(VanonetRuleFormat, TheSmallestRuleIsWritten) {
  VanonetRule rule;
  ASSERT_EQ(loadText(rule, "directed graphrule r { left-hand side { } interface { }"
                           " right-hand side { } }"),
            1);
  // A successful save returns 1.
  ASSERT_EQ(rule.save(textString(path("out.rule").c_str())), 1);
  // The written layout uses tab indentation, a blank line after each of the first two blocks, and
  // a newline at the end, even when every block is empty.
  EXPECT_EQ(read(path("out.rule")),
            "directed graphrule r\n{\n\tleft-hand side\n\t{\n\t}\n\n\tinterface\n\t{\n\t}\n\n"
            "\tright-hand side\n\t{\n\t}\n}\n");
}

// The numbers are chosen out of order, and one vertex has a reference and a variable, to show how
// the writer renumbers elements and orders them.
TEST_F(VanonetRuleFormat, WrittenLayout) {
  VanonetRule rule;
  ASSERT_EQ(loadText(rule,
                     "directed graphrule w {"
                     " left-hand side { vertex @ 7 = x vertex 2 { label a integer n = 3 }"
                     "   edge 5 : 7 -> 2 = e edge 6 : 2 -> 2 { label * real w = 0.5 } }"
                     " interface { vertex 7 <-> 1 vertex 2 <-> 2 edge 5 <-> 1 }"
                     " right-hand side { vertex 1 { label b integer n = [x.n + 1] }"
                     "   vertex 2 vertex 3 @ 7"
                     "   edge 1 : 1 -> 2 { string s = \"t\" vector v = (1 2.5)"
                     "     boolean yes = true boolean ok = [x.n > 1] boolean no = false"
                     "     real big = 1000000 } }"
                     " application condition = [x.n > 0 && x.label == \"a\\]\"] }"),
            1);
  // The save needs the rule to be loaded first.
  ASSERT_EQ(rule.save(textString(path("out.rule").c_str())), 1);
  // Left vertices 7 and 2 are written as 1 and 2, and edges 5 and 6 as 1 and 2. The reference "@
  // 7" and the interface pair "7 <-> 1" follow as "@ 1" and "1 <-> 1". The interface pairs come
  // out in reverse order. Left elements without attributes still get an empty brace pair, while
  // right vertices 2 and 3 get none. 1000000 stays in plain notation.
  EXPECT_EQ(read(path("out.rule")),
            "directed graphrule w\n"
            "{\n"
            "\tleft-hand side\n"
            "\t{\n"
            "\n"
            "\t\tvertex @ 1 = x\n"
            " \t\t{\n"
            "\t\t}\n"
            "\n"
            "\t\tvertex 2\n"
            " \t\t{\n"
            "\t\t\tlabel a\n"
            "\t\t\tinteger n = 3\n"
            "\t\t}\n"
            "\t\tedge 1 : 1 -> 2 = e\n"
            "\n"
            "\t\t{\n"
            "\t\t}\n"
            "\t\tedge 2 : 2 -> 2\n"
            "\n"
            "\t\t{\n"
            "\t\t\tlabel *\n"
            "\t\t\treal w = 0.5\n"
            "\t\t}\n"
            "\t}\n"
            "\n"
            "\tinterface\n"
            "\t{\n"
            "\t\tvertex 2 <-> 2\n"
            "\t\tvertex 1 <-> 1\n"
            "\t\tedge 1 <-> 1\n"
            "\t}\n"
            "\n"
            "\tright-hand side\n"
            "\t{\n"
            "\n"
            "\t\tvertex 1\n"
            " \t\t{\n"
            "\t\t\tlabel b\n"
            "\t\t\tinteger n = [x.n + 1]\n"
            "\t\t}\n"
            "\n"
            "\t\tvertex 2\n"
            "\n"
            "\t\tvertex 3 @ 1\n"
            "\t\tedge 1 : 1 -> 2\n"
            "\n"
            "\t\t{\n"
            "\t\t\tstring s = \"t\"\n"
            "\t\t\tvector v = (1 2.5)\n"
            "\t\t\tboolean yes = true\n"
            "\t\t\tboolean ok = [x.n > 1]\n"
            "\t\t\tboolean no = false\n"
            "\t\t\treal big = 1000000\n"
            "\t\t}\n"
            "\t}\n"
            "\tapplication condition = [x.n > 0 && x.label == \"a\\]\"]\n"
            "}\n");
}

// The text uses a negative vertex number, a reference to it, an escaped quote in a string, a
// fraction with many digits, and several interface pairs.
TEST_F(VanonetRuleFormat, WritingAndReadingBackKeepsTheRule) {
  const std::string original =
      "directed graphrule grow {\n"
      " left-hand side { vertex @ 1 = x { label a integer n = 3 }\n"
      "   vertex 2 { label * real w = 0.1 string s = \"q\\\"r\" boolean b = true\n"
      "   vector position = (1 -2.25 0.3333333333333333) }\n"
      "   vertex @ -4 vertex 9\n"
      "   edge 7 : 1 -> 2 = e { label * } edge 8 : -4 -> 9 }\n"
      " interface { vertex 1 <-> 1 vertex 2 <-> 2 vertex 9 <-> 4 edge 7 <-> 4 edge 8 <-> 5 }\n"
      " right-hand side { vertex 1 { label b integer n = [x.n + 1] boolean ok = [x.n > 0]\n"
      "   real w = [x.n * 0.5] string s = [x.label] }\n"
      "   vertex 2 { label * } vertex 5 @ 1 vertex 6 @ 1 { label c } vertex 4 @ -4\n"
      "   edge 4 : 1 -> 2 edge 5 : 4 -> 4 edge 9 : 5 -> 6 { label f integer k = 2 real z = 3 } }\n"
      " application condition = [x.n > 0 && e.label == \"*\"]\n"
      "}\n";
  VanonetRule first;
  ASSERT_EQ(loadText(first, original), 1);
  // The file written here is the input to the second rule.
  ASSERT_EQ(first.save(textString(path("first.rule").c_str())), 1);

  VanonetRule second;
  ASSERT_EQ(second.load(textString(path("first.rule").c_str())), 1);
  // The file that was written reads without any message.
  EXPECT_TRUE(messages().empty());
  // The same rule, but the interface pairs come back in the opposite order.
  std::string expected = describe(first);
  const std::string secondText = describe(second);
  // In describe's text, elements seem to be numbered by their place on their side. Left vertex 9
  // is fourth on the left, and its partner, right vertex 4, is fifth on the right, so the pair
  // shows as v4<->5.
  EXPECT_NE(expected.find("interface: v4<->5 v2<->2 v1<->1 e2<->2 e1<->1\n"), std::string::npos)
      << expected;
  // The first rule's text is rewritten with the pairs in the order the second rule holds them.
  // After that, any remaining difference is a real change to the rule.
  expected.replace(expected.find("interface: "), std::string("interface: v4<->5 v2<->2 v1<->1 e2<->2 e1<->1").size(),
                   "interface: v1<->1 v2<->2 v4<->5 e1<->1 e2<->2");
  EXPECT_EQ(secondText, expected);
  // The round trip keeps every interface number pointing at an element that exists.
  EXPECT_EQ(second.isConsistent(), 1);

  // Written again, the rule reads back as the first one did.
  ASSERT_EQ(second.save(textString(path("second.rule").c_str())), 1);
  VanonetRule third;
  ASSERT_EQ(third.load(textString(path("second.rule").c_str())), 1);
  // A second write and read reverses the pairs once more, so the third rule matches the first
  // exactly.
  EXPECT_EQ(describe(third), describe(first));
}

TEST_F(VanonetRuleFormat, AnInconsistentRuleIsWrittenAsInconsistent) {
  VanonetRule rule;
  // Right vertex 9 does not exist, yet the read succeeds and leaves the rule inconsistent.
  ASSERT_EQ(loadText(rule, ruleText("vertex 1", "vertex 1 <-> 9", "vertex 1")), 1);
  ASSERT_EQ(rule.isConsistent(), 0);
  ASSERT_EQ(rule.save(textString(path("out.rule").c_str())), 1);
  // The number the right side lacks is written as 0.
  EXPECT_NE(read(path("out.rule")).find("\t\tvertex 1 <-> 0\n"), std::string::npos);
  VanonetRule back;
  ASSERT_EQ(back.load(textString(path("out.rule").c_str())), 1);
  // The 0 reads back as a pair that is still inconsistent, not as an error.
  EXPECT_EQ(back.isConsistent(), 0);

  // Several lines naming numbers that their sides lack: every pair is
  // written with numbers of its own and read back.
  VanonetRule several;
  // Four vertex pairs and two edge pairs, with missing numbers on the left, on the right, or on
  // both sides, as in "vertex 6 <-> 5".
  ASSERT_EQ(loadText(several, ruleText("vertex 1 vertex 2 edge 1 : 1 -> 2",
                                       "vertex 1 <-> 9 vertex 2 <-> 8 vertex 7 <-> 1"
                                       " vertex 6 <-> 5 edge 1 <-> 4 edge 3 <-> 1",
                                       "vertex 1 edge 1 : 1 -> 1")),
            1);
  ASSERT_EQ(several.save(textString(path("several.rule").c_str())), 1);
  VanonetRule severalBack;
  ASSERT_EQ(severalBack.load(textString(path("several.rule").c_str())), 1);
  EXPECT_EQ(severalBack.isConsistent(), 0);
  // No pair is merged or dropped, even though three of them end up with a 0 on the same side.
  EXPECT_EQ(severalBack.anchor()->count(), 4);
  EXPECT_EQ(severalBack.anchor()->edgePairs().count(), 2);
  const std::string d = describe(severalBack);
  // Each missing number shows as 0. The pair 6 <-> 5 lacks both numbers and becomes v0<->0.
  EXPECT_NE(d.find("interface: v1<->0 v2<->0 v0<->1 v0<->0 e1<->0 e0<->1\n"),
            std::string::npos)
      << d;
}

// A rule whose text would not read back as it stands (a name, label or
// variable that is no identifier of the format or begins with one of its
// keywords, a string or expression that would end early, an expression or
// variable where the reader refuses it) is not written: the earlier file
// stays. Everything the reader takes is written and reads back the same.
TEST_F(VanonetRuleFormat, OnlyWhatReadsBackIsWritten) {
  using change = std::function<void(VanonetRule&)>;
  // Returns the vertex at index 1 of the left side's vertex list. Variables and extra attributes
  // are put on it.
  auto left = [](VanonetRule& r) { return *r.leftGraph()->vertices().at(1); };
  // The first right vertex carries "n = [x.n + 1]" in the base rule, so the expression case can
  // find "n" on it.
  auto right = [](VanonetRule& r) { return *r.rightGraph()->vertices().first(); };
  // Sets the label of the last vertex on the chosen side.
  auto label = [](bool onLeft, const std::string& value) -> change {
    return [onLeft, value](VanonetRule& r) {
      Vanonet* side = onLeft ? r.leftGraph() : r.rightGraph();
      (*side->vertices().last())->setLabel(textString(value.c_str()));
    };
  };
  auto name = [&left](const std::string& value) -> change {
    return [&left, value](VanonetRule& r) {
      // The attribute's name is the value under test, and its integer value does not matter.
      left(r)->addAttribute(new lxIntegerAttribute(textString(value.c_str()), 1));
    };
  };
  auto variable = [&left](const std::string& value) -> change {
    return [&left, value](VanonetRule& r) {
      // The variable must be accepted so that only the save decides the case. A failed ASSERT
      // leaves just this lambda, not the whole test.
      ASSERT_EQ(r.addVariable(textString(value.c_str()), left(r)), 1);
    };
  };
  // The empty name tests a rule with no name at all.
  auto ruleName = [](const std::string& value) -> change {
    return [value](VanonetRule& r) { r.setName(textString(value.c_str())); };
  };
  auto string = [&right](const std::string& value) -> change {
    return [&right, value](VanonetRule& r) {
      // Adds a plain string attribute "s", which is no expression, so only its quoting is tested.
      right(r)->addAttribute(
          new lxStringAttribute(textString("s"), textString(value.c_str())));
    };
  };
  auto expression = [&right](const std::string& value) -> change {
    return [&right, value](VanonetRule& r) {
      // Replaces the text of the existing expression, so only that text differs from the base
      // rule.
      right(r)->findAttribute(textString("n"))->setExpression(textString(value.c_str()));
    };
  };
  auto condition = [](const std::string& value) -> change {
    return [value](VanonetRule& r) {
      // The condition must be accepted, so a failed save comes from the writer alone.
      ASSERT_EQ(r.setCondition(textString(value.c_str())), 1);
    };
  };
  struct Case {
    const char* what;
    change apply;
    bool reads;
  };
  // reads tells whether the save is expected to return 1 and the file to read back to the same
  // rule. When it is false, the save must return 0 and leave the earlier file untouched.
  const Case cases[] = {
      {"the wildcard on the left", label(true, "*"), true},
      {"the wildcard on the right", label(false, "*"), true},
      {"a label", label(true, "Input"), true},
      {"a word of a keyword", label(false, "left"), true},
      {"another word of a keyword", label(true, "application"), true},
      {"two stars", label(true, "**"), false},
      {"a label after input", label(true, "inputK"), false},
      {"a label after output", label(false, "output2"), false},
      {"a label after interface", label(true, "interfaceM"), false},
      {"a label after vertex", label(false, "vertexA"), false},
      {"a label after label", label(true, "labelled"), false},
      {"a label of two words", label(true, "two words"), false},
      {"an attribute name", name("ok_1"), true},
      {"an attribute name after interface", name("interfaceWidth"), false},
      {"a star as attribute name", name("*"), false},
      {"a variable", variable("y"), true},
      {"a variable after vertex", variable("vertexA"), false},
      {"a variable after output", variable("outputs"), false},
      {"a variable of two words", variable("a b"), false},
      {"a rule name", ruleName("grow"), true},
      {"no rule name", ruleName(""), false},
      {"a rule name after edge", ruleName("edgeRule"), false},
      {"a rule name of two words", ruleName("two words"), false},
      {"a string with a backslash pair", string("pair \\\" and ]"), true},
      {"a string with a bare quote", string("bare \" quote"), false},
      {"a string ending in a backslash", string("ends \\"), false},
      {"an expression", expression("x.n + 2"), true},
      {"an expression with an escaped bracket", expression("x.label == \"a\\]\""), true},
      {"an expression with a bare bracket", expression("x.label == \"]\""), false},
      {"an expression ending in a backslash", expression("x.n \\"), false},
      {"a condition", condition("x.n > 0"), true},
      {"a condition with an escaped bracket", condition("x.label == \"a\\]\""), true},
      {"a condition with a bare bracket", condition("x.label == \"]\""), false},
      {"a variable on the right",
       [&right](VanonetRule& r) { r.addVariable(textString("y"), right(r)); }, false},
      {"an expression on the left",
       [&left](VanonetRule& r) {
         // An integer attribute given an expression, placed on the left side, where the reader
         // refuses expressions.
         lxAttribute* a = new lxIntegerAttribute(textString("m"), 0);
         a->setExpression(textString("x.n"));
         left(r)->addAttribute(a);
       },
       false},
      {"an expression without a variable",
       [](VanonetRule& r) { r.removeVariable(textString("x")); }, false},
  };
  // Every case starts from this text. It has one variable, two left vertices, one interface pair,
  // and one right-hand expression on "n".
  const std::string base = ruleText("vertex 1 = x vertex 2", "vertex 1 <-> 1",
                                    "vertex 1 { integer n = [x.n + 1] }");
  const std::string file = path("kept.rule");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VanonetRule rule;
    ASSERT_EQ(loadText(rule, base), 1);
    c.apply(rule);
    // The file is reset before each save, so a refused save shows as the file still holding
    // "earlier".
    write("kept.rule", "earlier");
    const int saved = rule.save(textString(file.c_str()));
    EXPECT_EQ(saved, c.reads ? 1 : 0);
    if (saved == 0) {
      EXPECT_EQ(read(file), "earlier");
      continue;
    }
    VanonetRule back;
    messages().clear();
    ASSERT_EQ(back.load(textString(file.c_str())), 1) << read(file);
    // A save that succeeds must keep everything, as describe shows it.
    EXPECT_EQ(describe(back), describe(rule));
  }
  // Only these two names remain after all the cases, so no save, refused or not, left another file
  // behind.
  EXPECT_EQ(entries(m_dir), (std::vector<std::string>{"in.rule", "kept.rule"}));
}

// The rule writer replaces its file whole too: a save cut short (the file
// size limit of a child process) leaves the earlier file and nothing
// beside it.
TEST_F(VanonetRuleFormat, ASaveCutShortLeavesTheEarlierFile) {
  VanonetRule rule;
  ASSERT_EQ(loadText(rule, validRule), 1);
  // 500 labels of 24 characters come to 12000 bytes before any layout, well past the 4096-byte
  // limit.
  for (int i = 0; i < 500; ++i)
    rule.leftGraph()->addVertex()->setLabel(textString("a_long_label_of_a_vertex"));
  const std::string file = write("kept.rule", "earlier");
  // The save runs in a child process limited to 4096 bytes per file, and the helper returns the
  // result of the save.
  const int saved = inChildWithFileSizeLimit(
      4096, [&rule, &file] { return rule.save(textString(file.c_str())); });
  EXPECT_EQ(saved, 0);
  // The limit cut the write short, yet the file still holds its earlier text.
  EXPECT_EQ(read(file), "earlier");
  EXPECT_EQ(entries(m_dir), (std::vector<std::string>{"in.rule", "kept.rule"}));
}

TEST_F(VanonetRuleFormat, SaveFailures) {
  // No sides yet.
  VanonetRule empty;
  // A rule that was never loaded has no sides and cannot be saved.
  EXPECT_EQ(empty.save(textString(path("empty.rule").c_str())), 0);
  struct stat info;
  // stat returning nonzero shows that the refused save created no file.
  EXPECT_NE(stat(path("empty.rule").c_str(), &info), 0);

  VanonetRule rule;
  ASSERT_EQ(loadText(rule, validRule), 1);
  // A directory that does not exist, an empty name, a full device.
  EXPECT_EQ(rule.save(textString(path("no/such/dir.rule").c_str())), 0);
  EXPECT_EQ(rule.save(textString()), 0);
  // Writes to /dev/full fail because the device is full, so the save must notice the failure of
  // the write itself, not only of the open.
  EXPECT_EQ(rule.save(textString("/dev/full")), 0);

  // A value that cannot be written so that it reads back leaves the file
  // as it was.
  const std::string file = write("kept.rule", "earlier content");
  for (double bad : {std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()}) {
    VanonetVertex* v = *rule.rightGraph()->vertices().first();
    // The attribute from the previous pass is removed first, so each pass leaves exactly one "bad"
    // attribute.
    v->removeAttribute(textString("bad"));
    v->addAttribute(new lxRealAttribute(textString("bad"), bad));
    // NaN and infinity have no form in the text that would read back as the same value.
    EXPECT_EQ(rule.save(textString(file.c_str())), 0);
    EXPECT_EQ(read(file), "earlier content");
  }
}

}  // namespace
