#include "runRecorder.h"

#include "Vanonet.h"
#include "VanonetRule.h"
#include "lxAttribute.h"
#include "lxGraph.h"
#include "lxMorphism.h"
#include "lxRule.h"
#include "zeltoDebugInfo.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <utility>

namespace {

constexpr int eventRuleMatched = 2000;
constexpr int eventRuleExecuted = 2001;
constexpr int eventRewriteStep = 2002;
constexpr int eventTrace = 4000;

std::string textOf(const textString& text) {
  return text.length() > 0
             ? std::string(text.text(), static_cast<std::size_t>(text.length()))
             : std::string();
}

// The first and the last node of a list, found without moving its cursor:
// the graph and the rule application walk their lists with the cursors.
template <class T>
lxListNode<T>* headOf(lxList<T>& list) {
  lxListNode<T>* saved = list.getCursor();
  list.first();
  lxListNode<T>* head = list.getCursor();
  list.setCursor(saved);
  return head;
}
template <class T>
lxListNode<T>* tailOf(lxList<T>& list) {
  lxListNode<T>* saved = list.getCursor();
  list.last();
  lxListNode<T>* tail = list.getCursor();
  list.setCursor(saved);
  return tail;
}

void appendReal(std::string& text, double value) {
  char digits[64];
  const auto made = std::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, made.ptr);
}

// The rule behind the object a rule event carries (the whole rule object,
// a rule of the directed-graph class).
lxRule* ruleOf(void* ruleObject) {
  return static_cast<lxRule*>(static_cast<VanonetRule*>(ruleObject));
}

}  // namespace

runRecorder::runRecorder(std::size_t stepLimit, std::string topUnit)
    : m_stepLimit(stepLimit), m_topUnit(std::move(topUnit)) {}

runRecorder::~runRecorder() = default;

std::string runRecorder::attributeText(const void* object) {
  const lxAttribute& a = *static_cast<const lxAttribute*>(object);
  std::string text = textOf(a.name());
  text += " = ";
  switch (a.getType()) {
    case lxBooleanType:
      text += static_cast<const lxBooleanAttribute&>(a).value() ? "true" : "false";
      break;
    case lxIntegerType:
      text += std::to_string(static_cast<const lxIntegerAttribute&>(a).value());
      break;
    case lxRealType:
      appendReal(text, static_cast<const lxRealAttribute&>(a).value());
      break;
    case lxStringType:
      text += '"';
      text += textOf(static_cast<const lxStringAttribute&>(a).value());
      text += '"';
      break;
    case lxVectorType: {
      const vector<double>& v = static_cast<const lxVectorAttribute&>(a).value();
      text += '(';
      for (int k = 0; k < v.size(); ++k) {
        if (k > 0) text += ", ";
        appendReal(text, v[k]);
      }
      text += ')';
      break;
    }
    default:
      text += "?";
  }
  return text;
}

runRecorder::version runRecorder::versionOf(lxElement* object, std::int32_t step) {
  version made{step, textOf(object->label()), {}};
  for (lxListNode<lxAttribute*>* n = headOf(object->attributes()); n; n = n->next) {
    const lxAttribute* a = *n->element;
    const textString& name = a->name();
    // The internal attributes ("__ID__" and the like) are no part of the
    // graph a user sees.
    if (name.length() >= 4 && name.text()[0] == '_' && name.text()[1] == '_' &&
        name.text()[name.length() - 1] == '_' && name.text()[name.length() - 2] == '_')
      continue;
    made.attributes.push_back(attributeText(a));
  }
  return made;
}

std::int32_t runRecorder::identify(const void* object, bool edge,
                                   std::int32_t source, std::int32_t target,
                                   std::int32_t born) {
  const auto id = static_cast<std::int32_t>(m_elements.size());
  m_elements.push_back(element{edge, source, target, born, -1, {}});
  try {
    m_live.emplace(object, id);
  } catch (...) {
    m_elements.pop_back();
    throw;
  }
  if (edge) ++m_liveEdges; else ++m_liveVertices;
  return id;
}

std::int32_t runRecorder::idOf(const void* object) const {
  const auto found = m_live.find(object);
  return found == m_live.end() ? -1 : found->second;
}

