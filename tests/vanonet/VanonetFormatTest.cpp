#include "Vanonet.h"

#include "lxAttribute.h"
#include "recordingMessageStream.h"
#include "temporaryFilesTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class VanonetFormat : public temporaryFilesTest {
 protected:
  VanonetFormat() : temporaryFilesTest("vanonetFormat") {}

  // Loads the text into g; the result of load.
  int loadText(Vanonet& g, const std::string& text) {
    return g.load(textString(write("in.graph", text).c_str()));
  }
};

// ---------------------------------------------------------------------------
// Writing

TEST_F(VanonetFormat, EmptyGraphIsWrittenAsFourLines) {
  Vanonet g;
  ASSERT_EQ(g.save(textString(path("empty.graph").c_str())), 1);
  EXPECT_EQ(read(path("empty.graph")), "directed graph\n{\n\n}\n");
}

TEST_F(VanonetFormat, WrittenLayout) {
  Vanonet g;
  VanonetVertex* a = g.addVertex();
  VanonetVertex* b = g.addVertex();
  a->setLabel(textString("start"));
  a->addAttribute(new lxBooleanAttribute(textString("on"), 1));
  a->addAttribute(new lxBooleanAttribute(textString("off"), 2));
  a->addAttribute(new lxIntegerAttribute(textString("n"), -12));
  a->addAttribute(new lxRealAttribute(textString("w"), 0.5));
  a->addAttribute(new lxStringAttribute(textString("s"), textString("two words")));
  vector<double> position(3);
  position[0] = 1;
  position[1] = -2.25;
  position[2] = 100;
  a->addAttribute(new lxVectorAttribute(textString("position"), position));
  a->addAttribute(new lxIntegerAttribute(textString("__ID__"), 9));
  VanonetEdge* plain = g.addEdge(a, b);
  (void)plain;
  VanonetEdge* labelled = g.addEdge(b, a);
  labelled->setLabel(textString("back"));
  labelled->addAttribute(new lxRealAttribute(textString("cost"), -3));
  VanonetEdge* hidden = g.addEdge(b, b);
  hidden->addAttribute(new lxIntegerAttribute(textString("__var__"), 1));

  ASSERT_EQ(g.save(textString(path("g.graph").c_str())), 1);
  EXPECT_EQ(read(path("g.graph")),
            "directed graph\n"
            "{\n"
            "\n"
            "\tvertex 1 {\n"
            "\t\tlabel start\n"
            "\t\tboolean on = true\n"
            "\t\tboolean off = false\n"
            "\t\tinteger n = -12\n"
            "\t\treal w = 0.5\n"
            "\t\tstring s = \"two words\"\n"
            "\t\tvector position = (1 -2.25 100)\n"
            "\t}\n"
            "\n"
            "\tvertex 2 {\n"
            "\t}\n"
            "\n"
            "\n"
            "\tedge 1 -> 2\n"
            "\n"
            "\tedge 2 -> 1\n"
            "\t{\n"
            "\t\tlabel back\n"
            "\t\treal cost = -3\n"
            "\t}\n"
            "\n"
            "\tedge 2 -> 2\n"
            "\t{\n"
            "\t}\n"
            "}\n");
}

