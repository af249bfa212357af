#include "VanonetEdge.h"

VanonetEdge::VanonetEdge(VanonetVertex* s, VanonetVertex* t)
    : lxEdge(textString("VanonetEdge")), m_source(s), m_target(t) {}

VanonetEdge::~VanonetEdge() = default;
