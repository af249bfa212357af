#include "VanonetRule.h"

// The grammar of the rule format.
const char* const VanonetRuleGrammar =
    R"~(GRAPHRULE = $LGRAPHRULE $IDENTIFIER <50> "{" RULE "}".)~"
    R"~(RULE = <51> <0> $LLEFTSIDE GRAPH ANCHOR <52> <0> $LRIGHTSIDE GRAPH <53> [APPCOND].)~"
    R"~(ANCHOR = $LANCHOR "{" { ASSIGN } "}".)~"
    R"~(ASSIGN = ($LVERTEX | $LEDGE) $NUMBER $LARROW1 $NUMBER <54>.)~"
    R"~(GRAPH = "{" VERTICES EDGES "}".)~"
    R"~(VERTICES = { VERTEX }.)~"
    R"~(EDGES = { EDGE }.)~"
    R"~(VERTEX = $LVERTEX [$LREF] $NUMBER <2> [$LREF $NUMBER <14>] ["=" $IDENTIFIER <12>] ["{" [LABEL] {ATTRIBUTE} "}"] .)~"
    R"~(ATTRIBUTE = BOOLEAN | INTEGER | REAL | STRING | VECTOR.)~"
    R"~(LABEL = $LLABEL ($IDENTIFIER | $WILDCARD) <11>.)~"
    R"~(BOOLEAN = $LBOOLEAN $IDENTIFIER "=" ($LTRUE | $LFALSE | $EXPRESSION) <3>.)~"
    R"~(INTEGER = $LINTEGER $IDENTIFIER "=" ($NUMBER | $EXPRESSION) <4>.)~"
    R"~(REAL = $LREAL $IDENTIFIER "=" ($NUMBER | $EXPRESSION)<5>.)~"
    R"~(STRING = $LSTRING $IDENTIFIER "=" ($LLSTRING | $EXPRESSION) <6>.)~"
    R"~(VECTOR = $LVECTOR $IDENTIFIER <7> "=" "(" { $NUMBER <8>} ")" <9>.)~"
    R"~(EDGE = $LEDGE $NUMBER ":" $NUMBER $LARROW $NUMBER <10> ["=" $IDENTIFIER <12>] ["{" [LABEL] {ATTRIBUTE} "}"] .)~"
    R"~(APPCOND = $LAPPCOND "=" $EXPRESSION <13>.#GRAPHRULE..)~";

// The token specification of the rule format.
const char* const VanonetRuleTokens =
    R"($COMMENT : 0     = "%" {"$CHAR$"}.)"
    R"($LGRAPHRULE : 16   = "directed graphrule".)"
    R"($LVERTEX : 2       = "vertex".)"
    R"($LBOOLEAN : 3      = "boolean".)"
    R"($LTRUE : 4         = "true".)"
    R"($LFALSE : 5        = "false".)"
    R"($LINTEGER : 6      = "integer".)"
    R"($LREAL : 7         = "real".)"
    R"($LSTRING : 8       = "string".)"
    R"($LVECTOR : 9       = "vector".)"
    R"($LINPUT : 10       = "input".)"
    R"($LOUTPUT : 11      = "output".)"
    R"($LEDGE : 12        = "edge".)"
    R"($LARROW : 13       = "\->".)"
    R"($LLABEL : 14       = "label".)"
    R"($LARROW1 : 15      = "<\->".)"
    R"($LANCHOR : 17      = "interface".)"
    R"($LLEFTSIDE : 20    = "left\-hand side".)"
    R"($LRIGHTSIDE : 21   = "right\-hand side".)"
    R"($LAPPCOND : 22     = "application condition".)"
    R"($EXPRESSION : 23   = "[" {(INTERNAL | "#]")} "]".)"
    R"($WILDCARD : 24     = "*".)"
    R"($LREF : 25         = "@".)"
    R"($NUMBER : 1000     = ["\-"] DIGITS09 {DIGITS09} ["." DIGITS09 {DIGITS09}].)"
    R"($IDENTIFIER : 1001 = CHARS.)"
    R"tok($LLSTRING : 1002   = "\"" {(INTERNAL | "#"")} "\"".)tok"
    R"($INTERNAL : 1003   = "\\" "$CHAR$".)"
    R"(CHARS              = LETTER {LETTER | DIGITS09 | "_"}.)"
    R"(DIGITS09           = "0-9".)"
    R"(DIGITS19           = "1-9".)"
    R"(LETTER             = "a-z"|"A-Z"..)";

VanonetRule::VanonetRule()
    : exprParser(&m_scanner), lxRule(textString("VanonetRule")) {
  // The compiled grammar is shared by every rule of the process, so this
  // costs a lookup, not a compilation.
  compileGrammar(VanonetRuleGrammar, VanonetRuleTokens);
  // A clause of a side, of the interface or of the condition that has begun
  // must complete.
  requireWholeClauses(true);
}

VanonetRule::VanonetRule(const textString& name, Vanonet* leftGraph,
                         lxMorphism* anchor, Vanonet* rightGraph)
    : VanonetRule() {
  setName(name);
  m_leftGraph = leftGraph;
  m_anchor = anchor;
  m_rightGraph = rightGraph;
}

VanonetRule::~VanonetRule() {
  // The variables point at elements of the sides; the base leaves their
  // markers alone and only frees the records, so the sides may go first.
  delete m_leftGraph;
  delete m_rightGraph;
  delete m_anchor;
}

lxGraph* VanonetRule::leftSide() { return m_leftGraph; }

lxMorphism* VanonetRule::anchor() { return m_anchor; }

lxGraph* VanonetRule::rightSide() { return m_rightGraph; }

int VanonetRule::isConsistent() {
  if (m_leftGraph == nullptr || m_rightGraph == nullptr || m_anchor == nullptr)
    return 0;
  // The pair fields are only compared with the sides' elements, never
  // followed, so a field that holds no element (null) is harmless here.
  for (lxPair* p = m_anchor->firstVertexPair(); p; p = m_anchor->nextVertexPair())
    if (!m_leftGraph->containsVertex(reinterpret_cast<const VanonetVertex*>(p->source)) ||
        !m_rightGraph->containsVertex(reinterpret_cast<const VanonetVertex*>(p->target)))
      return 0;
  for (lxPair* p = m_anchor->firstEdgePair(); p; p = m_anchor->nextEdgePair())
    if (!m_leftGraph->containsEdge(reinterpret_cast<const VanonetEdge*>(p->source)) ||
        !m_rightGraph->containsEdge(reinterpret_cast<const VanonetEdge*>(p->target)))
      return 0;
  return 1;
}
