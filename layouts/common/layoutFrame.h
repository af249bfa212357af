#ifndef LAYOUT_FRAME_H
#define LAYOUT_FRAME_H

// What every layout plug-in shares: the entry points' linkage, the frame
// around a layout (which graphs it accepts, how it reports), and access to the
// "position" attribute of a vertex.
//
// A plug-in is handed the lxGraph part of a graph made in another library.
// Both sides compile the same graph, element and attribute classes, so the
// plug-in reads and changes the graph through the same class layouts; an
// attribute's kind is told by its type code, never by run-time type
// information, which is private to each library.

#include "Vanonet.h"
#include "eventListener.h"
#include "lxAttribute.h"
#include "lxGraph.h"
#include "textString.h"

// An entry point of a plug-in: C linkage, exported by name.
#define LAYOUT_EXPORT extern "C" __attribute__((visibility("default")))

// Events of the layouts; the first parameter is the graph as the host passed
// it, the others are null.
enum : int {
  layoutStarted = 6000,
  layoutIterationDone = 6001,
  layoutFinished = 6002
};

// The directed graph behind the host's graph pointer, or null when the
// pointer is null or the graph is of a class other than "Vanonet": such a
// graph is left alone and no event is sent for it.
Vanonet* layoutTarget(lxGraph* graph);

// Sends code with the graph as the host passed it, when there is a listener.
void layoutNotify(eventListener* listener, int code, lxGraph* graph);

// The name "position".
const textString& positionName();

// The element's attribute of that name when it is a vector of reals; null
// when it holds none of that name or one of another kind.
lxVectorAttribute* findVectorAttribute(lxElement* element,
                                       const textString& name);

// The vertex's "position" when it is a vector of reals, else null. A
// "position" of another kind is no position to the layouts: it is neither
// read nor written.
lxVectorAttribute* findPosition(lxElement* vertex);

// Component i of v, or 0.0 when v has no such component.
double componentOf(const vector<double>& v, int i);

// Makes sure v has at least count components, keeping those it has and
// adding zeros behind them, so a layout can write component count - 1 of a
// vector that came in too short.
void provideComponents(vector<double>& v, int count);

#endif
