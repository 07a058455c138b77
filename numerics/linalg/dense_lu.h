// Dense LU factorisation with partial pivoting and its solve: LINPACK's DGEFA and DGESL
// (A x = b) over the level-1 BLAS.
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

}  // extern "C"

namespace zyr::numerics {

// The multipliers of an elimination step: x[0..count) becomes -x / pivot. A pivot below the
// smallest normal number has a reciprocal that may overflow to inf, which would turn zero
// multipliers into NaN: the column is divided by such a pivot instead of multiplied by 1/pivot.
void NegatedMultipliers(int count, double pivot, double* x);
// The same without the sign: x[0..count) becomes x / pivot.
void Multipliers(int count, double pivot, double* x);
// One multiplier x / pivot, formed as x * reciprocal (reciprocal = 1 / pivot) where the pivot is a
// normal number, and as the quotient where it is not.
double Multiplier(double x, double pivot, double reciprocal);

}  // namespace zyr::numerics
