// A small compressed-sparse-row matrix for the solver tests, 1-based like the kit.
#pragma once

#include <vector>

namespace zyr::test {

struct Csr {
    int n = 0;
    std::vector<double> a;
    std::vector<int> ja;
    std::vector<int> ia;
};

// From a dense row-major n x n matrix, keeping the nonzero entries in column order.
inline Csr CsrFromDense(const std::vector<double>& dense, int n)
{
    Csr m;
    m.n = n;
    m.ia.push_back(1);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (dense[i * n + j] != 0.0) {
                m.a.push_back(dense[i * n + j]);
                m.ja.push_back(j + 1);
            }
        }
        m.ia.push_back(static_cast<int>(m.a.size()) + 1);
    }
    return m;
}

// Dense row-major n x ncol sum of the stored entries (duplicates added).
inline std::vector<double> DenseFromCsr(int nrow, int ncol, const double* a, const int* ja, const int* ia)
{
    std::vector<double> d(static_cast<size_t>(nrow) * ncol, 0.0);
    for (int i = 1; i <= nrow; ++i) {
        for (int k = ia[i - 1]; k < ia[i]; ++k) d[(i - 1) * ncol + ja[k - 1] - 1] += a[k - 1];
    }
    return d;
}

}  // namespace zyr::test
