// Owning pointers to SparseMatrix records and the stored rows and values of a sparse column,
// for the matrix tests.
#pragma once

#include <memory>
#include <vector>

#include "numerics/linalg/sparse_matrix.h"

namespace zyr::test {

struct MatrixDeleter {
    void operator()(SparseMatrix* m) const { FreeSparseMatrix(m); }
};
using MatrixPtr = std::unique_ptr<SparseMatrix, MatrixDeleter>;

// The row indices stored for column c, in storage order.
inline std::vector<int> Rows(const SparseMatrix* m, int c)
{
    return std::vector<int>(m->col_rows[c], m->col_rows[c] + m->col_count[c]);
}

// The values stored for column c, in storage order.
inline std::vector<double> Values(const SparseMatrix* m, int c)
{
    return std::vector<double>(m->col_values[c], m->col_values[c] + m->col_count[c]);
}

}  // namespace zyr::test
