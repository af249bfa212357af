#include "statementTestSupport.h"
#include "zeltoCallStatement.h"
#include "zeltoUnit.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Log = std::vector<std::string>;

// Runs the call statement made from the name and gives "className: message"
// of the runtime error it throws, checking that the error names the unit.
std::string runFailing(const char* name) {
  zeltoCallStatement statement(name);
  zeltoUnit unit("Main");
  plainGraph graph;
  try {
    statement.evaluate(&graph, &unit, nullptr, nullptr);
  } catch (const zeltoRuntimeException& e) {
    EXPECT_EQ(e.unit(), &unit);
    return str(e.className()) + ": " + str(e.message());
  }
  return "no exception";
}

TEST(zeltoCallStatement, SplitsTheNameAtTheFirstDot) {
  zeltoCallStatement statement("zeltoCallLib.nested.step");
  EXPECT_EQ(str(statement.libraryName()), "zeltoCallLib");
  EXPECT_EQ(str(statement.methodName()), "nested.step");
  EXPECT_EQ(statement.kind(), zeltoStatement::callKind);
  recordingListener listener;
  statement.evaluate(nullptr, nullptr, &listener, nullptr);
  EXPECT_EQ(listener.events, (Log{"event 8002"}));
}

TEST(zeltoCallStatement, SuccessRunsTheFunctionOnTheGraphWithTheListener) {
  zeltoCallStatement statement("zeltoCallLib.clearGraph");
  statement.addDebugInfo("CALL", zeltoDebugInfo::call, 7, 100, 123, "m.mod");
  plainGraph graph;
  recordingListener listener;
  int abortFlag = 1;  // a call is not told of an abort: it runs all the same
  statement.evaluate(&graph, nullptr, &listener, &abortFlag);
  EXPECT_EQ(graph.clears, 1);
  EXPECT_EQ(listener.events, (Log{"trace CALL", "event 8001"}));
  statement.evaluate(&graph, nullptr, nullptr, nullptr);
  EXPECT_EQ(graph.clears, 2);
}

TEST(zeltoCallStatement, FailuresAndEscapingExceptionsAreRuntimeErrors) {
  EXPECT_EQ(runFailing("zeltoCallLib.refuse"),
            "zeltoEvalCall: The graph is not to my liking");
  EXPECT_EQ(runFailing("zeltoCallLib.refuseSilently"), "zeltoEvalCall: ");
  EXPECT_EQ(runFailing("zeltoCallLib.throwStandard"),
            "zeltoEvalCall: Exception in the library function "
            "'zeltoCallLib.throwStandard': out of cheese");
  // Thrown by the library's own copy of the exception classes, and still
  // recognised by this program's.
  EXPECT_EQ(runFailing("zeltoCallLib.throwInterpreterError"),
            "zeltoEvalCall: Exception in the library function "
            "'zeltoCallLib.throwInterpreterError': thrown inside the library");
  EXPECT_EQ(runFailing("zeltoCallLib.throwNumber"),
            "zeltoEvalCall: Unknown exception in the library function "
            "'zeltoCallLib.throwNumber'");
}

// Memory that runs out in the library is memory, not a failure of the
// function: in a unit condition a runtime error would make the condition
// false.
TEST(zeltoCallStatement, MemoryRunningOutInTheLibraryPassesOn) {
  zeltoCallStatement statement("zeltoCallLib.throwOutOfMemory");
  zeltoUnit unit("Main");
  plainGraph graph;
  EXPECT_THROW(statement.evaluate(&graph, &unit, nullptr, nullptr), std::bad_alloc);
}

TEST(zeltoCallStatement, BindingFailuresNameTheLibraryWrapper) {
  struct Case {
    const char* name;
    const char* failure;
  };
  for (const Case& c : {
           Case{"zeltoCallLib", "zeltoLibrary: Could not find the character '.'"},
           Case{"noSuchLibrary.f", "zeltoLibrary: Could not load the library 'noSuchLibrary' !!!"},
           Case{".f", "zeltoLibrary: Could not load the library '' !!!"},
           Case{"zeltoCallLib.missing", "zeltoLibrary: Could not find the function 'missing' !!!"},
           Case{"zeltoCallLib.", "zeltoLibrary: Could not find the function '' !!!"},
           Case{"zeltoCallLibNoError.succeed", "zeltoLibrary: Could not find the function 'Error' !!!"},
       }) {
    EXPECT_EQ(failureOf([&] { zeltoCallStatement statement(c.name); }), c.failure)
        << c.name;
  }
}

TEST(zeltoCallStatement, EveryStatementHoldsItsOwnLibraryReference) {
  auto first = std::make_unique<zeltoCallStatement>("zeltoCallLib.clearGraph");
  zeltoCallStatement second("zeltoCallLib.clearGraph");
  first.reset();
  plainGraph graph;
  second.evaluate(&graph, nullptr, nullptr, nullptr);
  EXPECT_EQ(graph.clears, 1);
}

}  // namespace
