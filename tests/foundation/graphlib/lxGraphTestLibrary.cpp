// Stands in for a graph-class handler: its own copy of the foundation, its
// own registered attribute names, and objects of the graph model handed to
// its caller and taken back.

#include "lxGraph.h"

#define GRAPHLIB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Registers "position" when the library is loaded and clears the set when it
// is unloaded, as the graph-class handler does.
struct loadTimeSetUp {
  loadTimeSetUp() { lxRegisterAttributeName("position"); }
  ~loadTimeSetUp() { lxClearAttributeNames(); }
} setUp;

}  // namespace

GRAPHLIB_EXPORT int graphLibIsRegistered(const textString* name) {
  return lxAttributeNames.find(*name) ? 1 : 0;
}

GRAPHLIB_EXPORT int graphLibRegister(const textString* name) {
  return lxRegisterAttributeName(*name);
}

GRAPHLIB_EXPORT lxAttribute* graphLibMakeInteger(const textString* name,
                                                 int value) {
  return new lxIntegerAttribute(*name, value);
}

GRAPHLIB_EXPORT int graphLibEqual(const lxAttribute* a, const lxAttribute* b) {
  return lxAttributesEqual(a, b);
}

GRAPHLIB_EXPORT int graphLibCopyValue(lxAttribute* target,
                                      const lxAttribute* source) {
  return lxCopyAttributeValue(target, source);
}

// A vertex labelled "lib" with an integer "n" = 3 and a string "s" = "lib".
GRAPHLIB_EXPORT lxVertex* graphLibMakeVertex() {
  lxVertex* v = new lxVertex("LibVertex");
  v->setLabel("lib");
  v->addAttribute(new lxIntegerAttribute("n", 3));
  v->addAttribute(new lxStringAttribute("s", "lib"));
  return v;
}
