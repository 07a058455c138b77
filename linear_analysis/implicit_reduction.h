// Reduction of the implicit linear model E x' = A x + B u, z = C x + H x' + D u to explicit form
//   x' = A* x + B* u + B1 u' + B2 u'' + B3 u''',   z = C* x + D* u + D1 u' + D2 u'' + D3 u'''.
//
// An elimination with full pivoting on E, whose row operations also act on A, B and the Bk, and a
// back substitution solve for x'. While E is singular, its zero rows (round-off of the row's own
// scale counts as zero) are algebraic equations; each set of them is differentiated once (a
// shuffle: the rows of A move into E with the opposite sign, those of B one derivative up) and
// the elimination starts again. The number of shuffles is the
// index of nilpotency: at most 3 with controls and observers, at most 6 otherwise. The fold then
// gives C* = C + H A*, D* = D + H B* and Dk = H Bk.
//
// E, A: f x f; B, Bk: f x c; C, H: o x f; D, Dk: o x c. E is consumed (its pivot array holds the
// state permutation); A becomes A*, B becomes B*. The reduction creates B1..B3 (c > 0) and D1..D3
// (c > 0 and o > 0) on its shuffles, zero, in E's storage kind; the caller passes the six
// pointers null and owns what they hold afterwards, also after a failure. Dense blocks go to
// DoFullPivoting, sparse ones to DoSparseRowOps.
#pragma once

#include "numerics/linalg/sparse_matrix.h"

extern "C" {

// Each: 1 on success with *index the index of nilpotency (start it at 0), 0 on failure.
int DoFullPivoting(int* index, SparseMatrix* E, SparseMatrix* A, SparseMatrix* B, SparseMatrix* C, SparseMatrix** B1,
                   SparseMatrix** B2, SparseMatrix** B3, SparseMatrix** D1, SparseMatrix** D2, SparseMatrix** D3);
int DoSparseRowOps(int* index, SparseMatrix* E, SparseMatrix* A, SparseMatrix* B, SparseMatrix* C, SparseMatrix** B1,
                   SparseMatrix** B2, SparseMatrix** B3, SparseMatrix** D1, SparseMatrix** D2, SparseMatrix** D3);

// The fold of the observer equation after a successful reduction; any block but A* may be null.
void FoldObserverDerivatives(const SparseMatrix* Astar, const SparseMatrix* Bstar, const SparseMatrix* B1,
                             const SparseMatrix* B2, const SparseMatrix* B3, SparseMatrix* C, SparseMatrix* D,
                             SparseMatrix* D1, SparseMatrix* D2, SparseMatrix* D3, const SparseMatrix* H);
void FoldObserverDerivativesSparse(const SparseMatrix* Astar, const SparseMatrix* Bstar, const SparseMatrix* B1,
                                   const SparseMatrix* B2, const SparseMatrix* B3, SparseMatrix* C, SparseMatrix* D,
                                   SparseMatrix* D1, SparseMatrix* D2, SparseMatrix* D3, const SparseMatrix* H);

// X(k, q) = X(perm[k], q) for every row k with perm[k] != k, reading from a copy in scratch
// (rows x cols doubles).
void PermuteDenseRows(double* scratch, SparseMatrix* X, int rows, int cols, const int* perm);
// The first position p < n with array[p] == value; -1 when there is none.
int FindInPermutation(int value, int n, const int* array);
// Full pivot search of the sparse elimination over columns i.. of E at rows >= i; moves the
// largest magnitude (the first in column-then-row order) to (i, i) by a row interchange in E's
// columns from i, in A and in B..B3 (those not null), and by a column interchange of E recorded
// in E's state permutation. *max receives the magnitude, 0 when every entry is zero.
void FindSparsePivot(int i, double* max, SparseMatrix* E, SparseMatrix* A, SparseMatrix* B, SparseMatrix* B1,
                     SparseMatrix* B2, SparseMatrix* B3);

}  // extern "C"

namespace zyr::linear_analysis {

// How FindSparsePivot records a column interchange in E's pivot array: as the column of each
// state (the reduction's permutation) or as the state at each column position (rank analysis).
enum class PivotRecord { kColumnOfState, kStateAtPosition };

// rowScale, when given, holds one value per row of E and follows its row interchanges.
void FindSparsePivotRecorded(int i, double* max, SparseMatrix* E, SparseMatrix* const* others, int otherCount,
                             PivotRecord record, double* rowScale = nullptr);

// DoFullPivoting and DoSparseRowOps (returns as those) with E given exactly (computed false) or
// computed by difference quotients (true): a row of E counts as algebraic once what is left of it
// lies within the dimension times eps (and for a computed E 4 sqrt(eps) more) of its largest entry.
int FullPivoting(bool computed, int* index, SparseMatrix* E, SparseMatrix* A, SparseMatrix* B, SparseMatrix* C,
                 SparseMatrix** B1, SparseMatrix** B2, SparseMatrix** B3, SparseMatrix** D1, SparseMatrix** D2,
                 SparseMatrix** D3);
int SparseRowOps(bool computed, int* index, SparseMatrix* E, SparseMatrix* A, SparseMatrix* B, SparseMatrix* C,
                 SparseMatrix** B1, SparseMatrix** B2, SparseMatrix** B3, SparseMatrix** D1, SparseMatrix** D2,
                 SparseMatrix** D3);

}  // namespace zyr::linear_analysis
