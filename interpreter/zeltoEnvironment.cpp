#include "zeltoEnvironment.h"

#include "escapedText.h"
#include "lxGraph.h"
#include "lxRule.h"
#include "messageStream.h"
#include "zeltoException.h"
#include "zeltoFiles.h"
#include "zeltoHandlerInterface.h"
#include "zeltoLibrary.h"
#include "zeltoModule.h"
#include "zeltoUnit.h"

#include <cstdlib>
#include <memory>
#include <new>

zeltoEnvironment zeltoGlobalEnvironment;

namespace {

const char* const modulePathVariable = "zeltoModules";
const char* const rulePathVariable = "zeltoGraphRules";
const char* const handlerPathVariable = "zeltoGraphClasses";

// A dotted name as a relative file name: every "." names a subdirectory.
textString dottedToFileName(const textString& name) {
  return name.replaced('.', '/');
}

// The value of the environment variable, or the empty text when it is unset.
textString variableValue(const textString& name) {
  if (name.length() == 0) return textString();
  return textString(std::getenv(name.text()));
}

void reportMissingFunction(const char* function, const textString& className) {
  *zeltoMessages << "Could not find the function '" << function
                 << "' of graph class handler for '" << escapedText(className)
                 << "' !!!" << '\n';
}

// Deletes the global environment's modules and rules at process end.
void clearGlobalEnvironment() { zeltoGlobalEnvironment.clear(); }

void reportNoHandler(const textString& className) {
  *zeltoMessages << "Could not open the graph class handler for '"
                 << escapedText(className) << "' !!!" << '\n';
}

}  // namespace

zeltoEnvironment::zeltoEnvironment() : m_modified(0) {}

zeltoEnvironment::~zeltoEnvironment() {
  clear();
  for (zeltoHandlerEntry* entry = m_handlers.first(); entry;
       entry = m_handlers.next()) {
    delete entry->library;
    entry->library = nullptr;
  }
  m_handlers.clear();
}

zeltoLibrary* zeltoEnvironment::findGraphClassHandler(
    const textString& className) {
  for (zeltoHandlerEntry* entry = m_handlers.first(); entry;
       entry = m_handlers.next()) {
    if (entry->className == className) return entry->library;
  }
  return openGraphClassHandler(className);
}

zeltoLibrary* zeltoEnvironment::openGraphClassHandler(
    const textString& className) {
  zeltoLibrary* library = nullptr;
  try {
    library = new zeltoLibrary(className + ".gc", handlerPathVariable);
  } catch (const zeltoException&) {
    reportNoHandler(className);
    return nullptr;
  }
  // A handler that cannot be remembered is unloaded again and the binding
  // fails for want of memory; it would otherwise stay loaded, unowned, and
  // be loaded once more at the next use.
  std::unique_ptr<zeltoLibrary> owned(library);
  if (!m_handlers.append(zeltoHandlerEntry{library, className}))
    throw std::bad_alloc();
  owned.release();
  // At process end the static objects of a library loaded now are destroyed
  // before those of this deliverable, which were built earlier. The modules
  // and rules hold objects made by the library's code, so they are deleted
  // before that (the handlers are unloaded later, by the destructor).
  if (this == &zeltoGlobalEnvironment) std::atexit(clearGlobalEnvironment);
  return library;
}

zeltoModule* zeltoEnvironment::findModule(const textString& path) {
  const textString key = moduleKey(path);
  for (zeltoModule** module = m_modules.first(); module;
       module = m_modules.next()) {
    if ((*module)->moduleName() == key) return *module;
  }
  return loadModule(path);
}

