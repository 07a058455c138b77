// The dense-or-sparse matrix of the numerical code.
//
// One record holds either a dense column-major array (element (r, c) at c * nrows + r, the
// LINPACK/LAPACK layout with leading dimension nrows) or, per column, a row-ordered list of the
// stored entries. Rows and columns count from 0. The same element operations accept both kinds;
// the column arithmetic and the sparse LU of matrix_arithmetic.h work on the sparse form.
#pragma once

#include <cstdint>

extern "C" {

typedef struct SparseMatrix {
    int32_t is_sparse;      // 1 = per-column lists, 0 = dense
    double** col_values;    // sparse: stored values of each column (null until first insertion)
    int32_t** col_rows;     // sparse: row of each stored value, strictly increasing
    int32_t* diag_pos;      // sparse: position of the pivot entry of each column after SparseLUFactor
    int32_t* col_count;     // sparse: stored entries per column
    int32_t* col_capacity;  // sparse: entries each column's two arrays can hold
    double* dense;          // dense: nrows * ncols elements, column after column
    int32_t ncols;
    int32_t nrows;
    int32_t* pivot;     // pivot row of each elimination step of the last factorisation
    double* row_scale;  // row scale factors of the equilibration
    double* col_scale;  // column scale factors of the equilibration
    int32_t rows_scaled;
    int32_t cols_scaled;
} SparseMatrix;

int UseSparseMatrix(void);
// Returns *value; only 0 and 1 change the choice.
int SetUseSparseMatrix(const int* value);
SparseMatrix* GetSparseMatrixPtr(int ncols, int nrows, int sparse);
void FreeSparseMatrix(SparseMatrix* matrix);
void ZeroSparseMatrix(SparseMatrix* matrix);
double GetMatrixElement(const SparseMatrix* matrix, int row, int column);
// Always 0; running out of memory stops the run.
int SetMatrixElement(SparseMatrix* matrix, int row, int column, double value);
double InterchangeColumnRows(SparseMatrix* matrix, int column, int r1, int r2);
void CopyMatrixToDense(const SparseMatrix* matrix, double* a);
// 1 when the rows of every column strictly increase, else 0.
int CheckSparseMatrixOrder(const SparseMatrix* matrix);

}  // extern "C"

namespace zyr::numerics {

// Forgets the process-wide dense/sparse choice so that the next UseSparseMatrix decides again.
// Tests only: a run never changes its choice.
void ResetSparseChoiceForTesting();

}  // namespace zyr::numerics
