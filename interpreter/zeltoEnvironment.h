#ifndef ZELTO_ENVIRONMENT_H
#define ZELTO_ENVIRONMENT_H

#include "lxList.h"
#include "textString.h"

#include <string>
#include <unordered_map>

class lxGraph;
class lxRule;
class zeltoLibrary;
class zeltoModule;
class zeltoUnit;

// One bound graph-class handler: its library (owned by the environment that
// holds the entry) and the graph class name under which it was bound.
// Copying an entry copies the pointer, never the library.
struct zeltoHandlerEntry {
  zeltoLibrary* library;
  textString className;
};

// The registry through which the interpreter reaches everything outside a
// module's text: graph-class handler libraries by class name, parsed modules
// by module path, graph rules by name and class, and the loading and saving
// of graphs through the handlers. Configuration comes from environment
// variables: the ";"-separated search lists zeltoModules, zeltoGraphRules and
// zeltoGraphClasses, and per graph class the file extensions held in
// <class>EXTGRAPH and <class>EXTRULE.
//
// Dotted module and rule names name files in subdirectories: a.b.M is the
// file a/b/M.mod below a directory of zeltoModules.
//
// The registry only grows: handlers, modules and rules stay until clear() or
// destruction. A handler that cannot be bound is not remembered, so each use
// tries again and reports again. Failures are reported as lines on
// zeltoMessages and answered with null or 0; memory that cannot be had for
// a handler, module or rule, or for registering it, throws std::bad_alloc,
// and what was not wholly registered is not registered at all. The registry takes no lock:
// it is used while a program is loaded and after it has run, never while a
// unit runs.
class zeltoEnvironment {
public:
  zeltoEnvironment();
  // clear(), then unloads the handler libraries in the order they were bound:
  // modules and rules hold objects made by handler code, so they go first.
  virtual ~zeltoEnvironment();

  zeltoEnvironment(const zeltoEnvironment&) = delete;
  zeltoEnvironment& operator=(const zeltoEnvironment&) = delete;

  // The handler bound to the class name (exact, case-sensitive match), else
  // openGraphClassHandler(className).
  zeltoLibrary* findGraphClassHandler(const textString& className);
  // Loads <className>.gc along zeltoGraphClasses and registers it. When it
  // cannot be loaded: the line "Could not open the graph class handler for
  // '<className>' !!!" and null. For the global environment, a library bound
  // here has its modules and rules deleted at process end before its own
  // static objects are destroyed.
  zeltoLibrary* openGraphClassHandler(const textString& className);

  // The registered module whose declared name is the last component of the
  // dotted path (newest first), else loadModule(path).
  zeltoModule* findModule(const textString& path);
  // Finds the module file along zeltoModules and parses it. The module is
  // registered before it is parsed, so modules that use each other find it;
  // when the parse fails it is taken out again (the parser has reported
  // why) and null is returned. No file: null without a message. A file
  // whose parse is under way is not parsed again inside it (its module was
  // not found by the name looked up, so each nested parse would look it up
  // again without end): null without a message.
  zeltoModule* loadModule(const textString& path);

  // The unit named by a qualified name (module path, ".", unit name), among
  // the exported and then the local units of the module; null when the name
  // has no usable ".", the module cannot be had, its graph class differs
  // from a non-empty className, or it has no such unit.
  zeltoUnit* findUnit(const textString& name, const textString& className);
  // The same among the exported units only.
  zeltoUnit* findExportedUnit(const textString& name,
                              const textString& className);

  // The registered rule (the newest, when several match) whose own rule
  // name is the last component of the dotted name and whose own class name
  // is className, else loadGraphRule. The class compared is the one the rule
  // carries, which a handler may name otherwise than its graph class: the
  // directed-graph class "Vanonet" makes rules of the class "VanonetRule",
  // so a lookup under "Vanonet" never finds one, and every statement that
  // names a rule reads the file into a rule object of its own. That matters
  // beyond the reading: the match reorders a rule's left-hand vertex list in
  // place, so rule objects shared between statements would choose other
  // occurrences. Likewise a rule whose declared name is not the name it is
  // looked up by is read again at every lookup.
  lxRule* findGraphRule(const textString& name, const textString& className);
  // Reads the rule file (the dotted name as a path, "." and the value of
  // <className>EXTRULE) found along zeltoGraphRules through the handler's
  // gcLoadGraphRule and registers the rule. Null when there is no file
  // (without a message), no handler, no such export or no rule. A
  // zeltoException of the binding or of the call gives the line "Could not
  // find the function 'gcLoadGraphRule' of graph class handler for
  // '<className>' !!!" (loadGraph and saveGraph do the same for theirs); other
  // exceptions pass.
  lxRule* loadGraphRule(const textString& name, const textString& className);

  // Reads the graph file name + "." + the value of <className>EXTGRAPH, taken
  // literally (no search), through the handler's gcLoadGraph. The new graph
  // belongs to the caller, who deletes it through its virtual destructor.
  lxGraph* loadGraph(const textString& name, const textString& className);
  // Writes the graph to exactly that file through the handler of the
  // graph's own class: the handler's result (1 written), or 0.
  int saveGraph(lxGraph* graph, const textString& fileName);

  // The last component of a dotted module or rule name: a.b.M gives M.
  static textString moduleKey(const textString& name);

  // Deletes every module and every rule; the handlers stay bound.
  void clear();
  // 1 when a module or a rule was added since the last call, else 0.
  int takeModified();

  // The registered modules and rules, newest first.
  lxList<zeltoModule*>& modules() { return m_modules; }
  lxList<lxRule*>& rules() { return m_rules; }
  // The bound handlers, in the order of binding.
  lxList<zeltoHandlerEntry>& handlers() { return m_handlers; }

private:
  // Splits the qualified name and finds its module; null as findUnit says.
  zeltoModule* moduleOfUnit(const textString& name, const textString& className,
                            textString& unitName);
  // Takes the module out of the module list.
  void unregister(zeltoModule* module);
  // Deletes every module of the list and empties it.
  static void deleteModules(lxList<zeltoModule*>& modules);
  // The key of a rule in m_ruleIndex: its own class name and rule name.
  static std::string ruleIndexKey(const textString& ruleClass,
                                  const textString& ruleName);

  lxList<zeltoHandlerEntry> m_handlers;
  lxList<zeltoModule*> m_modules;
  lxList<lxRule*> m_rules;
  // The rules of m_rules by their own class name and rule name
  // (ruleIndexKey), the newest of each: a lookup costs the same however many
  // rules were read.
  std::unordered_map<std::string, lxRule*> m_ruleIndex;
  int m_modified;
  // Modules whose parse failed after other modules had been parsed on their
  // behalf. They are no longer registered, but those other modules may
  // refer to their units, so they live until clear(). Oldest first.
  lxList<zeltoModule*> m_retiredModules;
  // The files of the modules being parsed, innermost first.
  lxList<textString> m_parsing;
};

// The one registry of this deliverable, built by static initialisation.
extern zeltoEnvironment zeltoGlobalEnvironment;

#endif
