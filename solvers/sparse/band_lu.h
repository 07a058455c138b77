// Banded LU factorisation with partial pivoting and its solve, in band storage: element A(i, j)
// of a matrix with lower bandwidth ml and upper bandwidth mu sits at abd(i - j + m, j) with
// m = ml + mu + 1 (the diagonal in row m); rows 1 to ml of abd receive the fill-in. Every
// argument is passed by reference and every position counts from 1.
#pragma once

extern "C" {

// Factors in place: rows 1..m hold U, rows m+1..m+ml the negated multipliers of L, ipvt(k) the
// row exchanged with row k. info is 0 on success, else the last column whose pivot is exactly 0
// (the factorisation still completes; a solve with such factors divides by zero).
void bandfact(double* abd, int* lda, int* n, int* ml, int* mu, int* ipvt, int* info);

// Solves A x = b (job 0) or A^T x = b (job not 0) with the factors of bandfact; x overwrites b.
void bandsolve(double* abd, int* lda, int* n, int* ml, int* mu, int* ipvt, double* b, int* job);

}  // extern "C"