zeltoModule* zeltoEnvironment::loadModule(const textString& path) {
  const textString found =
      zeltoFindFileInPath(dottedToFileName(path) + ".mod", modulePathVariable);
  if (found.length() == 0) return nullptr;
  // A file being read already was not found by its declared name, which
  // differs from the name it is looked up by: reading it again inside itself
  // would repeat the same lookups without end. This lookup fails instead.
  for (textString* parsing = m_parsing.first(); parsing;
       parsing = m_parsing.next()) {
    if (*parsing == found) return nullptr;
  }

  // Registered before the parse, so modules that use this one, and its own
  // dotted unit names, find it while it is read. A module that cannot be
  // registered, or whose file cannot be marked as being read, is not read:
  // the lookup fails for want of memory.
  // Its place among the retired modules is had now as well, so that
  // keeping it there after a failed reading cannot fail.
  auto made = std::make_unique<zeltoModule>();
  using moduleList = lxList<zeltoModule*>;
  std::unique_ptr<moduleList::Node, void (*)(moduleList::Node*)> retiredPlace(
      moduleList::detachedNode(made.get()), &moduleList::discardNode);
  if (!retiredPlace) throw std::bad_alloc();
  if (!m_parsing.push(found)) throw std::bad_alloc();
  if (!m_modules.insertFront(made.get())) {
    m_parsing.removeFirst();
    throw std::bad_alloc();
  }
  zeltoModule* module = made.release();
  int parsed = 0;
  try {
    parsed = module->parseModuleFile(found);
  } catch (...) {
    m_parsing.removeFirst();
    unregister(module);
    // Modules read on its behalf may point at its units.
    m_retiredModules.appendNode(retiredPlace.release());
    throw;
  }
  // Modules read on this one's behalf have finished before it. The entry
  // is removed without being copied out, which could fail for want of
  // memory and leave the file marked as being read.
  m_parsing.removeFirst();
  if (parsed) {
    m_modified = 1;
    return module;
  }

  // The module is no longer at the front when other modules were parsed and
  // registered while it was read: they may point at its units, so it is kept
  // (unregistered) until clear() instead of being deleted now.
  const bool othersParsedMeanwhile = *m_modules.first() != module;
  unregister(module);
  if (othersParsedMeanwhile) {
    m_retiredModules.appendNode(retiredPlace.release());
  } else {
    delete module;
  }
  return nullptr;
}

void zeltoEnvironment::unregister(zeltoModule* module) {
  for (zeltoModule** m = m_modules.first(); m; m = m_modules.next()) {
    if (*m == module) {
      m_modules.removeCurrent();
      return;
    }
  }
}

zeltoModule* zeltoEnvironment::moduleOfUnit(const textString& name,
                                            const textString& className,
                                            textString& unitName) {
  int dot = -1;
  for (int i = name.length() - 1; i >= 0; --i) {
    if (name.at(i) == '.') {
      dot = i;
      break;
    }
  }
  // No ".", or only a leading one: there is no module path.
  if (dot <= 0) return nullptr;
  const textString path = name.substring(0, dot - 1);
  unitName = name.substring(dot + 1, name.length() - 1);
  zeltoModule* module = findModule(path);
  if (!module) return nullptr;
  if (className.length() > 0 && module->graphClassName() != className) {
    return nullptr;
  }
  return module;
}

zeltoUnit* zeltoEnvironment::findUnit(const textString& name,
                                      const textString& className) {
  textString unitName;
  zeltoModule* module = moduleOfUnit(name, className, unitName);
  return module ? module->findUnit(unitName) : nullptr;
}

zeltoUnit* zeltoEnvironment::findExportedUnit(const textString& name,
                                              const textString& className) {
  textString unitName;
  zeltoModule* module = moduleOfUnit(name, className, unitName);
  return module ? module->findExportedUnit(unitName) : nullptr;
}

lxRule* zeltoEnvironment::findGraphRule(const textString& name,
                                        const textString& className) {
  const auto found = m_ruleIndex.find(ruleIndexKey(className, moduleKey(name)));
  if (found != m_ruleIndex.end()) return found->second;
  return loadGraphRule(name, className);
}

