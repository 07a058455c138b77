// A law text read from one line of a property file: a table file name or an expression.
#pragma once

#include <cstdio>

extern "C" {

// Reads the next whole line (any length) of the stream, removes its line end, expands a leading
// environment variable, and, when no file of that name exists, prefers "../<name>" if that file
// exists. A new text the caller frees, or null at end of file or after a read error. A line that
// holds a NUL byte is refused: null, with the line readers' message (its line found from the
// stream's position), and the next line stays its own item.
char* GetFileNameFromText(FILE* stream);

}  // extern "C"

namespace zyr::properties::liquids {

// GetFileNameFromText for a file of known name: a line that holds a NUL byte stops the run with
// the line readers' message naming the file and the line.
char* GetFileNameFromFileText(FILE* stream, const char* path);

}  // namespace zyr::properties::liquids
