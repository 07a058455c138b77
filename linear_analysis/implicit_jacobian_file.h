// Numbered Jacobian files of an implicit system: the linear model of the residual blocks reduced
// to explicit form, one text file per analysis time, named as the explicit files
// (<output dir>/<system>.jac<number>[.<suffix>]) but numbered by a counter of their own:
//   "f c o t"                      free states, controls, observers, time ("%d %d %d %25.14e")
//   A* (f lines), B* (f), C* (o), D* (o)     the explicit state and observer equations
//   "Index of nilpotency is %d"
//   B1, D1, B2, D2, B3, D3         the coefficients of the control derivatives that occurred
//   the free state values, one per line
// Blocks with a zero dimension are left out, the state list when f is 0. A file whose blocks or
// reduction fail is removed ("Linearization at time %e unsuccessful"), its number used up.
#pragma once

#include <cstdio>

#include "numerics/linalg/sparse_matrix.h"
#include "core/zyr_system.h"

extern "C" {

// n unknowns; y and y' at time t are not changed.
void WriteImplicitJacobianFile(ZYRSystem* system, int n, double t, const double* y, const double* yprime);
// 1 with A*, B*, C* and D* handed to the caller (null for a block with a zero dimension), 0 when
// a block or the reduction fails. Prints the index of nilpotency on success.
int LinearizeImplicitSystem(ZYRSystem* system, int n, double t, const double* y, const double* yprime, SparseMatrix** A,
                            SparseMatrix** B, SparseMatrix** C, SparseMatrix** D);
// Frees the twelve blocks (null ones skipped) and closes the file; with a name, removes that file
// and reports the failed linearisation at time t.
void CloseImplicitJacobianFile(FILE* file, double t, const char* name, SparseMatrix* E, SparseMatrix* A,
                               SparseMatrix* B, SparseMatrix* B1, SparseMatrix* B2, SparseMatrix* B3, SparseMatrix* C,
                               SparseMatrix* D, SparseMatrix* D1, SparseMatrix* D2, SparseMatrix* D3, SparseMatrix* H);

}  // extern "C"

namespace zyr::linear_analysis {

// The number the next implicit Jacobian file of this run receives.
int ImplicitJacobianFileCounter();

}  // namespace zyr::linear_analysis
