// The graph-class handler library Vanonet.gc: its four exports and what it
// sets up when it is loaded into a process and tears down when it is
// unloaded.
//
// The library keeps its own globals: its message stream, which drops every
// line (so nothing that the handler's code or the interpreter code compiled
// into it reports reaches the program that loaded it), its own interpreter
// environment and its own set of registered attribute names.

#include "Vanonet.h"
#include "VanonetRule.h"
#include "lxAttribute.h"
#include "messageStream.h"
#include "textString.h"
#include "zeltoHandlerInterface.h"
#include "zeltoVNGraphClassExpression.h"

#include <memory>

namespace {

// The library's message stream: a plain stream, whose line end drops the
// line. It is built by constant initialisation, before any code of the
// library runs, and destroyed when the library is unloaded.
constinit messageStream handlerMessages;

// Registers "position" when the library is loaded, so that applying a rule
// never copies a rule vertex's position written without an expression onto
// a host vertex; empties the set of registered names when it is unloaded.
// The set itself is built before this object (it has the first
// initialisation priority) and destroyed after it.
struct loadTimeSetUp {
  loadTimeSetUp() { lxRegisterAttributeName("position"); }
  ~loadTimeSetUp() { lxClearAttributeNames(); }
  loadTimeSetUp(const loadTimeSetUp&) = delete;
  loadTimeSetUp& operator=(const loadTimeSetUp&) = delete;
};
loadTimeSetUp setUp;

}  // namespace

constinit messageStream* zeltoMessages = &handlerMessages;

ZELTO_HANDLER_EXPORT lxGraph* gcLoadGraph(const textString* fileName) {
  if (!fileName) return nullptr;
  // The half-built object is deleted on every way out but success.
  std::unique_ptr<Vanonet> graph(new Vanonet());
  if (graph->load(*fileName) != 1) return nullptr;
  return graph.release();
}

ZELTO_HANDLER_EXPORT int gcSaveGraph(lxGraph* graph,
                                     const textString* fileName) {
  if (!graph || !fileName) return 0;
  return graph->save(*fileName);
}

ZELTO_HANDLER_EXPORT lxRule* gcLoadGraphRule(const textString* fileName) {
  if (!fileName) return nullptr;
  std::unique_ptr<VanonetRule> rule(new VanonetRule());
  if (rule->load(*fileName) != 1) return nullptr;
  return rule.release();
}

ZELTO_HANDLER_EXPORT zeltoGraphClassExpression* gcGraphClassExpression(
    zeltoModule* module, const textString* text,
    zeltoEnvironment* environment) {
  // Without a text there is nothing to compile (an empty text, by
  // contrast, is the condition that always holds).
  if (!text) return nullptr;
  std::unique_ptr<zeltoVNGraphClassExpression> expression(
      new zeltoVNGraphClassExpression());
  if (expression->parseExpression(module, *text, environment) != 1) {
    return nullptr;
  }
  return expression.release();
}
