#ifndef RUN_PLACES_H
#define RUN_PLACES_H

#include "runPage.h"

#include <string>
#include <vector>

class runRecorder;

// One layout of every vertex the recorded run ever had, with every edge it
// ever had, so that a vertex keeps its place from step to step: by the
// layout plug-in or the Graphviz engine named (empty: the choice of the
// drawing program). One place per element of the recording, in pixels;
// false with failure set when the layout cannot be made.
bool runPlaces(const runRecorder& recording, const std::string& layout,
               std::vector<runPagePlace>& places, std::string& failure);

#endif