// Each real is written without an exponent and reads back as the same
// double; what "%g" writes exactly keeps its short form.
TEST_F(VanonetFormat, RealsReadBackExactly) {
  struct Case {
    double value;
    const char* text;  // the expected text, or null: only the round trip
  };
  const Case cases[] = {
      {0.5, "0.5"},          {2.25, "2.25"},       {100, "100"},
      {-3, "-3"},            {0, "0"},             {0.0001, "0.0001"},
      {123456, "123456"},    {1e6, "1000000"},     {1234567, "1234567"},
      {1e-5, "0.00001"},     {0.1, "0.1"},         {1.0 / 3, "0.3333333333333333"},
      {0.1 + 0.2, nullptr},  {-1e300, nullptr},    {1.7976931348623157e308, nullptr},
      {5e-324, nullptr},     {2.2250738585072014e-308, nullptr},
      {-0.0, "-0"},          {3.141592653589793, "3.141592653589793"},
  };
  Vanonet g;
  for (const Case& c : cases) {
    VanonetVertex* v = g.addVertex();
    v->addAttribute(new lxRealAttribute(textString("r"), c.value));
    v->addAttribute(new lxVectorAttribute(textString("v"), vector<double>(2, c.value)));
  }
  const std::string file = path("reals.graph");
  ASSERT_EQ(g.save(textString(file.c_str())), 1);
  const std::string text = read(file);
  for (const char* exponent : {"e+", "e-", "inf", "nan"})
    EXPECT_EQ(text.find(exponent), std::string::npos) << text;
  for (const Case& c : cases)
    if (c.text != nullptr) {
      EXPECT_NE(text.find(std::string("real r = ") + c.text + "\n"), std::string::npos)
          << c.text;
      EXPECT_NE(text.find(std::string("vector v = (") + c.text + " " + c.text + ")"),
                std::string::npos)
          << c.text;
    }

  Vanonet back;
  ASSERT_EQ(back.load(textString(file.c_str())), 1);
  ASSERT_EQ(back.vertexCount(), static_cast<int>(std::size(cases)));
  int i = 0;
  for (VanonetVertex** v = back.vertices().first(); v; v = back.vertices().next(), ++i) {
    auto* r = static_cast<lxRealAttribute*>((*v)->findAttribute(textString("r")));
    auto* w = static_cast<lxVectorAttribute*>((*v)->findAttribute(textString("v")));
    ASSERT_NE(r, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(r->value(), cases[i].value) << i;
    EXPECT_EQ(std::signbit(r->value()), std::signbit(cases[i].value)) << i;
    EXPECT_EQ(w->value()[1], cases[i].value) << i;
  }
}

TEST_F(VanonetFormat, FilesWrittenWithExponentFreeShortRealsStillRead) {
  Vanonet g;
  ASSERT_EQ(loadText(g,
                     "directed graph {\n"
                     "vertex 1 { real r = 0.333333 vector position = (1 2.5 -0.000123) }\n"
                     "}\n"),
            1);
  auto* r = static_cast<lxRealAttribute*>(
      (*g.vertices().first())->findAttribute(textString("r")));
  EXPECT_EQ(r->value(), 0.333333);
}

TEST_F(VanonetFormat, UnwritableRealsFailAndLeaveTheFile) {
  for (double bad : {NAN, INFINITY, -INFINITY}) {
    for (bool asVector : {false, true}) {
      const std::string file = write("old.graph", "old content");
      Vanonet g;
      VanonetVertex* v = g.addVertex();
      if (asVector)
        v->addAttribute(new lxVectorAttribute(textString("p"), vector<double>(3, bad)));
      else
        g.addEdge(v, v)->addAttribute(new lxRealAttribute(textString("r"), bad));
      EXPECT_EQ(g.save(textString(file.c_str())), 0);
      EXPECT_EQ(read(file), "old content");
    }
  }
}

// The vertices are numbered by their positions in the list, counted from 1,
// after vertices were deleted, after the list was sorted in place and after
// vertices were added to a sorted list; the edges name their ends by these
// numbers.
TEST_F(VanonetFormat, VerticesAreNumberedByTheirPositions) {
  Vanonet g;
  VanonetVertex* v[5];
  const char* const labels[] = {"a", "b", "c", "d", "e"};
  for (int i = 0; i < 5; ++i) {
    v[i] = g.addVertex();
    v[i]->setLabel(textString(labels[i]));
  }
  g.addEdge(v[0], v[4]);
  g.addEdge(v[4], v[2]);
  g.addEdge(v[3], v[3]);
  auto edgeLines = [this, &g] {
    EXPECT_EQ(g.save(textString(path("g.graph").c_str())), 1);
    std::string lines;
    std::istringstream text(read(path("g.graph")));
    for (std::string line; std::getline(text, line);)
      if (line.rfind("\tvertex ", 0) == 0 || line.rfind("\t\tlabel ", 0) == 0 ||
          line.rfind("\tedge ", 0) == 0)
        lines += line.substr(line.find_first_not_of('\t')) + ";";
    return lines;
  };
  g.deleteVertex(v[1]);
  EXPECT_EQ(edgeLines(),
            "vertex 1 {;label a;vertex 2 {;label c;vertex 3 {;label d;vertex 4 {;label e;"
            "edge 1 -> 4;edge 4 -> 2;edge 3 -> 3;");
  g.vertices().sort([](VanonetVertex* const* x, VanonetVertex* const* y) {
    return std::strcmp((*x)->label().text(), (*y)->label().text()) > 0 ? 1 : 0;
  });
  EXPECT_EQ(edgeLines(),
            "vertex 1 {;label e;vertex 2 {;label d;vertex 3 {;label c;vertex 4 {;label a;"
            "edge 4 -> 1;edge 1 -> 3;edge 2 -> 2;");
  VanonetVertex* f = g.addVertex();
  f->setLabel(textString("f"));
  g.addEdge(f, v[0]);
  g.removeEdge(*g.edges().first());
  g.removeEdge(*g.edges().first());
  g.deleteVertex(v[4]);
  EXPECT_EQ(edgeLines(),
            "vertex 1 {;label d;vertex 2 {;label c;vertex 3 {;label a;vertex 4 {;label f;"
            "edge 1 -> 1;edge 4 -> 3;");
}

TEST_F(VanonetFormat, SaveFailures) {
  Vanonet g;
  g.addVertex();
  EXPECT_EQ(g.save(textString(path("missing/dir/g.graph").c_str())), 0);
  EXPECT_EQ(g.save(textString()), 0);
  // A full disk: the write fails when the file is flushed or closed.
  if (access("/dev/full", W_OK) == 0) {
    EXPECT_EQ(g.save(textString("/dev/full")), 0);
  }
  // A graph with an edge whose end is no longer one of its vertices.
  VanonetVertex* a = g.addVertex();
  VanonetVertex* b = g.addVertex();
  g.addEdge(a, b);
  g.deleteVertex(b);
  const std::string file = write("old.graph", "old");
  EXPECT_EQ(g.save(textString(file.c_str())), 0);
  EXPECT_EQ(read(file), "old");
  EXPECT_TRUE(messages().empty());
}

// Incidence lists changed through the vertices can make the sums of the
// degrees come out right while an edge's end is no longer a vertex of the
// graph: the save fails, without reading the end, and the earlier file stays.
TEST_F(VanonetFormat, AnEdgeWhoseEndIsNoVertexOfTheGraphFailsTheSave) {
  const struct {
    const char* what;
    bool source;   // the deleted end is a source, else a target
    bool foreign;  // a vertex of another graph brings the missing entry
  } cases[] = {
      {"a target deleted, an in-edge entered twice", false, false},
      {"a source deleted, an out-edge entered twice", true, false},
      {"a target deleted, a vertex of another graph with an in-edge inserted", false, true},
      {"a source deleted, a vertex of another graph with an out-edge inserted", true, true},
  };
  // The vertices in the order of their addresses, as a graph that was read
  // has them, or in the opposite order, as a rewritten one may; more of them
  // than the three that the edges use.
  for (const auto& c : cases)
  for (bool ascending : {true, false}) {
    SCOPED_TRACE(std::string(c.what) + (ascending ? "" : ", addresses descending"));
    Vanonet other;
    VanonetVertex* p = other.addVertex();
    VanonetVertex* q = other.addVertex();
    other.addEdge(p, q);
    {
      Vanonet g;
      std::vector<VanonetVertex*> made;
      for (int i = 0; i < 40; ++i) made.push_back(new VanonetVertex);
      std::sort(made.begin(), made.end());
      if (!ascending) std::reverse(made.begin(), made.end());
      for (VanonetVertex* v : made) ASSERT_EQ(g.insertVertex(v), 1);
      VanonetVertex* a = made[0];
      VanonetVertex* b = made[1];
      VanonetVertex* gone = made[2];
      VanonetEdge* e = c.source ? g.addEdge(a, b) : g.addEdge(b, a);
      if (c.source)
        g.addEdge(gone, b);
      else
        g.addEdge(b, gone);
      VanonetVertex* brought = c.source ? p : q;
      if (c.foreign)
        ASSERT_EQ(g.insertVertex(brought), 1);
      else if (c.source)
        ASSERT_EQ(a->addOutEdge(e), 1);
      else
        ASSERT_EQ(a->addInEdge(e), 1);
      ASSERT_EQ(g.deleteVertex(gone), 1);
      const std::string file = write("old.graph", "old");
      EXPECT_EQ(g.save(textString(file.c_str())), 0);
      EXPECT_EQ(read(file), "old");
      EXPECT_EQ(entries(m_dir), (std::vector<std::string>{"old.graph"}));
      // The other graph's vertex is that graph's to destroy.
      if (c.foreign) {
        lxList<VanonetVertex*>& vertices = g.vertices();
        for (VanonetVertex** v = vertices.first(); v; v = vertices.next())
          if (*v == brought) {
            vertices.removeCurrent();
            break;
          }
      }
    }
  }
  EXPECT_TRUE(messages().empty());
}

// A write past the file size limit of the process fails half-way like any
// other, whatever the disposition of SIGXFSZ: the save gives 0, the earlier
// file stays, no new file is left beside it, and the process goes on with
// the signal's disposition and its signal mask as they were and no SIGXFSZ
// pending.
TEST_F(VanonetFormat, ASaveBeyondTheFileSizeLimitFailsAndTheProcessGoesOn) {
  Vanonet g;
  for (int i = 0; i < 2000; ++i) g.addVertex()->setLabel(textString("a_long_label_of_a_vertex"));
  const std::string file = write("cut.graph", "earlier");
  for (void (*disposition)(int) : {SIG_DFL, SIG_IGN}) {
    SCOPED_TRACE(disposition == SIG_DFL ? "default" : "ignored");
    const int status = inChild([&g, &file, disposition] {
      std::signal(SIGXFSZ, disposition);
      struct rlimit limit;
      if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
      limit.rlim_cur = 4096;
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
      if (g.save(textString(file.c_str())) != 0) return 3;
      sigset_t set;
      if (pthread_sigmask(SIG_SETMASK, nullptr, &set) != 0 || sigismember(&set, SIGXFSZ))
        return 4;
      if (sigpending(&set) != 0 || sigismember(&set, SIGXFSZ)) return 5;
      struct sigaction now;
      if (sigaction(SIGXFSZ, nullptr, &now) != 0 || now.sa_handler != disposition) return 6;
      return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read(file), "earlier");
    EXPECT_EQ(entries(path("")), std::vector<std::string>{"cut.graph"});
  }
}

// A label, an attribute name or a string value that would not read back as
// it stands makes the save fail and leave the earlier file as it was;
// everything the reader takes is written.
TEST_F(VanonetFormat, OnlyWhatReadsBackIsWritten) {
  enum Kind { vertexLabel, edgeLabel, attributeName, stringValue };
  struct Case {
    Kind kind;
    std::string value;
    bool reads;
  };
  const Case cases[] = {
      {vertexLabel, "a", true},
      {vertexLabel, "Z9_x", true},
      {vertexLabel, "Vertex", true},
      {vertexLabel, "directed", true},
      // Keywords of the rule format only.
      {vertexLabel, "input", true},
      {edgeLabel, "output2", true},
      {attributeName, "interfaceWidth", true},
      // Every keyword of the graph format, at the start of a longer word.
      {vertexLabel, "vertexA", false},
      {vertexLabel, "booleanB", false},
      {edgeLabel, "trueC", false},
      {edgeLabel, "falseD", false},
      {vertexLabel, "integerE", false},
      {vertexLabel, "realF", false},
      {vertexLabel, "stringG", false},
      {vertexLabel, "vectorH", false},
      {edgeLabel, "edge1", false},
      {vertexLabel, "labelled", false},
      {attributeName, "reality", false},
      {attributeName, "integerCount", false},
      {attributeName, "edge", false},
      // No identifiers.
      {vertexLabel, "*", false},
      {edgeLabel, "*", false},
      {vertexLabel, "two words", false},
      {vertexLabel, "9lives", false},
      {vertexLabel, "_x", false},
      {edgeLabel, "a-b", false},
      {vertexLabel, "caf\xc3\xa9", false},
      {vertexLabel, "line\n", false},
      {attributeName, "", false},
      {attributeName, "a b", false},
      {attributeName, "_a_", false},
      // Strings: a backslash and the character after it are one item.
      {stringValue, "", true},
      {stringValue, "plain text", true},
      {stringValue, "pair \\\" inside", true},
      {stringValue, "two backslashes \\\\", true},
      {stringValue, "tab\tand line feed\n", true},
      {stringValue, "backslash and line feed \\\n", true},
      {stringValue, "% ] [ caf\xc3\xa9", true},
      {stringValue, "bare \" quote", false},
      {stringValue, "\"", false},
      {stringValue, "ends in a backslash \\", false},
      {stringValue, "three backslashes \\\\\\", false},
  };
  const std::string file = path("kept.graph");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " '" + c.value + "'");
    Vanonet g;
    VanonetVertex* v = g.addVertex();
    VanonetEdge* e = g.addEdge(v, v);
    const textString value(c.value.c_str());
    switch (c.kind) {
      case vertexLabel:
        v->setLabel(value);
        break;
      case edgeLabel:
        e->setLabel(value);
        break;
      case attributeName:
        v->addAttribute(new lxIntegerAttribute(value, 7));
        break;
      case stringValue:
        e->addAttribute(new lxStringAttribute(textString("s"), value));
        break;
    }
    write("kept.graph", "earlier");
    messages().clear();
    const int saved = g.save(textString(file.c_str()));
    EXPECT_EQ(saved, c.reads ? 1 : 0);
    if (saved == 0) {
      EXPECT_EQ(read(file), "earlier");
      continue;
    }
    Vanonet back;
    ASSERT_EQ(back.load(textString(file.c_str())), 1) << messages().front();
    ASSERT_EQ(back.vertexCount(), 1);
    ASSERT_EQ(back.edgeCount(), 1);
    auto same = [](lxElement* a, lxElement* b) {
      EXPECT_EQ(a->label() == b->label(), 1);
      ASSERT_EQ(a->attributes().count(), b->attributes().count());
      for (int i = 0; i < a->attributes().count(); ++i)
        EXPECT_EQ(lxAttributesEqual(*a->attributes().at(i), *b->attributes().at(i)), 1);
    };
    same(v, *back.vertices().first());
    same(e, *back.edges().first());
  }
  // Nothing was left beside the file.
  EXPECT_EQ(entries(m_dir), std::vector<std::string>{"kept.graph"});
}

