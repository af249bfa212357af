#include "VanonetEdge.h"

namespace {

lxTypeName edgeTypeName() {
  static const lxTypeName name = lxInternTypeName(textString("VanonetEdge"));
  return name;
}

}  // namespace

VanonetEdge::VanonetEdge(VanonetVertex* s, VanonetVertex* t)
    : lxEdge(edgeTypeName()), m_source(s), m_target(t) {}

VanonetEdge::~VanonetEdge() = default;
