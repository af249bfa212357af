// Reading and writing of the graph text format:
//
//   directed graph [name]
//   {
//     vertex N [{ [label L] attribute... }]     (all vertices first)
//     edge S -> T [{ [label L] attribute... }]
//   }
//
// with the attribute clauses "boolean name = true|false", "integer name = N",
// "real name = N", "string name = "text"" and "vector name = (N N ...)".

#include "Vanonet.h"
#include "VanonetTextFormat.h"

#include "lxAttribute.h"
#include "messageStream.h"
#include "vector.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>

using vanonetText::appendInteger;
using vanonetText::expressionLines;
using vanonetText::graphFormat;
using vanonetText::toInteger;
using vanonetText::toReal;

namespace {

// Token codes of the graph format that the actions look at.
constexpr int trueCode = 4;
constexpr int falseCode = 5;

// An element holding this many attributes has its names looked up in a hash
// set while it is read.
constexpr int manyAttributes = 16;

std::string nameKey(const textString& name) {
  return name.length() > 0 ? std::string(name.text(), static_cast<std::size_t>(name.length()))
                           : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading

int Vanonet::load(const textString& fileName) {
  const char* name = fileName.text() != nullptr ? fileName.text() : "";
  m_currentElement = nullptr;
  m_smallNumbers.clear();
  m_otherNumbers.clear();
  m_namesOf = nullptr;
  m_stopLine = 1;

  // The reading state goes on every way out, also when memory runs out
  // during the read (std::bad_alloc then reaches the caller: a graph that
  // could not keep all it read is no graph of the file).
  struct readingState {
    Vanonet& graph;
    ~readingState() {
      graph.m_currentElement = nullptr;
      std::vector<VanonetVertex*>().swap(graph.m_smallNumbers);
      std::unordered_map<std::int32_t, VanonetVertex*>().swap(graph.m_otherNumbers);
      std::unordered_set<std::string>().swap(graph.m_names);
      graph.m_namesOf = nullptr;
      graph.m_vectorValues.clear();
    }
  };

  // The report reads the text around the stop from the file itself.
  int stop = 0;
  int read;
  {
    const readingState reading{*this};
    read = parseFile(name, 0, 0, nullptr, &stop);
  }
  // The vertex numbers were kept beside the graph, so no vertex carries a
  // temporary "__ID__" (and a file cannot give one: a name begins with a
  // letter).
  if (read) return 1;
  reportReadError(fileName, stop);
  return 0;
}

void Vanonet::reportReadError(const textString& fileName, int position) {
  vanonetText::reportReadError(fileName, position, m_stopLine);
}

// An action that stops the read remembers the line the reading had reached,
// while the file is still open.
int Vanonet::stopReading() {
  m_stopLine = getSource()->lineOf();
  return 0;
}

VanonetVertex* Vanonet::numberedVertex(std::int32_t number, VanonetVertex* v) {
  // Numbers from 0 up to a bound that grows with the vertices read so far
  // are kept by position, so files numbered 1, 2, 3, ... need no hashing
  // and no file makes the table much larger than its vertex count.
  const std::size_t bound = 4 * static_cast<std::size_t>(m_vertices.count()) + 1024;
  const bool small = number >= 0 && static_cast<std::size_t>(number) < bound;
  const std::size_t at = static_cast<std::size_t>(number);
  if (small && at < m_smallNumbers.size() && m_smallNumbers[at] != nullptr)
    return m_smallNumbers[at];
  auto other = m_otherNumbers.find(number);
  if (other != m_otherNumbers.end()) return other->second;
  if (v == nullptr) return nullptr;
  if (small) {
    if (at >= m_smallNumbers.size())
      m_smallNumbers.resize(std::max(at + 1, 2 * m_smallNumbers.size()), nullptr);
    m_smallNumbers[at] = v;
  } else {
    m_otherNumbers.emplace(number, v);
  }
  return v;
}

int Vanonet::addReadAttribute(lxAttribute* attribute) {
  std::unique_ptr<lxAttribute> owned(attribute);
  if (m_currentElement == nullptr) return stopReading();
  // A second attribute of a name is dropped; the first one stays. An
  // attribute that cannot be kept for want of memory is no such case: the
  // read fails.
  lxList<lxAttribute*>& held = m_currentElement->attributes();
  if (held.count() < manyAttributes) {
    if (m_currentElement->findAttribute(owned->name()) != nullptr) return 1;
    if (!held.append(owned.get())) throw std::bad_alloc();
    owned.release();
    return 1;
  }
  // addAttribute walks the attribute list to find a name, which makes an
  // element with many attributes quadratic to read; its names are kept in
  // a hash set instead.
  if (m_namesOf != m_currentElement) {
    m_names.clear();
    for (lxAttribute** a = held.first(); a; a = held.next())
      m_names.insert(nameKey((*a)->name()));
    m_namesOf = m_currentElement;
  }
  if (!m_names.insert(nameKey(owned->name())).second) return 1;
  if (!held.append(owned.get())) throw std::bad_alloc();
  owned.release();
  return 1;
}

int Vanonet::action(int n) {
  const exprToken* t0 = token(0);
  switch (n) {
    case 0:  // "directed graph": a read starts from an empty graph
      clear();
      m_smallNumbers.clear();
      m_otherNumbers.clear();
      m_currentElement = nullptr;
      m_namesOf = nullptr;
      return 1;
    case 1:  // the graph's name is not kept
      return 1;
    case 2: {  // a vertex clause
      if (t0 == nullptr) return stopReading();
      // Only memory that cannot be had makes a vertex fail.
      VanonetVertex* v = addVertex();
      if (v == nullptr) throw std::bad_alloc();
      m_currentElement = v;
      m_namesOf = nullptr;
      // An edge clause finds the first vertex read with its number.
      numberedVertex(toInteger(t0->text), v);
      return 1;
    }
    case 11:  // a label
      if (t0 == nullptr || m_currentElement == nullptr) return stopReading();
      m_currentElement->setLabel(textString(t0->text.c_str()));
      return 1;
    case 3: {  // boolean name = true | false
      const exprToken* t1 = token(1);
      if (t0 == nullptr || t1 == nullptr) return stopReading();
      std::int32_t value;
      if (t0->code == trueCode)
        value = 1;
      else if (t0->code == falseCode)
        value = 0;
      else
        return stopReading();
      return addReadAttribute(
          new lxBooleanAttribute(textString(t1->text.c_str()), value));
    }
    case 4: {  // integer name = number
      const exprToken* t1 = token(1);
      if (t0 == nullptr || t1 == nullptr) return stopReading();
      return addReadAttribute(new lxIntegerAttribute(
          textString(t1->text.c_str()), toInteger(t0->text)));
    }
    case 5: {  // real name = number
      const exprToken* t1 = token(1);
      if (t0 == nullptr || t1 == nullptr) return stopReading();
      return addReadAttribute(
          new lxRealAttribute(textString(t1->text.c_str()), toReal(t0->text)));
    }
    case 6: {  // string name = "text" (the scanner dropped the quotes)
      const exprToken* t1 = token(1);
      if (t0 == nullptr || t1 == nullptr) return stopReading();
      return addReadAttribute(new lxStringAttribute(
          textString(t1->text.c_str()), textString(t0->text.c_str())));
    }
    case 7:  // vector name
      if (t0 == nullptr) return stopReading();
      m_vectorValues.clear();
      m_vectorName = textString(t0->text.c_str());
      return 1;
    case 8:  // one component of a vector
      if (t0 == nullptr) return stopReading();
      if (!m_vectorValues.append(toReal(t0->text))) throw std::bad_alloc();
      return 1;
    case 9: {  // the vector's ")"
      if (m_vectorValues.count() <= 0) return stopReading();
      return addReadAttribute(new lxVectorAttribute(
          m_vectorName, vanonetText::takeComponents(m_vectorValues)));
    }
    case 10: {  // edge S -> T
      const exprToken* t2 = token(2);
      if (t0 == nullptr || t2 == nullptr) return stopReading();
      const std::int32_t sourceNumber = toInteger(t2->text);
      const std::int32_t targetNumber = toInteger(t0->text);
      VanonetVertex* source = numberedVertex(sourceNumber, nullptr);
      VanonetVertex* target = numberedVertex(targetNumber, nullptr);
      bool found = true;
      if (source == nullptr) {
        if (zeltoMessages != nullptr)
          *zeltoMessages << "Vertex with number '" << sourceNumber
                         << "' not found!!!" << '\n';
        found = false;
      }
      if (target == nullptr) {
        if (zeltoMessages != nullptr)
          *zeltoMessages << "Vertex with number '" << targetNumber
                         << "' not found!!!" << '\n';
        found = false;
      }
      if (!found) return stopReading();
      VanonetEdge* e = attachEdge(source, target);
      if (e == nullptr) throw std::bad_alloc();
      m_currentElement = e;
      m_namesOf = nullptr;
      return 1;
    }
    default:
      if (zeltoMessages != nullptr)
        *zeltoMessages << "Unkown callback number !!!" << '\n';
      return stopReading();
  }
}

// ---------------------------------------------------------------------------
// Writing

int Vanonet::save(const textString& fileName) {
  if (fileName.length() == 0) return 0;
  try {
    // The vertices are numbered by their positions, counted from 1: with
    // the record of the vertex order up to date and without gaps, a
    // vertex's index in it is its position, so numbering them needs no
    // memory that grows with the graph.
    compactVertexOrder();
    // Every edge is in the out-edges of its source and in the in-edges of
    // its target while these are vertices of this graph, and in no other
    // vertex's lists; an end that is not (one deleted before its edges, the
    // pointer then only to be compared) leaves the edge out of these sums.
    // The ends are thus known to be vertices here before they are looked
    // at.
    std::int64_t outEntries = 0;
    std::int64_t inEntries = 0;
    for (const orderEntry& entry : m_vertexOrder) {
      outEntries += entry.vertex->outDegree();
      inEntries += entry.vertex->inDegree();
    }
    if (outEntries != m_edges.count() || inEntries != m_edges.count()) return 0;
    // The text goes to the file as it is made. A graph that cannot be
    // written so that it reads back (a label or name that is no identifier
    // of the format, a string that would end early, a real with no plain
    // form) or a write that fails stops the save at the element concerned
    // and leaves the file as it was.
    auto text = [this](vanonetText::textOutput& out) {
      out += "directed graph\n{\n";
      for (VanonetVertex** p = m_vertices.first(); p; p = m_vertices.next()) {
        VanonetVertex* v = *p;
        out += "\n\tvertex ";
        appendInteger(out, v->m_orderIndex + 1);
        out += " {\n";
        if (!vanonetText::appendElementLines(out, *v, "\t\t", graphFormat,
                                             expressionLines::values) ||
            out.failed())
          return false;
        out += "\t}\n";
      }
      out += '\n';

      // The ends' numbers are read from the vertices, which lie anywhere in
      // memory: those of the edge a few places ahead are fetched while the
      // edge at hand is written.
      constexpr int lookAhead = 16;
      VanonetEdge** p = m_edges.first();
      EdgeNode* ahead = m_edges.getCursor();
      for (int k = 0; k < lookAhead && ahead != nullptr; ++k) ahead = ahead->next;
      for (; p; p = m_edges.next()) {
        if (ahead != nullptr) {
          const VanonetEdge* next = *ahead->element;
          __builtin_prefetch(&next->source()->m_orderIndex);
          __builtin_prefetch(&next->target()->m_orderIndex);
          ahead = ahead->next;
        }
        VanonetEdge* e = *p;
        // The ends are vertices of this graph (see the sums above), whose
        // indices in the record are their positions.
        const std::int32_t s = e->source()->m_orderIndex;
        const std::int32_t t = e->target()->m_orderIndex;
        out += "\n\tedge ";
        appendInteger(out, s + 1);
        out += " -> ";
        appendInteger(out, t + 1);
        out += '\n';
        if (e->label().length() > 0 || e->attributes().count() > 0) {
          out += "\t{\n";
          if (!vanonetText::appendElementLines(out, *e, "\t\t", graphFormat,
                                               expressionLines::values))
            return false;
          out += "\t}\n";
        }
        if (out.failed()) return false;
      }
      out += "}\n";
      return true;
    };
    return vanonetText::writeTextFile(fileName, vanonetText::textSource(text)) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    // The little that a save needs besides (the file's name and path) could
    // not be had: the save fails like any other.
    return 0;
  }
}