// A save that fails part way (here: the file size limit of a child process)
// leaves the earlier file whole, also through a symbolic link, which stays,
// and no file beside it.
TEST_F(VanonetFormat, ASaveCutShortLeavesTheEarlierFile) {
  Vanonet g;
  for (int i = 0; i < 2000; ++i) g.addVertex()->setLabel(textString("a_long_label_of_a_vertex"));
  ASSERT_EQ(mkdir(path("real").c_str(), 0755), 0);
  const std::string target = write("real/target.graph", "earlier target");
  ASSERT_EQ(symlink("real/target.graph", path("link.graph").c_str()), 0);
  const std::string plain = write("plain.graph", "earlier plain");
  ASSERT_EQ(chmod(plain.c_str(), 0640), 0);
  for (const std::string& file : {plain, path("link.graph")}) {
    SCOPED_TRACE(file);
    const int saved =
        inChildWithFileSizeLimit(4096, [&g, &file] { return g.save(textString(file.c_str())); });
    EXPECT_EQ(saved, 0);
  }
  EXPECT_EQ(read(plain), "earlier plain");
  EXPECT_EQ(read(target), "earlier target");
  struct stat info;
  ASSERT_EQ(lstat(path("link.graph").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(stat(plain.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(entries(m_dir), (std::vector<std::string>{"link.graph", "plain.graph", "real"}));
  EXPECT_EQ(entries(path("real")), std::vector<std::string>{"target.graph"});
}

// A file that the user may not write, or that lies in a directory where the
// user may make no file, is left as it was (the file could be written, but
// only replaced whole).
TEST_F(VanonetFormat, ASaveTheUserMayNotMakeLeavesTheFile) {
  Vanonet g;
  g.addVertex();
  ASSERT_EQ(chmod(m_dir.c_str(), 0755), 0);
  struct Case {
    const char* directory;
    mode_t directoryMode;
    mode_t fileMode;
  };
  for (const Case& c : {Case{"locked", 0555, 0666}, Case{"open", 0777, 0444}}) {
    SCOPED_TRACE(c.directory);
    ASSERT_EQ(mkdir(path(c.directory).c_str(), 0755), 0);
    const std::string file = write(std::string(c.directory) + "/g.graph", "earlier");
    ASSERT_EQ(chmod(file.c_str(), c.fileMode), 0);
    ASSERT_EQ(chmod(path(c.directory).c_str(), c.directoryMode), 0);
    // The superuser may write anything: the save runs as another user.
    const int saved = inChild([&g, &file] {
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 2;
      return g.save(textString(file.c_str()));
    });
    ASSERT_EQ(chmod(path(c.directory).c_str(), 0755), 0);
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(read(file), "earlier");
    EXPECT_EQ(entries(path(c.directory)), std::vector<std::string>{"g.graph"});
  }
}

// A save replaces the file whole: it keeps the earlier file's permission
// bits, a new file gets those of the process's umask, and a symbolic link
// (a chain of them, one whose target does not exist yet) stays a link to
// the file written.
TEST_F(VanonetFormat, ASaveReplacesTheFileItReaches) {
  Vanonet g;
  g.addVertex()->setLabel(textString("new"));
  const std::string text = "directed graph\n{\n\n\tvertex 1 {\n\t\tlabel new\n\t}\n\n}\n";
  ASSERT_EQ(mkdir(path("real").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(path("links").c_str(), 0755), 0);
  const std::string kept = write("real/kept.graph", "earlier");
  ASSERT_EQ(chmod(kept.c_str(), 0604), 0);
  ASSERT_EQ(symlink("../real/kept.graph", path("links/one").c_str()), 0);
  ASSERT_EQ(symlink(path("links/one").c_str(), path("links/two").c_str()), 0);
  ASSERT_EQ(symlink("../real/later.graph", path("links/dangling").c_str()), 0);

  struct stat info;
  for (const char* link : {"links/two", "links/one"}) {
    SCOPED_TRACE(link);
    write("real/kept.graph", "earlier");
    ASSERT_EQ(g.save(textString(path(link).c_str())), 1);
    EXPECT_EQ(read(kept), text);
    ASSERT_EQ(stat(kept.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
  }
  ASSERT_EQ(g.save(textString(path("links/dangling").c_str())), 1);
  EXPECT_EQ(read(path("real/later.graph")), text);
  for (const char* link : {"links/one", "links/two", "links/dangling"}) {
    ASSERT_EQ(lstat(path(link).c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << link;
  }

  const mode_t oldMask = umask(027);
  const int saved = g.save(textString(path("real/fresh.graph").c_str()));
  umask(oldMask);
  ASSERT_EQ(saved, 1);
  ASSERT_EQ(stat(path("real/fresh.graph").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(entries(path("real")),
            (std::vector<std::string>{"fresh.graph", "kept.graph", "later.graph"}));
}

// A file that is no regular one is written in place and never replaced.
TEST_F(VanonetFormat, APipeIsWrittenInPlace) {
  Vanonet g;
  g.addVertex();
  const std::string fifo = path("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink("pipe", path("link").c_str()), 0);
  for (const char* name : {"pipe", "link"}) {
    SCOPED_TRACE(name);
    // A reader is there, so opening the pipe for writing does not wait.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(g.save(textString(path(name).c_str())), 1);
    char text[256] = {};
    EXPECT_GT(::read(reader, text, sizeof text - 1), 0);
    close(reader);
    EXPECT_EQ(std::string(text), "directed graph\n{\n\n\tvertex 1 {\n\t}\n\n}\n");
    struct stat info;
    ASSERT_EQ(stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
  }
  EXPECT_EQ(entries(m_dir), (std::vector<std::string>{"link", "pipe"}));
}

// A name of one of the process's own descriptors, directly or through a
// link, is written into that descriptor at its position, like a pipe: the
// file behind it is neither replaced nor truncated. A descriptor that is not
// open, or not open for writing, fails the save and changes nothing.
TEST_F(VanonetFormat, ADescriptorOfTheProcessIsWrittenWhereItStands) {
  Vanonet g;
  g.addVertex()->setLabel(textString("x"));
  const std::string text = "directed graph\n{\n\n\tvertex 1 {\n\t\tlabel x\n\t}\n\n}\n";
  const std::string log = write("log.txt", "earlier\n");
  const int appending = open(log.c_str(), O_WRONLY | O_APPEND);
  const int reading = open(log.c_str(), O_RDONLY);
  const int closed = dup(appending);
  ASSERT_GE(appending, 0);
  ASSERT_GE(reading, 0);
  ASSERT_GE(closed, 0);
  ASSERT_EQ(close(closed), 0);
  const std::string fd = std::to_string(appending);
  ASSERT_EQ(symlink(("/dev/fd/" + fd).c_str(), path("link.graph").c_str()), 0);
  struct stat before;
  ASSERT_EQ(stat(log.c_str(), &before), 0);

  std::string expected = "earlier\n";
  for (const std::string& name : {"/dev/fd/" + fd, "/proc/self/fd/" + fd,
                                  "/proc/thread-self/fd/" + fd, path("link.graph")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(g.save(textString(name.c_str())), 1);
    expected += text;
    EXPECT_EQ(read(log), expected);
  }
  for (const std::string& name : {"/dev/fd/" + std::to_string(closed),
                                  "/proc/self/fd/" + std::to_string(reading)}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(g.save(textString(name.c_str())), 0);
  }
  close(appending);
  close(reading);
  EXPECT_EQ(read(log), expected);
  struct stat after;
  ASSERT_EQ(stat(log.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(entries(m_dir), (std::vector<std::string>{"link.graph", "log.txt"}));
}

// A descriptor that another part of the process made non-blocking is
// waited for while it is full, as a blocking one would be.
TEST_F(VanonetFormat, AFullNonBlockingDescriptorIsWaitedFor) {
  Vanonet g;
  for (int i = 0; i < 5000; ++i) g.addVertex()->setLabel(textString("a_long_label_of_a_vertex"));
  ASSERT_EQ(g.save(textString(path("expected.graph").c_str())), 1);
  const std::string expected = read(path("expected.graph"));
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const int capacity = fcntl(ends[1], F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  ASSERT_LT(static_cast<std::size_t>(capacity), expected.size());
  ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
  std::atomic<int> saved{-1};
  std::thread writer([&] {
    saved = g.save(textString(("/dev/fd/" + std::to_string(ends[1])).c_str()));
    close(ends[1]);
  });
  // Nothing is read before the pipe is full (or the save has ended).
  int pending = 0;
  while (saved == -1 && (ioctl(ends[0], FIONREAD, &pending) != 0 || pending < capacity)) {
    std::this_thread::yield();
  }
  std::string got;
  char buffer[65536];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) got.append(buffer, n);
  writer.join();
  close(ends[0]);
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

// ---------------------------------------------------------------------------
// Round trip

TEST_F(VanonetFormat, SaveAndLoadRoundTrip) {
  Vanonet g;
  std::vector<VanonetVertex*> v;
  for (int i = 0; i < 6; ++i) v.push_back(g.addVertex());
  v[0]->setLabel(textString("first"));
  v[2]->setLabel(textString("Third_3"));
  v[1]->addAttribute(new lxBooleanAttribute(textString("b"), 1));
  v[1]->addAttribute(new lxIntegerAttribute(textString("i"), -2147483647 - 1));
  v[1]->addAttribute(new lxRealAttribute(textString("r"), 6.02214076e23));
  v[1]->addAttribute(new lxStringAttribute(textString("s"), textString("with \\\" quote % and tab\t")));
  vector<double> p(3);
  p[0] = 0.1;
  p[1] = -1e-9;
  p[2] = 12345678.9;
  v[1]->addAttribute(new lxVectorAttribute(textString("position"), p));
  v[4]->addAttribute(new lxStringAttribute(textString("empty"), textString()));
  g.addEdge(v[5], v[0])->setLabel(textString("e"));
  g.addEdge(v[0], v[5]);
  g.addEdge(v[0], v[5])->addAttribute(new lxIntegerAttribute(textString("k"), 3));
  g.addEdge(v[3], v[3])->addAttribute(new lxBooleanAttribute(textString("loop"), 0));
  g.addEdge(v[3], v[3]);

  const std::string file = path("round.graph");
  ASSERT_EQ(g.save(textString(file.c_str())), 1);
  Vanonet back;
  ASSERT_EQ(back.load(textString(file.c_str())), 1) << messages()[0];
  ASSERT_EQ(back.vertexCount(), g.vertexCount());
  ASSERT_EQ(back.edgeCount(), g.edgeCount());

  std::vector<VanonetVertex*> original, copy;
  for (VanonetVertex** p = g.vertices().first(); p; p = g.vertices().next()) original.push_back(*p);
  for (VanonetVertex** p = back.vertices().first(); p; p = back.vertices().next()) copy.push_back(*p);
  auto sameElement = [](lxElement* a, lxElement* b) {
    EXPECT_EQ(a->label() == b->label(), 1);
    ASSERT_EQ(a->attributes().count(), b->attributes().count());
    for (int i = 0; i < a->attributes().count(); ++i)
      EXPECT_EQ(lxAttributesEqual(*a->attributes().at(i), *b->attributes().at(i)), 1) << i;
  };
  auto index = [](const std::vector<VanonetVertex*>& all, VanonetVertex* x) {
    return std::find(all.begin(), all.end(), x) - all.begin();
  };
  for (std::size_t i = 0; i < original.size(); ++i) sameElement(original[i], copy[i]);
  for (int i = 0; i < g.edgeCount(); ++i) {
    VanonetEdge* a = *g.edges().at(i);
    VanonetEdge* b = *back.edges().at(i);
    sameElement(a, b);
    EXPECT_EQ(index(original, a->source()), index(copy, b->source()));
    EXPECT_EQ(index(original, a->target()), index(copy, b->target()));
  }
  EXPECT_EQ(copy[0]->outDegree(), 2);
  EXPECT_EQ(copy[3]->inDegree(), 2);

  // Saving the read graph writes the same text again.
  ASSERT_EQ(back.save(textString(path("again.graph").c_str())), 1);
  EXPECT_EQ(read(path("again.graph")), read(file));
}

TEST_F(VanonetFormat, LongLabelsAndStringsReadBackWhole) {
  Vanonet g;
  VanonetVertex* v = g.addVertex();
  std::string label(100000, 'q');
  label[0] = 'L';
  std::string value(100000, 'x');
  v->setLabel(textString(label.c_str()));
  v->addAttribute(new lxStringAttribute(textString("s"), textString(value.c_str())));
  const std::string file = path("long.graph");
  ASSERT_EQ(g.save(textString(file.c_str())), 1);
  Vanonet back;
  ASSERT_EQ(back.load(textString(file.c_str())), 1);
  VanonetVertex* w = *back.vertices().first();
  EXPECT_EQ(std::string(w->label().text()), label);
  auto* s = static_cast<lxStringAttribute*>(w->findAttribute(textString("s")));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::string(s->value().text()), value);
}

// ---------------------------------------------------------------------------
// Reading

TEST_F(VanonetFormat, NumbersNeedNotBeOrderedOrDistinct) {
  Vanonet g;
  ASSERT_EQ(loadText(g,
                     "directed graph named\n"
                     "{ % a comment\n vertex 3 vertex -4 { label minus } vertex 3 { label again }\n"
                     "  edge 3 -> 3 edge -4 -> 3 }\n"),
            1);
  ASSERT_EQ(g.vertexCount(), 3);
  VanonetVertex* first = *g.vertices().at(0);
  VanonetVertex* minus = *g.vertices().at(1);
  VanonetVertex* again = *g.vertices().at(2);
  EXPECT_EQ(minus->label() == textString("minus"), 1);
  EXPECT_EQ(first->inDegree(), 2);
  EXPECT_EQ(first->outDegree(), 1);
  EXPECT_EQ(again->inDegree(), 0);
  EXPECT_EQ(minus->hasEdgeTo(first), 1);
  for (VanonetVertex** v = g.vertices().first(); v; v = g.vertices().next())
    EXPECT_EQ((*v)->findAttribute(textString("__ID__")), nullptr);
  EXPECT_TRUE(messages().empty());
}

TEST_F(VanonetFormat, ValuesAreConvertedLikeAtoiAndAtof) {
  Vanonet g;
  ASSERT_EQ(loadText(g,
                     "directed graph {\n"
                     "vertex 1.5 { integer i = 2.9 real r = 3 string s = \"a\\\"b\\\\\" }\n"
                     "vertex 99999999999999999999 { integer big = -99999999999999999999 }\n"
                     "edge 1 -> 1\n"
                     "edge 99999999999 -> 2147483647 }"),
            1);
  VanonetVertex* v = *g.vertices().at(0);
  EXPECT_EQ(static_cast<lxIntegerAttribute*>(v->findAttribute(textString("i")))->value(), 2);
  EXPECT_EQ(static_cast<lxRealAttribute*>(v->findAttribute(textString("r")))->value(), 3.0);
  // Backslash pairs stay as two characters.
  EXPECT_EQ(std::string(static_cast<lxStringAttribute*>(v->findAttribute(textString("s")))
                            ->value().text()),
            "a\\\"b\\\\");
  VanonetVertex* w = *g.vertices().at(1);
  EXPECT_EQ(static_cast<lxIntegerAttribute*>(w->findAttribute(textString("big")))->value(),
            -2147483647 - 1);
  EXPECT_EQ(v->hasEdgeTo(v), 1);
  EXPECT_EQ(w->hasEdgeTo(w), 1);
}

TEST_F(VanonetFormat, FirstAttributeOfANameStays) {
  Vanonet g;
  ASSERT_EQ(loadText(g,
                     "directed graph {\n"
                     "vertex 1 { integer x = 1 real x = 2 }\n"
                     "vertex 7\n"
                     "edge 1 -> 7 { string x = \"a\" boolean x = false } }"),
            1);
  VanonetVertex* v = *g.vertices().at(0);
  ASSERT_EQ(v->attributes().count(), 1);
  EXPECT_EQ(v->findAttribute(textString("x"))->getType(), lxIntegerType);
  EXPECT_EQ(v->hasEdgeTo(*g.vertices().at(1)), 1);
  VanonetEdge* e = *g.edges().first();
  ASSERT_EQ(e->attributes().count(), 1);
  EXPECT_EQ(e->findAttribute(textString("x"))->getType(), lxStringType);
}

// An element with very many attributes reads in time linear in the file,
// with the first attribute of each name kept, in file order.
TEST_F(VanonetFormat, ElementsWithManyAttributesReadWhole) {
  const int n = 100000;
  std::string text = "directed graph {\n vertex 1 {";
  for (int i = 0; i < n; ++i) text += " integer a" + std::to_string(i) + " = " + std::to_string(i);
  // Second attributes of names already read are dropped, early and late ones.
  text += " real a0 = 5 string a99999 = \"x\" integer a50000 = -1 }\n vertex 2\n edge 1 -> 2 {";
  for (int i = 0; i < n; ++i) text += " boolean b" + std::to_string(i % (n / 2)) + " = true";
  text += " }\n}\n";
  Vanonet g;
  ASSERT_EQ(loadText(g, text), 1);
  VanonetVertex* v = *g.vertices().first();
  ASSERT_EQ(v->attributes().count(), n);
  int i = 0;
  for (lxAttribute** a = v->attributes().first(); a; a = v->attributes().next(), ++i) {
    ASSERT_EQ((*a)->getType(), lxIntegerType) << i;
    ASSERT_EQ(static_cast<lxIntegerAttribute*>(*a)->value(), i);
    ASSERT_EQ(std::string((*a)->name().text()), "a" + std::to_string(i));
  }
  VanonetEdge* e = *g.edges().first();
  EXPECT_EQ(e->attributes().count(), n / 2);
  EXPECT_NE(e->findAttribute(textString("b49999")), nullptr);
  EXPECT_EQ(e->findAttribute(textString("b50000")), nullptr);
}

// Files written on systems with carriage returns before the line feeds.
TEST_F(VanonetFormat, CarriageReturnsAreBlanks) {
  Vanonet g;
  ASSERT_EQ(loadText(g,
                     "directed graph\r\n{\r\n\r\n\tvertex 1 {\r\n\t\tlabel a\r\n\t}\r\n"
                     "\r\n\r\n\tedge 1 -> 1\r\n\t{\r\n\t\treal r = 0.5\r\n\t}\r\n}\r\n"),
            1);
  EXPECT_EQ(g.vertexCount(), 1);
  EXPECT_EQ(g.edgeCount(), 1);
}

TEST_F(VanonetFormat, AnUnknownActionStopsTheRead) {
  Vanonet g;
  EXPECT_EQ(g.action(99), 0);
  EXPECT_EQ(messages(), std::vector<std::string>{"Unkown callback number !!!"});
}

TEST_F(VanonetFormat, ALoadStartsFromAnEmptyGraph) {
  Vanonet g;
  g.addVertex();
  ASSERT_EQ(loadText(g, "directed graph { vertex 1 } trailing text is not read"), 1);
  EXPECT_EQ(g.vertexCount(), 1);
  ASSERT_EQ(loadText(g, "directed graph { }"), 1);
  EXPECT_EQ(g.isEmpty(), 1);
}

TEST_F(VanonetFormat, MissingEdgeEndsAreReported) {
  Vanonet g;
  const std::string file = write("e.graph",
                                 "directed graph\n{\n vertex 1\n edge 1 -> 7\n}\n");
  EXPECT_EQ(g.load(textString(file.c_str())), 0);
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "Vertex with number '7' not found!!!",
                            "File '" + file + "' contains errors near position -1 in line 5",
                            "Dump '' !!!"}));
  messages().clear();
  EXPECT_EQ(loadText(g, "directed graph { edge 8 -> 9 }"), 0);
  ASSERT_EQ(messages().size(), 4u);
  EXPECT_EQ(messages()[0], "Vertex with number '8' not found!!!");
  EXPECT_EQ(messages()[1], "Vertex with number '9' not found!!!");
}

TEST_F(VanonetFormat, SyntaxErrorsGivePositionLineAndDump) {
  Vanonet g;
  const std::string file = write("s.graph",
                                 "directed graph\n{\n\tvertex 1\n\tvertex x\r\n}\n");
  EXPECT_EQ(g.load(textString(file.c_str())), 0);
  // The walk passes the blank after "vertex" and stops at the x, offset 35
  // in line 4.
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "File '" + file + "' contains errors near position 35 in line 4",
                            "Dump 'ertex x\\r\\n}\\n' !!!"}));
}

// The report shows what stands around the position whatever it is: a zero
// byte, which reads like the end of the text, as "\0", and every other
// control byte, which would act on the terminal that shows the report, as
// "\x" and two hexadecimal digits, both bytes of a C1 control written in
// UTF-8 included. The file's name is shown the same way.
TEST_F(VanonetFormat, TheDumpShowsEveryByteAroundThePosition) {
  const struct {
    std::string name;
    std::string shownName;
    std::string text;
    const char* dump;
  } cases[] = {
      {"d.graph", "d.graph", std::string("directed graph {\n vertex 1 \0 vertex 2 }\n", 40),
       "Dump 'tex 1 \\0 vertex 2 }\\n' !!!"},
      {"d.graph", "d.graph", "directed graph {\n vertex 1 \x1b[2J\x07 }\n",
       "Dump 'tex 1 \\x1B[2J\\x07 }\\n' !!!"},
      {"d.graph", "d.graph", "directed graph {\n vertex 1 \xc2\x9b" "2J }\n",
       "Dump 'tex 1 \\xC2\\x9B2J }\\n' !!!"},
      {"d\x1b]0;x\x07\xc2\x9d.graph", "d\\x1B]0;x\\x07\\xC2\\x9D.graph",
       "directed graph {\n vertex 1 \x1b[2J }\n", "Dump 'tex 1 \\x1B[2J }\\n' !!!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dump);
    messages().clear();
    Vanonet g;
    const std::string file = write(c.name, c.text);
    EXPECT_EQ(g.load(textString(file.c_str())), 0);
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "File '" + path(c.shownName) +
                                  "' contains errors near position 27 in line 2",
                              c.dump}));
  }
}

// A string value may hold any bytes; when the window of the dump begins
// inside a UTF-8 sequence, the bytes of it that the window holds are shown
// in hex, so that the 9B of a C1 control is no CSI of its own.
TEST_F(VanonetFormat, ADumpThatBeginsInsideAUtf8SequenceShowsItsBytesInHex) {
  Vanonet g;
  const std::string file =
      write("u.graph", "directed graph {\n vertex 1 {\n  string s = \"\xc2\x9b\"\n   * }\n}\n");
  EXPECT_EQ(g.load(textString(file.c_str())), 0);
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "File '" + file + "' contains errors near position 50 in line 4",
                            "Dump '\\x9B\"\\n   * }\\n}\\n' !!!"}));
}

TEST_F(VanonetFormat, AFileThatDoesNotOpen) {
  Vanonet g;
  const std::string file = path("none.graph");
  EXPECT_EQ(g.load(textString(file.c_str())), 0);
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "File '" + file + "' contains errors near position 0 in line 1",
                            "Dump '' !!!"}));
  // A directory does not read either.
  messages().clear();
  EXPECT_EQ(g.load(textString(m_dir.c_str())), 0);
  EXPECT_EQ(messages().size(), 2u);
  messages().clear();
  EXPECT_EQ(g.load(textString()), 0);
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "File '' contains errors near position 0 in line 1",
                            "Dump '' !!!"}));
}

