#include "zeltoCPU.h"

#include "escapedText.h"
#include "exprException.h"
#include "messageStream.h"
#include "zeltoAbortFlag.h"
#include "zeltoEnvironment.h"
#include "zeltoException.h"
#include "zeltoFiles.h"
#include "zeltoUnit.h"

#include <malloc.h>

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace {

// What the report of a run's end may need at most, kept from the start of
// the run.
constexpr std::size_t reportReserveBytes = std::size_t{256} << 10;

// A line made in place, with no memory of its own; what does not fit is
// cut off (a unit's name, one token of at most 127 characters, fits many
// times over even with every character escaped).
class fixedLine {
public:
  void append(std::string_view text) noexcept {
    const std::size_t room = sizeof m_text - m_length;
    const std::size_t taken = text.size() < room ? text.size() : room;
    for (std::size_t k = 0; k < taken; ++k) m_text[m_length + k] = text[k];
    m_length += taken;
  }
  static void appendPiece(void* line, const char* piece, std::size_t length) {
    static_cast<fixedLine*>(line)->append(std::string_view(piece, length));
  }
  std::string_view text() const noexcept { return std::string_view(m_text, m_length); }

private:
  char m_text[1024];
  std::size_t m_length = 0;
};

std::string_view viewOf(const textString& text) noexcept {
  return text.length() > 0
             ? std::string_view(text.text(), static_cast<std::size_t>(text.length()))
             : std::string_view();
}

// One line of the report of a run's end: a text of the runner's own, a
// text from elsewhere shown escaped, and a text of the runner's own again. A
// message is escaped line by line with the line feeds between kept, for the
// interpreter's own messages may go on on a second line (the "Finished loop"
// message of an apply statement); a name is escaped whole.
struct reportLine {
  std::string_view lead;
  std::string_view shown = {};
  bool message = false;
  std::string_view tail = {};
};

// Hands the line's text, piece by piece, to write(context, piece, length).
void writeReportLine(const reportLine& line,
                     void (*write)(void* context, const char* piece, std::size_t length),
                     void* context) {
  write(context, line.lead.data(), line.lead.size());
  if (!line.message) {
    writeEscapedText(line.shown, write, context);
  } else {
    std::string_view rest = line.shown;
    for (;;) {
      const std::size_t feed = rest.find('\n');
      writeEscapedText(rest.substr(0, feed), write, context);
      if (feed == std::string_view::npos) break;
      write(context, "\n", 1);
      rest.remove_prefix(feed + 1);
    }
  }
  write(context, line.tail.data(), line.tail.size());
}

// Writes the lines of a report, each once. They are made with memory as
// every message is; when memory runs out for one of them, that line (what it
// had begun is dropped) and those after it are written with none.
void writeReport(const reportLine* lines, std::size_t count) noexcept {
  std::size_t done = 0;
  try {
    for (; done < count; ++done) {
      std::string text;
      writeReportLine(
          lines[done],
          [](void* context, const char* piece, std::size_t length) {
            static_cast<std::string*>(context)->append(piece, length);
          },
          &text);
      *zeltoMessages << text.c_str() << '\n';
    }
    return;
  } catch (...) {
  }
  for (; done < count; ++done) {
    fixedLine line;
    writeReportLine(lines[done], fixedLine::appendPiece, &line);
    zeltoMessages->lineWithoutMemory(line.text());
  }
}

}  // namespace

zeltoCPU::zeltoCPU()
    : zeltoThread(0),
      m_abortRequested(0),
      m_unit(nullptr),
      m_graph(nullptr),
      m_listener(nullptr),
      m_running(0),
      m_announced(1) {}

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
  // The worker makes nearly all of the run's allocations. They stay in the
  // process's one heap, which grows by what it needs: an arena of the
  // worker's own would reserve 64 MiB of address space ahead, which under
  // a limit of the address space is not to be had, and each allocation
  // would then take a mapping of its own. Set before the first worker
  // exists, so that no run of the process gets an arena of its own.
  mallopt(M_ARENA_MAX, 1);
  m_announced.store(0, std::memory_order_release);
  m_running.store(1, std::memory_order_release);
  if (start() == 0) {
    m_running.store(0, std::memory_order_release);
    announce();
    *zeltoMessages << "Could not create the thread for the ZELTO CPU" << '\n';
    return 0;
  }
  return 1;
}

