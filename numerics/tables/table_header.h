// The '#' header of a table file, which declares the table's kind, its rows and columns, and
// the units and tokens of its axes; and the line buffer through which the readers go on to the
// body. The kinds and the services every table reader shares are in table_file_services.h.
#pragma once

#include <cstdio>

#include "numerics/tables/table_file_services.h"

extern "C" {

enum { TABLE_HEADER_WORD_LIMIT = 255 };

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
    long lineNumber;  // of the line last read, counting every line of the file from 1
    long* unitLines;  // the line each entry of units was read from (0: none), unitLineCount entries
    int unitLineCount;
    long formatLine;   // the line of the format line, 0 when none was read
    const char* path;  // the file's name for messages (not owned), null when not known
} TableHeader;

TableHeader* NewTableHeader(void);
void FreeTableHeader(TableHeader* header);

// 1 on success, 0 for a null argument or (after a message) a units or tokens line that does not fit the kind.
int ReadTableHeader(FILE* file, TableHeader* header);
// -1 when the line is no format line, else the axis count of the kind read (1 for an unknown one).
int ParseTableFormat(TableHeader* header, const char* line);
// 1 with the next data line in header->line, 0 at end of file (the line then empty). A line that
// holds a NUL byte stops the run, naming header->path and the line.
int ReadTableLine(FILE* file, TableHeader* header);

}  // extern "C"