void runRecorder::begin(lxGraph* graph) {
  if (!graph || !graph->isType("Vanonet")) return;
  Vanonet* g = static_cast<Vanonet*>(graph);
  m_live.reserve(static_cast<std::size_t>(g->vertexCount() + g->edgeCount()) * 2);
  for (lxListNode<VanonetVertex*>* n = headOf(g->vertices()); n; n = n->next) {
    const std::int32_t id = identify(*n->element, false, -1, -1, 0);
    m_elements[id].versions.push_back(versionOf(*n->element, 0));
  }
  for (lxListNode<VanonetEdge*>* n = headOf(g->edges()); n; n = n->next) {
    VanonetEdge* e = *n->element;
    const std::int32_t id = identify(e, true, idOf(e->source()), idOf(e->target()), 0);
    m_elements[id].versions.push_back(versionOf(e, 0));
  }
  m_initialVertices = m_liveVertices;
  m_initialEdges = m_liveEdges;
  m_graph = g;
  m_begun = true;
}

void runRecorder::notify(int code, void* p1, void* p2, void*, void*) {
  if (code == eventRuleExecuted) ++m_applications;
  if (!m_graph) return;
  try {
    switch (code) {
      case eventRuleMatched:
        ruleMatched(p1, static_cast<lxMorphism*>(p2));
        break;
      case eventRewriteStep:
        // An application of a rule with an empty left-hand side begins
        // here; one with an occurrence began at its match.
        if (!m_pending) beginApplication();
        break;
      case eventRuleExecuted:
        if (m_pending) ruleExecuted(p1);
        break;
      case eventTrace:
        traced(static_cast<const zeltoDebugInfo*>(p1));
        break;
      default:
        break;
    }
  } catch (const std::bad_alloc&) {
    // The recording ends with the steps recorded so far, and so does the
    // run: memory has run out for it as for any of its work.
    stopRecording(stop::memory);
    throw;
  }
}

void runRecorder::beginApplication() {
  // Something other than a rule application changed the graph since the
  // last step, or may have (a library that a call statement ran): its
  // elements cannot be followed any more.
  if (m_callRan || m_graph->vertexCount() != m_liveVertices ||
      m_graph->edgeCount() != m_liveEdges) {
    stopRecording(stop::outsideChange);
    return;
  }
  m_pending = true;
  m_current.rule.clear();
  m_current.origin = m_origin;
  m_current.matched.clear();
  m_current.deleted.clear();
  m_current.added.clear();
  m_current.changed.clear();
  m_deletedObjects.clear();
  m_deletedVertices = 0;
  m_kept.clear();
  m_keptBefore.clear();
  m_verticesBefore = m_graph->vertexCount();
  m_edgesBefore = m_graph->edgeCount();
}

void runRecorder::ruleMatched(void* ruleObject, lxMorphism* match) {
  beginApplication();
  if (!m_pending) return;
  lxRule* rule = ruleOf(ruleObject);
  m_current.rule = textOf(rule->getName());
  lxMorphism* anchor = rule->anchor();
  const auto number = static_cast<std::int32_t>(m_steps.size() + 1);
  auto note = [&](const void* object, bool keptByRule) {
    const std::int32_t id = idOf(object);
    if (id < 0) return;
    m_current.matched.push_back(id);
    if (keptByRule) {
      m_kept.push_back(kept{static_cast<const lxElement*>(object), id});
      m_keptBefore.push_back(
          versionOf(const_cast<lxElement*>(static_cast<const lxElement*>(object)), number));
    }
  };
  std::vector<VanonetVertex*> deletedVertices;
  for (lxListNode<lxPair>* n = headOf<lxPair>(*match); n; n = n->next) {
    const bool keptByRule = anchor && anchor->vertexBySource(n->element->source);
    auto* host = reinterpret_cast<VanonetVertex*>(n->element->target);
    note(host, keptByRule);
    if (!keptByRule) deletedVertices.push_back(host);
  }
  for (lxListNode<lxPair>* n = headOf(match->edgePairs()); n; n = n->next) {
    const bool keptByRule = anchor && anchor->edgeBySource(n->element->source);
    const void* host = reinterpret_cast<const void*>(n->element->target);
    note(host, keptByRule);
    if (!keptByRule) m_deletedObjects.push_back(host);
  }
  // A deleted vertex takes its edges along: those of the occurrence, and
  // for a vertex that the rule's references name, all the others.
  for (VanonetVertex* v : deletedVertices) {
    for (lxListNode<VanonetEdge*>* n = headOf(v->outEdges()); n; n = n->next)
      m_deletedObjects.push_back(*n->element);
    for (lxListNode<VanonetEdge*>* n = headOf(v->inEdges()); n; n = n->next)
      m_deletedObjects.push_back(*n->element);
  }
  std::sort(m_deletedObjects.begin(), m_deletedObjects.end());
  m_deletedObjects.erase(std::unique(m_deletedObjects.begin(), m_deletedObjects.end()),
                         m_deletedObjects.end());
  m_deletedObjects.insert(m_deletedObjects.end(), deletedVertices.begin(),
                          deletedVertices.end());
  m_deletedVertices = static_cast<std::int32_t>(deletedVertices.size());
}