std::string zeltoEnvironment::ruleIndexKey(const textString& ruleClass,
                                           const textString& ruleName) {
  // A string holds no zero character, so the zero between the two names
  // keeps every pair of names apart.
  std::string key;
  if (ruleClass.length() > 0) key.append(ruleClass.text(), ruleClass.length());
  key.push_back('\0');
  if (ruleName.length() > 0) key.append(ruleName.text(), ruleName.length());
  return key;
}

lxRule* zeltoEnvironment::loadGraphRule(const textString& name,
                                        const textString& className) {
  const textString extension = variableValue(className + "EXTRULE");
  const textString found = zeltoFindFileInPath(
      dottedToFileName(name) + "." + extension, rulePathVariable);
  if (found.length() == 0) return nullptr;

  zeltoLibrary* library = findGraphClassHandler(className);
  if (!library) return nullptr;
  // An interpreter exception while the export is bound or while it reads
  // the rule is reported as the handler's failure to give a rule.
  lxRule* rule = nullptr;
  try {
    auto load = reinterpret_cast<gcLoadGraphRuleFunction>(
        library->resolveFunction(ZELTO_GC_LOAD_GRAPH_RULE));
    rule = load(&found);
  } catch (const zeltoException&) {
    reportMissingFunction(ZELTO_GC_LOAD_GRAPH_RULE, className);
    return nullptr;
  }
  if (!rule) return nullptr;
  // The rule is registered in both the list (which owns it) and the index,
  // or in neither and deleted: the load then fails for want of memory.
  std::unique_ptr<lxRule> owned(rule);
  const std::string key = ruleIndexKey(rule->getType(), rule->getName());
  if (!m_rules.insertFront(rule)) throw std::bad_alloc();
  try {
    m_ruleIndex[key] = rule;
  } catch (...) {
    m_rules.removeFirst();
    throw;
  }
  owned.release();
  m_modified = 1;
  return rule;
}

lxGraph* zeltoEnvironment::loadGraph(const textString& name,
                                     const textString& className) {
  const textString fileName =
      name + "." + variableValue(className + "EXTGRAPH");
  zeltoLibrary* library = findGraphClassHandler(className);
  if (!library) return nullptr;
  // As for rules, an interpreter exception of the binding or of the
  // reading itself is reported and gives null.
  try {
    auto load = reinterpret_cast<gcLoadGraphFunction>(
        library->resolveFunction(ZELTO_GC_LOAD_GRAPH));
    return load(&fileName);
  } catch (const zeltoException&) {
    reportMissingFunction(ZELTO_GC_LOAD_GRAPH, className);
    return nullptr;
  }
}

int zeltoEnvironment::saveGraph(lxGraph* graph, const textString& fileName) {
  if (!graph) return 0;
  const textString className = graph->getType();
  zeltoLibrary* library = findGraphClassHandler(className);
  if (!library) {
    // The binding has reported the failure already; the save says it again.
    reportNoHandler(className);
    return 0;
  }
  // An interpreter exception of the binding or of the writing itself is
  // reported and gives 0.
  try {
    auto save = reinterpret_cast<gcSaveGraphFunction>(
        library->resolveFunction(ZELTO_GC_SAVE_GRAPH));
    return save(graph, &fileName);
  } catch (const zeltoException&) {
    reportMissingFunction(ZELTO_GC_SAVE_GRAPH, className);
    return 0;
  }
}

textString zeltoEnvironment::moduleKey(const textString& name) {
  return zeltoFileNamePart(dottedToFileName(name));
}

void zeltoEnvironment::deleteModules(lxList<zeltoModule*>& modules) {
  for (zeltoModule** module = modules.first(); module;
       module = modules.next()) {
    delete *module;
  }
  modules.clear();
}

void zeltoEnvironment::clear() {
  deleteModules(m_modules);
  deleteModules(m_retiredModules);
  for (lxRule** rule = m_rules.first(); rule; rule = m_rules.next()) {
    delete *rule;
  }
  m_rules.clear();
  m_ruleIndex.clear();
}

int zeltoEnvironment::takeModified() {
  const int modified = m_modified;
  m_modified = 0;
  return modified;
}