// A graph file whose length the system gives as 0 although it holds the
// graph (a file under /proc, some network file systems) reads whole: here
// the command line of a child process whose first argument is the graph.
TEST_F(VanonetFormat, AFileWhoseSizeIsGivenAsZeroReads) {
  std::string text = "directed graph { vertex 1 { label a } vertex 2 edge 1 -> 2 }";
  char* argv[] = {text.data(), const_cast<char*>("30"), nullptr};
  pid_t child = 0;
  ASSERT_EQ(::posix_spawn(&child, "/bin/sleep", nullptr, nullptr, argv, environ), 0);
  const std::string cmdline = "/proc/" + std::to_string(child) + "/cmdline";
  // The child shows its arguments once it runs sleep; wait for that (ten
  // seconds at most) so that the read does not race its start.
  for (int tries = 0; tries < 1000; ++tries) {
    std::ifstream shown(cmdline);
    std::string start(text.size(), '\0');
    if (shown.read(start.data(), static_cast<std::streamsize>(start.size())) && start == text) break;
    ::usleep(10000);
  }
  const std::string link = path("proc.graph");
  ASSERT_EQ(::symlink(cmdline.c_str(), link.c_str()), 0);
  Vanonet g;
  const int loaded = g.load(textString(link.c_str()));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(loaded, 1);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(g.vertexCount(), 2);
  EXPECT_EQ(g.edgeCount(), 1);
}

