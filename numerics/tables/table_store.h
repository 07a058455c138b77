// The in-memory table store: tables kept by name and id so that the table readers read each
// file once per run (id 2: copies of files already read) and can be handed tables that exist
// only in memory (id 1: tables a program registered under a file name).
//
// One list per kind (0-D, N-D, multiple 1-D, multiple 3-D, multi-line, XY). Adds copy what
// they are given; lookups hand out fresh malloc'd copies that the caller frees. The lists are
// emptied at the end of the run of the current system through the at-end registry.
#pragma once

#include "numerics/tables/table_header.h"

extern "C" {

enum { TABLE_ID_REGISTERED = 1, TABLE_ID_FILE_COPY = 2 };

void rtable0d_add(const char* name, int count, const double* values, char* const* units, int id);
void rtablend_add(const char* name, int dimensions, const int* sizes, const double* axes, const double* values,
                  char* const* units, int id);
void rtable1d_add(const char* name, int n, const double* x, const double* y, char* const* units, int id);
void rtable2d_add(const char* name, int nx, int ny, const double* x, const double* y, const double* values);
void rtable3d_add(const char* name, int nx, int ny, int nz, const double* x, const double* y, const double* z,
                  const double* values);
void rtablemd_add(const char* name, int n, const int* sizes, const double* x, const double* y, const double* values,
                  char* const* units, int id);
void rtablem3d_add(const char* name, int zParts, int ySlices, const int* pointsPerSlice, const int* slicesPerPart,
                   const double* x, const double* y, const double* z, const double* values, char* const* units, int id);
void rtable_multi_line_add(const char* name, char* const* lines, int count, int id);
void rtablexy_add(const char* name, int rows, int columns, const double* values, char* const* units, int id);

// Short forms: add under id 1 (tables registered by a program in place of a file).
void rtable0d_register(const char* name, int count, const double* values);
void rtablend_register(const char* name, int dimensions, const int* sizes, const double* axes, const double* values,
                       char* const* units);
void rtable1d_register(const char* name, int n, const double* x, const double* y);
void rtablemd_register(const char* name, int n, const int* sizes, const double* x, const double* y,
                       const double* values, char* const* units);
void rtablem3d_register(const char* name, int zParts, int ySlices, const int* pointsPerSlice, const int* slicesPerPart,
                        const double* x, const double* y, const double* z, const double* values, char* const* units);
void rtable_multi_line_register(const char* name, char* const* lines, int count);
void rtablexy_register(const char* name, int rows, int columns, const double* values, char* const* units);

// The int ones: -1 when no table of that name and id is stored, else the count of values (multiple
// splines: of slices) handed out; rtablend also -1 after a message for another dimension count.
int rtable0d_from_memory(const char* name, int* count, double** values, int id);
int rtablend_from_memory(const char* name, int* dimensions, int** sizes, double** axes, double** values,
                         TableHeader* header, int id);
int rtable1d_from_memory(const char* name, int* n, double** x, double** y, TableHeader* header, int id);
int rtable2d_from_memory(const char* name, int* nx, int* ny, double** x, double** y, double** values, int id);
int rtable3d_from_memory(const char* name, int* nx, int* ny, int* nz, double** x, double** y, double** z,
                         double** values, int id);
int rtablemd_from_memory(const char* name, int** sizes, double** x, double** y, double** values, TableHeader* header,
                         int id);
int rtablem3d_from_memory(const char* name, int* zParts, int** pointsPerSlice, int** slicesPerPart, double** x,
                          double** y, double** z, double** values, TableHeader* header, int id);
char** rtable_multi_line_from_memory(const char* name, int* count, int skipComments, int id);
int rtablexy_from_memory(const char* name, int* rows, int* columns, double** values, TableHeader* header, int id);

// Presence of a table registered under id 1.
int rtable0d_in_memory(const char* name);
int rtablend_in_memory(const char* name, int* dimensions);
int rtablemd_in_memory(const char* name);
int rtablem3d_in_memory(const char* name);
int rtable_multi_line_in_memory(const char* name);
int rtablexy_in_memory(const char* name);

void rtable_tokens_add(const char* name, int kind, char* const* tokens, int count, int id);
void rtable_tokens_register(const char* name, int kind, char* const* tokens, int count);
// 1 when a table of that name and id is stored (its tokens, if any, handed out as a copy), else 0.
int rtable_tokens_from_memory(const char* name, char*** tokens, int* count, int id);

char** CopyStringList(char* const* list, int count, int* copied, int skipComments);
char** ResizeTheList(char** list, int* count, int newCount);

// At-end clean-up of one kind's list (argument: the kind's list number).
void FreeStoredTables(int status, int list);

}  // extern "C"

namespace zyr::numerics {
// Capacity of a kind's list (0 when absent); lists grow by 5 entries at a time.
// List numbers: 0 0-D, 1 N-D, 2 multiple 1-D, 3 multiple 3-D, 4 multi-line, 5 XY.
int StoredTableCapacity(int list);
int StoredTableCount(int list);
}  // namespace zyr::numerics

namespace zyr::numerics::testing {
// Test seam: of the allocations the adds make from now on (the entry, its name, its contents,
// the growth of its list, in that order), the first `after` succeed and the next fails as if
// memory had run out; the seam then disarms itself. A negative count disarms it.
void FailTableStoreAllocation(int after);
}  // namespace zyr::numerics::testing
