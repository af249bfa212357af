#include "zeltoCPU.h"

#include "escapedText.h"
#include "exprException.h"
#include "messageStream.h"
#include "zeltoAbortFlag.h"
#include "zeltoEnvironment.h"
#include "zeltoException.h"
#include "zeltoFiles.h"
#include "zeltoUnit.h"

#include <exception>
#include <new>

namespace {

// An exception's message as the runner shows it: each of its lines escaped
// (it may repeat a rule's name or a library's text), the line feeds between
// them kept, for the interpreter's own messages may go on on a second line
// (the "Finished loop" message of an apply statement).
textString shownMessage(const textString& message) {
  textString shown;
  int start = 0;
  for (;;) {
    const int feed = message.find('\n', start);
    const int end = feed < 0 ? message.length() : feed;
    shown += escapedText(message.substring(start, end - 1));
    if (feed < 0) return shown;
    shown += "\n";
    start = feed + 1;
  }
}

}  // namespace

zeltoCPU::zeltoCPU()
    : zeltoThread(0),
      m_abortRequested(0),
      m_unit(nullptr),
      m_graph(nullptr),
      m_listener(nullptr),
      m_running(0) {}

zeltoCPU::~zeltoCPU() {
  if (isRunning()) abortProgram();
  // The worker reads this object's fields until it returns, so it is waited
  // for here, before they are destroyed.
  stop();
}

int zeltoCPU::mayStart(int quiet) {
  if (quiet == 0) {
    *zeltoMessages << "== ZELTO Interpreter v3 r2 ==" << '\n' << '\n';
  }
  if (isRunning()) {
    *zeltoMessages << "There is currently a program running!" << '\n';
    return 0;
  }
  return 1;
}

int zeltoCPU::startProgram(const textString& name, lxGraph* graph,
                           eventListener* listener, int quiet) {
  if (!mayStart(quiet)) return 0;
  zeltoUnit* unit =
      zeltoGlobalEnvironment.findExportedUnit(name, textString());
  if (!unit) return 0;
  return launch(unit, graph, listener);
}

int zeltoCPU::startUnit(zeltoUnit* unit, lxGraph* graph,
                        eventListener* listener, int quiet) {
  if (!mayStart(quiet)) return 0;
  if (!unit) return 0;
  return launch(unit, graph, listener);
}

int zeltoCPU::launch(zeltoUnit* unit, lxGraph* graph,
                     eventListener* listener) {
  m_unit = unit;
  m_graph = graph;
  m_listener = listener;
  zeltoSetAbortFlag(&m_abortRequested, 0);
  m_running.store(1, std::memory_order_release);
  if (start() == 0) {
    m_running.store(0, std::memory_order_release);
    *zeltoMessages << "Could not create the thread for the ZELTO CPU" << '\n';
    return 0;
  }
  return 1;
}

void zeltoCPU::runUnit() {
  try {
    *zeltoMessages << "RUNNING '" << escapedText(m_unit->name()) << "'..." << '\n';
    const double t0 = zeltoCurrentSeconds();
    m_unit->evaluate(m_graph, m_unit, m_listener, &m_abortRequested);
    const double t1 = zeltoCurrentSeconds();
    if (zeltoAbortRequested(&m_abortRequested)) {
      *zeltoMessages << "Program aborted by user" << '\n';
    }
    *zeltoMessages << "READY '" << escapedText(m_unit->name()) << "'..."
                   << (t1 - t0) << " seconds." << '\n';
  } catch (const zeltoRuntimeException& e) {
    // A runtime error of a condition may carry no unit; the unit that was
    // started is the one whose run it ended.
    zeltoUnit* unit = e.unit() ? e.unit() : m_unit;
    *zeltoMessages << "caugh't: " << shownMessage(e.message()) << '\n';
    *zeltoMessages << "from class: " << escapedText(e.className()) << '\n';
    *zeltoMessages << "of transformation unit: " << escapedText(unit->name())
                   << '\n';
  } catch (const zeltoInitialConditionViolated& e) {
    *zeltoMessages << "caugh't: Initial condition violated!" << '\n';
    *zeltoMessages << "of transformation unit: "
                   << escapedText((e.unit() ? e.unit() : m_unit)->name()) << '\n';
  } catch (const zeltoTerminalConditionViolated& e) {
    *zeltoMessages << "caugh't: Terminal condition violated!" << '\n';
    *zeltoMessages << "of transformation unit: "
                   << escapedText((e.unit() ? e.unit() : m_unit)->name()) << '\n';
  } catch (const zeltoException& e) {
    // Any other error is reported like a runtime error, so the run still
    // ends in order and the graph is saved.
    *zeltoMessages << "caugh't: " << shownMessage(e.message()) << '\n';
    *zeltoMessages << "from class: " << escapedText(e.className()) << '\n';
    *zeltoMessages << "of transformation unit: " << escapedText(m_unit->name())
                   << '\n';
  } catch (const exprException& e) {
    *zeltoMessages << "caugh't: Expression error " << static_cast<int>(e.code())
                   << '\n';
    *zeltoMessages << "of transformation unit: " << escapedText(m_unit->name())
                   << '\n';
  } catch (const std::exception& e) {
    *zeltoMessages << "caugh't: " << shownMessage(e.what()) << '\n';
    *zeltoMessages << "of transformation unit: " << escapedText(m_unit->name())
                   << '\n';
  } catch (...) {
    *zeltoMessages << "caugh't: Unknown exception" << '\n';
    *zeltoMessages << "of transformation unit: " << escapedText(m_unit->name())
                   << '\n';
  }
}

void zeltoCPU::run() {
  try {
    runUnit();
  } catch (...) {
    // Even the report failed (no memory left); the run is over all the same.
  }
  // The thread leaves its loop after this call; clearing running is the
  // last thing the worker does with the runner's state.
  stop();
  m_running.store(0, std::memory_order_release);
  m_running.notify_all();
}

void zeltoCPU::abortProgram() {
  zeltoSetAbortFlag(&m_abortRequested, 1);
  // Blocks until the worker's store of 0 (and its notification); a run
  // ends only when the statement in progress returns.
  int running = m_running.load(std::memory_order_acquire);
  while (running == 1) {
    m_running.wait(1, std::memory_order_acquire);
    running = m_running.load(std::memory_order_acquire);
  }
}

int zeltoCPU::isRunning() const {
  return m_running.load(std::memory_order_acquire);
}