// Clauses that begin and do not complete, in the block of vertex 1 of a
// graph that goes on after it, and the word where each breaks off: a name or
// label that begins with a keyword (the keyword's class wins), a value, a
// label or a vector's values left out, a label before an edge clause.
struct brokenClause {
  const char* clause;
  const char* where;
};
const brokenClause brokenClauses[] = {
    {"label edge1", "edge1"},
    {"integer reality = 1", "reality"},
    {"boolean integerCount = 5", "integerCount"},
    {"integer a = ", "}"},
    {"label ", "}"},
    {"vector v", "}"},
    {"label edge 1 -> 1", "edge"},
};
const char* const brokenHead = "directed graph {\n vertex 1 { ";
std::string brokenGraph(const brokenClause& c) {
  return brokenHead + std::string(c.clause) + " }\n vertex 2\n vertex 3\n edge 2 -> 3\n}\n";
}

// Such a clause fails the read where it breaks off, with the two report
// lines, instead of being dropped or read as another clause.
TEST_F(VanonetFormat, ABrokenClauseFailsTheReadWhereItBreaksOff) {
  for (const brokenClause& c : brokenClauses) {
    const std::string text = brokenGraph(c);
    const std::string file = write("broken.graph", text);
    Vanonet g;
    messages().clear();
    EXPECT_EQ(g.load(textString(file.c_str())), 0) << c.clause;
    EXPECT_EQ(messages(), readReport(file, text, text.find(c.where, std::strlen(brokenHead))))
        << c.clause;
  }
  // A word that begins with a keyword whose own clause completes is read as
  // that clause; comments stand where tokens are read, also where a clause
  // might begin.
  Vanonet g;
  ASSERT_EQ(loadText(g, "directed graph { vertex 1 { label % a note\n a booleanx = true }"
                        " % no more vertices\n edge 1 -> 1 % no more edges\n}"),
            1);
  ASSERT_EQ(g.vertexCount(), 1);
  VanonetVertex* v = *g.vertices().first();
  EXPECT_TRUE(v->label() == textString("a"));
  ASSERT_NE(v->findAttribute(textString("x")), nullptr);
  EXPECT_EQ(v->findAttribute(textString("x"))->getType(), lxBooleanType);
  EXPECT_EQ(g.edgeCount(), 1);
}

