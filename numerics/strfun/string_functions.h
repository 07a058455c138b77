// String-function objects: a parameter text that is either an expression in some variables or
// the name of a table file (N-dimensional table, T1D or T3D table, response surface) becomes an
// object that submodels evaluate with one call, with derivatives, whatever lies behind it.
//
// Objects are entries of a process-wide table addressed by handle; the table is emptied at the
// end of every run. When a table file names its axes with tokens, the caller's variables are
// mapped onto the axes by name, so a table may list its axes in any order. Every argument is
// passed by address, as submodels pass them.
#pragma once

extern "C" {

enum { STRFUN_MAX_ARGUMENTS = 512 };
enum { STRFUN_EXPRESSION = 0, STRFUN_TABLE = 1, STRFUN_RESPONSE_SURFACE = 2, STRFUN_FREE = -1 };

// One object. kind: 0 expression, 1 table interpolation, 2 response surface, -1 free.
typedef struct ExpressStructure {
    int handle;  // expression index, spline or surface handle (-1 when free)
    int kind;
    int arguments;
    int outputs;
    int tableKind;      // -1 for an expression; the table kind of the file otherwise
    int discontinuity;  // passed to every evaluation of a multiple spline
    int tokenCount;     // length of the permutation
    int* permutation;   // axis i of the table is fed by argument permutation[i]; may be NULL
    int interpreted;    // 1 when InterpretExpression made it: its table kinds 0, 1 and 8 then name a
                        // one-axis linear spline, a two-axis linear spline and a multiple spline
    int callerArguments;  // values the caller passes: its whole token list for a table matched by
                          // tokens (which may hold tokens no axis uses), else the arguments
} ExpressStructure;

// Both: the new object's handle (>= 0), or -1 after a message (none for a 0-D or multi-line table).
int strinitu(char* string, int* arguments, char** tokens, int* tokenCount, int* interpolation, int* codes,
             int* extrapolationModes, double* boundaryValues, int* discontinuity, char** units);
int strinit(char* string, int* arguments, char** tokens, int* tokenCount, int* interpolation, int* codes,
            int* extrapolationModes, double* boundaryValues, int* discontinuity);
// Each evaluation: 1 when the results were written, 0 on failure (after a message for a bad handle).
int streval(int* handle, double* arguments, double* values);
int strevalv(int* handle, ...);
int strevald(int* handle, int* variable, double* arguments, double* derivative);
int strevalvd(int* handle, int* variable, ...);
int strevald2(int* handle, int* variables, double* arguments, double* derivative);
// The object's kind (STRFUN_*), or -2 after a message for a handle outside the table.
int zyrstrtype(int* handle);
// 1 when freed, 0 after a message for a bad handle or an object it cannot free.
int zyrstrfree(int* handle);
// 0 for an expression, 1 for a table (a file that opens, or one in memory), -1 for neither.
int strclassify(char* string, char** tokens, int* tokenCount);

// The new object's handle: the first free entry or a new one (no memory stops the run).
int AllocateExpressStructure(int handle, int kind, int arguments, int outputs, int tableKind, int discontinuity,
                             int* permutation, int tokenCount);
void FreeExpressStructures(int status, int unused);
// The index of the first token that occurs again later, -1 when none does.
int FindDuplicateToken(char** tokens, int count);
void PermuteArguments(int arguments, int tokenCount, const int* permutation, const double* values, double* axisValues);

// One- and two-argument objects of the gas library: tables become linear splines.
// The new object's handle (>= 0), or -1 on failure.
int InterpretExpression(char* string, int arguments, char** tokens, int left, int right, int top, int bottom);
double ComputeExpression(int handle, double x, double y);

// The entry of a handle, or NULL for a handle outside the table (tests and diagnostics).
const ExpressStructure* GetExpressStructure(int handle);
int GetExpressStructureCount(void);

}  // extern "C"
