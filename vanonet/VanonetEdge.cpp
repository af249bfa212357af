#include "VanonetEdge.h"

namespace {

// The class name every edge copies, made once.
const textString& edgeTypeName() {
  static const textString name("VanonetEdge");
  return name;
}

}  // namespace

VanonetEdge::VanonetEdge(VanonetVertex* s, VanonetVertex* t)
    : lxEdge(edgeTypeName()), m_source(s), m_target(t) {}

VanonetEdge::~VanonetEdge() = default;
