// A law text read from one line of a property file: a table file name or an expression.
#pragma once

#include <cstdio>

extern "C" {

// Reads the next whole line (any length) of the stream, removes its line end, expands a leading
// environment variable, and, when no file of that name exists, prefers "../<name>" if that file
// exists. A new text the caller frees, or null at end of file or after a read error.
char* GetFileNameFromText(FILE* stream);

}  // extern "C"
