#include "zeltoVNGraphClassExpression.h"

#include "Cache.h"
#include "Vanonet.h"
#include "escapedText.h"
#include "lxGraph.h"
#include "messageStream.h"
#include "zeltoAbortFlag.h"
#include "zeltoEnvironment.h"
#include "zeltoException.h"
#include "zeltoModule.h"
#include "zeltoNesting.h"
#include "zeltoUnit.h"

#include <new>

// The condition language. The grammar never reaches REDUCED and reads
// neither numbers nor strings; they stay as the language has them.
const char* const zeltoVNConditionGrammar =
    "EXPR = TEMPLATE | TUNIT | LABELED."
    "LABELED = [$LXVERTEX <9> L] [$LXEDGE <9> L]."
    "L = ($LXUNLABELED <10>)| ([$LXNOT <11>] $LXLABELED LABEL)."
    "LABEL = $IDENTIFIER <12> {\",\" $IDENTIFIER <12>} <16>."
    "TEMPLATE = $LXTEMPLATE $IDENTIFIER <13>."
    "REDUCED = $LXREDUCED <14>."
    "TUNIT = $IDENTIFIER <17>.#EXPR..";

const char* const zeltoVNConditionTokens =
    "$COMMENT : 0     = \"%\" {\"$CHAR$\"}."
    "$LXREDUCED : 16    = \"reduced\"."
    "$LXEDGE : 18       = \"edges\"."
    "$LXVERTEX : 17     = \"vertices\"."
    "$LXLABELED : 19    = \"labeled\"."
    "$LXUNLABELED : 20  = \"unlabeled\"."
    "$LXNOT : 21        = \"not\"."
    "$LXTEMPLATE : 22   = \"template\"."
    "$NUMBER : 1000     = [\"\\-\"] DIGITS09 {DIGITS09} [\".\" DIGITS09 {DIGITS09}]."
    "$IDENTIFIER : 1001 = CHARS [{\".\" CHARS}]."
    "$STRING : 1002     = \"\\\"\" {(INTERNAL | \"#\"\")} \"\\\"\"."
    "$INTERNAL : 1003   = \"\\\\\" \"$CHAR$\"."
    "CHARS              = LETTER {LETTER | DIGITS09 | \"_\"}."
    "DIGITS09           = \"0-9\"."
    "DIGITS19           = \"1-9\"."
    "LETTER             = \"a-z\"|\"A-Z\"..";

namespace {

// Token code of "vertices".
constexpr int verticesCode = 17;

const char* const graphClassName = "Vanonet";

// 1 when the label equals an entry of the list.
bool listed(const textString& label, const lxList<textString>& labels) {
  // The walk puts the list's cursor back, so evaluation leaves the
  // condition as it was.
  lxList<textString>& list = const_cast<lxList<textString>&>(labels);
  const auto saved = list.getCursor();
  bool found = false;
  for (textString* entry = list.first(); entry; entry = list.next()) {
    if (*entry == label) {
      found = true;
      break;
    }
  }
  list.setCursor(saved);
  return found;
}

// Tests one label code over every element of the list (vertices or edges)
// and restores the list's cursor. allIn, noneIn and unlabeled are the three
// codes of the kind; the first of them in the set decides.
template <typename Element>
bool labelsHold(lxList<Element*>& elements, int set, int allIn, int noneIn,
                int unlabeled, const lxList<textString>& labels) {
  int code = 0;
  if (set & allIn) {
    code = allIn;
  } else if (set & noneIn) {
    code = noneIn;
  } else if (set & unlabeled) {
    code = unlabeled;
  } else {
    return true;
  }
  const auto saved = elements.getCursor();
  bool holds = true;
  for (Element** e = elements.first(); e; e = elements.next()) {
    const textString& label = (*e)->label();
    const bool ok = code == allIn    ? listed(label, labels)
                    : code == noneIn ? !listed(label, labels)
                                     : label.length() == 0;
    if (!ok) {
      holds = false;
      break;
    }
  }
  elements.setCursor(saved);
  return holds;
}

// Deletes the graph through its virtual destructor when it goes out of
// scope, whichever way that is.
struct graphGuard {
  lxGraph* graph;
  ~graphGuard() { delete graph; }
};

// The unit conditions under way on this thread, and the vertices and edges
// of the copies they hold.
thread_local int unitConditionNesting = 0;
thread_local long nestedCopyElements = 0;

// A copy of that many elements held while the object lives.
struct copiedElements {
  long count;
  explicit copiedElements(long n) : count(n) { nestedCopyElements += n; }
  ~copiedElements() { nestedCopyElements -= count; }
  copiedElements(const copiedElements&) = delete;
  copiedElements& operator=(const copiedElements&) = delete;
};

}  // namespace