// Texts that do not read: each gives the two report lines and a clean
// failure (the sanitizers check for leaks and bad accesses).
TEST_F(VanonetFormat, MalformedInputsFailCleanly) {
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919 + 13) % 256);
  const std::string valid =
      "directed graph g {\n vertex 1 { label a integer n = 1 real r = 2.5 string s = \"t\""
      " vector v = (1 2 3) boolean b = true }\n vertex 2\n edge 1 -> 2 { label e }\n}\n";
  const std::vector<std::string> inputs = {
      "",
      "directed",
      "directed  graph { }",
      "Directed graph { }",
      "directed graph { edge 1 -> 1 }",
      "directed graph { vertex 1 edge 1 -> 1 vertex 2 }",
      "directed graph { vertex 1 { real r = 1e5 } }",
      "directed graph { vertex 1 { real r = +5 } }",
      "directed graph { vertex 1 { vector v = () } }",
      "directed graph { vertex 1 { label * } }",
      "directed graph { vertex 1 { boolean b = yes } }",
      "directed graph { vertex 1 { string s = \"open } }",
      "directed graph { vertex 1 { label a label b } }",
      "directed graph { vertex 1 % no closing brace",
      "directed graph { vertex 1. }",
      "directed graph { vertex - }",
      "directed graph {{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{ }}}}",
      std::string("directed graph {") + std::string(100000, '{'),
      "directed graph { vertex 1 { vector v = (" + std::string(100000, '(') + ") } }",
      std::string("directed graph { vertex 1 \0 }", 30),
      binary,
      "directed graph { vertex " + std::string(5000, '9') + " edge 1 -> 1 }",
      "directed graph { vertex 1 { real r = " + std::string(5000, '7') + "." +
          std::string(5000, '1') + "e } }",
      "directed graph { vertex 1 { label " + std::string(100000, 'a') + "- } }",
  };
  std::vector<std::string> all = inputs;
  for (const brokenClause& c : brokenClauses) all.push_back(brokenGraph(c));
  for (std::size_t cut = 1; cut + 1 < valid.size(); cut += 7) all.push_back(valid.substr(0, cut));

  for (const std::string& text : all) {
    Vanonet g;
    messages().clear();
    EXPECT_EQ(loadText(g, text), 0) << text.substr(0, 80);
    ASSERT_GE(messages().size(), 2u) << text.substr(0, 80);
    const std::string& last = messages().back();
    EXPECT_EQ(last.rfind("Dump '", 0), 0u) << last;
    EXPECT_EQ(last.size() >= 5 ? last.substr(last.size() - 5) : last, "' !!!");
    EXPECT_EQ(messages()[messages().size() - 2].rfind("File '", 0), 0u);
  }
  // The untouched text reads.
  Vanonet g;
  EXPECT_EQ(loadText(g, valid), 1);
}

