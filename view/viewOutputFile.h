#ifndef VIEW_OUTPUT_FILE_H
#define VIEW_OUTPUT_FILE_H

#include <string>

// The output format that the file's extension names: "svg", "png", "pdf" or
// "dot" (the extension in lower case), else null.
const char* viewFormatOf(const std::string& fileName);

// The extensions accepted, for messages: ".svg, .png, .pdf or .dot".
extern const char* const viewFormatList;

// Writes the data as the whole file, as the terminal graph is saved: to a
// new file beside it, renamed into place only when all of it was written,
// so a failure keeps the earlier file. false with failure set to the
// reason (the system's, where it gave one). Memory that runs out throws
// std::bad_alloc, the earlier file kept.
bool viewWriteFile(const std::string& fileName, const std::string& data,
                   std::string& failure);

#endif
