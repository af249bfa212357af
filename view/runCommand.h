#ifndef RUN_COMMAND_H
#define RUN_COMMAND_H

// ZELTOview --run MODULE.UNIT [--steps N] [--save TERMINAL] [--layout NAME]
//           GRAPH OUT.html
//
// Runs the unit on the graph as ZELTOcpu runs it (the same lines on
// standard output, the terminal graph saved with --save), records every
// rule application (the first N, 10,000 by default) and writes the page
// OUT.html that plays the run back. argv[first] is the word "--run". 0 when
// the unit ran and the page was written (also when the run ended on a
// runtime error, a violated condition or memory, which the page shows);
// otherwise 1, with a message on standard error, and no page.
int viewRunCommand(int argc, char** argv, int first);

#endif