void zeltoCPU::runUnit() {
  // Room for the report, given back as soon as the run is over, before any
  // line of its end is made: when memory ran out during the run, the report
  // can still have what it needs.
  std::unique_ptr<char[]> reserve(new (std::nothrow) char[reportReserveBytes]);
  std::exception_ptr failure;
  double t0 = 0;
  double t1 = 0;
  try {
    *zeltoMessages << "RUNNING '" << escapedText(m_unit->name()) << "'..." << '\n';
    announce();
    t0 = zeltoCurrentSeconds();
    m_unit->evaluate(m_graph, m_unit, m_listener, &m_abortRequested);
    t1 = zeltoCurrentSeconds();
  } catch (...) {
    failure = std::current_exception();
  }
  reserve.reset();
  // A line that the failure cut short (the "RUNNING '" line, or a message of
  // the run) ends where it was cut: the report begins on a line of its own.
  zeltoMessages->endLineWithoutMemory();
  const std::string_view started = viewOf(m_unit->name());
  if (!failure) {
    // The end of a run without a failure, written whatever memory is left:
    // a run that went well is not reported as one that ran out of memory.
    // The time as the message stream writes a real number ("%lf").
    char time[512];
    std::snprintf(time, sizeof time, "'...%lf seconds.", t1 - t0);
    const reportLine aborted[] = {{"Program aborted by user"}};
    if (zeltoAbortRequested(&m_abortRequested)) writeReport(aborted, 1);
    const reportLine ready[] = {{"READY '", started, false, time}};
    writeReport(ready, 1);
    return;
  }
  // The report, each of its lines once, whatever memory is left.
  try {
    std::rethrow_exception(failure);
  } catch (const zeltoRuntimeException& e) {
    // A runtime error of a condition may carry no unit; the unit that was
    // started is the one whose run it ended.
    const zeltoUnit* unit = e.unit() ? e.unit() : m_unit;
    const reportLine lines[] = {{"caugh't: ", viewOf(e.message()), true},
                                {"from class: ", viewOf(e.className())},
                                {"of transformation unit: ", viewOf(unit->name())}};
    writeReport(lines, std::size(lines));
  } catch (const zeltoInitialConditionViolated& e) {
    const reportLine lines[] = {
        {"caugh't: Initial condition violated!"},
        {"of transformation unit: ", viewOf((e.unit() ? e.unit() : m_unit)->name())}};
    writeReport(lines, std::size(lines));
  } catch (const zeltoTerminalConditionViolated& e) {
    const reportLine lines[] = {
        {"caugh't: Terminal condition violated!"},
        {"of transformation unit: ", viewOf((e.unit() ? e.unit() : m_unit)->name())}};
    writeReport(lines, std::size(lines));
  } catch (const zeltoException& e) {
    // Any other error is reported like a runtime error, so the run still
    // ends in order and the graph is saved.
    const reportLine lines[] = {{"caugh't: ", viewOf(e.message()), true},
                                {"from class: ", viewOf(e.className())},
                                {"of transformation unit: ", started}};
    writeReport(lines, std::size(lines));
  } catch (const exprException& e) {
    char code[16];
    const auto made = std::to_chars(code, code + sizeof code, static_cast<int>(e.code()));
    const reportLine lines[] = {
        {"caugh't: Expression error ", std::string_view(code, static_cast<std::size_t>(made.ptr - code))},
        {"of transformation unit: ", started}};
    writeReport(lines, std::size(lines));
  } catch (const std::exception& e) {
    const reportLine lines[] = {{"caugh't: ", e.what(), true},
                                {"of transformation unit: ", started}};
    writeReport(lines, std::size(lines));
  } catch (...) {
    const reportLine lines[] = {{"caugh't: Unknown exception"},
                                {"of transformation unit: ", started}};
    writeReport(lines, std::size(lines));
  }
}

void zeltoCPU::reportWithoutMemory(std::string_view caught) noexcept {
  // A line cut short (the "READY '" line) ends where it was cut.
  zeltoMessages->endLineWithoutMemory();
  zeltoMessages->lineWithoutMemory(caught);
  fixedLine unitLine;
  unitLine.append("of transformation unit: ");
  const textString& name = m_unit->name();
  if (name.length() > 0) {
    writeEscapedText(std::string_view(name.text(), static_cast<std::size_t>(name.length())),
                     fixedLine::appendPiece, &unitLine);
  }
  zeltoMessages->lineWithoutMemory(unitLine.text());
}

void zeltoCPU::run() {
  try {
    runUnit();
  } catch (const std::bad_alloc&) {
    // Not even the report could have its memory; it still says that memory
    // ran out, in lines that need none.
    reportWithoutMemory("caugh't: std::bad_alloc");
  } catch (...) {
    reportWithoutMemory("caugh't: Unknown exception");
  }
  // An owner waiting for the "RUNNING '" line that the run could not write
  // goes on now.
  announce();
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

void zeltoCPU::announce() {
  m_announced.store(1, std::memory_order_release);
  m_announced.notify_all();
}

void zeltoCPU::waitForStart() const {
  int announced = m_announced.load(std::memory_order_acquire);
  while (announced == 0) {
    m_announced.wait(0, std::memory_order_acquire);
    announced = m_announced.load(std::memory_order_acquire);
  }
}
