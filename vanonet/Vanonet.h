#ifndef VANONET_H
#define VANONET_H

#include "VanonetEdge.h"
#include "VanonetIndex.h"
#include "VanonetScanner.h"
#include "VanonetVertex.h"
#include "exprParser.h"
#include "lxGraph.h"
#include "lxList.h"
#include "lxMorphism.h"
#include "lxShuffleOrder.h"
#include "textString.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class eventListener;
class lxAttribute;
class lxElement;
class lxMorphism;
class lxRule;

// The grammar and the token specification of the graph text format, as
// the graph's parser compiles them.
extern const char* const VanonetGraphGrammar;
extern const char* const VanonetGraphTokens;

// One entry of a rewrite's neighbour list: the referenceable left-hand
// vertex whose image's neighbours are kept, and the host vertices that were
// the sources of the image's in-edges and the targets of its out-edges. The
// lists do not own the vertices.
struct neighbourRecord {
  VanonetVertex* leftVertex = nullptr;
  lxList<VanonetVertex*> sources;
  lxList<VanonetVertex*> targets;
};

// The working state of one rewrite: the plan, which holds everything the
// rewrite works out before it changes the host graph (what goes, what stands
// for each right-hand element, the values to pass on, and every element, list
// entry and label that the graph will take, made in advance), and what the
// rewrite keeps while it changes the graph. Each call of Vanonet::rewrite has
// a state of its own, which no other call can reach, so a rewrite that a
// listener starts during another one is a rewrite like any other. A graph
// keeps the states of the rewrites that have ended, emptied, for the next
// ones, so their storage is reused.
struct rewriteState {
  using VertexNode = lxListNode<VanonetVertex*>;
  using EdgeNode = lxListNode<VanonetEdge*>;
  using AttributeNode = lxListNode<lxAttribute*>;

  // An element to delete, with its entry of the graph's vertex or edge
  // list, found when the plan was made.
  struct deletedVertex {
    VanonetVertex* vertex;
    VertexNode* node;
  };
  struct deletedEdge {
    VanonetEdge* edge;
    EdgeNode* node;
  };
  // What a right-hand vertex or edge becomes: the host vertex (for a
  // right-hand vertex) or edge (for a right-hand edge) that stands for it
  // when the interface keeps it, else null (it is made; the other one is
  // always null); where its values end among the values; and whether it is
  // kept and takes a label (the next of the labels). A kept element may be
  // gone when it is read (see Vanonet::removedSince): it is followed only
  // once the graph's record of removals says it is still there.
  struct rightImage {
    VanonetVertex* vertex;
    VanonetEdge* edge;
    std::size_t valuesEnd;
    bool relabel;
  };
  // A vertex made for a right-hand vertex, with the entry of the vertex
  // list that will hold it; null once the graph has taken it over.
  struct madeVertex {
    VanonetVertex* vertex;
    VertexNode* node;
  };
  // An edge made for a right-hand edge or a reference, with its entries of
  // the edge list and of its ends' incidence lists; null once the graph
  // has taken it over.
  struct madeEdge {
    VanonetEdge* edge;
    EdgeNode* node;
    EdgeNode* outNode;
    EdgeNode* inNode;
  };

  rewriteState() = default;
  rewriteState(const rewriteState&) = delete;
  rewriteState& operator=(const rewriteState&) = delete;
  ~rewriteState() {
    clear(0);
    for (lxAttribute* value : spareValues) delete value;
  }

  // Empties the state, deleting every value, element and entry that the
  // graph has not taken over. The vectors and madeFor keep their storage
  // for the next rewrites, unless it is much larger than this rewrite
  // needed or than room entries.
  void clear(std::size_t room) noexcept;

  // Whether a listener hears of the intermediate step (one is given and
  // the rule has no references): it may then change the graph before the
  // changes are made. Set by the plan, read by the carry-out.
  bool told = false;

