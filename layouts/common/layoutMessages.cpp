// The plug-in's message stream. Nothing that a layout runs writes messages of
// its own, but the foundation and graph code compiled into the plug-in write
// to zeltoMessages; here every such line is dropped. The stream is built when
// the library is loaded and destroyed when it is unloaded.

#include "messageStream.h"

namespace {
messageStream layoutMessages;
}  // namespace

messageStream* zeltoMessages = &layoutMessages;
