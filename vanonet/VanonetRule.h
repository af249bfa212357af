#ifndef VANONET_RULE_H
#define VANONET_RULE_H

#include "Vanonet.h"
#include "VanonetIndex.h"
#include "VanonetScanner.h"
#include "exprParser.h"
#include "lxList.h"
#include "lxMorphism.h"
#include "lxRule.h"
#include "textString.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

class lxElement;
namespace vanonetText {
class textOutput;
}

// The grammar and the token specification of the rule text format, as the
// rule's parser compiles them.
extern const char* const VanonetRuleGrammar;
extern const char* const VanonetRuleTokens;

// A graph rule of the directed-graph class: a left-hand side and a
// right-hand side, each a Vanonet graph, and an interface (an lxMorphism
// whose pairs join a left-hand element to the right-hand element that the
// rule keeps it as). Through lxRule it also carries the rule name, the
// application condition, the rule variables and the reference table.
//
// A VanonetRule is at once a parser of the rule text format (load) and a
// rule in the sense of lxRule; everything outside the handler sees only its
// lxRule part, and the object is deleted through that part's virtual
// destructor.
//
// What a loaded rule holds:
// - the sides' vertices and edges in file order, with their labels ("*"
//   matches any label on the left and keeps the host's label on the right)
//   and attributes; a right-hand attribute may carry an expression text
//   beside the zero value of its type;
// - the interface, one pair per interface line that the guarded insertion
//   accepted, iterated newest first; an element of a pair is null when its
//   side has no element of the number the line gave;
// - the reference table: the left-hand vertices written with "@" as keys,
//   each with the right-hand vertices that refer to it as referrers, all as
//   element references (addresses);
// - the variables, all on left-hand elements, each marked with "__var__";
// - the condition, compiled when it was read.
// No element of a loaded rule carries "__ID__".
//
// A rule is loaded once, right after construction, and afterwards only read
// (the match search reorders the left-hand vertex list, every condition
// check rebinds the variable context and the first application keeps the
// right-hand side's compiled attribute expressions), by one thread at a
// time.
class VanonetRule : public exprParser, public lxRule {
 public:
  // A rule with no sides and no interface, empty name and condition, class
  // name "VanonetRule", ready to read the rule format.
  VanonetRule();
  // A rule made of the given parts, which it adopts and deletes when it is
  // destroyed (each may be null).
  VanonetRule(const textString& name, Vanonet* leftGraph, lxMorphism* anchor,
              Vanonet* rightGraph);
  // Deletes the left graph, the right graph and the interface, each when
  // present.
  ~VanonetRule() override;

  // lxRule operations.

  // The left-hand side as an lxGraph, or null before a file was read.
  lxGraph* leftSide() override;
  // The interface, or null before a file was read.
  lxMorphism* anchor() override;
  // The right-hand side as an lxGraph, or null before the reader reached it.
  lxGraph* rightSide() override;
  // 1 when every vertex pair of the interface joins a vertex of the left
  // graph with one of the right graph and every edge pair an edge of the
  // left graph with one of the right graph (an empty interface gives 1);
  // else 0. A rule without both sides and an interface gives 0.
  int isConsistent() override;

  // The sides as Vanonet graphs (null as for leftSide and rightSide).
  Vanonet* leftGraph() { return m_leftGraph; }
  Vanonet* rightGraph() { return m_rightGraph; }

  // Reading and writing (VanonetRuleFormat.cpp).

  // Reads the rule file into the rule: 1 when the whole rule was read; else
  // 0 after the two report lines of the graph reader on zeltoMessages. A
  // rule read before is emptied first. Memory that cannot be had during the
  // read throws std::bad_alloc; the rule is then to be discarded, as after a
  // read that gave 0.
  int load(const textString& fileName);
  // Writes the rule in the rule format: 1 when the whole file was written
  // and closed; 0 when the rule has no sides or interface, holds a value
  // that cannot be written so that it reads back, the file cannot be
  // written (a partly written file is removed), or the memory that the save
  // needs cannot be had.
  int save(const textString& fileName);
  // The semantic actions of the rule format: 1 lets the parse go on, 0
  // stops it.
  int action(int n) override;

