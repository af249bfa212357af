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
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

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

// The positions of a graph's vertices found by their addresses, for the
// numbers of the edges' ends: an end is looked up by its address alone and
// followed only once it is found, so an end that is no vertex of the graph
// (one deleted while an edge still named it) is found out instead of read.
// It works on the record of the vertex order (Entry has the vertex as
// vertex; an entry's index is its vertex's position, which Position also
// tells from the vertex itself: the caller makes sure of that, on which
// putting a sorted record back in order relies) and needs no memory once it
// is ready:
// - a record made of a few runs in the order of the addresses, without
//   large steps between them (as a graph that was read or built has it: its
//   vertices were made one after the other, a few of them in room that was
//   given back meanwhile) is searched as it is, run by run: a guess from the
//   address, the addresses in a run being about evenly spaced, then a search
//   that widens from there;
// - for any other record, a table of positions by address is made, four
//   bytes a slot, open addressing with linear probing, at most four fifths
//   full;
// - when the memory for it cannot be had, the record is put in the order of
//   the addresses and searched as one run; it goes back to the order of the
//   list when the finder ends, however the save ends.
template <class Entry, class Position>
class positionFinder {
public:
  positionFinder(std::vector<Entry>& record, Position position)
      : m_record(record), m_position(position) {}
  positionFinder(const positionFinder&) = delete;
  positionFinder& operator=(const positionFinder&) = delete;
  ~positionFinder() {
    if (m_way != way::sorted) return;
    for (std::size_t i = 0; i < m_record.size(); ++i)
      for (std::size_t j; (j = static_cast<std::size_t>(m_position(m_record[i].vertex))) != i;)
        std::swap(m_record[i], m_record[j]);
  }

  void prepare() noexcept {
    if (findRuns()) {
      m_way = way::runs;
    } else if (makeTable()) {
      m_way = way::tabled;
    } else {
      std::sort(m_record.begin(), m_record.end(), [](const Entry& a, const Entry& b) {
        return addressOf(a.vertex) < addressOf(b.vertex);
      });
      // Only a record with more runs than are kept comes here.
      m_way = way::sorted;
      m_runCount = 1;
      m_runs[0] = runOf(0, m_record.size());
    }
  }

  // v's position, or -1 when v is no vertex of the record.
  std::int32_t find(const VanonetVertex* v) const noexcept {
    if (m_way == way::tabled) {
      for (std::size_t i = home(v);; i = (i + 1) & m_mask) {
        const std::int32_t p = m_slots[i];
        if (p < 0 || m_record[static_cast<std::size_t>(p)].vertex == v) return p;
      }
    }
    const std::uintptr_t a = addressOf(v);
    for (int r = 0; r < m_runCount; ++r) {
      const run& in = m_runs[r];
      if (a < in.low || a > in.high) continue;
      const std::ptrdiff_t i = search(in, a);
      if (i < 0) continue;
      return m_way == way::runs ? static_cast<std::int32_t>(i)
                                : m_position(m_record[static_cast<std::size_t>(i)].vertex);
    }
    return -1;
  }

  // Fetches what find will look at first for v.
  void prefetch(const VanonetVertex* v) const noexcept {
    if (m_way == way::tabled) {
      __builtin_prefetch(&m_slots[home(v)]);
      return;
    }
    const std::uintptr_t a = addressOf(v);
    for (int r = 0; r < m_runCount; ++r)
      if (a >= m_runs[r].low && a <= m_runs[r].high) {
        __builtin_prefetch(&m_record[guess(m_runs[r], a)]);
        return;
      }
  }

private:
  enum class way { runs, tabled, sorted };

  // Entries begin to end - 1 of the record, in the order of their
  // addresses, from low to high.
  struct run {
    std::size_t begin;
    std::size_t end;
    std::uintptr_t low;
    std::uintptr_t high;
    // Entries per byte of address between low and high.
    double scale;
  };
  // More runs than this are looked up in a table.
  static constexpr int maxRuns = 32;
  // A run ends where the addresses step over more than this (room that
  // other vertices of the record, or other things, took), so that the
  // addresses within a run are about evenly spaced.
  static constexpr std::uintptr_t maxGap = 4096;

  static std::uintptr_t addressOf(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
  }

  run runOf(std::size_t begin, std::size_t end) const {
    return spanning(begin, end, addressOf(m_record[begin].vertex),
                    addressOf(m_record[end - 1].vertex));
  }
  static run spanning(std::size_t begin, std::size_t end, std::uintptr_t low,
                      std::uintptr_t high) {
    const double scale = high > low ? static_cast<double>(end - begin - 1) /
                                          static_cast<double>(high - low)
                                    : 0.0;
    return run{begin, end, low, high, scale};
  }

  // Splits the record into its runs, the longest first; false when there
  // are too many.
  bool findRuns() noexcept {
    const std::size_t n = m_record.size();
    m_runCount = 0;
    std::size_t begin = 0;
    for (std::size_t i = 1; i <= n; ++i) {
      if (i < n) {
        const std::uintptr_t previous = addressOf(m_record[i - 1].vertex);
        const std::uintptr_t next = addressOf(m_record[i].vertex);
        if (previous < next && next - previous <= maxGap) continue;
      }
      if (m_runCount == maxRuns) return false;
      m_runs[m_runCount++] = runOf(begin, i);
      begin = i;
    }
    std::sort(m_runs, m_runs + m_runCount, [](const run& a, const run& b) {
      return a.end - a.begin > b.end - b.begin;
    });
    return true;
  }

