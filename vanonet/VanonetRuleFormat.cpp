// Reading and writing of the graph-rule text format:
//
//   directed graphrule name
//   {
//     left-hand side { vertices... edges... }
//     interface { vertex L <-> R ... edge L <-> R ... }
//     right-hand side { vertices... edges... }
//     [application condition = [expression]]
//   }
//
// A vertex clause is "vertex [@] N [@ M] [= variable] [{ ... }]", an edge
// clause "edge E : S -> T [= variable] [{ ... }]"; a block holds at most one
// "label" clause (an identifier or "*") and attribute clauses as in the graph
// format, whose boolean, integer, real and string values may instead be
// expressions between "[" and "]" on the right-hand side.

#include "VanonetRule.h"
#include "VanonetTextFormat.h"

#include "escapedText.h"
#include "lxAttribute.h"
#include "messageStream.h"
#include "vector.h"

#include <memory>
#include <new>
#include <string>

using vanonetText::appendInteger;
using vanonetText::appendText;
using vanonetText::toInteger;
using vanonetText::toReal;

namespace {

// Token codes of the rule format that the actions look at.
constexpr int vertexCode = 2;
constexpr int trueCode = 4;
constexpr int expressionCode = 23;
constexpr int referenceCode = 25;

textString toText(const std::string& text) { return textString(text.c_str()); }

// An interface pair holds element numbers until the right-hand side has been
// read; a number is kept as its sign-extended bit pattern.
std::uintptr_t numberReference(std::int32_t n) {
  return static_cast<std::uintptr_t>(static_cast<std::intptr_t>(n));
}
std::int32_t referenceNumber(std::uintptr_t r) {
  return static_cast<std::int32_t>(static_cast<std::intptr_t>(r));
}

std::uintptr_t elementReference(const void* element) {
  return reinterpret_cast<std::uintptr_t>(element);
}

template <class Element>
Element* firstNumbered(const std::unordered_map<std::int32_t, Element*>& numbers,
                       std::int32_t n) {
  auto found = numbers.find(n);
  return found != numbers.end() ? found->second : nullptr;
}

void writeLine(const char* text) {
  if (zeltoMessages != nullptr) *zeltoMessages << text << '\n';
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading

int VanonetRule::load(const textString& fileName) {
  const char* name = fileName.text() != nullptr ? fileName.text() : "";
  emptyRule();
  m_stopLine = 1;

  // The reading state goes on every way out, also when memory runs out
  // during the read (std::bad_alloc then reaches the caller: a rule that
  // could not keep all it read is no rule of the file). Interface pairs that
  // still hold numbers would pose as element references; a rule whose read
  // did not come to the end of its right-hand side keeps no such pairs.
  struct readingState {
    VanonetRule& rule;
    ~readingState() {
      rule.m_currentGraph = nullptr;
      rule.m_currentElement = nullptr;
      rule.m_vectorValues.clear();
      rule.m_vectorName = textString();
      std::unordered_map<std::int32_t, VanonetVertex*>().swap(rule.m_leftVertexNumbers);
      std::unordered_map<std::int32_t, VanonetVertex*>().swap(rule.m_rightVertexNumbers);
      std::unordered_map<std::int32_t, VanonetEdge*>().swap(rule.m_leftEdgeNumbers);
      std::unordered_map<std::int32_t, VanonetEdge*>().swap(rule.m_rightEdgeNumbers);
      std::unordered_set<std::int32_t>().swap(rule.m_vertexSources);
      std::unordered_set<std::int32_t>().swap(rule.m_vertexTargets);
      std::unordered_set<std::int32_t>().swap(rule.m_edgeSources);
      std::unordered_set<std::int32_t>().swap(rule.m_edgeTargets);
      if (rule.m_anchor != nullptr && !rule.m_anchorResolved) rule.m_anchor->clear();
    }
  };

  // The report reads the text around the stop from the file itself.
  int stop = 0;
  int read;
  {
    const readingState reading{*this};
    read = parseFile(name, 0, 0, nullptr, &stop);
  }
  // The element numbers were kept beside the sides, so no element carries a
  // temporary "__ID__" (and a file cannot give one: a name begins with a
  // letter).
  if (read) return 1;
  reportReadError(fileName, stop);
  return 0;
}

void VanonetRule::emptyRule() {
  // The variables' markers are taken off while their elements still exist.
  removeAllVariables();
  clearReferences();
  setName(textString());
  setCondition(textString());
  delete m_leftGraph;
  m_leftGraph = nullptr;
  delete m_rightGraph;
  m_rightGraph = nullptr;
  delete m_anchor;
  m_anchor = nullptr;
  m_anchorResolved = false;
}

void VanonetRule::reportReadError(const textString& fileName, int position) {
  vanonetText::reportReadError(fileName, position, m_stopLine);
}

int VanonetRule::stopReading() {
  m_stopLine = getSource()->lineOf();
  return 0;
}

int VanonetRule::action(int n) {
  switch (n) {
    case 50: {  // the rule name
      const exprToken* t0 = token(0);
      if (t0 == nullptr) return stopReading();
      setName(toText(t0->text));
      return 1;
    }
    case 51:  // the start of the rule's body: the left-hand side comes first
      if (m_leftGraph == nullptr) m_leftGraph = new Vanonet();
      m_currentGraph = m_leftGraph;
      if (m_anchor != nullptr)
        m_anchor->clear();
      else
        m_anchor = new lxMorphism();
      m_anchorResolved = false;
      m_vertexSources.clear();
      m_vertexTargets.clear();
      m_edgeSources.clear();
      m_edgeTargets.clear();
      return 1;
    case 0:  // a side starts empty
      if (m_currentGraph == nullptr) return stopReading();
      m_currentGraph->clear();
      m_currentElement = nullptr;
      if (onLeftSide()) {
        m_leftVertexNumbers.clear();
        m_leftEdgeNumbers.clear();
      } else {
        m_rightVertexNumbers.clear();
        m_rightEdgeNumbers.clear();
      }
      return 1;
    case 2:
      return onVertex();
    case 14:
      return onReference();
    case 12:
      return onVariable();
    case 11:
      return onLabel();
    case 3:
    case 4:
    case 5:
    case 6:
      return onValue(n);
    case 7: {  // a vector's name
      const exprToken* t0 = token(0);
      if (t0 == nullptr) return stopReading();
      m_vectorValues.clear();
      m_vectorName = toText(t0->text);
      return 1;
    }
    case 8: {  // one component of a vector
      const exprToken* t0 = token(0);
      if (t0 == nullptr) return stopReading();
      if (!m_vectorValues.append(toReal(t0->text))) throw std::bad_alloc();
      return 1;
    }
    case 9:
      return onVector();
    case 10:
      return onEdge();
    case 54:
      return onAnchorPair();
    case 52:  // after the interface: the right-hand side
      if (m_rightGraph == nullptr) m_rightGraph = new Vanonet();
      m_currentGraph = m_rightGraph;
      return 1;
    case 53:
      return resolveAnchor();
    case 13: {  // the application condition, compiled here
      const exprToken* t0 = token(0);
      if (t0 == nullptr || !setCondition(toText(t0->text))) return stopReading();
      return 1;
    }
    case 1:
      return 1;
    default:
      return stopReading();
  }
}

int VanonetRule::onVertex() {
  const exprToken* number = token(0);
  if (number == nullptr || m_currentGraph == nullptr) return stopReading();
  // Only memory that cannot be had makes a vertex fail.
  VanonetVertex* v = m_currentGraph->addVertex();
  if (v == nullptr) throw std::bad_alloc();
  m_currentElement = v;
  // The references, edges and interface lines find the first vertex read
  // with a number.
  (onLeftSide() ? m_leftVertexNumbers : m_rightVertexNumbers)
      .try_emplace(toInteger(number->text), v);

  const exprToken* before = token(1);
  if (before == nullptr || before->code != referenceCode) return 1;
  // The vertex is new, so it is no key yet.
  if (onLeftSide())
    return addReference(elementReference(v)) ? 1 : stopReading();
  writeLine("WARNING!!!");
  writeLine("You can't force a reference to a node on the right hand side of the rule!");
  writeLine("Ignoring this time...");
  return 1;
}

int VanonetRule::onReference() {
  if (onLeftSide()) {
    writeLine("You can't reference a node in the left hand side of the rule!!!");
    return stopReading();
  }
  const exprToken* number = token(0);
  if (number == nullptr || m_currentElement == nullptr) return stopReading();
  VanonetVertex* key = firstNumbered(m_leftVertexNumbers, toInteger(number->text));
  if (key == nullptr) {
    if (zeltoMessages != nullptr)
      *zeltoMessages << "Could not resolve the reference to vertex with the number '"
                     << escapedText(number->text).c_str() << "' !!!" << '\n';
    return stopReading();
  }
  // The clause's vertex, made by the vertex action just before.
  VanonetVertex* referrer = static_cast<VanonetVertex*>(m_currentElement);
  // 0 when the left-hand vertex was not written with "@".
  return addReferrer(elementReference(key), elementReference(referrer))
             ? 1
             : stopReading();
}

int VanonetRule::onVariable() {
  if (!onLeftSide()) {
    writeLine("Variables are only allowed on the left hand side of the rule!!!");
    return stopReading();
  }
  const exprToken* name = token(0);
  if (name == nullptr || m_currentElement == nullptr) return stopReading();
  // 0 when the rule has a variable of that name already.
  return addVariable(toText(name->text), m_currentElement) ? 1 : stopReading();
}

int VanonetRule::onLabel() {
  const exprToken* label = token(0);
  if (label == nullptr || m_currentElement == nullptr) return stopReading();
  m_currentElement->setLabel(toText(label->text));
  return 1;
}

int VanonetRule::expressionAllowed() {
  if (onLeftSide()) {
    writeLine("Expressions are only allowed on the right hand side of the rule!!!");
    return 0;
  }
  if (variables().count() == 0) {
    writeLine("No variables defined!!!");
    return 0;
  }
  return 1;
}

int VanonetRule::addToCurrent(lxAttribute* attribute) {
  std::unique_ptr<lxAttribute> owned(attribute);
  if (m_currentElement == nullptr) return stopReading();
  // A second attribute of a name is dropped; the first one stays. An
  // attribute that cannot be kept for want of memory is no such case: the
  // read fails.
  if (m_currentElement->findAttribute(owned->name()) != nullptr) return 1;
  if (!m_currentElement->attributes().append(owned.get())) throw std::bad_alloc();
  owned.release();
  return 1;
}

// A boolean (3), integer (4), real (5) or string (6) clause. Its value is
// "true" or "false", a number, or a string whose quotes the scanner dropped
// (backslash pairs stay as two characters); on the right-hand side it may be
// an expression instead, which the attribute carries beside its type's zero
// value.
int VanonetRule::onValue(int kind) {
  const exprToken* value = token(0);
  const exprToken* name = token(1);
  if (value == nullptr || name == nullptr) return stopReading();
  const bool expression = value->code == expressionCode;
  if (expression && !expressionAllowed()) return stopReading();
  const textString attributeName = toText(name->text);
  std::unique_ptr<lxAttribute> attribute;
  switch (kind) {
    case 3:
      attribute = std::make_unique<lxBooleanAttribute>(
          attributeName, value->code == trueCode ? 1 : 0);
      break;
    case 4:
      attribute = std::make_unique<lxIntegerAttribute>(
          attributeName, expression ? 0 : toInteger(value->text));
      break;
    case 5:
      attribute = std::make_unique<lxRealAttribute>(
          attributeName, expression ? 0.0 : toReal(value->text));
      break;
    case 6:
      attribute = std::make_unique<lxStringAttribute>(
          attributeName, expression ? textString() : toText(value->text));
      break;
    default:
      return stopReading();
  }
  if (expression) attribute->setExpression(toText(value->text));
  return addToCurrent(attribute.release());
}

int VanonetRule::onVector() {
  // A vector holds at least one component: a clause with none between its
  // parentheses is refused, and with it the file.
  if (m_vectorValues.count() <= 0) return stopReading();
  return addToCurrent(new lxVectorAttribute(
      m_vectorName, vanonetText::takeComponents(m_vectorValues)));
}

int VanonetRule::onEdge() {
  // edge E : S -> T; the ":" is no token.
  const exprToken* targetNumber = token(0);
  const exprToken* sourceNumber = token(2);
  const exprToken* edgeNumber = token(3);
  if (targetNumber == nullptr || sourceNumber == nullptr ||
      edgeNumber == nullptr || m_currentGraph == nullptr)
    return stopReading();
  const bool left = onLeftSide();
  const auto& vertexNumbers = left ? m_leftVertexNumbers : m_rightVertexNumbers;
  VanonetVertex* source = firstNumbered(vertexNumbers, toInteger(sourceNumber->text));
  VanonetVertex* target = firstNumbered(vertexNumbers, toInteger(targetNumber->text));
  // An edge joins vertices of its own side only. Both ends are vertices of
  // this side, so only memory that cannot be had makes the edge fail.
  if (source == nullptr || target == nullptr) return stopReading();
  VanonetEdge* e = m_currentGraph->addEdge(source, target);
  if (e == nullptr) throw std::bad_alloc();
  m_currentElement = e;
  (left ? m_leftEdgeNumbers : m_rightEdgeNumbers)
      .try_emplace(toInteger(edgeNumber->text), e);
  return 1;
}

int VanonetRule::onAnchorPair() {
  // vertex|edge L <-> R
  const exprToken* rightNumber = token(0);
  const exprToken* leftNumber = token(2);
  const exprToken* keyword = token(3);
  if (rightNumber == nullptr || leftNumber == nullptr || keyword == nullptr ||
      m_anchor == nullptr)
    return stopReading();
  const std::int32_t l = toInteger(leftNumber->text);
  const std::int32_t r = toInteger(rightNumber->text);
  // The guarded insertion of lxMorphism: a line whose pair, left number or
  // right number stands in a pair of its kind already is dropped, and the
  // read goes on. The numbers in use are kept in hash sets, so the test
  // does not walk the pairs, and the pair is then put in unguarded.
  const bool vertexLine = keyword->code == vertexCode;
  std::unordered_set<std::int32_t>& sources = vertexLine ? m_vertexSources : m_edgeSources;
  std::unordered_set<std::int32_t>& targets = vertexLine ? m_vertexTargets : m_edgeTargets;
  // A pair that cannot be had is no dropped line: the read fails.
  if (sources.count(l) != 0 || targets.count(r) != 0) return 1;
  const int put = vertexLine
                      ? m_anchor->putVertexPair(numberReference(l), numberReference(r))
                      : m_anchor->putEdgePair(numberReference(l), numberReference(r));
  if (!put) throw std::bad_alloc();
  sources.insert(l);
  targets.insert(r);
  return 1;
}

int VanonetRule::resolveAnchor() {
  if (m_anchor == nullptr) return stopReading();
  // A number that its side lacks becomes null, which makes the rule
  // inconsistent but does not stop the read.
  for (lxPair* p = m_anchor->firstVertexPair(); p; p = m_anchor->nextVertexPair()) {
    p->source = elementReference(
        firstNumbered(m_leftVertexNumbers, referenceNumber(p->source)));
    p->target = elementReference(
        firstNumbered(m_rightVertexNumbers, referenceNumber(p->target)));
  }
  for (lxPair* p = m_anchor->firstEdgePair(); p; p = m_anchor->nextEdgePair()) {
    p->source = elementReference(
        firstNumbered(m_leftEdgeNumbers, referenceNumber(p->source)));
    p->target = elementReference(
        firstNumbered(m_rightEdgeNumbers, referenceNumber(p->target)));
  }
  m_anchorResolved = true;
  return 1;
}

// ---------------------------------------------------------------------------
// Writing

void VanonetRule::numberSide(Vanonet* side, sideNumbers& numbers) {
  lxList<VanonetVertex*>& vertices = side->vertices();
  auto* savedVertex = vertices.getCursor();
  numbers.vertices.reserve(static_cast<std::size_t>(vertices.count()));
  std::int32_t n = 0;
  for (VanonetVertex** v = vertices.first(); v; v = vertices.next())
    numbers.vertices.insert(*v, ++n);
  vertices.setCursor(savedVertex);

  lxList<VanonetEdge*>& edges = side->edges();
  auto* savedEdge = edges.getCursor();
  numbers.edges.reserve(static_cast<std::size_t>(edges.count()));
  n = 0;
  for (VanonetEdge** e = edges.first(); e; e = edges.next())
    numbers.edges.insert(*e, ++n);
  edges.setCursor(savedEdge);
}

int VanonetRule::writeSide(Vanonet* side, const textString& title,
                           const sideNumbers& numbers,
                           const VanonetIndex<std::int32_t>& marks,
                           const VanonetIndex<const textString*>& variableNames,
                           bool expressions, vanonetText::textOutput& out) {
  const bool left = side == m_leftGraph;
  out += '\t';
  appendText(out, title);
  out += "\n\t{\n";

  // The rest of an element's clause: " = variable" when the element is a
  // variable's, the line end, and the block when the element has a label or
  // attributes. false when it cannot be written so that it reads back (the
  // reader takes variables on the left-hand side only).
  const vanonetText::expressionLines expressionValues =
      expressions ? vanonetText::expressionLines::written
                  : vanonetText::expressionLines::refused;
  auto finishClause = [left, expressionValues, &out, &variableNames](
                          lxElement* element, const char* opening) {
    if (const textString* const* variable = variableNames.find(element)) {
      out += " = ";
      if (!left || !vanonetText::appendName(out, **variable, vanonetText::ruleFormat))
        return false;
    }
    out += '\n';
    if (element->label().length() == 0 && element->attributes().count() == 0)
      return true;
    out += opening;
    const bool written = vanonetText::appendElementLines(
        out, *element, "\t\t\t", vanonetText::ruleFormat, expressionValues);
    out += "\t\t}\n";
    return written;
  };

  lxList<VanonetVertex*>& vertices = side->vertices();
  auto* savedVertex = vertices.getCursor();
  bool written = true;
  for (VanonetVertex** p = vertices.first(); p && written; p = vertices.next()) {
    VanonetVertex* v = *p;
    const std::int32_t* mark = marks.find(v);
    out += "\n\t\tvertex ";
    if (left && mark != nullptr) out += "@ ";
    appendInteger(out, *numbers.vertices.find(v));
    if (!left && mark != nullptr) {
      out += " @ ";
      appendInteger(out, *mark);
    }
    written = finishClause(v, " \t\t{\n");
  }
  vertices.setCursor(savedVertex);

  lxList<VanonetEdge*>& edges = side->edges();
  auto* savedEdge = edges.getCursor();
  for (VanonetEdge** p = edges.first(); p && written; p = edges.next()) {
    VanonetEdge* e = *p;
    const std::int32_t* s = numbers.vertices.find(e->source());
    const std::int32_t* t = numbers.vertices.find(e->target());
    // An edge whose end is no vertex of its side cannot be written.
    if (s == nullptr || t == nullptr) {
      written = false;
      break;
    }
    out += "\t\tedge ";
    appendInteger(out, *numbers.edges.find(e));
    out += " : ";
    appendInteger(out, *s);
    out += " -> ";
    appendInteger(out, *t);
    written = finishClause(e, "\n\t\t{\n");
  }
  edges.setCursor(savedEdge);
  out += "\t}\n";
  return written ? 1 : 0;
}

int VanonetRule::save(const textString& fileName) {
  if (fileName.length() == 0 || m_leftGraph == nullptr ||
      m_rightGraph == nullptr || m_anchor == nullptr)
    return 0;
  try {
    return writeRule(fileName);
  } catch (const std::bad_alloc&) {
    // The numbers, marks and names that the text is made from, or the
    // file's name and path, could not be had: the save fails like any
    // other, and nothing was written.
    return 0;
  }
}

int VanonetRule::writeRule(const textString& fileName) {
  // Everything that the text is made from is had here, before any of it is
  // made: making the text needs no memory, so a text that goes where it
  // cannot be taken back (a pipe) and was made once without a failure is
  // made whole again when it is written.
  sideNumbers left;
  sideNumbers right;
  numberSide(m_leftGraph, left);
  numberSide(m_rightGraph, right);

  // The "@" marks: the keys of the reference table on the left-hand side,
  // and on the right-hand side each referrer with the number of the first
  // key it refers to.
  VanonetIndex<std::int32_t> leftMarks;
  VanonetIndex<std::int32_t> rightMarks;
  lxList<lxReferenceEntry>& references = getReferences();
  auto* savedReference = references.getCursor();
  for (lxReferenceEntry* entry = references.first(); entry;
       entry = references.next()) {
    const void* key = reinterpret_cast<const void*>(entry->key);
    const std::int32_t* keyNumber = left.vertices.find(key);
    if (keyNumber == nullptr) continue;
    leftMarks.insert(key, *keyNumber);
    for (std::uintptr_t* referrer = entry->referrers.first(); referrer;
         referrer = entry->referrers.next())
      rightMarks.insert(reinterpret_cast<const void*>(*referrer), *keyNumber);
  }
  references.setCursor(savedReference);

  // The reader takes expression values on the right-hand side only, and
  // only once the left-hand side has declared a variable.
  bool leftVariables = false;
  lxList<lxRuleVariable>& declared = variables();
  auto* savedVariable = declared.getCursor();
  for (lxRuleVariable* v = declared.first(); v && !leftVariables; v = declared.next())
    leftVariables = left.vertices.find(v->element) != nullptr ||
                    left.edges.find(v->element) != nullptr;
  declared.setCursor(savedVariable);

  // The name of each element that is a variable's: that of the first
  // variable declared for it.
  VanonetIndex<const textString*> variableNames;
  variableNames.reserve(static_cast<std::size_t>(declared.count()));
  savedVariable = declared.getCursor();
  for (lxRuleVariable* v = declared.first(); v; v = declared.next())
    variableNames.insert(v->element, &v->name);
  declared.setCursor(savedVariable);

  const textString name = getName();
  const textString condition = getCondition();
  const textString leftTitle("left-hand side");
  const textString rightTitle("right-hand side");

  // The text goes to the file as it is made; a rule that cannot be written
  // so that it reads back leaves the file as it was.
  auto text = [&](vanonetText::textOutput& out) {
    out += "directed graphrule ";
    if (!vanonetText::appendName(out, name, vanonetText::ruleFormat)) return false;
    out += "\n{\n";
    if (!writeSide(m_leftGraph, leftTitle, left, leftMarks, variableNames, false, out))
      return false;
    out += "\n\tinterface\n\t{\n";
    // An element that is not in its side (a null one) is written as a number
    // that no element is given (0, -1, -2, ...), a different one each time, so
    // that no such line repeats a number of its kind: the rule reads back with
    // all its pairs and just as inconsistent as it is.
    std::int32_t absent = 1;
    auto number = [&absent](const VanonetIndex<std::int32_t>& index,
                            std::uintptr_t element) {
      const std::int32_t* n = index.find(reinterpret_cast<const void*>(element));
      return n != nullptr ? *n : --absent;
    };
    auto* savedVertexPair = m_anchor->getCursor();
    for (lxPair* p = m_anchor->firstVertexPair(); p; p = m_anchor->nextVertexPair()) {
      out += "\t\tvertex ";
      appendInteger(out, number(left.vertices, p->source));
      out += " <-> ";
      appendInteger(out, number(right.vertices, p->target));
      out += '\n';
    }
    m_anchor->setCursor(savedVertexPair);
    lxList<lxPair>& edgePairs = m_anchor->edgePairs();
    auto* savedEdgePair = edgePairs.getCursor();
    for (lxPair* p = m_anchor->firstEdgePair(); p; p = m_anchor->nextEdgePair()) {
      out += "\t\tedge ";
      appendInteger(out, number(left.edges, p->source));
      out += " <-> ";
      appendInteger(out, number(right.edges, p->target));
      out += '\n';
    }
    edgePairs.setCursor(savedEdgePair);
    out += "\t}\n\n";
    if (!writeSide(m_rightGraph, rightTitle, right, rightMarks, variableNames,
                   leftVariables, out))
      return false;
    if (condition.length() > 0) {
      out += "\tapplication condition = [";
      if (!vanonetText::appendDelimited(out, condition, ']')) return false;
      out += "]\n";
    }
    out += "}\n";
    return true;
  };
  return vanonetText::writeTextFile(fileName, vanonetText::textSource(text)) ? 1 : 0;
}
