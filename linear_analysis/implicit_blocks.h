// Linearisation of an implicit system F(t, y, y') = 0 by perturbation: the blocks of
//   E x' = A x + B u,   z = C x + H x' + D u
// around an operating point (t, y, y'), with E = -dF/dy', A = dF/dy, B = dF/du, C = dz/dy,
// H = dz/dy' and D = dz/du. Rows of E, A and B are residual components, columns of E, A, C and H
// states, both following ascending state index among the free states (all unknowns in the
// all-unknowns mode of E and A); controls and observers follow the analysis specification.
//
// Each column comes from central differences of whole residual evaluations (the system's
// residual slot) with the step rule and extrapolation of the explicit blocks; every perturbed
// evaluation runs with flag 5. A control that the model computes is marked with -1e30 and the
// model, evaluating with flag 5, calls ApplyImplicitLAPerturbation after each calculation.
//
// The caller creates each block in its shape (GetSparseMatrixPtr, columns first). y and y' are
// perturbed during a column and restored before it ends. Each routine returns 1 when the block is
// complete and 0 when its work memory is not available.
#pragma once

#include "numerics/linalg/sparse_matrix.h"
#include "core/zyr_system.h"

extern "C" {

// all = 1: every unknown is perturbed and every residual component kept (f = n); all = 0: the
// free states only (f = the free count).
int ComputeImplicitEMatrix(ZYRSystem* system, int n, int f, double t, double* y, double* yprime, int all,
                           SparseMatrix* E);
int ComputeImplicitAMatrix(ZYRSystem* system, int n, int f, double t, double* y, double* yprime, int all,
                           SparseMatrix* A);
int ComputeImplicitBMatrix(ZYRSystem* system, int n, int f, int c, double t, double* y, double* yprime,
                           SparseMatrix* B);
int ComputeImplicitCMatrix(ZYRSystem* system, int n, int o, double t, double* y, double* yprime, SparseMatrix* C);
int ComputeImplicitDMatrix(ZYRSystem* system, int n, int o, int c, double t, double* y, double* yprime,
                           SparseMatrix* D);
int ComputeImplicitHMatrix(ZYRSystem* system, int n, int o, double t, double* y, double* yprime, SparseMatrix* H);

// Called by a model in perturbation mode after each calculation: adds sign * step to the pending
// control once the model has computed it, and sets *flag to 1.
void ApplyImplicitLAPerturbation(ZYRSystem* system, int* flag);

}  // extern "C"

namespace zyr::linear_analysis {

// Whether every stored value of a block is finite. A central difference that crosses the domain
// of a residual (a square root of a negative value) gives a NaN, which no factorisation or
// reduction may take as a value.
bool BlockIsFinite(const SparseMatrix* block);

}  // namespace zyr::linear_analysis