  bool makeTable() noexcept {
    const std::size_t count = m_record.size();
    std::size_t capacity = 16;
    while (capacity < count + count / 4 + 1) capacity *= 2;
    m_slots.reset(new (std::nothrow) std::int32_t[capacity]);
    if (!m_slots) return false;
    m_mask = capacity - 1;
    std::fill_n(m_slots.get(), capacity, -1);
    for (std::size_t p = 0; p < count; ++p) {
      std::size_t i = home(m_record[p].vertex);
      while (m_slots[i] >= 0) i = (i + 1) & m_mask;
      m_slots[i] = static_cast<std::int32_t>(p);
    }
    return true;
  }

  std::size_t home(const VanonetVertex* v) const noexcept {
    std::uint64_t h = static_cast<std::uint64_t>(addressOf(v));
    h ^= h >> 29;
    h *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h >> 32) & m_mask;
  }

  // Where address a, between the run's lowest and highest, would stand if
  // the addresses were evenly spaced.
  static std::size_t guess(const run& in, std::uintptr_t a) noexcept {
    const std::size_t i =
        in.begin + static_cast<std::size_t>(static_cast<double>(a - in.low) * in.scale);
    return std::min(i, in.end - 1);
  }

  // The index of the entry with address a in the run, or -1: the guess,
  // then steps that double from it until a is passed, then halving.
  std::ptrdiff_t search(const run& in, std::uintptr_t a) const noexcept {
    auto at = [this](std::size_t i) { return addressOf(m_record[i].vertex); };
    const std::size_t start = guess(in, a);
    const std::uintptr_t there = at(start);
    if (there == a) return static_cast<std::ptrdiff_t>(start);
    // Bounds with at(lo) < a < at(hi), hi being at most the run's end.
    std::size_t lo;
    std::size_t hi;
    if (there < a) {
      lo = start;
      std::size_t step = 1;
      while (lo + step < in.end && at(lo + step) < a) {
        lo += step;
        step *= 2;
      }
      hi = std::min(lo + step, in.end);
      if (hi < in.end && at(hi) == a) return static_cast<std::ptrdiff_t>(hi);
    } else {
      hi = start;
      std::size_t step = 1;
      while (hi - in.begin > step && at(hi - step) > a) {
        hi -= step;
        step *= 2;
      }
      lo = hi - in.begin > step ? hi - step : in.begin;
      if (at(lo) == a) return static_cast<std::ptrdiff_t>(lo);
    }
    while (hi - lo > 1) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (at(mid) <= a)
        lo = mid;
      else
        hi = mid;
    }
    return at(lo) == a ? static_cast<std::ptrdiff_t>(lo) : -1;
  }

  std::vector<Entry>& m_record;
  Position m_position;
  way m_way = way::runs;
  run m_runs[maxRuns] = {};
  int m_runCount = 0;
  std::unique_ptr<std::int32_t[]> m_slots;
  std::size_t m_mask = 0;
};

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
    // the record of the vertex order made afresh from the list, a vertex's
    // slot is its position, so numbering them needs no memory that grows
    // with the graph.
    compactVertexOrder();
    // Every edge is in the out-edges of its source and in the in-edges of
    // its target, and in no other vertex's lists: a graph whose lists say
    // otherwise is not written. Nor is one with a vertex whose index is not
    // that of its entry, as after the vertex was inserted into another
    // graph as well: its number would be another vertex's, or none, and the
    // positions of the edges' ends could not be told from the vertices.
    std::int64_t outEntries = 0;
    std::int64_t inEntries = 0;
    for (const std::int32_t slot : m_vertexOrder) {
      const VanonetVertex* v = m_orderSlots[static_cast<std::size_t>(slot)].vertex;
      if (v->m_orderSlot != slot) return 0;
      outEntries += v->outDegree();
      inEntries += v->inDegree();
    }
    if (outEntries != m_edges.count() || inEntries != m_edges.count()) return 0;
    // Made afresh in the room the record has: slots by position.
    forgetVertexOrder();
    vertexOrder();
    // These sums do not show that every edge's ends are vertices of this
    // graph (lists changed through the vertices can make up for an end
    // deleted before its edge), so the ends are found by their addresses
    // before they are followed.
    auto positionOf = [](const VanonetVertex* v) { return v->m_orderSlot; };
    positionFinder<orderSlot, decltype(positionOf)> positions(m_orderSlots, positionOf);
    positions.prepare();
    auto text = [this, &positions](vanonetText::textOutput& out) {
      out += "directed graph\n{\n";
      for (VanonetVertex** p = m_vertices.first(); p; p = m_vertices.next()) {
        VanonetVertex* v = *p;
        out += "\n\tvertex ";
        appendInteger(out, v->m_orderSlot + 1);
        out += " {\n";
        if (!vanonetText::appendElementLines(out, *v, "\t\t", graphFormat,
                                             expressionLines::values) ||
            out.failed())
          return false;
        out += "\t}\n";
      }
      out += '\n';

      // The ends are looked up in memory that is larger than the caches:
      // for the edge a few places ahead while the edge at hand is written.
      constexpr int lookAhead = 16;
      VanonetEdge** p = m_edges.first();
      EdgeNode* ahead = m_edges.getCursor();
      for (int k = 0; k < lookAhead && ahead != nullptr; ++k) ahead = ahead->next;
      for (; p; p = m_edges.next()) {
        if (ahead != nullptr) {
          const VanonetEdge* next = *ahead->element;
          positions.prefetch(next->source());
          positions.prefetch(next->target());
          ahead = ahead->next;
        }
        VanonetEdge* e = *p;
        const std::int32_t s = positions.find(e->source());
        const std::int32_t t = positions.find(e->target());
        // An end that is no vertex of this graph has no number.
        if (s < 0 || t < 0) return false;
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
