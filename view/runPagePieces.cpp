// The page's pieces, put into the program as they are when it is built:
// the assembler includes each file's bytes whole.
#include "runPage.h"

// Puts each file's bytes into .rodata between two hidden global labels and declares them as C
// arrays, so the difference between End and Start is the file's length. .previous returns to the
// section that was in use before. The file argument must be a string literal naming the file at
// build time.
#define RUN_PAGE_PIECE(symbol, file)                                  \
  __asm__(".section .rodata\n"                                          \
          ".balign 16\n"                                                \
          ".hidden " #symbol "Start\n"                                  \
          ".hidden " #symbol "End\n"                                    \
          ".globl " #symbol "Start\n"                                   \
          ".globl " #symbol "End\n" #symbol "Start:\n"                  \
          ".incbin \"" file "\"\n" #symbol "End:\n"                     \
          ".previous\n");                                               \
  extern "C" const char symbol##Start[];                                \
  extern "C" const char symbol##End[];

RUN_PAGE_PIECE(runPagePage, RUN_PAGE_HTML)
RUN_PAGE_PIECE(runPageScript, RUN_PAGE_SCRIPT)
RUN_PAGE_PIECE(runPageLibrary, RUN_PAGE_LIBRARY)

runPagePieces runPageBuiltIn() {
  // The views point into the program's read-only data, so they stay valid for the whole run; no
  // terminating zero is added after the bytes.
  return runPagePieces{
      std::string_view(runPagePageStart, static_cast<std::size_t>(runPagePageEnd - runPagePageStart)),
      std::string_view(runPageScriptStart, static_cast<std::size_t>(runPageScriptEnd - runPageScriptStart)),
      std::string_view(runPageLibraryStart, static_cast<std::size_t>(runPageLibraryEnd - runPageLibraryStart))};
}
