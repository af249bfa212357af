#ifndef ZELTO_FILES_H
#define ZELTO_FILES_H

#include "textString.h"

// File and path functions of the interpreter. None of them fails: a missing
// file gives 0 or the empty text.

// 1 when the name is a regular file that opens for reading (it is closed
// again at once), else 0.
int zeltoFileExists(const textString& fileName);

// Searches fileName along the ";"-separated directory list held in the
// environment variable named variableName. Each entry is joined to the file
// name with "/", or without a separator when the entry already ends in "/"
// or a backslash; empty entries are skipped, the first existing candidate
// wins and the current directory is tried only when an entry names it. An
// unset or empty variable tries the file name itself. The empty text when
// nothing is found.
textString zeltoFindFileInPath(const textString& fileName,
                               const textString& variableName);

// The text after the last "/" or backslash of the path; the whole path when
// it has none.
textString zeltoFileNamePart(const textString& path);

// The text before the last "/" or backslash of the path; empty when it has
// none.
textString zeltoDirectoryPart(const textString& path);

// Wall-clock seconds since the epoch, with at least millisecond resolution.
// Only differences of two values are meaningful.
double zeltoCurrentSeconds();

#endif
