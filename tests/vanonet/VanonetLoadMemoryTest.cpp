// Reading a graph file and a rule file, and compiling a condition of a
// module, when memory runs out. This program's allocator counts its calls
// and fails the one it is told to. For each n, a child process makes the
// graph, rule or condition object and loads the file (compiles the text) as
// the handler does, with the n-th allocation failing, after the process has
// made its first graph, rule and condition. Every time, the load either
// gives 1 with the whole graph, rule or condition, exactly as a load with
// memory enough gives it, or throws std::bad_alloc. It never gives 1 with
// something missing, nor 0 as for a file that does not read. After a
// failure, once the object is gone, every block the load allocated has been
// freed.

#include "childProcess.h"
#include "failingAllocator.h"
#include "VanonetMatchTestSupport.h"
#include "VanonetRuleTestSupport.h"
#include "zeltoVNGraphClassExpression.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace childProcess;
using namespace failingAllocator;

namespace {

// Every attribute kind, on vertices and edges; a second attribute of a name
// (dropped), also on an element with so many attributes that the reader
// looks their names up in a table; vertex numbers that are not consecutive,
// a negative one and a large one.
const char* const graphText =
    "% every attribute kind\n"
    "directed graph stock\n"
    "{\n"
    "\tvertex 10 {\n"
    "\t\tlabel depot\n"
    "\t\tinteger stock = 420\n"
    "\t\treal price = 2.5\n"
    "\t\tboolean open = true\n"
    "\t\tstring name = \"north \\\"gate\\\"\"\n"
    "\t\tvector position = (1 2.5 -3)\n"
    "\t\tinteger stock = 9\n"
    "\t}\n"
    "\tvertex -4\n"
    "\tvertex 100000 {\n"
    "\t\tlabel many\n"
    "\t\tinteger a1 = 1 integer a2 = 2 real a3 = 3.5 boolean a4 = false\n"
    "\t\tstring a5 = \"five\" vector a6 = (6) integer a7 = 7 integer a8 = 8\n"
    "\t\tinteger a9 = 9 integer a10 = 10 integer a11 = 11 integer a12 = 12\n"
    "\t\tinteger a13 = 13 integer a14 = 14 integer a15 = 15 integer a16 = 16\n"
    "\t\tinteger a17 = 17 real a3 = 0.5 string a18 = \"\" boolean a19 = true\n"
    "\t\tvector a20 = (1 2)\n"
    "\t}\n"
    "\tedge 10 -> -4 {\n"
    "\t\tlabel road\n"
    "\t\treal length = 12.25\n"
    "\t\tboolean paved = false\n"
    "\t}\n"
    "\tedge -4 -> 100000\n"
    "\tedge 100000 -> 10 { string note = \"\" vector weights = (0 1) integer n = -2 }\n"
    "}\n";

// Variables on vertices and an edge, a referenceable vertex and a referrer,
// the wildcard label, every attribute kind on both sides, expressions of
// every kind that can have one, interface lines for vertices and edges (one
// of them dropped), and a condition with a library call.
const char* const ruleText =
    "directed graphrule restock\n"
    "{\n"
    "\tleft-hand side\n"
    "\t{\n"
    "\t\tvertex @ 1 = from { label depot integer stock = 420 real price = 2.5 }\n"
    "\t\tvertex 2 = to { label * boolean open = true string name = \"x\" "
    "vector p = (1 2 3) integer stock = 7 integer stock = 8 }\n"
    "\t\tvertex 3\n"
    "\t\tedge 1 : 1 -> 2 = link { label road integer k = 3 }\n"
    "\t\tedge 2 : 2 -> 3\n"
    "\t}\n"
    "\tinterface\n"
    "\t{\n"
    "\t\tvertex 1 <-> 1\n"
    "\t\tvertex 2 <-> 2\n"
    "\t\tvertex 2 <-> 3\n"
    "\t\tedge 1 <-> 1\n"
    "\t}\n"
    "\tright-hand side\n"
    "\t{\n"
    "\t\tvertex 1 { label * integer stock = [from.stock - 1] "
    "real price = [from.price * 2.0] boolean open = [!to.open] string name = [from.label] }\n"
    "\t\tvertex 2\n"
    "\t\tvertex 4 @ 1 { label made vector p = (4 5) integer n = 3 }\n"
    "\t\tedge 1 : 1 -> 2 { label * integer k = [link.k + 1] }\n"
    "\t\tedge 2 : 4 -> 1 { string s = \"new\" }\n"
    "\t}\n"
    "\tapplication condition = [from.stock > 3 && to.open == true && "
    "$(exprtestlib.sum)(link.k, 1) >= 2 ? from.label != \"\" : false]\n"
    "}\n";

// A condition of the module language, compiled as a module is read.
const char* const conditionText = "vertices not labeled a, b, c edges labeled d, e";

enum class kind { graph, rule, condition };

// The condition's codes and label lists.
std::string conditionContents(zeltoVNGraphClassExpression& e) {
  std::string out = "codes " + std::to_string(e.conditionSet()) + "\nvertices:";
  auto& vertexLabels = const_cast<lxList<textString>&>(e.vertexLabels());
  for (textString* l = vertexLabels.first(); l; l = vertexLabels.next())
    out += " " + ruleTest::str(*l);
  out += "\nedges:";
  auto& edgeLabels = const_cast<lxList<textString>&>(e.edgeLabels());
  for (textString* l = edgeLabels.first(); l; l = edgeLabels.next())
    out += " " + ruleTest::str(*l);
  return out + "\n";
}

// One load as the caller sees it.
struct outcome {
  bool died = false;
  bool failed = false;  // the allocation to fail was reached
  bool threw = false;   // std::bad_alloc reached the caller
  int result = -1;
  std::string contents;  // after a load that gave 1
  // After a failure: the blocks that the load allocated and that were not
  // freed once the object was gone.
  long kept = 0;
};

// Loads the file into a new object, as the handler does (for a condition,
// compiles the text); the result and, when it is 1, everything the object
// holds.
int loadInto(kind k, const textString& file, std::string& contents) {
  if (k == kind::condition) {
    auto condition = std::make_unique<zeltoVNGraphClassExpression>();
    const int result = condition->parseExpression(nullptr, file, nullptr);
    const long held = toFail;
    toFail = -1;
    if (result == 1) contents = conditionContents(*condition);
    toFail = held;
    return result;
  }
  if (k == kind::graph) {
    std::unique_ptr<Vanonet> graph(new Vanonet());
    const int result = graph->load(file);
    const long held = toFail;
    toFail = -1;
    if (result == 1) contents = matchTest::wholeGraph(*graph);
    toFail = held;
    return result;
  }
  std::unique_ptr<VanonetRule> rule(new VanonetRule());
  const int result = rule->load(file);
  const long held = toFail;
  toFail = -1;
  if (result == 1) contents = ruleTest::describe(*rule);
  toFail = held;
  return result;
}

outcome loadFailing(kind k, const std::string& fileName, long n) {
  outcome out;
  const textString file(fileName.c_str());
  const long before = live;
  toFail = n;
  hasFailed = false;
  try {
    out.result = loadInto(k, file, out.contents);
  } catch (const std::bad_alloc&) {
    out.threw = true;
  }
  toFail = -1;
  out.failed = hasFailed;
  // The report lines of a load that gave 0 are the stream's, not the
  // load's.
  std::vector<std::string>().swap(zeltoTestMessages.lines);
  if (out.contents.empty()) out.kept = live - before;
  return out;
}

// The load with the n-th allocation failing (none when n is negative), made
// in a child process of its own.
outcome loadInChild(kind k, const std::string& file, long n) {
  outcome o;
  o.died = true;
  const auto text = finishChild(startChild([&] {
    const outcome made = loadFailing(k, file, n);
    return field(std::to_string(made.failed)) + field(std::to_string(made.threw)) +
           field(std::to_string(made.result)) + field(made.contents) +
           field(std::to_string(made.kept));
  }));
  if (text == nullptr || text->empty()) return o;
  std::size_t at = 0;
  o.died = false;
  o.failed = takeField(*text, at) == "1";
  o.threw = takeField(*text, at) == "1";
  o.result = std::stoi(takeField(*text, at));
  o.contents = takeField(*text, at);
  o.kept = std::stol(takeField(*text, at));
  return o;
}

// What is wrong with the load's outcome, or the empty text when it is whole
// or a failure.
std::string fault(const outcome& o, const std::string& whole) {
  if (o.died) return "the child died";
  if (!o.threw && o.result == 1) {
    if (o.contents == whole) return "";
    return "gave 1 with\n" + o.contents + "instead of\n" + whole;
  }
  if (!o.failed) return "failed with memory enough";
  if (!o.threw) return "gave " + std::to_string(o.result);
  if (o.kept != 0) return std::to_string(o.kept) + " blocks were not freed";
  return "";
}

// The loads with the n-th allocation failing for n = first, first + step,
// ..., each in a child process of its own, up to the first n at which no
// allocation fails or the first fault. One record per load: n, whether the
// allocation to fail was reached, and the fault.
std::string checkLoads(kind k, const std::string& file, const std::string& whole,
                       long first, long step) {
  std::string out;
  for (long n = first; n < 100000; n += step) {
    const outcome o = loadInChild(k, file, n);
    const std::string wrong = fault(o, whole);
    out += field(std::to_string(n)) + field(o.failed ? "1" : "0") + field(wrong);
    if (!o.failed || !wrong.empty()) break;
  }
  return out;
}

class VanonetLoadMemory : public ruleTest::RuleFiles {};

// The processes that fork the loads' children, run side by side.
const long sideBySide = childProcess::workersSideBySide();

TEST_F(VanonetLoadMemory, ALoadIsWholeOrFailsWhicheverAllocationFails) {
  // The first exception of a process makes the unwinder read its tables,
  // which would cost every child as much as the rest of its work: done here
  // once for all of them.
  try {
    throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
  }
  const struct {
    const char* what;
    kind k;
    std::string file;
  } cases[] = {
      {"graph", kind::graph, write("stock.graph", graphText)},
      {"rule", kind::rule, write("restock.vrule", ruleText)},
      {"condition", kind::condition, conditionText},
  };
  // What a process makes at its first load and keeps (the grammars and
  // token specifications, shared by every later graph and rule) is made
  // here, so that the children load as a process does after its first load
  // and what a load leaves allocated is its own. The rule is kept, and with
  // it the library that its condition calls, which would otherwise be
  // loaded again by every child.
  Vanonet graph;
  ASSERT_EQ(graph.load(textString(cases[0].file.c_str())), 1);
  VanonetRule rule;
  ASSERT_EQ(rule.load(textString(cases[1].file.c_str())), 1);
  ASSERT_EQ(zeltoVNGraphClassExpression().parseExpression(nullptr, conditionText, nullptr), 1);
  // The message stream keeps the room of its longest line so far.
  *zeltoMessages << std::string(1000, '-').c_str() << '\n';
  std::vector<std::string>().swap(zeltoTestMessages.lines);
  for (const auto& c : cases) {
    const outcome whole = loadInChild(c.k, c.file, -1);
    ASSERT_FALSE(whole.died) << c.what;
    ASSERT_EQ(whole.result, 1) << c.what;
    ASSERT_FALSE(whole.threw) << c.what;
    // What the load is meant to give, so that a part of it missing shows.
    if (c.k == kind::graph) {
      ASSERT_NE(whole.contents.find("stock:integer=420"), std::string::npos);
      ASSERT_NE(whole.contents.find("a20:vector=(1 2)"), std::string::npos);
      ASSERT_NE(whole.contents.find("weights:vector=(0 1) n:integer=-2"), std::string::npos);
    } else if (c.k == kind::condition) {
      ASSERT_NE(whole.contents.find("vertices: a b c\nedges: d e"), std::string::npos)
          << whole.contents;
    } else {
      ASSERT_NE(whole.contents.find("var=from"), std::string::npos) << whole.contents;
      ASSERT_NE(whole.contents.find("var=link"), std::string::npos) << whole.contents;
      ASSERT_NE(whole.contents.find("references: v1<- v3;"), std::string::npos)
          << whole.contents;
    }

    // Each worker takes every sideBySide-th n and forks the children for
    // them itself, so that the forks, the costly part, run side by side.
    // Its report is short, so that it never waits for the reading of the
    // reports before it.
    std::vector<child> workers;
    for (long w = 0; w < sideBySide; ++w)
      workers.push_back(startChild(
          [&, w] { return checkLoads(c.k, c.file, whole.contents, w, sideBySide); }));
    std::vector<std::unique_ptr<std::string>> reports;
    for (const child& w : workers) reports.push_back(finishChild(w));
    long failures = 0;
    long end = -1;
    std::string firstFault;
    long faultAt = -1;
    for (const auto& report : reports) {
      ASSERT_NE(report, nullptr) << c.what << ": a worker died";
      for (std::size_t at = 0; at < report->size();) {
        const long n = std::stol(takeField(*report, at));
        const bool failed = takeField(*report, at) == "1";
        const std::string wrong = takeField(*report, at);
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
    ASSERT_EQ(faultAt, -1) << c.what << ", allocation " << faultAt << ": " << firstFault;
    // Every allocation of the load failed once, up to the end of the load.
    EXPECT_GT(end, 1) << c.what;
    EXPECT_EQ(failures, end) << c.what;
  }
}

}  // namespace
