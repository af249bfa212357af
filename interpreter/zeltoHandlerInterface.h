#ifndef ZELTO_HANDLER_INTERFACE_H
#define ZELTO_HANDLER_INTERFACE_H

// The interface of a graph-class handler library ("<class>.gc"). The
// interpreter environment loads the library by its graph class name and
// binds each of these four functions by its exported name whenever it needs
// it. File names and texts pass as pointers to the caller's textString,
// which the handler only reads. Every object a handler hands out (graph,
// rule, condition) is deleted through its own virtual destructor.
//
// A handler defines the four functions with ZELTO_HANDLER_EXPORT, the only
// symbols its library makes visible.

class lxGraph;
class lxRule;
class textString;
class zeltoEnvironment;
class zeltoGraphClassExpression;
class zeltoModule;

#define ZELTO_HANDLER_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {
// A new graph read from the file, or null.
typedef lxGraph* (*gcLoadGraphFunction)(const textString* fileName);
// Writes the graph to the file: 1 written, 0 not.
typedef int (*gcSaveGraphFunction)(lxGraph* graph, const textString* fileName);
// A new graph rule read from the file, or null.
typedef lxRule* (*gcLoadGraphRuleFunction)(const textString* fileName);
// A new condition compiled from the text (without its parentheses) for the
// module being parsed, with the environment of the parsing deliverable; null
// when the text has errors.
typedef zeltoGraphClassExpression* (*gcGraphClassExpressionFunction)(
    zeltoModule* module, const textString* text,
    zeltoEnvironment* environment);
}

// The exported names, as the environment resolves them.
#define ZELTO_GC_LOAD_GRAPH "gcLoadGraph"
#define ZELTO_GC_SAVE_GRAPH "gcSaveGraph"
#define ZELTO_GC_LOAD_GRAPH_RULE "gcLoadGraphRule"
#define ZELTO_GC_GRAPH_CLASS_EXPRESSION "gcGraphClassExpression"

// The exports as a handler defines them.
ZELTO_HANDLER_EXPORT lxGraph* gcLoadGraph(const textString* fileName);
ZELTO_HANDLER_EXPORT int gcSaveGraph(lxGraph* graph,
                                     const textString* fileName);
ZELTO_HANDLER_EXPORT lxRule* gcLoadGraphRule(const textString* fileName);
ZELTO_HANDLER_EXPORT zeltoGraphClassExpression* gcGraphClassExpression(
    zeltoModule* module, const textString* text,
    zeltoEnvironment* environment);

#endif