  // The images of the left-hand edges and vertices outside the interface,
  // in the left-hand lists' order.
  std::vector<deletedEdge> deletedEdges;
  std::vector<deletedVertex> deletedVertices;
  // One entry for each right-hand vertex, then each right-hand edge, in
  // list order; the first rightVertices are the vertices'.
  std::vector<rightImage> images;
  std::size_t rightVertices = 0;
  // For each right-hand edge that is made, in list order: its source's and
  // its target's host vertex when the interface keeps that end, else null
  // (the end is made).
  std::vector<VanonetVertex*> edgeEnds;
  // The labels that kept elements take, in the order of the images: the
  // first labelCount entries. A kept element takes its label by exchange,
  // so the entries hold texts of former labels for the next rewrites to
  // write over; a text of the same length needs no memory then.
  std::vector<textString> labels;
  std::size_t labelCount = 0;
  // The most entries kept from one rewrite to the next.
  static constexpr std::size_t keptLabels = 64;
  // The attributes that the right-hand vertices, then the right-hand edges,
  // pass on, one after the other (a null entry has been passed on). A made
  // element takes its values when it is made.
  std::vector<lxAttribute*> values;
  // Values that kept elements took over, given up by their attributes,
  // whose storage the next rewrites' values take (at most keptValues; room
  // for them is made by the plan, so giving one up needs no memory).
  std::vector<lxAttribute*> spareValues;
  static constexpr std::size_t keptValues = 16;
  // For each value of a kept element, in that order, when no listener
  // hears of the intermediate step: the attribute of the element that had
  // the value's name when the plan was made, or null.
  std::vector<lxAttribute*> takers;
  // List entries for the values that kept elements append.
  std::vector<AttributeNode*> attributeNodes;
  // The elements the rewrite adds, in the order the graph takes them: the
  // vertices and the edges made for the right-hand side, in its lists'
  // order, then the edges of the references.
  std::vector<madeVertex> madeVertices;
  std::vector<madeEdge> madeEdges;
  // The vertex made for each new right-hand vertex, found by the
  // right-hand vertex itself, as the reference table names it.
  VanonetIndex<VanonetVertex*> madeFor;
  // The neighbour list: one record per entry of the rule's reference table.
  lxList<neighbourRecord> neighbours;
  // The edges still at the vertices being deleted (room made in advance).
  std::vector<VanonetEdge*> loose;
  // The vertices whose out-edge indexes gain room for the new edges, and
  // how many each gains.
  VanonetIndex<std::int32_t> gains;
  std::vector<VanonetVertex*> gainers;
  // The graph's count of removals made while a listener was told (see
  // Vanonet::removedSince) when the plan was made: the elements the plan
  // names were all in the graph then.
  std::uint64_t since = 0;
  // The next spare state of the graph.
  rewriteState* nextSpare = nullptr;
};

// The working storage of one match search, and the match that a randomised
// application fills: by level of the search (the position of the pattern
// vertex being paired), the candidate host vertices with their positions in
// the host's vertex list. Like the states of the rewrites, a graph keeps
// the states of the searches that have ended for the next ones, so a run
// that applies rules again and again reuses their storage (the match keeps
// the nodes of its pairs); each search, and each application, holds a state
// of its own, so one that starts while another runs (a listener's, or a
// condition's) cannot disturb it.
struct searchState {
  searchState() = default;
  searchState(const searchState&) = delete;
  searchState& operator=(const searchState&) = delete;

  // Empties the state for the next search. A level's storage is kept unless
  // it is larger than room, which the size of the graph gives.
  void clear(std::size_t room) noexcept;

  lxMorphism match;
  std::vector<std::vector<std::pair<std::int32_t, VanonetVertex*>>> candidates;
  // The next spare state of the graph.
  searchState* nextSpare = nullptr;
};

class Vanonet;

// The vertex list of a graph: a list that remembers when its own operations
// reordered it (a sort or a shuffle called on it directly), so that the
// graph knows its record of the order no longer holds; and whose nodes the
// graph may leave linked in an older order than its record's after a
// shuffle (see Vanonet): the list then has the graph link them before any of
// its operations reads them, whoever calls it.
class VanonetVertexList : public lxList<VanonetVertex*> {
 public:
  explicit VanonetVertexList(Vanonet& graph) : m_graph(graph) {}
  VanonetVertexList(const VanonetVertexList&) = delete;
  VanonetVertexList& operator=(const VanonetVertexList&) = delete;

  bool reordered() const { return m_reordered; }
  void forgetReordering() { m_reordered = false; }
  // Puts the cursor where removing the head leaves it.
  void setCursorBeforeFirst() { setCursor(beforeFirstMark()); }

