#ifndef ZELTO_VN_GRAPH_CLASS_EXPRESSION_H
#define ZELTO_VN_GRAPH_CLASS_EXPRESSION_H

#include "exprLexer.h"
#include "exprParser.h"
#include "lxList.h"
#include "textString.h"
#include "zeltoGraphClassExpression.h"

class Vanonet;
class lxGraph;
class zeltoEnvironment;
class zeltoModule;
class zeltoUnit;

// The grammar and the token specification of the condition language, as
// the condition compiler compiles them.
extern const char* const zeltoVNConditionGrammar;
extern const char* const zeltoVNConditionTokens;

// The token scanner of the condition language. An escape token gets the
// next input character appended; a string token loses its two quotes; every
// other token keeps its text. The condition grammar reads neither kind.
class exprClassScanner : public exprLexer {
public:
  static constexpr int stringCode = 1002;
  static constexpr int escapeCode = 1003;

  int accept(int code) override;
};

// A condition of the module language for directed graphs, as the handler
// export gcGraphClassExpression compiles it. The text says one of three
// things:
//
//   [vertices (unlabeled | [not] labeled a, b, ...)]
//   [edges (unlabeled | [not] labeled a, b, ...)]
//                        which labels the vertices and edges carry (an
//                        empty text holds for every graph);
//   template <graph>     the graph is isomorphic to the template graph,
//                        labels included;
//   <unit>               the unit (of the module, else by its dotted name)
//                        runs to its end on a copy of the graph.
//
// The template graph and the unit are looked up when the text is compiled.
// The compiled condition is a set of condition codes that evaluate tests;
// evaluate changes nothing in the object, so one condition may be evaluated
// any number of times. The interface part comes first, so the pointer handed
// out is the interface pointer; the object is deleted through it.
class zeltoVNGraphClassExpression : public zeltoGraphClassExpression,
                                    public exprParser {
public:
  // Condition codes, one bit each.
  static constexpr int allVerticesLabeledIn = 1;
  static constexpr int noVertexLabeledIn = 2;
  static constexpr int allVerticesUnlabeled = 4;
  static constexpr int allEdgesLabeledIn = 8;
  static constexpr int noEdgeLabeledIn = 16;
  static constexpr int allEdgesUnlabeled = 32;
  static constexpr int noEdges = 64;
  static constexpr int isomorphicToTemplate = 128;
  static constexpr int reducedCode = 256;
  static constexpr int unitSucceeds = 512;

  // Unit conditions run their unit on a copy of the graph, and that unit may
  // evaluate unit conditions again (a unit that tests itself), each nested
  // level holding a copy of its own. On one thread at most
  // maxNestedUnitConditions of them are under way at once. The outermost
  // always makes its copy; a nested one makes its copy only when all copies
  // then held, its own included, have at most maxNestedCopyElements vertices
  // and edges. The condition that would go further throws a
  // zeltoNestingLimitReached, which every enclosing condition lets pass, so
  // the whole run ends with that runtime error.
  static constexpr int maxNestedUnitConditions = 1000;
  static constexpr long maxNestedCopyElements = 250000;

  // An empty condition (it holds for every directed graph) with the
  // condition language compiled.
  zeltoVNGraphClassExpression();
  // Deletes the template graph through its virtual destructor; the unit,
  // the module and the environment are not this object's.
  ~zeltoVNGraphClassExpression() override;

  zeltoVNGraphClassExpression(const zeltoVNGraphClassExpression&) = delete;
  zeltoVNGraphClassExpression& operator=(const zeltoVNGraphClassExpression&) =
      delete;

  // Compiles the text for the module that holds the condition; the
  // environment loads the template graph and finds units of other modules.
  // 1 when the text is a valid condition, else 0 (a syntax error, a template
  // graph that cannot be loaded, a unit that cannot be found). Memory that
  // cannot be had throws std::bad_alloc.
  int parseExpression(zeltoModule* module, const textString& text,
                      zeltoEnvironment* environment);

  // The semantic actions of the condition grammar.
  int action(int n) override;

  // Adds the condition code with its argument (a label list, the template
  // graph, the unit, or null): 1 added, 0 refused (every bit of the code is
  // set already, or the code is 256). A unit condition replaces every other
  // code. The object takes over a template graph it adds.
  int addCondition(int code, void* argument);

  // 1 when the graph belongs to the class, else 0. A graph whose class is
  // not "Vanonet" throws the zeltoRuntimeException "Only directed graph
  // implemented so far!". A unit condition runs the unit on a copy of the
  // graph with no listener and the caller's abort flag; it holds when the
  // unit ends without a runtime error, a violated condition or an abort.
  // Other exceptions of the run pass on, and so does a
  // zeltoNestingLimitReached: the limit, met anywhere in the run, is no
  // failure of the unit. A unit condition nested beyond the limits above
  // throws one itself, carrying its unit. Memory that the condition cannot
  // have, the copy of the graph included, throws std::bad_alloc: the
  // condition has no answer then, it is not false.
  int evaluate(lxGraph* graph, int* abortFlag) override;

  // What was compiled.
  int conditionSet() const { return m_conditionSet; }
  const lxList<textString>& vertexLabels() const { return m_vertexLabels; }
  const lxList<textString>& edgeLabels() const { return m_edgeLabels; }
  lxGraph* templateGraph() const { return m_templateGraph; }
  zeltoUnit* unit() const { return m_unit; }

private:
  // The text of the newest token.
  textString lastToken() const;
  int actionTemplate();
  int actionUnit();
  int evaluateUnit(Vanonet* graph, int* abortFlag);

  lxList<textString> m_labels;
  int m_not;
  int m_vertices;
  zeltoEnvironment* m_environment;
  zeltoModule* m_module;
  exprClassScanner m_scanner;
  int m_conditionSet;
  lxList<textString> m_vertexLabels;
  lxList<textString> m_edgeLabels;
  lxGraph* m_templateGraph;
  zeltoUnit* m_unit;
};

#endif