 private:
  // The numbers the writer gives the vertices and edges of one side: their
  // positions in the side's lists, counted from 1.
  struct sideNumbers {
    VanonetIndex<std::int32_t> vertices;
    VanonetIndex<std::int32_t> edges;
  };

  // The semantic actions (VanonetRuleFormat.cpp).
  int onVertex();         // 2: a vertex clause
  int onReference();      // 14: "@" and a left-hand vertex's number
  int onVariable();       // 12: "=" and a variable name
  int onLabel();          // 11: a label
  int onValue(int kind);  // 3 to 6: a boolean, integer, real or string
  int onVector();         // 9: the vector's ")"
  int onEdge();           // 10: an edge clause
  int onAnchorPair();     // 54: an interface line
  int resolveAnchor();    // 53: the interface's numbers become elements
  // The attribute actions' common parts: whether an expression value may
  // stand here (else its message line and 0), and adding the new attribute
  // to the current element (the first attribute of a name stays; memory
  // that cannot be had throws std::bad_alloc).
  int expressionAllowed();
  int addToCurrent(lxAttribute* attribute);

  // Writes one side block into out; 0 when a label, name or value cannot be
  // written so that it reads back. marks holds, on the left-hand side, the
  // vertices to be written with "@" and, on the right-hand side, each
  // referrer with the number of the left-hand vertex it refers to.
  // variableNames holds each element that is a variable's with the name of
  // the first such variable. expressions tells whether the reader takes
  // expression values in this side. Needs no memory.
  int writeSide(Vanonet* side, const textString& title,
                const sideNumbers& numbers,
                const VanonetIndex<std::int32_t>& marks,
                const VanonetIndex<const textString*>& variableNames,
                bool expressions, vanonetText::textOutput& out);
  static void numberSide(Vanonet* side, sideNumbers& numbers);
  // save once the rule has its sides and interface; throws std::bad_alloc
  // when the memory for the numbers, marks and names cannot be had.
  int writeRule(const textString& fileName);

  // 1 while the left-hand side is being read.
  bool onLeftSide() const {
    return m_currentGraph != nullptr && m_currentGraph == m_leftGraph;
  }
  // Empties everything a read fills, for a second load.
  void emptyRule();
  // An action that stops the read remembers the line the reading reached.
  int stopReading();
  void reportReadError(const textString& fileName, int position);

  VanonetScanner m_scanner;
  Vanonet* m_currentGraph = nullptr;
  lxElement* m_currentElement = nullptr;
  textString m_vectorName;
  lxList<double> m_vectorValues;
  Vanonet* m_leftGraph = nullptr;
  lxMorphism* m_anchor = nullptr;
  Vanonet* m_rightGraph = nullptr;

  // Reading state: the first vertex and edge read with each number on each
  // side, in place of temporary "__ID__" attributes on the elements; and the
  // line where an action stopped the read.
  std::unordered_map<std::int32_t, VanonetVertex*> m_leftVertexNumbers;
  std::unordered_map<std::int32_t, VanonetEdge*> m_leftEdgeNumbers;
  std::unordered_map<std::int32_t, VanonetVertex*> m_rightVertexNumbers;
  std::unordered_map<std::int32_t, VanonetEdge*> m_rightEdgeNumbers;
  // The numbers that stand in the interface so far, as the left (source)
  // and right (target) number of a vertex pair or of an edge pair: the
  // guarded insertion's test in constant time.
  std::unordered_set<std::int32_t> m_vertexSources;
  std::unordered_set<std::int32_t> m_vertexTargets;
  std::unordered_set<std::int32_t> m_edgeSources;
  std::unordered_set<std::int32_t> m_edgeTargets;
  int m_stopLine = 1;
  // 1 once the interface's numbers have been replaced by elements.
  bool m_anchorResolved = false;
};

#endif