  using lxList<VanonetVertex*>::dropPendingOrder;
  using lxList<VanonetVertex*>::linkAtTail;
  using lxList<VanonetVertex*>::linksPending;
  using lxList<VanonetVertex*>::markLinksPending;
  using lxList<VanonetVertex*>::settleLinks;
  using lxList<VanonetVertex*>::unlinkPendingNode;

 protected:
  void orderChanged() override { m_reordered = true; }
  // Links the nodes in the order of the graph's record.
  void linkPendingOrder() noexcept override;

 private:
  Vanonet& m_graph;
  bool m_reordered = false;
};

// A directed graph whose vertices and edges carry a label and typed
// attributes. Parallel edges and loops are allowed. The graph owns its
// vertices and edges; the vertex and edge lists keep the order of insertion,
// which is the order of every walk and of the saved file.
//
// A Vanonet is at once a parser of the graph text format (load) and a graph
// in the sense of lxGraph; everything outside the handler sees only its
// lxGraph part.
//
// The graph keeps an index from each of its vertices and edges to its entry
// in the vertex or edge list, so membership tests, edge removal and vertex
// deletion do not walk the lists. Each index is made on its first use. The lists may be walked freely with their
// cursors and the vertex list may be sorted and shuffled in place (lxList
// keeps its nodes); elements are added and removed only through the
// operations below. Code that rebuilds the vertex list in another way calls
// rebuildIndex afterwards.
//
// The graph also keeps a record of the vertex list's order. Every vertex
// has a number of its own in the graph, its slot, which it keeps while it
// is here (the slot of a deleted vertex goes to the next vertex added): the
// record lists the slots in list order, and for each slot the graph keeps
// its vertex, its list node and the position of the slot in the record.
// Appending a vertex appends an entry and deleting one empties its entry,
// so the positions keep following the list order; a reordering of the list
// that does not go through shuffleVertices (a sort or shuffle called on the
// list, rebuildIndex) makes the graph record the order afresh when it next
// needs it. The record gives shuffleVertices the order without a walk of
// the list, and the match search the list order of any set of vertices.
// A shuffle permutes the slots and their positions, which lie together in
// little memory, and touches no vertex. Nor does it touch the list nodes:
// their links are made to follow the record only when something is about
// to walk the list or look at its cursor (see relinkVertices). Until then
// the nodes stay linked in an older order, which only this class sees: the
// list's cursor is on its pending mark meanwhile, so every operation of the
// list that reads its links or its cursor, by whoever holds it, relinks the
// nodes first, as every operation here that relies on the list's order
// does; every walk, save, copy and search sees the order of the record.
//
// The indexes, the vertices' out-edge indexes and the record of the order
// only speed things up: when one cannot have the memory it needs as an
// element is added, it is dropped (or marked out of date) and made afresh
// when next needed, so an addition never fails half-way. A rule
// application makes in advance all the memory its changes need (see
// VanonetRewrite.cpp).
class Vanonet : public exprParser, public lxGraph {
 public:
  // An empty graph, ready to read the graph format.
  Vanonet();
  // Clears the graph (as clear), then destroys the members.
  ~Vanonet() override;

  // lxGraph operations.

  // A new graph with copies of all vertices and edges (labels and attribute
  // clones), as its lxGraph part; null when an edge end is not a vertex of
  // this graph, or when memory cannot be had for a vertex or an edge (an
  // attribute that cannot be had throws std::bad_alloc). This graph is
  // unchanged apart from its lists' cursors.
  lxGraph* clone() override;
  // Destroys every vertex, then every edge, and empties both lists. The
  // storage kept for the next rule applications goes as well.
  void clear() override;
  // 1 when the graph has no vertex and no edge, else 0.
  int isEmpty() override;
  // Writes the graph in the graph format: 1 when the whole file was
  // written and closed, else 0 (see save in VanonetFormat.cpp).
  int save(const textString& fileName) override;

  // Reading.

  // Reads the file into the graph: 1 when the whole graph was read; else 0
  // after two report lines on zeltoMessages. Memory that cannot be had
  // during the read throws std::bad_alloc; the graph is then to be
  // discarded, as after a read that gave 0.
  int load(const textString& fileName);
  // The semantic actions of the graph format.
  int action(int n) override;

