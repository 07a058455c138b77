// Column arithmetic, norm, products and the in-place sparse LU of the dense-or-sparse matrix.
//
// The factorisation is LINPACK's column-oriented Gaussian elimination with partial pivoting
// (DGEFA) carried out on the column lists: after it, column k holds U's part at the positions up
// to diag_pos[k] and the multipliers (eliminated elements times -1/pivot) after it; pivot[k] is
// the 0-based row chosen at step k. SparseLUSolve is DGESL for A x = b on those factors.
#pragma once

#include <cstdint>

#include "numerics/linalg/sparse_matrix.h"

extern "C" {

void AddSparseColumns(const double* xv, const int32_t* xr, int32_t xn, SparseMatrix* m, int32_t j, double t,
                      int32_t lb);
void SubtractSparseColumns(const double* xv, const int32_t* xr, int32_t xn, SparseMatrix* m, int32_t j, double t,
                           int32_t lb);
void AddSparseProduct(const SparseMatrix* a, const SparseMatrix* b, SparseMatrix* c);
double MatrixNorm(const SparseMatrix* m, const double* w);
void IncludeExpandedColumnToSparseMatrix(SparseMatrix* m, const double* v, int32_t j);
void SparseLUFactor(SparseMatrix* m, int32_t* info);
void SparseLUSolve(const SparseMatrix* m, double* b);
// y (nrows values) = M x (ncols values): for every column c and stored entry (row r, value a),
// y[r] += a * x[c].
void SparseMatrixVectorProduct(const SparseMatrix* m, const double* x, double* y);
void CompareSparseWithDense(const SparseMatrix* m, const double* a);
double SignificantDifference(double a, double b);
int32_t IsBelowResolution(double a, double b, int32_t n);
int32_t MaskedEqualAsFloat(const double* p, const double* q, const int32_t* mask, int32_t n);
int32_t MaskedRelativelyClose(const double* p, const double* q, const int32_t* mask, int32_t n);

}  // extern "C"
