// The dense LU kit of the integrators: the factorisation and solve (kept in the numerics layer,
// where the small dense solves use them too) and a factorisation with a reciprocal condition
// estimate, LINPACK's DGECO.
#pragma once

#include "numerics/linalg/dense_lu.h"

extern "C" {

// Factors in place as lufact does and estimates the reciprocal 1-norm condition number into
// rcond (work: n doubles). info 0: factored and numerically regular; info > 0: to be treated as
// singular (a zero pivot, rcond 0; or 1 + rcond == 1, or a zero matrix).
void lucond(double* a, int n, int* pivots, double* rcond, double* work, int* info);

}  // extern "C"
