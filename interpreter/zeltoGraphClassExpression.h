#ifndef ZELTO_GRAPH_CLASS_EXPRESSION_H
#define ZELTO_GRAPH_CLASS_EXPRESSION_H

class lxGraph;

// A condition of the module language (a unit's initial or terminal
// condition, the condition of an "if" or a "while"), compiled by the
// graph-class handler of the module's graph class, which derives its own
// class from this one as its first base. The unit or statement holding it
// owns it and deletes it through the virtual destructor, whose code belongs
// to the handler library.
class zeltoGraphClassExpression {
public:
  virtual ~zeltoGraphClassExpression();

  // 1 when the graph belongs to the class the condition describes, else 0.
  // abortFlag is the caller's abort flag, which a condition that runs a unit
  // watches as well. May throw the interpreter's exceptions. This base
  // answers 0 for every graph.
  virtual int evaluate(lxGraph* graph, int* abortFlag);
};

#endif
