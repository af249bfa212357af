#ifndef VIEW_GRAPH_SOURCE_H
#define VIEW_GRAPH_SOURCE_H

#include <string>

class lxGraph;

// Finds and reads a graph exactly as ZELTOcpu reads its initial graph: the
// file is name + "." + the value of VanonetEXTGRAPH, read through the
// graph-class handler Vanonet.gc found along zeltoGraphClasses. The new
// graph belongs to the caller, who deletes it through its virtual destructor
// while the handler is still loaded (before the process ends).
//
// Null when it cannot be had; failure then holds one line that names the
// file tried and why: the handler could not be bound, the file cannot be
// opened (the system's reason), it is no graph of the text format (the
// report of the place where the reading stopped has gone to zeltoMessages
// before), or the handler made a graph of another class than "Vanonet". Memory that runs out throws std::bad_alloc.
lxGraph* viewLoadGraph(const char* name, std::string& failure);

#endif
