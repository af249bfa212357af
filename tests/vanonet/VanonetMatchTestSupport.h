#ifndef VANONET_MATCH_TEST_SUPPORT_H
#define VANONET_MATCH_TEST_SUPPORT_H

// What the match and rewrite tests share: host graphs and rules written in a
// short notation and read with the graph and rule readers, and plain
// descriptions of graphs and matches.
//
// Elements are written as comma-separated items. A vertex item is
//   [@]LABEL[@M][=VAR][ ATTRIBUTES]
// with "-" for no label, "@" before the label for a referenceable left-hand
// vertex, "@M" after it for a right-hand vertex referring to left-hand
// vertex M, "=VAR" for a variable and, after a blank, attribute clauses of
// the formats. An edge item is
//   S->T[:LABEL][=VAR][ ATTRIBUTES]
// Host vertices and edges get an integer attribute n (their number) and
// left-hand ones an integer attribute k, so that descriptions can name them.

#include "VanonetRuleTestSupport.h"
#include "lxMorphism.h"
#include "lxRule.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace matchTest {

using ruleTest::str;

inline std::vector<std::string> items(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  for (char c : text) {
    if (c == ',') {
      out.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) out.push_back(current);
  for (std::string& s : out) {
    std::size_t b = s.find_first_not_of(' ');
    s = b == std::string::npos ? std::string() : s.substr(b);
  }
  out.erase(std::remove(out.begin(), out.end(), std::string()), out.end());
  return out;
}

struct item {
  std::string head;        // label (vertex) or "S->T" (edge), with marks
  std::string label;       // "" for none
  std::string variable;    // "" for none
  std::string attributes;  // raw attribute clauses
};

inline item parseItem(const std::string& text, bool edge) {
  item it;
  std::size_t space = text.find(' ');
  std::string head = text.substr(0, space);
  if (space != std::string::npos) it.attributes = text.substr(space + 1);
  std::size_t eq = head.find('=');
  if (eq != std::string::npos) {
    it.variable = head.substr(eq + 1);
    head = head.substr(0, eq);
  }
  if (edge) {
    std::size_t colon = head.find(':');
    if (colon != std::string::npos) {
      it.label = head.substr(colon + 1);
      head = head.substr(0, colon);
    }
    it.head = head;
  } else {
    it.head = head;
  }
  return it;
}

// The vertex and edge clauses of a side or a graph. numberName is the
// attribute that numbers the elements ("n", "k"), or "" for none; rule
// sides use the rule format's edge clauses.
inline std::string clauses(const std::string& vertices, const std::string& edges,
                           const std::string& numberName, bool ruleFormat) {
  std::string out;
  int i = 0;
  for (const std::string& text : items(vertices)) {
    item it = parseItem(text, false);
    std::string label = it.head;
    std::string prefix;
    std::string referrer;
    if (!label.empty() && label[0] == '@') {
      prefix = "@ ";
      label = label.substr(1);
    }
    std::size_t at = label.find('@');
    if (at != std::string::npos) {
      referrer = " @ " + label.substr(at + 1);
      label = label.substr(0, at);
    }
    ++i;
    out += "vertex " + prefix + std::to_string(i) + referrer;
    if (!it.variable.empty()) out += " = " + it.variable;
    out += " {";
    if (label != "-") out += " label " + label;
    if (!numberName.empty()) out += " integer " + numberName + " = " + std::to_string(i);
    out += " " + it.attributes + " }\n";
  }
  int j = 0;
  for (const std::string& text : items(edges)) {
    item it = parseItem(text, true);
    std::size_t arrow = it.head.find("->");
    std::string s = it.head.substr(0, arrow);
    std::string t = it.head.substr(arrow + 2);
    ++j;
    out += ruleFormat ? "edge " + std::to_string(j) + " : " + s + " -> " + t
                      : "edge " + s + " -> " + t;
    if (!it.variable.empty()) out += " = " + it.variable;
    out += " {";
    if (!it.label.empty() && it.label != "-") out += " label " + it.label;
    if (!numberName.empty()) out += " integer " + numberName + " = " + std::to_string(j);
    out += " " + it.attributes + " }\n";
  }
  return out;
}

// "v1-1 v2-3 e1-1" as interface lines.
inline std::string interfaceLines(const std::string& pairs) {
  std::string out;
  std::string word;
  auto flush = [&]() {
    if (word.empty()) return;
    std::size_t dash = word.find('-');
    out += std::string(word[0] == 'v' ? "vertex " : "edge ") + word.substr(1, dash - 1) +
           " <-> " + word.substr(dash + 1) + "\n";
    word.clear();
  };
  for (char c : pairs) {
    if (c == ' ') flush();
    else word += c;
  }
  flush();
  return out;
}

struct ruleShape {
  std::string leftVertices;
  std::string leftEdges;
  std::string interface;
  std::string rightVertices;
  std::string rightEdges;
  std::string condition = "";  // "" for none
};

inline std::string ruleText(const ruleShape& r) {
  std::string out = "directed graphrule r {\nleft-hand side {\n" +
                    clauses(r.leftVertices, r.leftEdges, "k", true) +
                    "}\ninterface {\n" + interfaceLines(r.interface) +
                    "}\nright-hand side {\n" +
                    clauses(r.rightVertices, r.rightEdges, "", true) + "}\n";
  if (!r.condition.empty()) out += "application condition = [" + r.condition + "]\n";
  return out + "}\n";
}

inline int intAttribute(lxElement* e, const char* name) {
  auto* a = dynamic_cast<lxIntegerAttribute*>(e->findAttribute(textString(name)));
  return a ? a->value() : -1;
}

inline std::string vertexText(VanonetVertex* v) {
  std::string out = v->label().length() ? str(v->label()) : "-";
  int n = intAttribute(v, "n");
  if (n >= 0) out += "#" + std::to_string(n);
  return out;
}

// Every attribute of the element but n, in order: " name=value".
inline std::string extraAttributes(lxElement* e) {
  std::string out;
  for (lxAttribute** a = e->attributes().first(); a; a = e->attributes().next())
    if (!(str((*a)->name()) == "n")) out += " " + ruleTest::attributeText(*a);
  return out;
}

// The graph with its elements sorted: vertices as label#n, edges as
// source->target:label, each with its other attributes.
inline std::string canonical(Vanonet& g) {
  std::vector<std::string> vs;
  std::vector<std::string> es;
  for (VanonetVertex** v = g.vertices().first(); v; v = g.vertices().next())
    vs.push_back(vertexText(*v) + extraAttributes(*v));
  for (VanonetEdge** e = g.edges().first(); e; e = g.edges().next())
    es.push_back(vertexText((*e)->source()) + "->" + vertexText((*e)->target()) +
                 ((*e)->label().length() ? ":" + str((*e)->label()) : std::string()) +
                 extraAttributes(*e));
  std::sort(vs.begin(), vs.end());
  std::sort(es.begin(), es.end());
  std::string out;
  for (auto& s : vs) out += (out.empty() ? "" : " ") + s;
  out += " |";
  for (auto& s : es) out += " " + s;
  return out;
}

// Everything of the graph in list order: each vertex with its label, all
// its attributes (internal ones included) and its out- and in-edges; each
// edge with its ends, label and attributes. Elements are named by their
// positions, from 1.
inline std::string wholeGraph(Vanonet& g) {
  std::unordered_map<const void*, int> at;
  int i = 0;
  for (VanonetVertex** v = g.vertices().first(); v; v = g.vertices().next()) at[*v] = ++i;
  i = 0;
  for (VanonetEdge** e = g.edges().first(); e; e = g.edges().next()) at[*e] = ++i;
  auto attributes = [](lxElement* e) {
    std::string out;
    for (lxAttribute** a = e->attributes().first(); a; a = e->attributes().next())
      out += " " + ruleTest::attributeText(*a);
    return out;
  };
  auto positions = [&](lxList<VanonetEdge*>& edges) {
    std::string out;
    for (VanonetEdge** e = edges.first(); e; e = edges.next())
      out += " " + (at.count(*e) ? std::to_string(at[*e]) : std::string("?"));
    return out;
  };
  std::string out;
  for (VanonetVertex** v = g.vertices().first(); v; v = g.vertices().next())
    out += "v" + std::to_string(at[*v]) + " " + str((*v)->label()) + attributes(*v) +
           " out" + positions((*v)->outEdges()) + " in" + positions((*v)->inEdges()) + "\n";
  for (VanonetEdge** e = g.edges().first(); e; e = g.edges().next())
    out += "e" + std::to_string(at[*e]) + " " + std::to_string(at[(*e)->source()]) + "->" +
           std::to_string(at[(*e)->target()]) + " " + str((*e)->label()) + attributes(*e) +
           "\n";
  return out;
}

// The host numbers n of the vertex list, in order.
inline std::string vertexOrder(Vanonet& g) {
  std::string out;
  for (VanonetVertex** v = g.vertices().first(); v; v = g.vertices().next())
    out += (out.empty() ? "" : " ") + std::to_string(intAttribute(*v, "n"));
  return out;
}

// The match's pairs as kK=nN (vertices) and eK=nN (edges), sorted.
inline std::string matchText(lxMorphism& m) {
  std::vector<std::string> vs;
  std::vector<std::string> es;
  for (lxPair* p = m.firstVertexPair(); p; p = m.nextVertexPair())
    vs.push_back("k" + std::to_string(intAttribute(reinterpret_cast<VanonetVertex*>(p->source), "k")) +
                 "=n" + std::to_string(intAttribute(reinterpret_cast<VanonetVertex*>(p->target), "n")));
  for (lxPair* p = m.firstEdgePair(); p; p = m.nextEdgePair())
    es.push_back("e" + std::to_string(intAttribute(reinterpret_cast<VanonetEdge*>(p->source), "k")) +
                 "=n" + std::to_string(intAttribute(reinterpret_cast<VanonetEdge*>(p->target), "n")));
  std::sort(vs.begin(), vs.end());
  std::sort(es.begin(), es.end());
  std::string out;
  for (auto& s : vs) out += (out.empty() ? "" : " ") + s;
  for (auto& s : es) out += " " + s;
  return out;
}

// 1 when a vertex of the graph carries the attribute.
inline bool anyVertexCarries(Vanonet& g, const char* name) {
  for (VanonetVertex** v = g.vertices().first(); v; v = g.vertices().next())
    if ((*v)->findAttribute(textString(name))) return true;
  return false;
}

// A rule of another graph class, which the searches and rule application
// refuse.
class otherRule : public lxRule {
 public:
  otherRule() : lxRule(textString("OtherRule")) {}
};

class Fixture : public ruleTest::RuleFiles {
 protected:
  // A host graph read from the graph format.
  std::unique_ptr<Vanonet> host(const std::string& vertices,
                                const std::string& edges = "") {
    auto g = std::make_unique<Vanonet>();
    std::string text = "directed graph h {\n" + clauses(vertices, edges, "n", false) + "}\n";
    std::string file = write("host" + std::to_string(++m_files) + ".graph", text);
    EXPECT_EQ(g->load(textString(file.c_str())), 1) << text;
    return g;
  }

  // A host graph whose vertices labelled "star" carry the label "*", which
  // the graph format cannot write.
  std::unique_ptr<Vanonet> starred(const std::string& vertices,
                                   const std::string& edges = "") {
    auto g = host(vertices, edges);
    for (VanonetVertex** v = g->vertices().first(); v; v = g->vertices().next())
      if (str((*v)->label()) == "star") (*v)->setLabel(textString("*"));
    return g;
  }

  std::unique_ptr<VanonetRule> rule(const ruleShape& shape) {
    auto r = std::make_unique<VanonetRule>();
    std::string text = ruleText(shape);
    EXPECT_EQ(loadText(*r, text, "rule" + std::to_string(++m_files) + ".rule"), 1) << text;
    return r;
  }

  int m_files = 0;
};

}  // namespace matchTest

#endif
