/*
 * Parses the words after "--run", runs the unit through consoleRun with a recordedRun watcher that
 * feeds a runRecorder, then places every vertex the run had with runPlaces and writes the page
 * with writeRunPage. The watcher starts the recording in runStarts, where it also switches on the
 * taking of message lines, and asks the recorder to finish in runEnded. Its two flags tell the
 * command afterwards whether the initial or the terminal graph could not be recorded. The report,
 * the places and the page are made only once consoleRun has returned, and each of them can end the
 * command with a message and status 1.
 */
#include "runCommand.h"

#include "consoleRun.h"
#include "escapedText.h"
#include "runMessages.h"
#include "runPage.h"
#include "runPlaces.h"
#include "runRecorder.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t defaultSteps = 10000;

constexpr int wrongArguments = 2;

void complain(const std::string& text) {
  std::fputs((text + "\n").c_str(), stderr);
  std::fflush(stderr);
}

// Only text's capitals are lowered before comparing, so end must be given in lowercase:
// "PAGE.HTML" ends with ".html", but nothing ends with ".HTML".
bool endsWith(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  for (std::size_t k = 0; k < end.size(); ++k) {
    char c = text[text.size() - end.size() + k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != end[k]) return false;
  }
  return true;
}

// The recorder seen by the console run: it takes the initial graph before
// the unit starts and the terminal graph once it is over.
class recordedRun : public consoleRunWatcher {
 public:
  explicit recordedRun(runRecorder& recorder) : m_recorder(recorder) {}

  // The recorder becomes the run's event listener only when begin succeeded and recording() holds.
  // Otherwise null is returned and the unit runs unrecorded; running out of memory also sets
  // m_failed. Message lines are taken only once recording goes ahead.
  eventListener* runStarts(lxGraph* graph) override {
    try {
      m_recorder.begin(graph);
    } catch (const std::bad_alloc&) {
      // Not even the initial graph could be recorded: the unit runs
      // unrecorded, and no page is written.
      m_failed = true;
      return nullptr;
    }
    if (!m_recorder.recording()) return nullptr;
    runMessagesBegin();
    return &m_recorder;
  }
  // finish is asked only when the recording went on. Its failure is just noted, so that the page
  // can still be written from the steps recorded so far.
  void runEnded(lxGraph* graph, consoleRunEnd) override {
    if (!m_failed && m_recorder.recording() && !m_recorder.finish(graph)) m_finishFailed = true;
  }
  bool failed() const { return m_failed; }
  bool finishFailed() const { return m_finishFailed; }

 private:
  runRecorder& m_recorder;
  bool m_failed = false;
  bool m_finishFailed = false;
};

}  // namespace

int viewRunCommand(int argc, char** argv, int first) {
  // argv[first] ("--run") is read only to keep the index in range when no unit follows; the check
  // below returns before unit is used.
  const char* unit = argv[first + 1 < argc ? first + 1 : first];
  if (first + 1 >= argc) {
    complain("--run needs a unit: --run MODULE.UNIT [--steps N] [--save TERMINAL] "
             "[--layout NAME] GRAPH OUT.html");
    return wrongArguments;
  }
  std::size_t steps = defaultSteps;
  const char* save = nullptr;
  std::string layout;
  std::vector<const char*> operands;
  // Options may come in any order among the operands. Each of --steps, --save and --layout takes
  // the next word whatever it is, so "--save --layout" saves to "--layout". A later repeat of an
  // option overrides an earlier one.
  for (int k = first + 2; k < argc; ++k) {
    const std::string_view word = argv[k];
    if ((word == "--steps" || word == "--save" || word == "--layout") && k + 1 >= argc) {
      complain(std::string(word) + " needs a value");
      return wrongArguments;
    }
    if (word == "--steps") {
      const std::string_view value = argv[++k];
      unsigned long long n = 0;
      // The whole word must be digits. "12x", "-1", "" and numbers past unsigned long long's range
      // are refused, while "0" is accepted.
      const auto read = std::from_chars(value.data(), value.data() + value.size(), n);
      if (read.ec != std::errc() || read.ptr != value.data() + value.size()) {
        complain("--steps takes a whole number, not '" + escapedText(value) + "'");
        return wrongArguments;
      }
      steps = static_cast<std::size_t>(n);
    } else if (word == "--save") {
      save = argv[++k];
    } else if (word == "--layout") {
      layout = argv[++k];
    } else {
      operands.push_back(argv[k]);
    }
  }
  if (operands.size() != 2) {
    complain("--run takes a graph and a page: --run MODULE.UNIT [--steps N] "
             "[--save TERMINAL] [--layout NAME] GRAPH OUT.html");
    return wrongArguments;
  }
  const std::string out = operands[1];
  if (!endsWith(out, ".html") && !endsWith(out, ".htm")) {
    complain("Cannot write '" + escapedText(out) + "': the page of a run is an .html file");
    return wrongArguments;
  }

  // The unit's own name, as its trace records do not give it.
  const std::string_view qualified = unit;
  // The name after the last dot: "lib.main" gives "main", and a name with no dot is kept whole.
  const std::size_t dot = qualified.rfind('.');
  runRecorder recorder(steps, std::string(dot == std::string_view::npos
                                              ? qualified
                                              : qualified.substr(dot + 1)));
  recordedRun watcher(recorder);
  const consoleRunEnd end = consoleRun(operands[0], unit, save, &watcher);
  // In these two cases the run never reached the watcher's recording, so there is nothing to play
  // back.
  if (end == consoleRunEnd::notLoaded || end == consoleRunEnd::notStarted) {
    complain("The unit did not run: no page written");
    return 1;
  }
  // failed() means begin ran out of memory. recording() false without it means the recorder did
  // not take the initial graph.
  if (watcher.failed() || !recorder.recording()) {
    complain(watcher.failed() ? "Memory ran out before the run started: no page written"
                              : "Only a directed graph (Vanonet) can be recorded: no page written");
    return 1;
  }

  try {
    // The report is read only after the run, so it holds the lines up to its end; it may throw
    // std::bad_alloc, which is caught below.
    runPageText text{unit, operands[0], runMessagesReport()};
    if (watcher.finishFailed())
      text.report.push_back("memory ran out for the terminal graph: the last step is the last one recorded");
    std::vector<runPagePlace> places;
    std::string failure;
    if (!runPlaces(recorder, layout, places, failure)) {
      complain(failure + ": no page written");
      return 1;
    }
    if (!writeRunPage(out, recorder, places, text)) {
      complain("Could not write the page '" + escapedText(out) +
               "': an earlier file of that name is kept");
      return 1;
    }
  } catch (const std::bad_alloc&) {
    complain("Memory ran out for the page: no page written");
    return 1;
  }
  // This counts the steps kept, which can be fewer than the rule applications when --steps stopped
  // the recording.
  const std::size_t written = recorder.steps().size();
  std::printf("Page of the run written to '%s': %zu %s.\n", escapedText(out).c_str(), written,
              written == 1 ? "step" : "steps");
  std::fflush(stdout);
  // When --save could not write the terminal graph the status is 1, even though the page was
  // written.
  return end == consoleRunEnd::notSaved ? 1 : 0;
}
