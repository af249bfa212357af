// ZELTOview --run: the run as ZELTOcpu runs it, and the page it writes as
// headless Chromium shows it, read from the page's document once its script
// has run (the page marks that it is ready) and from a screenshot.

#include "temporaryDirectory.h"
#include "viewTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The test programs' modules and graphs; searchPaths lists this directory before the examples
// directory.
const std::string runData = std::string(ZELTO_TEST_DATA_DIR) + "/run";
const std::string examples = ZELTO_TEST_EXAMPLES_DIR;

// Headless Chromium, or empty when there is none.
std::string chromium() {
  // Each name is tried in every PATH directory before the next name is tried, so "chromium"
  // anywhere on the path wins over "chromium-browser" earlier on it.
  for (const char* name : {"chromium", "chromium-browser"}) {
    const char* path = std::getenv("PATH");
    // Without PATH only /usr/bin is searched, and an empty entry (as in "a::b" or a trailing ":")
    // stands for the current directory.
    std::istringstream dirs(path ? path : "/usr/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
      const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  // The last resort when neither name is executable on the path; the fixture treats the empty
  // string as no browser and skips the test.
  return ::access("/usr/bin/chromium", X_OK) == 0 ? "/usr/bin/chromium" : std::string();
}

// The search paths of the runs: the test programs and the example.
std::map<std::string, std::string> searchPaths() {
  // Modules and rules share the same two directories, joined with ";" and with the run data first;
  // VanonetEXTRULE is set to "vrule".
  return {{"zeltoModules", runData + ";" + examples},
          {"zeltoGraphRules", runData + ";" + examples},
          {"VanonetEXTRULE", "vrule"}};
}

// "&amp;" is replaced last, so "&amp;lt;" becomes "&lt;" and not "<": text made by decoding one
// entity is never decoded again.
std::string unescapeHtml(std::string text) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, plain] : entities) {
    std::string::size_type at = 0;
    while ((at = text.find(entity, at)) != std::string::npos) {
      text.replace(at, std::strlen(entity), plain);
      // The search resumes after the inserted text, so a replacement is not rescanned in the same
      // pass.
      at += std::strlen(plain);
    }
  }
  return text;
}

// One row of the page's table of the elements at a step.
struct row {
  std::string id;
  std::string ends;  // "vS → vT" for an edge
  std::string label;
  std::string attributes;  // one "name = value" a line
};

// What the page shows at one step.
struct shown {
  std::string dom;
  std::string status;
  std::string notice;
  std::string where;
  std::vector<row> rows;
  std::map<std::string, std::vector<std::string>> lists;  // matched, deleted, ...
  // Set only when the document holds the ready marker; the tests assert it before they trust any
  // other field.
  bool ready = false;
};

class runPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ZELTO_TEST_VIEW_RUN) GTEST_SKIP() << "ZELTOview was built without --run (no npm)";
    browser = chromium();
    if (browser.empty()) GTEST_SKIP() << "headless Chromium (chromium) not found";
  }

  // ZELTOview --run with the arguments, in the directory of the runs.
  viewTest::result record(const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& more = {}) {
    // "--run" always comes first, followed by the caller's arguments in their order.
    std::vector<std::string> all{"--run"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::map<std::string, std::string> variables = searchPaths();
    // std::map::insert keeps a key that is already present, so `more` can add variables but cannot
    // replace the search paths.
    variables.insert(more.begin(), more.end());
    return viewTest::run(all, runData, variables);
  }
  std::string at(const std::string& name) const { return dir.path() + "/" + name; }

  // The page opened at the fragment, as Chromium shows it once its script
  // has run.
  shown open(const std::string& page, const std::string& fragment) {
    // Each call gets a new profile directory, so no browser state carries from one opened page to
    // the next.
    temporaryDirectory profile("runPageProfile");
    // --dump-dom prints the document to standard output once the page has loaded; the fragment
    // picks the step and options, as in "step=2&list".
    const viewTest::result r = viewTest::runProgram(
        browser,
        {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--user-data-dir=" + profile.path(), "--dump-dom", "file://" + page + "#" + fragment},
        dir.path());
    shown s;
    s.dom = r.out;
    // Only the start of the tag is matched, so the ready div may carry attributes or content.
    s.ready = s.dom.find("<div id=\"ready\"") != std::string::npos;
    std::smatch m;
    // Each pattern captures text up to the first "<", so these fields hold plain text only; an
    // element that is absent leaves its field empty.
    if (std::regex_search(s.dom, m, std::regex("<div id=\"status\">([^<]*)</div>")))
      s.status = unescapeHtml(m[1]);
    if (std::regex_search(s.dom, m, std::regex("<div id=\"notice\">([^<]*)</div>")))
      s.notice = unescapeHtml(m[1]);
    if (std::regex_search(s.dom, m, std::regex("<p id=\"where\"[^>]*>([^<]*)</p>")))
      s.where = unescapeHtml(m[1]);
    // A row counts only when all four cells hold plain text and its data-id is "v" or "e" followed
    // by digits, as in "v3"; the first cell is skipped.
    const std::regex rowPattern(
        "<tr data-id=\"([ve][0-9]+)\"><td>[^<]*</td><td>([^<]*)</td><td>([^<]*)</td><td>([^<]*)</td></tr>");
    for (auto it = std::sregex_iterator(s.dom.begin(), s.dom.end(), rowPattern);
         it != std::sregex_iterator(); ++it)
      s.rows.push_back(row{(*it)[1], unescapeHtml((*it)[2]), unescapeHtml((*it)[3]),
                           unescapeHtml((*it)[4])});
    // ".*?" is lazy, so each list ends at its own "</ul>"; in ECMAScript "." does not match a line
    // end, so a list written over several lines is not found.
    const std::regex listPattern("<ul class=\"([a-z]+)\">(.*?)</ul>");
    const std::regex itemPattern("<li data-id=\"[ve][0-9]+\">([^<]*)</li>");
    for (auto it = std::sregex_iterator(s.dom.begin(), s.dom.end(), listPattern);
         it != std::sregex_iterator(); ++it) {
      const std::string items = (*it)[2];
      // operator[] creates the entry, so a list that is present but empty still has a key, while
      // lists.at of a class that never appeared throws.
      auto& list = s.lists[(*it)[1]];
      for (auto item = std::sregex_iterator(items.begin(), items.end(), itemPattern);
           item != std::sregex_iterator(); ++item)
        list.push_back(unescapeHtml((*item)[1]));
    }
    return s;
  }

  static std::size_t rowsLabelled(const shown& s, const std::string& label) {
    return static_cast<std::size_t>(std::count_if(
        s.rows.begin(), s.rows.end(), [&](const row& r) { return r.label == label; }));
  }

  // The labels of a list's elements ("v3 token" gives "token"), sorted.
  static std::vector<std::string> labelsOf(const std::vector<std::string>& items) {
    std::vector<std::string> labels;
    for (const std::string& item : items) {
      // The label runs from after the first blank up to ":"; with no ":" the length is huge and
      // substr takes the rest, so "v7 counter: count = 1" gives "counter" and "v3 token" gives
      // "token". An item without a blank gives "".
      const std::size_t blank = item.find(' ');
      labels.push_back(blank == std::string::npos ? "" : item.substr(blank + 1, item.find(':') - blank - 1));
    }
    // Sorting makes the comparison independent of the page's order.
    std::sort(labels.begin(), labels.end());
    return labels;
  }

  std::string browser;
  temporaryDirectory dir{"runPageTest"};
};

std::string plural(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// For example size(4, 3) gives "4 vertices, 3 edges" and size(1, 0) gives "1 vertex, 0 edges".
std::string size(int vertices, int edges) {
  return plural(vertices, "vertex", "vertices") + ", " + plural(edges, "edge", "edges");
}

TEST_F(runPageTest, ExampleCountsOneTokenAtEveryStep) {
  const viewTest::result r = record(
      {"example.CountTokens", "--save", at("counted.graph"), ZELTO_TEST_EXAMPLES_DIR "/tokens",
       at("example.html")});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_TRUE(std::filesystem::exists(at("counted.graph")));
  // Each step consumes one of the three tokens with its edge, so step k shows 4 - k vertices and 3
  // - k edges; step 2 is "2 vertices, 1 edge".
  for (int k = 0; k <= 3; ++k) {
    SCOPED_TRACE("step " + std::to_string(k));
    const shown s = open(at("example.html"), "step=" + std::to_string(k) + "&list");
    ASSERT_TRUE(s.ready) << s.dom.substr(0, 2000);
    EXPECT_EQ(s.status, "step " + std::to_string(k) + " of 3 · " +
                            (k == 0 ? "initial graph" : "consume") + " · " + size(4 - k, 3 - k));
    ASSERT_EQ(rowsLabelled(s, "counter"), 1u);
    const auto counter = std::find_if(s.rows.begin(), s.rows.end(),
                                      [](const row& r) { return r.label == "counter"; });
    EXPECT_EQ(counter->attributes, "count = " + std::to_string(k));
    EXPECT_EQ(rowsLabelled(s, "token"), static_cast<std::size_t>(3 - k));
    EXPECT_EQ(rowsLabelled(s, "feeds"), static_cast<std::size_t>(3 - k));
    // Step 0 is the initial graph, so no rule application and no matched or deleted lists.
    if (k == 0) continue;
    // The left-hand side names a counter, a token and the edge between.
    EXPECT_EQ(labelsOf(s.lists.at("matched")),
              (std::vector<std::string>{"counter", "feeds", "token"}));
    EXPECT_EQ(labelsOf(s.lists.at("deleted")), (std::vector<std::string>{"feeds", "token"}));
    // Every deleted item must also appear among the matched ones.
    for (const std::string& gone : s.lists.at("deleted"))
      EXPECT_NE(std::find(s.lists.at("matched").begin(), s.lists.at("matched").end(), gone),
                s.lists.at("matched").end())
          << gone;
    ASSERT_EQ(s.lists.at("changed").size(), 1u);
    // Compares the first three characters, which are the counter's id and a blank when the id has
    // two characters, such as "v0".
    EXPECT_EQ(s.lists.at("changed")[0].substr(0, 3), counter->id + " ");
    EXPECT_NE(s.lists.at("changed")[0].find("count = " + std::to_string(k - 1) +
                                            " → count = " + std::to_string(k)),
              std::string::npos);
    // Everything from " · line" is cut, so the line number is not compared; without it, find gives
    // npos and the whole text is kept.
    EXPECT_EQ(s.where.substr(0, s.where.find(" · line")), "rule consume · unit CountTokens");
  }
}

// The graph file's elements as the page's table shows them: label and
// attribute lines, sorted.
std::vector<std::string> elementsOfFile(const std::string& text) {
  std::vector<std::string> elements;
  // A tab, "vertex" or "edge" and the rest of that line, then optionally a block between "\t{" and
  // "\t}" whose lines begin with two tabs; group 3 is that block's body.
  const std::regex element("\t(vertex|edge)[^\n]*(\n\t\\{\n((\t\t[^\n]*\n)*)\t\\})?");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), element);
       it != std::sregex_iterator(); ++it) {
    std::string label;
    std::vector<std::string> attributes;
    std::istringstream lines((*it)[3].str());
    std::string line;
    while (std::getline(lines, line)) {
      // Drops the two leading tabs.
      line = line.substr(2);
      // A "label " line gives the label; every other line keeps only what follows its first blank,
      // to be compared with the page's attribute lines.
      if (line.rfind("label ", 0) == 0)
        label = line.substr(6);
      else
        attributes.push_back(line.substr(line.find(' ') + 1));
    }
    std::sort(attributes.begin(), attributes.end());
    // The key is the kind, a blank, the label and then "|" with each sorted attribute, as in "edge
    // s1|level = 0"; an unlabelled vertex gives "vertex ".
    std::string joined = (*it)[1].str() + " " + label;
    for (const std::string& a : attributes) joined += "|" + a;
    elements.push_back(joined);
  }
  std::sort(elements.begin(), elements.end());
  return elements;
}