void runRecorder::ruleExecuted(void* ruleObject) {
  m_pending = false;
  const auto number = static_cast<std::int32_t>(m_steps.size() + 1);
  if (ruleObject && m_current.rule.empty()) m_current.rule = textOf(ruleOf(ruleObject)->getName());
  if (!ruleObject && m_origin >= 0) m_current.rule = m_origins[m_origin].rule;
  m_current.origin = m_origin;

  // What the step deletes leaves the identities first, so that an element
  // made at the address of a deleted one is a new one.
  m_current.deleted.reserve(m_deletedObjects.size());
  std::vector<std::pair<const void*, std::int32_t>> forgotten;
  forgotten.reserve(m_deletedObjects.size());
  for (const void* object : m_deletedObjects) {
    const std::int32_t id = idOf(object);
    if (id < 0) continue;
    m_current.deleted.push_back(id);
    forgotten.emplace_back(object, id);
  }
  for (const auto& [object, id] : forgotten) {
    m_live.erase(object);
    m_elements[id].died = number;
    if (m_elements[id].edge) --m_liveEdges; else --m_liveVertices;
  }

  // What it adds stands at the ends of the lists: so many vertices and
  // edges as the counts say.
  const std::int32_t addedVertices =
      m_graph->vertexCount() - (m_verticesBefore - m_deletedVertices);
  const std::int32_t deletedEdges =
      static_cast<std::int32_t>(m_current.deleted.size()) - m_deletedVertices;
  const std::int32_t addedEdges = m_graph->edgeCount() - (m_edgesBefore - deletedEdges);
  // The new edges, from the end of the edge list; the new vertices are
  // the ends of new edges that have no identity, or, for a vertex that no
  // new edge touches, found at the end of the vertex list (which the
  // graph may first have to put in order, so it is walked only then).
  std::vector<VanonetEdge*> madeEdges;
  if (addedEdges > 0) {
    lxListNode<VanonetEdge*>* n = tailOf(m_graph->edges());
    for (std::int32_t k = 0; k < addedEdges && n; ++k, n = n->previous) madeEdges.push_back(*n->element);
    std::reverse(madeEdges.begin(), madeEdges.end());
  }
  std::vector<VanonetVertex*> madeVertices;
  if (addedVertices > 0) {
    for (VanonetEdge* e : madeEdges)
      for (VanonetVertex* end : {e->source(), e->target()})
        if (idOf(end) < 0 && std::find(madeVertices.begin(), madeVertices.end(), end) == madeVertices.end())
          madeVertices.push_back(end);
    if (madeVertices.size() != static_cast<std::size_t>(addedVertices)) {
      madeVertices.clear();
      lxListNode<VanonetVertex*>* n = tailOf(m_graph->vertices());
      for (std::int32_t k = 0; k < addedVertices && n; ++k, n = n->previous) madeVertices.push_back(*n->element);
      std::reverse(madeVertices.begin(), madeVertices.end());
    }
  }
  for (VanonetVertex* v : madeVertices) {
    const std::int32_t id = identify(v, false, -1, -1, number);
    m_elements[id].versions.push_back(versionOf(v, number));
    m_current.added.push_back(id);
  }
  for (VanonetEdge* e : madeEdges) {
    const std::int32_t id = identify(e, true, idOf(e->source()), idOf(e->target()), number);
    m_elements[id].versions.push_back(versionOf(e, number));
    m_current.added.push_back(id);
  }

  // The kept elements whose label or attributes the step changed.
  for (std::size_t k = 0; k < m_kept.size(); ++k) {
    // A kept edge whose end the rule deletes goes with that end.
    if (m_elements[m_kept[k].id].died >= 0) continue;
    version now = versionOf(const_cast<lxElement*>(m_kept[k].object), number);
    if (now.label == m_keptBefore[k].label && now.attributes == m_keptBefore[k].attributes)
      continue;
    m_elements[m_kept[k].id].versions.push_back(std::move(now));
    m_current.changed.push_back(m_kept[k].id);
  }
  m_current.vertices = m_liveVertices;
  m_current.edges = m_liveEdges;
  m_steps.push_back(std::move(m_current));
  m_current = runRecorder::step{};
  if (m_steps.size() >= m_stepLimit) stopRecording(stop::stepLimit);
}

