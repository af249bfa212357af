#ifndef VIEW_LAYOUT_PLUGIN_H
#define VIEW_LAYOUT_PLUGIN_H

#include "exprDynamicLibrary.h"
#include "textString.h"

#include <string>
#include <vector>

class eventListener;
class lxGraph;

// A layout plug-in bound as a graphical host binds it: the file NAME.layout
// found along the ";"-separated list zeltoLayouts (without it, in the
// program's own folder), loaded locally, its five entry points bound by
// name, and the graph class it serves checked to be "Vanonet". It stays
// loaded while the object lives; a graph that holds attributes the plug-in
// made must be deleted before then.
class viewLayoutPlugin {
public:
  viewLayoutPlugin() = default;
  viewLayoutPlugin(const viewLayoutPlugin&) = delete;
  viewLayoutPlugin& operator=(const viewLayoutPlugin&) = delete;

  // Binds the plug-in of that name. false with failure set to a line that
  // names the file tried and why (not found along the list, does not load,
  // lacks an entry point, serves another graph class); nothing stays loaded
  // then.
  bool bind(const std::string& name, std::string& failure);
  // The same for a file given by its path.
  bool bindFile(const std::string& path, std::string& failure);

  // The plug-in's own description text.
  const char* description() const;
  // lyConfigure.
  void configure() const;
  // lyCompleteLayout of the graph, with the listener (or null).
  void completeLayout(lxGraph* graph, eventListener* listener) const;

private:
  using completeFunction = void (*)(lxGraph*, eventListener*);
  using configureFunction = void (*)();
  using descriptionFunction = const char* (*)();
  using graphTypeFunction = textString (*)();

  exprDynamicLibrary m_library;
  completeFunction m_complete = nullptr;
  configureFunction m_configure = nullptr;
  descriptionFunction m_description = nullptr;
};

// The folder that holds the running program ("." when it cannot be told).
std::string viewProgramDirectory();

// The folders searched for plug-ins: the entries of zeltoLayouts, in order,
// without empty ones; the program's folder when it is unset or empty.
std::vector<std::string> viewLayoutDirectories();

// The path of NAME.layout in the first of those folders that holds it, or
// the empty text.
std::string viewFindLayout(const std::string& name);

// The names (without ".layout") of the plug-in files in those folders, each
// once, in the order found, sorted by name within a folder.
std::vector<std::string> viewFoundLayouts();

#endif