std::vector<std::string> elementsShown(const shown& s) {
  std::vector<std::string> elements;
  for (const row& r : s.rows) {
    std::vector<std::string> attributes;
    std::istringstream lines(r.attributes);
    std::string line;
    while (std::getline(lines, line)) attributes.push_back(line);
    std::sort(attributes.begin(), attributes.end());
    // The same key built from a table row, with the kind taken from the id's first character.
    std::string joined = std::string(r.id[0] == 'e' ? "edge " : "vertex ") + r.label;
    for (const std::string& a : attributes) joined += "|" + a;
    elements.push_back(joined);
  }
  std::sort(elements.begin(), elements.end());
  return elements;
}

// The output lines without the spinner and the time of the "READY '" line.
std::vector<std::string> consoleLines(const std::string& out) {
  std::vector<std::string> lines;
  // Removes each spinner character that is followed by a carriage return, so the progress
  // animation leaves no text behind.
  std::istringstream in(std::regex_replace(out, std::regex("[|/\\\\-]\r"), ""));
  std::string line;
  while (std::getline(in, line))
    lines.push_back(std::regex_replace(line, std::regex("'\\.\\.\\.[0-9.]+ seconds\\.$"), "'..."));
  return lines;
}

TEST_F(runPageTest, RunsAsZELTOcpuAndEndsOnItsTerminalGraph) {
  // The same run as ZELTOcpu's at the same fixed clock: the same lines, the
  // same terminal graph, which the page's last step shows.
  const std::map<std::string, std::string> clock{
      {"LD_PRELOAD", ZELTO_TEST_FIXED_CLOCK}, {"FIXED_CLOCK", "1000"},
      {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
  // LD_PRELOAD loads the fixed clock with FIXED_CLOCK 1000 in both runs; the ASan option switches
  // off the sanitizer's check that its runtime comes first in the load order.
  const viewTest::result r =
      record({"run.Sierpinski", "--save", at("view.graph"), "triangle", at("s.html")}, clock);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::map<std::string, std::string> variables = searchPaths();
  variables.insert(clock.begin(), clock.end());
  const viewTest::result cpu = viewTest::runProgram(
      ZELTO_TEST_CPU_PROGRAM, {"triangle", "run.Sierpinski", at("cpu.graph")}, runData, variables);
  // The test requires ZELTOcpu to exit with status 1 on this run.
  ASSERT_EQ(cpu.status, 1) << cpu.out;
  EXPECT_EQ(viewTest::readFile(at("view.graph")), viewTest::readFile(at("cpu.graph")));
  std::vector<std::string> lines = consoleLines(r.out);
  ASSERT_FALSE(lines.empty());
  // This last line is ZELTOview's own, so it is checked and then removed before the comparison.
  EXPECT_EQ(lines.back(), "Page of the run written to '" + at("s.html") + "': 4 steps.");
  lines.pop_back();
  // The same lines, but for the name of the file saved to.
  for (std::string& line : lines)
    line = std::regex_replace(line, std::regex("view\\.graph"), "cpu.graph");
  EXPECT_EQ(lines, consoleLines(cpu.out));

  const shown first = open(at("s.html"), "step=0&list");
  ASSERT_TRUE(first.ready);
  // The initial triangle has 3 vertices and 3 edges; after four subdivide steps the page shows 15
  // vertices and 27 edges.
  EXPECT_EQ(first.status, "step 0 of 4 · initial graph · " + size(3, 3));
  EXPECT_EQ(elementsShown(first),
            (std::vector<std::string>{"edge s1|level = 0", "edge s2", "edge s3", "vertex ",
                                      "vertex ", "vertex "}));
  const shown last = open(at("s.html"), "step=4&list");
  ASSERT_TRUE(last.ready);
  EXPECT_EQ(last.status, "step 4 of 4 · subdivide · " + size(15, 27));
  // The last step's table must equal, element for element, the graph file that ZELTOcpu saved.
  EXPECT_EQ(elementsShown(last), elementsOfFile(viewTest::readFile(at("cpu.graph"))));
}

TEST_F(runPageTest, EachStepOfARuleThatAddsAVertexShowsOneMore) {
  const viewTest::result r = record({"run.Grow", "seed", at("grow.html")});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Each grow step adds one "leaf" vertex and one "grew" edge, so step k shows k + 1 vertices and
  // k edges; no step deletes, so no "deleted" list exists.
  for (int k = 0; k <= 4; ++k) {
    SCOPED_TRACE("step " + std::to_string(k));
    const shown s = open(at("grow.html"), "step=" + std::to_string(k) + "&list");
    ASSERT_TRUE(s.ready);
    EXPECT_EQ(s.status, "step " + std::to_string(k) + " of 4 · " +
                            (k == 0 ? "initial graph" : "grow") + " · " + size(k + 1, k));
    EXPECT_EQ(rowsLabelled(s, "leaf"), static_cast<std::size_t>(k));
    if (k == 0) continue;
    EXPECT_EQ(labelsOf(s.lists.at("matched")), std::vector<std::string>{"seed"});
    EXPECT_EQ(labelsOf(s.lists.at("added")), (std::vector<std::string>{"grew", "leaf"}));
    EXPECT_EQ(s.lists.count("deleted"), 0u);
  }
}

TEST_F(runPageTest, MarkupInTextsIsShownAsText) {
  const viewTest::result r = record({"run.Mark", "markup", at("markup.html")});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  {
    const shown s = open(at("markup.html"), "step=1&list");
    ASSERT_TRUE(s.ready);
    // The page's three script elements, and no element of the texts.
    std::size_t scripts = 0;
    // The loop variable shadows the member function at; it counts every "<script" in the document.
    for (std::size_t at = 0; (at = s.dom.find("<script", at)) != std::string::npos; ++at) ++scripts;
    // Only the page's own three scripts may appear, so the attribute values holding script tags
    // were written as text, not as elements.
    EXPECT_EQ(scripts, 3u);
    EXPECT_EQ(s.dom.find("<img"), std::string::npos);
    EXPECT_EQ(s.dom.find("alert(1)</script>"), std::string::npos);
    std::string attributes;
    for (const row& r : s.rows) attributes += r.attributes + "\n";
    // The rows are decoded by unescapeHtml, so finding the markup here shows the page displayed it
    // as text.
    EXPECT_NE(attributes.find("tag = \"<img src=x onerror=alert(1)>\""), std::string::npos) << attributes;
    EXPECT_NE(attributes.find("note = \"<!-- & -->\""), std::string::npos) << attributes;
    EXPECT_NE(attributes.find("copy = \"</script><script>alert(1)</script>\""), std::string::npos);
  }
  // The page before the step: the vertex that has the script as its text.
  const shown s = open(at("markup.html"), "step=0&list");
  ASSERT_TRUE(s.ready);
  EXPECT_EQ(s.dom.find("<img"), std::string::npos);
  EXPECT_EQ(s.status, "step 0 of 1 · initial graph · " + size(2, 1));
  EXPECT_EQ(rowsLabelled(s, "page"), 1u);
  std::string attributes;
  for (const row& r : s.rows) attributes += r.attributes + "\n";
  EXPECT_NE(attributes.find("html = \"</script><script>alert(1)</script>\""), std::string::npos);
}

TEST_F(runPageTest, StepsBelowTheRunsLengthEndOnTheTerminalGraph) {
  // "--steps 2" records two of the five applications on tokens5; the page then has steps 0 to 2
  // and a step 3 showing the terminal graph.
  const viewTest::result r = record({"example.CountTokens", "--steps", "2", "tokens5", at("t.html")});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const shown two = open(at("t.html"), "step=2&list");
  ASSERT_TRUE(two.ready);
  // After two consume steps on five tokens: 6 - 2 = 4 vertices and 5 - 2 = 3 edges.
  EXPECT_EQ(two.status, "step 2 of 3 · consume · " + size(4, 3));
  EXPECT_EQ(two.notice, "Recorded the first 2 of 5 rule applications; the run went on unrecorded to "
                        "its end. The last step shows the terminal graph.");
  const shown last = open(at("t.html"), "step=3&list");
  ASSERT_TRUE(last.ready);
  EXPECT_EQ(last.status, "step 3 of 3 · terminal graph · " + size(1, 0));
  ASSERT_EQ(last.rows.size(), 1u);
  EXPECT_EQ(last.rows[0].attributes, "count = 5");
}

TEST_F(runPageTest, NestedUnitsAndConditionsShowTheUnitOfEachStep) {
  const viewTest::result r = record({"run.Nested", "seed", at("nested.html")});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The first and last steps of each unit.
  for (int k : {1, 4, 5, 8}) {
    SCOPED_TRACE("step " + std::to_string(k));
    const shown s = open(at("nested.html"), "step=" + std::to_string(k));
    ASSERT_TRUE(s.ready);
    const int leaves = k <= 4 ? k : 8 - k;
    EXPECT_EQ(s.status, "step " + std::to_string(k) + " of 8 · " + (k <= 4 ? "grow" : "trim") +
                            " · " + size(leaves + 1, leaves));
    EXPECT_EQ(s.where.substr(0, s.where.find(" · line")),
              k <= 4 ? "rule grow · unit Inner" : "rule trim · unit Nested");
  }
}

TEST_F(runPageTest, ARunThatFailsStillGivesItsPage) {
  struct failing {
    const char* unit;
    const char* report;
    int steps;
  };
  for (const failing& f :
       {failing{"run.Fails", "The run ended with: caugh't: Reduced rule set without having applied a rule "
                             "/ from class: zeltoEvalApply / of transformation unit: Fails", 2},
        failing{"run.Violates", "The run ended with: caugh't: Terminal condition violated! / of "
                                "transformation unit: Violates", 1}}) {
    SCOPED_TRACE(f.unit);
    const viewTest::result r =
        record({f.unit, "--save", at("failed.graph"), "seed", at("failed.html")});
    // Even when the unit fails, ZELTOview exits with 0 and still writes the graph and the page.
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("caugh't: "), std::string::npos);
    const shown s = open(at("failed.html"), "step=" + std::to_string(f.steps));
    ASSERT_TRUE(s.ready);
    EXPECT_EQ(s.notice, f.report);
    // The status up to the first " · " must read "step N of N", so the failing step is the page's
    // last.
    EXPECT_EQ(s.status.substr(0, s.status.find(" · ")),
              "step " + std::to_string(f.steps) + " of " + std::to_string(f.steps));
    EXPECT_TRUE(std::filesystem::exists(at("failed.graph")));
  }
}

// The page is recorded without "--save"; Chromium takes a 900 by 600 screenshot of step 1.
TEST_F(runPageTest, TheScreenshotShowsADrawing) {
  ASSERT_EQ(record({"example.CountTokens", examples + "/tokens", at("shot.html")}).status, 0);
  temporaryDirectory profile("runPageProfile");
  const viewTest::result r = viewTest::runProgram(
      browser,
      {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
       "--disable-background-networking", "--disable-component-update", "--disable-sync",
       "--user-data-dir=" + profile.path(), "--window-size=900,600",
       "--screenshot=" + at("shot.png"), "file://" + at("shot.html") + "#step=1"},
      dir.path());
  int width = 0;
  int height = 0;
  bool varied = false;
  ASSERT_TRUE(viewTest::readPng(at("shot.png"), width, height, varied)) << r.err;
  EXPECT_EQ(width, 900);
  // varied must come back true from readPng, so an image of one colour fails.
  EXPECT_TRUE(varied);
}

// A plain test without the fixture, so it needs no browser; it runs in the examples directory.
TEST(runPageArgumentsTest, BadArgumentsWriteNothing) {
  if (!ZELTO_TEST_VIEW_RUN) GTEST_SKIP() << "ZELTOview was built without --run (no npm)";
  temporaryDirectory dir("runPageArguments");
  const std::string page = dir.path() + "/page.html";
  struct bad {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  };
  // Usage errors exit with 2; a unit or graph that cannot be loaded exits with 1. In neither case
  // is page.html or page.svg written.
  for (const bad& b : std::vector<bad>{
           {{"--run"}, 2, "--run needs a unit"},
           {{"--run", "example.CountTokens", "tokens"}, 2, "--run takes a graph and a page"},
           {{"--run", "example.CountTokens", "tokens", dir.path() + "/page.svg"}, 2,
            "the page of a run is an .html file"},
           {{"--run", "example.CountTokens", "--steps", "many", "tokens", page}, 2,
            "--steps takes a whole number, not 'many'"},
           {{"--run", "example.CountTokens", "--steps"}, 2, "--steps needs a value"},
           {{"--run", "example.Missing", "tokens", page}, 1, "The unit did not run: no page written"},
           {{"--run", "example.CountTokens", "absent", page}, 1,
            "The unit did not run: no page written"}}) {
    // The last argument names the case in the failure output.
    SCOPED_TRACE(b.arguments.back());
    std::map<std::string, std::string> variables = searchPaths();
    const viewTest::result r = viewTest::run(b.arguments, examples, variables);
    EXPECT_EQ(r.status, b.status);
    EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(page));
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/page.svg"));
  }
}

}  // namespace