void runRecorder::traced(const zeltoDebugInfo* record) {
  if (!record) return;
  switch (record->code()) {
    case zeltoDebugInfo::unitTarget:
      m_nextUnit = textOf(record->name());
      break;
    case zeltoDebugInfo::call:
      // A library gets the graph: what it changes is no rule application.
      m_callRan = true;
      break;
    case zeltoDebugInfo::unitStart: {
      const std::string file = textOf(record->file());
      const bool known = std::any_of(m_units.begin(), m_units.end(), [&](const unitText& u) {
        return u.start == record->start() && u.end == record->end() && u.file == file;
      });
      if (!known)
        m_units.push_back(unitText{file, record->start(), record->end(),
                                   m_nextUnit.empty() ? m_topUnit : m_nextUnit});
      m_nextUnit.clear();
      break;
    }
    case zeltoDebugInfo::ruleTarget: {
      const auto found = m_originOf.find(record);
      if (found != m_originOf.end()) {
        m_origin = found->second;
        break;
      }
      // The unit whose name stands last before the statement in its file:
      // units do not nest in the text, and the unit of a statement that
      // runs has started, so its record has been seen.
      const std::string file = textOf(record->file());
      const unitText* within = nullptr;
      for (const unitText& u : m_units) {
        if (u.file != file || u.start > record->start()) continue;
        if (!within || u.start > within->start) within = &u;
      }
      m_origins.push_back(origin{within ? within->name : m_topUnit, textOf(record->name()),
                                 record->line(), file});
      m_origin = static_cast<std::int32_t>(m_origins.size() - 1);
      m_originOf.emplace(record, m_origin);
      break;
    }
    default:
      break;
  }
}

void runRecorder::stopRecording(stop why) {
  m_stop = why;
  m_stoppedAfter = m_steps.size();
  m_graph = nullptr;
  m_pending = false;
  // What only the recording in progress needed goes now.
  std::unordered_map<const void*, std::int32_t>().swap(m_live);
  std::unordered_map<const zeltoDebugInfo*, std::int32_t>().swap(m_originOf);
  m_current = runRecorder::step{};
  std::vector<const void*>().swap(m_deletedObjects);
  std::vector<kept>().swap(m_kept);
  std::vector<version>().swap(m_keptBefore);
}

int runRecorder::finish(lxGraph* graph) {
  if (!m_begun || !graph || !graph->isType("Vanonet")) return 1;
  // A library that a call statement ran after the last step may have
  // changed the graph, which the steps then do not show.
  if (m_stop == stop::none && m_graph &&
      (m_callRan || m_graph->vertexCount() != m_liveVertices ||
       m_graph->edgeCount() != m_liveEdges))
    stopRecording(stop::outsideChange);
  // A run that ended just at the step limit has no step left unrecorded.
  if (m_stop == stop::stepLimit && m_applications == m_steps.size()) m_stop = stop::none;
  if (m_stop == stop::none) return 1;
  // The terminal graph replaces the graph of the last recorded step: the
  // run went on unrecorded, so none of its elements can be told apart from
  // a new one.
  Vanonet* g = static_cast<Vanonet*>(graph);
  const std::size_t elementsBefore = m_elements.size();
  try {
    const auto frame = static_cast<std::int32_t>(m_steps.size() + 1);
    step last{};
    last.origin = -1;
    for (std::size_t id = 0; id < elementsBefore; ++id) {
      if (m_elements[id].died >= 0) continue;
      last.deleted.push_back(static_cast<std::int32_t>(id));
    }
    std::unordered_map<const void*, std::int32_t> ids;
    ids.reserve(static_cast<std::size_t>(g->vertexCount() + g->edgeCount()) * 2);
    m_live.swap(ids);
    m_liveVertices = m_liveEdges = 0;
    for (lxListNode<VanonetVertex*>* n = headOf(g->vertices()); n; n = n->next) {
      const std::int32_t id = identify(*n->element, false, -1, -1, frame);
      m_elements[id].versions.push_back(versionOf(*n->element, frame));
      last.added.push_back(id);
    }
    for (lxListNode<VanonetEdge*>* n = headOf(g->edges()); n; n = n->next) {
      VanonetEdge* e = *n->element;
      const std::int32_t id =
          identify(e, true, idOf(e->source()), idOf(e->target()), frame);
      m_elements[id].versions.push_back(versionOf(e, frame));
      last.added.push_back(id);
    }
    last.vertices = m_liveVertices;
    last.edges = m_liveEdges;
    m_steps.push_back(std::move(last));
    for (std::int32_t id : m_steps.back().deleted) m_elements[static_cast<std::size_t>(id)].died = frame;
    m_terminalFrame = true;
    std::unordered_map<const void*, std::int32_t>().swap(m_live);
    return 1;
  } catch (const std::bad_alloc&) {
    m_elements.resize(elementsBefore);
    std::unordered_map<const void*, std::int32_t>().swap(m_live);
    return 0;
  }
}