  // Vertices and edges.

  // The vertex list. Its operations see the order of the record, also
  // through a reference kept across shuffles.
  lxList<VanonetVertex*>& vertices() { return m_vertices; }
  lxList<VanonetEdge*>& edges() { return m_edges; }
  std::int32_t vertexCount() const { return m_vertices.count(); }
  std::int32_t edgeCount() const { return m_edges.count(); }

  // A new unlabelled vertex without attributes, appended to the vertices;
  // null, or std::bad_alloc, when memory cannot be had (nothing changes).
  VanonetVertex* addVertex();
  // Appends v (1); 0 and nothing changes when v is null or already here.
  int insertVertex(VanonetVertex* v);
  // Removes v from the vertices and destroys it (1); 0 when v is not a
  // vertex of this graph. The edges of v are not touched: the caller
  // removes them first. Throws std::bad_alloc, with nothing changed, when
  // memory cannot be had for the index of the vertex list (made on first
  // use) or, while a listener of a rule application is told of an event,
  // for the record of the removal (see tell).
  int deleteVertex(VanonetVertex* v);
  // A new unlabelled edge from s to t, appended to the edges, to s's
  // out-edges and to t's in-edges. Null when s or t is not a vertex of this
  // graph; null, or std::bad_alloc, when memory cannot be had (nothing
  // changes then either).
  VanonetEdge* addEdge(VanonetVertex* s, VanonetVertex* t);
  // Removes e from the edges and from the incidence lists of those of its
  // ends that are still vertices of this graph (both entries of a loop),
  // then destroys it (1); 0 when e is not an edge of this graph. Throws
  // std::bad_alloc, with nothing changed, when memory cannot be had for
  // the indexes of the lists (made on first use) or, while a listener of a
  // rule application is told of an event, for the record of the removal
  // (see tell).
  int removeEdge(VanonetEdge* e);
  // The first vertex (edge), in list order, holding an attribute of a's
  // name that equals a (same name, type and value); null when none.
  VanonetVertex* findVertexByAttribute(const lxAttribute* a);
  VanonetEdge* findEdgeByAttribute(const lxAttribute* a);
  // 1 when v (e) is a vertex (edge) of this graph. The pointer is only
  // compared, never followed, so it may be that of a destroyed element.
  int containsVertex(const VanonetVertex* v) const;
  int containsEdge(const VanonetEdge* e) const;

  // Rebuilds the index of the vertex and edge lists from the lists.
  void rebuildIndex();

  // Puts the vertex list in a random order, exactly as vertices().shuffle()
  // does (the generator reseeded from the clock, the same draws, the same
  // permutation, the cursor null afterwards), working on the record of the
  // order instead of the list; the list nodes are linked in the new order
  // when the list is next walked. When memory cannot be had (std::bad_alloc)
  // the graph and its record are as they were, and the generator is
  // reseeded but has drawn nothing.
  void shuffleVertices();

  // Rule matching (VanonetMatch.cpp). The searches reorder the rule's
  // left-hand vertex list, and findMatch with shuffle set permutes this
  // graph's vertex list. A search that cannot have the memory it needs
  // throws std::bad_alloc, leaving a match it fills as after a search that
  // found nothing; it never answers 0 for want of memory.

  // Fills match with an occurrence of the rule's left-hand side that passes
  // the dangling condition and the application condition: 1, or 0 (match
  // empty). Shuffle non-zero permutes the vertex list at random first.
  int findMatch(lxRule* rule, lxMorphism* match, std::int32_t shuffle) override;
  // Completes a match whose vertex pairs are given in advance: 1, or 0.
  int completeMatch(lxRule* rule, lxMorphism* match) override;
  // 1 when a vertex that the rule deletes (not kept by the interface and
  // not referenceable) has an edge here that is no image of the match.
  int violatesDanglingCondition(lxRule* rule, lxMorphism* match);
  // Every occurrence of the pattern (labels "*" match any), in the order of
  // the enumerating search, without dangling or condition tests.
  lxList<lxMorphism> findAllMatches(Vanonet* left);
  // 1 when this graph and the template are isomorphic (labels equal).
  int isIsomorphic(Vanonet* templateGraph);
  // The first occurrence of the pattern in match: 1, or 0.
  int matchSubgraph(Vanonet* pattern, lxMorphism* match);

