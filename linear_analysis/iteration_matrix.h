// What the DAE integrators take from the implicit linearisation: the DASSL iteration matrix
// dF/dy + cj dF/dy' of the residual F(t, y, y') by central differences, factorised in place, the
// blocks of the locked-state rank analysis, and the rank of a sparse square matrix by column
// elimination.
#pragma once

#include "numerics/linalg/sparse_matrix.h"
#include "core/zyr_system.h"

extern "C" {

// Builds M (n x n, dense or sparse) = dF/dy + cj dF/dy' over all unknowns and factorises it
// (dense: lufact, 1-based pivots; sparse: SparseLUFactor). *info: 0 when every pivot is non-zero,
// else the factorisation's position of a zero pivot. A block that cannot be computed leaves M
// zero, which the factorisation reports as a zero pivot. y and y' are restored on return.
void MakeIterationMatrix(ZYRSystem* system, SparseMatrix* M, double t, int n, double cj, double* y, double* yprime,
                         int* info);

// The blocks of the consistent start's locked-state rank analysis over all n unknowns, from the
// implicit block routines (central differences with their step rule and extrapolation):
// Ey = -dF/dy' and Ay = -dF/dy; then AssembleLockedJacobian(n, status, step, work, M, Ey, Ay)
// builds M. status, step and work are passed on unread. Returns 0 (also for n < 1, doing
// nothing), or -1 when a block cannot be computed: both blocks are then released (the caller
// must not release them again). Leaves the linearisation flag as it finds it.
int LinearizeLockedSystem(ZYRSystem* system, int n, double t, double* y, double* yprime, int* status, double step,
                          SparseMatrix* M, double* work, SparseMatrix* Ey, SparseMatrix* Ay);

// Eliminates the columns of the sparse square matrix M in place (partial pivoting, a full pivot
// search where a column has no usable pivot) and returns the number of columns eliminated before
// the first without any pivot: n for a regular matrix. M's values are destroyed; its pivot array
// gives the state (original column) at each column position, so positions from the returned
// value to n-1 name the states whose columns found no pivot.
int DoSparseColumnOps(SparseMatrix* M);

}  // extern "C"