int exprClassScanner::accept(int code) {
  if (code == stringCode) {
    dropDelimiters();
  } else if (code == escapeCode) {
    Cache* source = getSource();
    const char next = source ? source->nextChar() : 0;
    if (next != 0) tokenText().push_back(next);
  }
  return code;
}

zeltoVNGraphClassExpression::zeltoVNGraphClassExpression()
    : exprParser(&m_scanner),
      m_not(0),
      m_vertices(0),
      m_environment(nullptr),
      m_module(nullptr),
      m_conditionSet(0),
      m_templateGraph(nullptr),
      m_unit(nullptr) {
  compileGrammar(zeltoVNConditionGrammar, zeltoVNConditionTokens);
  // A clause that has begun must complete: "template" without a graph name
  // is no empty condition.
  requireWholeClauses(true);
}

zeltoVNGraphClassExpression::~zeltoVNGraphClassExpression() {
  delete m_templateGraph;
}

textString zeltoVNGraphClassExpression::lastToken() const {
  const exprToken* t = token(0);
  return t ? textString(t->text.c_str()) : textString();
}

int zeltoVNGraphClassExpression::parseExpression(zeltoModule* module,
                                                 const textString& text,
                                                 zeltoEnvironment* environment) {
  m_module = module;
  m_environment = environment;
  m_labels.clear();
  m_not = 0;
  // An empty text is the empty condition; parseText reads "" like any text.
  return parseText(text.text() ? text.text() : "") ? 1 : 0;
}

int zeltoVNGraphClassExpression::action(int n) {
  switch (n) {
    case 9: {
      const exprToken* t = token(0);
      m_vertices = t && t->code == verticesCode ? 1 : 0;
      m_not = 0;
      m_labels.clear();
      return 1;
    }
    case 10:
      addCondition(m_vertices ? allVerticesUnlabeled : allEdgesUnlabeled,
                   nullptr);
      return 1;
    case 11:
      m_not = 1;
      return 1;
    case 12:
      // A label that cannot be kept for want of memory would leave the
      // condition a different one.
      if (!m_labels.append(lastToken())) throw std::bad_alloc();
      return 1;
    case 16: {
      int code;
      if (m_not) {
        code = m_vertices ? noVertexLabeledIn : noEdgeLabeledIn;
      } else {
        code = m_vertices ? allVerticesLabeledIn : allEdgesLabeledIn;
      }
      addCondition(code, &m_labels);
      return 1;
    }
    case 13:
      return actionTemplate();
    case 14:
      *zeltoMessages << "reduced not implemented so far" << '\n';
      return 0;
    case 17:
      return actionUnit();
    default:
      return 0;
  }
}

int zeltoVNGraphClassExpression::actionTemplate() {
  const textString name = lastToken();
  lxGraph* graph =
      m_environment ? m_environment->loadGraph(name, graphClassName) : nullptr;
  if (!graph) {
    *zeltoMessages << "Could not load graph '" << escapedText(name) << "'!!!" << '\n';
    return 0;
  }
  // A second template (the grammar reads only one) would be refused; the
  // graph then is nobody's and goes at once.
  if (!addCondition(isomorphicToTemplate, graph)) delete graph;
  return 1;
}

int zeltoVNGraphClassExpression::actionUnit() {
  const textString name = lastToken();
  zeltoUnit* unit = m_module ? m_module->findUnit(name) : nullptr;
  if (!unit && m_environment) unit = m_environment->findUnit(name, "");
  if (!unit) {
    *zeltoMessages << "Could not find unit '" << escapedText(name) << "'!!!" << '\n';
    return 0;
  }
  addCondition(unitSucceeds, unit);
  return 1;
}

