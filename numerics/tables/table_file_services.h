// The services every table reader shares: the kinds of table with their names and axis counts,
// opening a table file, reading the numbers of a body, converting values into the unit the
// caller asks for, and reporting a table of the wrong kind.
#pragma once

#include <cstdio>

extern "C" {

enum TableKind {
    TABLE_KIND_1D = 0,  // 0..7: "1D" .. "8D"
    TABLE_KIND_8D = 7,
    TABLE_KIND_T1D = 8,
    TABLE_KIND_XY = 9,
    TABLE_KIND_0D = 10,
    TABLE_KIND_T3D = 11,
    TABLE_KIND_RSM = 12,
    TABLE_KIND_MULTILINES = 13,
    TABLE_KIND_UNKNOWN = -1,
    TABLE_KIND_NO_FILE = -2
};

enum { TABLE_FILE_NAME_LIMIT = 512 };

int TableKindDimension(const int* kind);
int TableKindOfDimension(const int* axes);
// 1 with the kind's name in buffer (16 bytes), 0 with "unknown" for a kind without a name.
int TableKindName(char* buffer, int kind);

// Prints the mismatch; always 0.
int ReportTableKindMismatch(const char* fileName, int expectedKind, int foundKind);
// 1 when all n reals and m ints were read, 0 at the first that cannot be, the stream then
// standing before the word that is no number (a word is one only when the whole of it is). A
// real out of the range of doubles or not finite stops the run (status 1) with a message that
// gives the line and the value (the readers, which know the file's name, use
// zyr::numerics::ReadTableNumbersOf to name it as well).
int ReadTableNumbers(FILE* file, double* reals, int n, int* ints, int m);
// 1 when converted, 0 when nothing needs converting, -1 after a message when it cannot be done.
int ConvertTableValues(const char* fileUnit, const char* callerUnit, double* values, int count, const char* label,
                       int verbose);
FILE* OpenTableFile(const char* fileName, const char* mode);

}  // extern "C"

namespace zyr::numerics {

// The kind whose name begins `word` (the word of a header's format line), TABLE_KIND_UNKNOWN
// when none does.
int TableKindOfWord(const char* word);

// ReadTableNumbers for the file `fileName`, which the message of a refused real names.
int ReadTableNumbersOf(FILE* file, double* reals, int n, int* ints, int m, const char* fileName);

}  // namespace zyr::numerics
