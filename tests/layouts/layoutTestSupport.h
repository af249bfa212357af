#ifndef LAYOUT_TEST_SUPPORT_H
#define LAYOUT_TEST_SUPPORT_H

// What the layout tests share: a plug-in loaded as a host loads it, a
// listener that records the events, and small helpers to build graphs and
// read positions.

#include "Vanonet.h"
#include "eventListener.h"
#include "lxAttribute.h"
#include "lxGraph.h"
#include "textString.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <initializer_list>
#include <string>
#include <vector>

// The entry points, as a host binds them.
using lyCompleteLayoutFn = void(lxGraph*, eventListener*);
using lyConfigureFn = void();
using lyDescriptionFn = const char*();
using lyGraphTypeFn = textString();
using lyForceIncrementalFn = void(lxGraph*);
using lyIncrementalFn = void(lxGraph*, void*, eventListener*);

// A plug-in loaded with every reference bound at once, locally unless the
// scope says RTLD_GLOBAL, unloaded when the object goes. Graphs holding
// attributes that the plug-in created must be gone before then.
class layoutPlugin {
 public:
  explicit layoutPlugin(const char* file, int scope = RTLD_LOCAL)
      : m_handle(dlopen(file, RTLD_NOW | scope)) {
    if (!m_handle) m_error = dlerror();
  }
  ~layoutPlugin() {
    if (m_handle) dlclose(m_handle);
  }
  layoutPlugin(const layoutPlugin&) = delete;
  layoutPlugin& operator=(const layoutPlugin&) = delete;

  bool loaded() const { return m_handle != nullptr; }
  const std::string& error() const { return m_error; }

  void* symbol(const char* name) const {
    return m_handle ? dlsym(m_handle, name) : nullptr;
  }
  template <class F>
  F* function(const char* name) const {
    return reinterpret_cast<F*>(symbol(name));
  }

  void complete(lxGraph* graph, eventListener* listener) const {
    function<lyCompleteLayoutFn>("lyCompleteLayout")(graph, listener);
  }
  void configure() const { function<lyConfigureFn>("lyConfigure")(); }

 private:
  void* m_handle;
  std::string m_error;
};

struct recordedEvent {
  int code;
  void* p1;
  void* p2;
  void* p3;
  void* p4;
};

class recordingListener : public eventListener {
 public:
  std::vector<recordedEvent> events;
  void notify(int code, void* p1, void* p2, void* p3, void* p4) override {
    events.push_back({code, p1, p2, p3, p4});
  }
  std::vector<int> codes() const {
    std::vector<int> result;
    for (const recordedEvent& e : events) result.push_back(e.code);
    return result;
  }
};

// A graph of another class.
class otherGraph : public lxGraph {
 public:
  otherGraph() : lxGraph("Other") {}
};

// A new vertex with the label and, when coordinates are given, a vector
// "position" of them.
inline VanonetVertex* addVertex(Vanonet& g, const char* label,
                                std::initializer_list<double> position = {}) {
  VanonetVertex* v = g.addVertex();
  v->setLabel(label);
  if (position.size() > 0) {
    vector<double> p(static_cast<int>(position.size()));
    int i = 0;
    for (double x : position) p[i++] = x;
    v->addAttribute(new lxVectorAttribute("position", p));
  }
  return v;
}

// The components of the element's vector attribute of that name; empty when
// it holds none of that name or one of another kind.
inline std::vector<double> vectorValue(lxElement* e, const char* name) {
  lxAttribute* a = e->findAttribute(name);
  std::vector<double> result;
  if (!a || a->getType() != lxVectorType) return result;
  const vector<double>& v = static_cast<lxVectorAttribute*>(a)->value();
  for (int i = 0; i < v.size(); ++i) result.push_back(v[i]);
  return result;
}

inline std::vector<double> positionOf(lxElement* v) {
  return vectorValue(v, "position");
}

#endif