int zeltoVNGraphClassExpression::addCondition(int code, void* argument) {
  if ((m_conditionSet & code) == code) return 0;
  switch (code) {
    case allVerticesLabeledIn:
    case noVertexLabeledIn:
      if (argument) {
        m_vertexLabels = *static_cast<const lxList<textString>*>(argument);
      }
      break;
    case allEdgesLabeledIn:
    case noEdgeLabeledIn:
      if (argument) {
        m_edgeLabels = *static_cast<const lxList<textString>*>(argument);
      }
      break;
    case isomorphicToTemplate:
      m_templateGraph = static_cast<lxGraph*>(argument);
      break;
    case reducedCode:
      return 0;
    case unitSucceeds:
      m_unit = static_cast<zeltoUnit*>(argument);
      m_conditionSet = unitSucceeds;
      return 1;
    default:
      break;
  }
  m_conditionSet |= code;
  return 1;
}

int zeltoVNGraphClassExpression::evaluate(lxGraph* graph, int* abortFlag) {
  if (!graph || !graph->isType(graphClassName)) {
    throw zeltoRuntimeException("zeltoVNGraphClassExpression",
                                "Only directed graph implemented so far!",
                                nullptr);
  }
  auto* host = static_cast<Vanonet*>(graph);

  if ((m_conditionSet & noEdges) && host->edgeCount() > 0) return 0;
  if (m_conditionSet & unitSucceeds) return evaluateUnit(host, abortFlag);

  if (!labelsHold(host->vertices(), m_conditionSet, allVerticesLabeledIn,
                  noVertexLabeledIn, allVerticesUnlabeled, m_vertexLabels)) {
    return 0;
  }
  if (!labelsHold(host->edges(), m_conditionSet, allEdgesLabeledIn,
                  noEdgeLabeledIn, allEdgesUnlabeled, m_edgeLabels)) {
    return 0;
  }
  if (m_conditionSet & isomorphicToTemplate) {
    // A template of another class (its handler bound under "Vanonet" was
    // not this one) has no directed graph to compare with.
    if (!m_templateGraph || !m_templateGraph->isType(graphClassName)) return 0;
    if (host->isIsomorphic(static_cast<Vanonet*>(m_templateGraph)) != 1) {
      return 0;
    }
  }
  return 1;
}

int zeltoVNGraphClassExpression::evaluateUnit(Vanonet* graph, int* abortFlag) {
  // No unit: it cannot run to its end.
  if (!m_unit) return 0;
  const long elements =
      static_cast<long>(graph->vertexCount()) + graph->edgeCount();
  if (unitConditionNesting >= maxNestedUnitConditions) {
    throw zeltoNestingLimitReached(
        "zeltoVNGraphClassExpression",
        textString("more than ") + textString(maxNestedUnitConditions) +
            " levels of unit conditions",
        m_unit);
  }
  if (unitConditionNesting > 0 &&
      nestedCopyElements + elements > maxNestedCopyElements) {
    throw zeltoNestingLimitReached(
        "zeltoVNGraphClassExpression",
        textString("the copies of the graph in unit conditions would hold "
                   "more than ") +
            textString(maxNestedCopyElements) + " vertices and edges",
        m_unit);
  }
  // A copy that cannot be had for want of memory leaves the condition
  // without an answer: the run ends as for any memory that runs out.
  graphGuard copy{graph->clone()};
  if (!copy.graph) throw std::bad_alloc();
  const zeltoNestingLevel level(unitConditionNesting);
  const copiedElements held(elements);
  try {
    m_unit->evaluate(copy.graph, m_unit, nullptr, abortFlag);
  } catch (const zeltoNestingLimitReached&) {
    // A limit of the interpreter's, met at any depth of the run (also by a
    // unit of the other deliverable, whose code threw it): the run did not
    // fail, it could not be made, so the condition has no answer and the
    // whole run ends.
    throw;
  } catch (const zeltoRuntimeException&) {
    return 0;
  } catch (const zeltoInitialConditionViolated&) {
    return 0;
  } catch (const zeltoTerminalConditionViolated&) {
    return 0;
  }
  // The flag is shared with the thread that may ask for the abort.
  if (zeltoAbortRequested(abortFlag)) return 0;
  return 1;
}