TEST_F(VanonetFormat, HugeInputsReadInReasonableTime) {
  // A 10 MB single line: one comment, then the graph.
  std::string comment = "% " + std::string(10 * 1024 * 1024, 'c') + "\n";
  Vanonet g;
  EXPECT_EQ(loadText(g, "directed graph " + comment + "{ vertex 1 }"), 1);
  // A 10 MB label on one line reads whole.
  std::string line = "directed graph { vertex 1 { label L" + std::string(10 * 1024 * 1024, 'x') + " } }";
  EXPECT_EQ(loadText(g, line), 1);
  EXPECT_EQ((*g.vertices().first())->label().length(), 10 * 1024 * 1024 + 1);
  // A long line of vertex clauses.
  std::string many = "directed graph {";
  while (many.size() < 2 * 1024 * 1024) many += " vertex 1";
  EXPECT_EQ(loadText(g, many + " }"), 1);
  EXPECT_GT(g.vertexCount(), 200000);
  // A number with 5,000 digits as a real value reads as an infinite value,
  // which a save refuses rather than writing a file that does not read.
  EXPECT_EQ(loadText(g, "directed graph { vertex 1 { real r = " + std::string(5000, '9') + " } }"), 1);
  EXPECT_EQ(g.save(textString(path("inf.graph").c_str())), 0);
}

}  // namespace
