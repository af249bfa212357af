#ifndef EXPR_FILE_CONTEXT_H
#define EXPR_FILE_CONTEXT_H

#include <string>

// What the report of a text file that did not read shows of it: the line
// that holds the given byte offset (1 plus the line feeds before it) and, in
// dump, the file's bytes from before ahead of the offset to after behind it
// (cut at the ends of the file), whatever they are, escaped by escapedText:
// the dump stays on one line and cannot act on the terminal that shows it.
// A UTF-8 sequence that a window's end cuts is no sequence in the dump, so
// its bytes there are shown in hex.
// A file that cannot be read, or is no regular file, gives line 1 and an
// empty dump.
int exprFileContext(const char* fileName, long position, int before, int after,
                    std::string& dump);

#endif
