#ifndef REGULAR_FILE_H
#define REGULAR_FILE_H

#include <cstdio>
#include <sys/stat.h>

// Opens a file for reading ("rb") when it is a regular file: a null handle
// when it cannot be opened or is none (a FIFO, a pipe, a device, a
// directory), at once and without reading from it. The open does not wait
// (a FIFO without a writer would hold it for ever) and makes no terminal the
// controlling one; what it opened is then looked at through the descriptor
// itself, so no other file can take the name's place between the look and
// the read. When info is given, it describes the file opened.
std::FILE* openRegularFile(const char* fileName, struct stat* info = nullptr);

#endif
