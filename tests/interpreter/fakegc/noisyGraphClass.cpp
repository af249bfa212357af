// A graph-class handler for the console program's tests that fails loudly
// inside itself: gcLoadGraph writes a message line to the library's own
// message stream and throws an interpreter exception from the library's own
// copy of the interpreter. The program must show neither the line nor crash.

#include "messageStream.h"
#include "zeltoException.h"
#include "zeltoHandlerInterface.h"

namespace {

// Counts the lines it receives, so the line is really written somewhere.
class countingStream : public messageStream {
public:
  void flushLine() override {
    ++lines;
    clearLine();
  }
  int lines = 0;
};

countingStream noisyMessages;

}  // namespace

messageStream* zeltoMessages = &noisyMessages;

ZELTO_HANDLER_EXPORT lxGraph* gcLoadGraph(const textString*) {
  *zeltoMessages << "a line of the handler library" << '\n';
  throw zeltoException("noisyGraphClass", "thrown inside the handler");
}

ZELTO_HANDLER_EXPORT int gcSaveGraph(lxGraph*, const textString*) { return 0; }

ZELTO_HANDLER_EXPORT lxRule* gcLoadGraphRule(const textString*) {
  return nullptr;
}

ZELTO_HANDLER_EXPORT zeltoGraphClassExpression* gcGraphClassExpression(
    zeltoModule*, const textString*, zeltoEnvironment*) {
  return nullptr;
}