  // Rule application (VanonetRewrite.cpp): apply statuses 0 to 7, or
  // std::bad_alloc when memory runs out, the graph as it was (in mode 2,
  // with the occurrences rewritten before, each whole).
  int applyRuleAt(lxRule* rule, lxMorphism* match,
                  eventListener* listener) override;
  int applyRule(lxRule* rule, std::int32_t mode,
                eventListener* listener) override;

 private:
  friend class VanonetSearch;
  friend class VanonetVertexList;

  // The steps of a rewrite (VanonetRewrite.cpp): 1 done, 0 failed.
  // The rule is a rule of the directed-graph class, seen as its lxRule
  // part: this code is compiled into the layout plug-ins as well, which
  // have no rule class.
  int applyAtMatch(lxRule* rule, lxMorphism* match, eventListener* listener);
  // Takes a state of its own for the rewrite (a spare one, or a new one)
  // and gives it back emptied when the rewrite ends, however it ends. What a
  // listener throws at the intermediate step is passed on once the rewrite
  // is complete.
  int rewrite(lxRule* rule, lxMorphism* match, eventListener* listener);
  // The two halves of rewrite: planRewrite works out in the state
  // everything that can fail and makes everything the changes need,
  // changing nothing in the graph but the room of its indexes (1; 0, or
  // std::bad_alloc, when the rewrite cannot be made; listened: a listener
  // is given, which hears of the intermediate step unless the rule has
  // references). carryOutRewrite then changes the graph as planned and
  // cannot fail; listenerError receives what a listener threw at the
  // intermediate step.
  int planRewrite(lxRule* rule, lxMorphism* match, rewriteState& state,
                  bool listened);
  void carryOutRewrite(rewriteState& state, eventListener* listener,
                       std::exception_ptr& listenerError);
  // Fills the state's neighbour list: 1, or 0 with the list empty.
  int collectNeighbours(lxRule* rule, lxMorphism* match, rewriteState& state);
  // The record of the state's neighbour list for that left-hand vertex, or
  // null.
  neighbourRecord* findNeighbourRecord(rewriteState& state,
                                       const VanonetVertex* leftVertex);

  // A rewrite's state: the latest spare one, or a new one (std::bad_alloc).
  rewriteState* takeState();
  // Empties the state and keeps it for the next rewrite, with storage for
  // about as many entries as the graph has elements.
  void giveBack(rewriteState* state) noexcept;
  // Deletes the spare states.
  void dropSpareStates() noexcept;
  // The same for the states of match searches (VanonetMatch.cpp).
  searchState* takeSearchState();
  void giveBack(searchState* state) noexcept;
  void dropSpareSearchStates() noexcept;

  // Tells the listener of an event of a rule application. A listener may
  // change the graph meanwhile, even apply rules to it: every element
  // removed from the graph while it is told is recorded with the count of
  // such removals, until the last application with a listener ends, so an
  // application learns which of the elements it holds on to have gone
  // without following a pointer that may have been freed, or even given
  // to a new element since.
  void tell(eventListener* listener, int code, void* p1, void* p2);
  // Count the rule applications with a listener (none when listener is
  // null) from their start to their end, however they end: while one runs,
  // the graph records what a listener removes (see tell), and the record
  // goes when the last of them ends.
  void beginListened(eventListener* listener);
  void endListened(eventListener* listener) noexcept;
  // Records the element as it leaves the graph while a listener is told;
  // throws std::bad_alloc, before anything changes, when the record cannot
  // grow (a rewrite makes the room it needs in advance).
  void noteRemoval(const void* element);
  // Whether the element, in the graph when the count of recorded removals
  // was since, has been removed while a listener was told.
  bool removedSince(const void* element, std::uint64_t since) const;
  // Whether a host element of the occurrence has been removed so.
  bool occurrenceLost(lxMorphism& match, std::uint64_t since) const;
  // Tells the listener that the occurrence (whose elements were all in the
  // graph when the count of recorded removals was since) is about to be
  // rewritten, and finds out whether it still may be: 0; 5 when it lost an
  // element meanwhile; 4 when it no longer passes the dangling condition,
  // because an edge was joined to a vertex that the rule deletes.
  int announce(lxRule* rule, lxMorphism* match, eventListener* listener,
               std::uint64_t since);

