// Table files: the kinds of table, the '#' header that declares kind, units and axis tokens,
// and the services every table reader shares (opening a file, reading the numbers of a body,
// converting values into the unit the caller asks for, reporting a table of the wrong kind).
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

enum { TABLE_FILE_NAME_LIMIT = 512, TABLE_HEADER_WORD_LIMIT = 255 };

typedef struct TableHeader {
    int kind;      // kind code, -1 until a format line is read
    int rows;      // rows line of the header, -1 when absent or unreadable
    int columns;   // columns line of the header, -1 when absent or unreadable
    char** units;  // entry 0 the values' unit, entry i the unit of axis i (XY: column i+1)
    int unitCount;
    char** tokens;  // entry i-1 the token of axis i (XY: column i)
    int tokenCount;
    char* line;  // growing buffer of the line last read
    size_t lineCapacity;
} TableHeader;

TableHeader* NewTableHeader(void);
void FreeTableHeader(TableHeader* header);

int TableKindDimension(const int* kind);
int TableKindOfDimension(const int* axes);
// 1 with the kind's name in buffer (16 bytes), 0 with "unknown" for a kind without a name.
int TableKindName(char* buffer, int kind);

// 1 on success, 0 for a null argument or (after a message) a units or tokens line that does not fit the kind.
int ReadTableHeader(FILE* file, TableHeader* header);
// -1 when the line is no format line, else the axis count of the kind read (1 for an unknown one).
int ParseTableFormat(TableHeader* header, const char* line);
// Prints the mismatch; always 0.
int ReportTableKindMismatch(const char* fileName, int expectedKind, int foundKind);
// 1 with the next data line in header->line, 0 at end of file (the line then empty).
int ReadTableLine(FILE* file, TableHeader* header);
// 1 when all n reals and m ints were read, 0 at the first that cannot be.
int ReadTableNumbers(FILE* file, double* reals, int n, int* ints, int m);
// 1 when converted, 0 when nothing needs converting, -1 after a message when it cannot be done.
int ConvertTableValues(const char* fileUnit, const char* callerUnit, double* values, int count, const char* label,
                       int verbose);
FILE* OpenTableFile(const char* fileName, const char* mode);

}  // extern "C"
