// Table-file readers: one per kind of table file. Each asks the in-memory table store for a
// copy first (id 2), then reads the file, then falls back on a table registered under the
// file's name (id 1). What a reader returns is malloc'd and belongs to the caller; unit lists
// name the units the caller wants (entry 0 the values, entry i axis i; XY: entry k-1 column k).
#pragma once

extern "C" {

void rtable0du(const char* fileName, int* count, double** values, char* const* units);
void rtable0d(const char* fileName, int* count, double** values);
void rtable1du(const char* fileName, int* n, double** x, double** y, char* const* units);
void rtable1d(const char* fileName, int* n, double** x, double** y);
// 1 on success, 0 after a message (the arrays then null).
int rtablendu(const char* fileName, int* dimensions, int** sizes, double** axes, double** values, char* const* units);
void rtable2du(const char* fileName, int* nx, int* ny, double** axes, double** y, double** values, char* const* units);
void rtable2d(const char* fileName, int* nx, int* ny, double** axes, double** y, double** values);
void rtable3du(const char* fileName, int* nx, int* ny, int* nz, double** axes, double** y, double** z, double** values,
               char* const* units);
void rtable3d(const char* fileName, int* nx, int* ny, int* nz, double** axes, double** y, double** z, double** values);
// Both: the number of slices, or -1 on failure (the arrays then null).
int rtablet1du(const char* fileName, int** pointsPerSlice, double** x, double** y, double** values, char* const* units);
int rtablet3du(const char* fileName, int* parts, int** pointsPerSlice, int** slicesPerPart, double** x, double** y,
               double** z, double** values, char* const* units);
// 1 on success, 0 after a message (rows and columns then -1).
int rtablexy(const char* fileName, int* rows, int* columns, double** data, const char* separators, char* const* units);
char** rtableml(const char* fileName, int* count, const int* dropComments, int report);
char** rtablemlmsg(const char* fileName, int* count, const int* dropComments);
// 1 on success (*tokens null when the file names none), 0 after a message.
int rtabletokens(const char* fileName, char*** tokens, int* count);
// The TableKind of the file or stored table; TABLE_KIND_NO_FILE (after a message) when there is neither,
// TABLE_KIND_UNKNOWN also after a message for a bad header.
int rtablefiletype(const char* fileName);
// Returns *keep; only 0 and 1 change the setting.
int rtablesetcache(const int* keep);

}  // extern "C"