  using VertexNode = lxListNode<VanonetVertex*>;
  using EdgeNode = lxListNode<VanonetEdge*>;

  // The list node of a vertex of this graph (null when it is none),
  // checked against the list: when a sort has moved the vertices between
  // the nodes, the index is rebuilt first.
  VertexNode* vertexNode(const VanonetVertex* v);
  EdgeNode* edgeNode(const VanonetEdge* e);
  // The record of the vertex order (see the class comment): the slots in
  // list order, an emptied entry (-1) for each vertex deleted since the
  // record was last compacted; and what each slot stands for: its vertex
  // and list node, both null when the slot is free.
  struct orderSlot {
    VertexNode* node;
    VanonetVertex* vertex;
  };
  static constexpr std::int32_t noSlot = -1;
  // The record, made afresh from the list first when it does not hold.
  const std::vector<std::int32_t>& vertexOrder();
  // The vertex of the entry at position k of the record, null for an
  // emptied entry. Only meaningful right after vertexOrder.
  VanonetVertex* orderedVertex(std::size_t k) const {
    const std::int32_t slot = m_vertexOrder[k];
    return slot < 0 ? nullptr : m_orderSlots[static_cast<std::size_t>(slot)].vertex;
  }
  // The slot of v, or noSlot when v has none here (it is no vertex of this
  // graph).
  std::int32_t slotOf(const VanonetVertex* v) const;
  // The index of v's entry in the record, or -1 when v has none (it is no
  // vertex of this graph). Only meaningful right after vertexOrder.
  std::int32_t orderIndexOf(const VanonetVertex* v) const;
  // Brings the record up to date (as vertexOrder) and removes its emptied
  // entries, so that the index of each vertex's entry is its position in
  // the vertex list, counted from 0. Needs memory only to make the record
  // afresh when it has less room than the vertices; throws std::bad_alloc
  // when that cannot be had, with the record out of date as before.
  void compactVertexOrder();
  // Makes the record afresh from the list the next time it is needed. The
  // list nodes must follow the record when it is forgotten.
  void forgetVertexOrder() noexcept { m_orderStale = true; }
  // Links the list nodes in the order of the record when a shuffle left
  // them in an older one, and puts the cursor where the list operations
  // since the shuffle would have left it. Needs no memory.
  void relinkVertices() noexcept { m_vertices.settleLinks(); }
  void linkInRecordOrder() noexcept;
  // Removes the node of a vertex from the list while the nodes do not
  // follow the record: it is unlinked where it is, and the cursor is put
  // where removing it from the list in the record's order would leave it
  // (entry is the vertex's emptied entry in the record).
  void removeUnlinkedNode(VertexNode* node, std::int32_t entry) noexcept;
  // A slot for a vertex being appended, with room for its entry in the
  // record, taken from the free slots or added; noSlot when memory cannot
  // be had (nothing changes then).
  std::int32_t takeSlot(VanonetVertex* v, VertexNode* node) noexcept;

  // addEdge for ends known to be vertices of this graph.
  VanonetEdge* attachEdge(VanonetVertex* s, VanonetVertex* t);
  // insertVertex for a vertex known not to be here.
  int appendVertex(VanonetVertex* v);
  // Appends a vertex known not to be here, with its list entry made in
  // advance (a detached node holding it); needs no memory, cannot fail.
  void linkVertex(VertexNode* node) noexcept;
  // Appends an edge whose ends are vertices of this graph to the edges and
  // to its ends' incidence lists, with the three list entries made in
  // advance; needs no memory, cannot fail.
  void linkEdge(EdgeNode* node, EdgeNode* outNode, EdgeNode* inNode) noexcept;
  // deleteVertex and removeEdge with the element's list entry found
  // before: it is not looked up again. The entry must still be the
  // element's (entries stay with their elements as others are added and
  // removed; a sort moves the vertices between them), and the indexes of
  // both lists must be up to date. An element that is no longer here (one
  // named twice) is left alone. Recording the removal while a listener is
  // told may throw std::bad_alloc before anything changes.
  void unlinkVertex(VanonetVertex* v, VertexNode* node);
  void unlinkEdge(VanonetEdge* e, EdgeNode* node);
  // What is left of a removal once the element has left the index and its
  // removal is recorded: the record of the order, the incidence lists (the
  // index of the vertices being up to date), the list entry, the element
  // itself.
  void dropVertex(VanonetVertex* v, VertexNode* node) noexcept;
  void dropEdge(VanonetEdge* e, EdgeNode* node) noexcept;
  // Makes room for the given numbers of vertices and edges in the indexes
  // and the record of the vertex order, so that adding them needs no
  // memory there; throws std::bad_alloc.
  void reserveRoom(std::size_t vertices, std::size_t edges);
  // Build the index of the vertex (edge) list unless it is up to date.
  void indexVertices() const;
  void indexEdges() const;

