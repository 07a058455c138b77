// Dense LU factorisation with partial pivoting, its solve, and a factorisation with a reciprocal
// condition estimate: LINPACK's DGEFA, DGESL (A x = b) and DGECO over the level-1 BLAS.
//
// Matrices are n by n, stored by columns (element (i, j) at i + j n, leading dimension n). A
// factorisation overwrites the matrix with U on and above the diagonal and the negated
// multipliers of L below it. The pivot vector holds 1-based row numbers: entry k is the row
// interchanged with row k + 1 at step k + 1; its last entry is n. info is 0 when every pivot is
// non-zero, otherwise the 1-based index of the last step whose pivot column was entirely zero.
#pragma once

extern "C" {

void lufact(double* a, int* n, int* pivots, int* info);
// Use only with a factorisation whose info was 0.
void lusolve(double* a, int* n, int* pivots, double* b);
// Factors in place and estimates the reciprocal 1-norm condition number into rcond (work: n
// doubles). info 0: factored and numerically regular; info > 0: to be treated as singular (a zero
// pivot, rcond 0; or 1 + rcond == 1, or a zero matrix).
void lucond(double* a, int n, int* pivots, double* rcond, double* work, int* info);

}  // extern "C"
