// Numbered Jacobian files of an explicit system: one text file per analysis time, named
// <output dir>/<system>.jac<number>[.<suffix>], holding
//   "f c o t"                      free states, controls, observers, time ("%d %d %d %25.14e")
//   A (f lines), B (f lines), C (o lines), D (o lines), each value "%25.14e", one blank apart
//   the free state values, one per line
// Blocks with a zero dimension are left out, and the state list when f is 0. The file number
// counts the files of a run from 0 and returns to 0 when the run ends.
#pragma once

#include <cstdio>

#include "numerics/linalg/sparse_matrix.h"
#include "core/zyr_system.h"

extern "C" {

void WriteJacobianFile(ZYRSystem* system, int n, double t, const double* y);
// 1 with the four new blocks in A..D, 0 when work memory is not available (blocks untouched).
int LinearizeExplicitSystem(ZYRSystem* system, int n, double t, double* y, SparseMatrix** A, SparseMatrix** B,
                            SparseMatrix** C, SparseMatrix** D);
void CloseJacobianFile(FILE* file, SparseMatrix* A, SparseMatrix* B, SparseMatrix* C, SparseMatrix* D);
void WriteMatrix(FILE* file, const SparseMatrix* M);
void WriteFreeStates(FILE* file, int n, int f, const double* y);

}  // extern "C"

namespace zyr::linear_analysis {

// The number the next Jacobian file of this run receives.
int JacobianFileCounter();

// Closes a Jacobian file that was written whole and checks that every write reached it (a full
// disk fails a write or the final flush): true when it did. Otherwise prints the failure with the
// file's name and the reason, and removes the file (or the link in its place), so that a
// Jacobian file that exists is complete.
bool FinishJacobianFile(FILE* file, const char* name);

}  // namespace zyr::linear_analysis