  // The first vertex read with the given number, or null; enters v as that
  // vertex when there is none yet (v may be null for a lookup only).
  VanonetVertex* numberedVertex(std::int32_t number, VanonetVertex* v);

  // Reading helpers (VanonetFormat.cpp).
  int addReadAttribute(lxAttribute* attribute);
  int stopReading();
  void reportReadError(const textString& fileName, int position);

  VanonetScanner m_scanner;
  lxElement* m_currentElement = nullptr;
  lxList<double> m_vectorValues;
  textString m_vectorName;
  VanonetVertexList m_vertices;
  lxList<VanonetEdge*> m_edges;

  // Index of the list entries, each valid while its flag is set.
  mutable VanonetIndex<VertexNode*> m_vertexIndex;
  mutable VanonetIndex<EdgeNode*> m_edgeIndex;
  mutable bool m_verticesIndexed = false;
  mutable bool m_edgesIndexed = false;

  // The record of the vertex order: the slots in list order; by slot, the
  // vertex and node, and the position of the slot's entry in the record (for
  // a free slot, the next free slot instead, the first being m_freeSlot);
  // the number of emptied entries in the record and whether a change that
  // bypassed it left it out of date. The working array and the memory of
  // the draws of shuffleVertices, kept from one shuffle to the next. clear
  // gives them all back.
  std::vector<std::int32_t> m_vertexOrder;
  std::vector<orderSlot> m_orderSlots;
  std::vector<std::int32_t> m_orderPositions;
  std::int32_t m_freeSlot = noSlot;
  std::size_t m_orderGaps = 0;
  bool m_orderStale = false;
  std::vector<std::int32_t> m_shuffledOrder;
  lxShuffleScratch m_shuffleScratch;
  // While the list nodes are linked in an older order than the record's
  // (the list's links are pending: only ever after a shuffle, the record
  // then up to date), where the cursor goes when they are relinked: null
  // when cursorEntry is negative, else onto the last vertex before that
  // entry of the record (the entry of the vertex removed last), or before
  // the first one.
  std::int32_t m_cursorEntry = -1;

  // Reading state: the first vertex read with each number (in place of the
  // temporary "__ID__" attributes), small non-negative numbers by position
  // and the others by hashing; and the line where an action stopped the
  // read.
  std::vector<VanonetVertex*> m_smallNumbers;
  std::unordered_map<std::int32_t, VanonetVertex*> m_otherNumbers;
  int m_stopLine = 1;
  // The attribute names of the element being read once it holds many
  // attributes, so that a second attribute of a name is found without
  // walking the attribute list (m_namesOf is that element, or null).
  std::unordered_set<std::string> m_names;
  const lxElement* m_namesOf = nullptr;

  // The states of the rewrites that have ended, for the next ones (a
  // stack linked through rewriteState::nextSpare; made at the first
  // rewrite: most graphs, those of rules and of conditions' templates, are
  // never rewritten). A rewrite in progress holds its own state, which is
  // not here. The graph deletes them when it goes.
  rewriteState* m_spareStates = nullptr;
  // The same for the states of the match searches that have ended.
  searchState* m_spareSearchStates = nullptr;
  // The rule applications with a listener in progress, the events being
  // told, and the record of the removals made meanwhile (see tell): the
  // count of them, the count when the graph was last cleared while telling
  // (0 when it was not), and the last count at which each element went.
  int m_listenedApplications = 0;
  int m_telling = 0;
  std::uint64_t m_removals = 0;
  std::uint64_t m_clearedAt = 0;
  VanonetIndex<std::uint64_t> m_removedWhileTelling;
};

#endif
