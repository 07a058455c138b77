// The DASSL iteration matrix against LAPACK's factorisation of the analytic matrix, and the rank
// of sparse matrices by column elimination against numpy.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "linear_analysis/iteration_matrix.h"
#include "numerics/linalg/matrix_arithmetic.h"
#include "numerics/linalg/sparse_matrix.h"
#include "tests/linear_analysis/support/implicit_reference.h"
#include "tests/linear_analysis/support/implicit_test_system.h"

extern "C" void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);

namespace {

using zyr::test::ImplicitSystem;

struct MatrixFree {
    void operator()(SparseMatrix* m) const { FreeSparseMatrix(m); }
};
using Matrix = std::unique_ptr<SparseMatrix, MatrixFree>;

const std::vector<double> kModel = {-2.0, 1.0, 0.0, 0.5, 0.0, 3.0,  -4.0, 1.0, 0.0,  0.0, 0.0, 2.0, -1.0,
                                    0.0,  7.0, 1.0, 0.0, 0.5, -3.0, 0.0,  0.0, -6.0, 0.0, 1.0, -0.5};

// For F = M y - y' (x' = M x through the adapter): the factors of M - cj I from lufact agree with
// LAPACK's dgetrf of the analytic matrix (same pivots, same U, the same multipliers once LINPACK's
// negated, un-interchanged columns are put in LAPACK's form); cj = 0 factorises dF/dy.
TEST(MakeIterationMatrix, FactorsOfTheAnalyticMatrixDense)
{
    const int n = 5;
    ImplicitSystem system(n, 1, zyr::test::ExplicitResidual);
    zyr::test::MatrixOfModel() = kModel;
    // A small operating point keeps the rounding of the residuals far below the differences.
    const double y0[n] = {1e-3, -2e-3, 3e-3, 1e-3, 2e-3};
    for (double cj : {0.7, 0.0, 25.0}) {
        double y[n] = {1e-3, -2e-3, 3e-3, 1e-3, 2e-3}, yp[n] = {0, 1e-3, 0, 1e-3, 0};
        Matrix M(GetSparseMatrixPtr(n, n, 0));
        int info = -1;
        MakeIterationMatrix(system.get(), M.get(), 0.0, n, cj, y, yp, &info);
        ASSERT_EQ(info, 0);
        std::vector<double> a(static_cast<size_t>(n * n));  // column-major analytic M - cj I
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                a[static_cast<size_t>(c * n + r)] = kModel[static_cast<size_t>(r * n + c)] - (r == c ? cj : 0.0);
        std::vector<int> ipiv(n);
        int lapackInfo = -1;
        dgetrf_(&n, &n, a.data(), &n, ipiv.data(), &lapackInfo);
        ASSERT_EQ(lapackInfo, 0);
        for (int k = 0; k < n; ++k) EXPECT_EQ(M->pivot[k], ipiv[static_cast<size_t>(k)]) << "cj " << cj;
        // L of LINPACK: column k holds -l for rows interchanged up to step k only.
        std::vector<double> l(M->dense, M->dense + n * n);
        for (int k = 0; k < n - 1; ++k)
            for (int j = k + 1; j < n - 1; ++j) {
                const int p = M->pivot[j] - 1;
                std::swap(l[static_cast<size_t>(k * n + j)], l[static_cast<size_t>(k * n + p)]);
            }
        for (int c = 0; c < n; ++c)
            for (int r = 0; r < n; ++r) {
                const size_t at = static_cast<size_t>(c * n + r);
                const double expected = a[at];
                const double got = r <= c ? M->dense[at] : -l[at];
                EXPECT_NEAR(got, expected, 1e-8 * (1 + std::fabs(expected)))
                    << "cj " << cj << " (" << r << "," << c << ")";
            }
        for (int i = 0; i < n; ++i) EXPECT_EQ(y[i], y0[i]);
    }
}

// Sparse M: SparseLUFactor's factors solve (M - cj I) x = b as LAPACK's factors do.
TEST(MakeIterationMatrix, SparseFactorsSolveTheSystem)
{
    const int n = 5;
    ImplicitSystem system(n, 1, zyr::test::ExplicitResidual);
    zyr::test::MatrixOfModel() = kModel;
    const double cj = 0.7;
    double y[n] = {0.1, -0.2, 0.3, 1.0, 2.0}, yp[n] = {0, 0, 0, 0, 0};
    Matrix M(GetSparseMatrixPtr(n, n, 1));
    int info = -1;
    MakeIterationMatrix(system.get(), M.get(), 0.0, n, cj, y, yp, &info);
    ASSERT_EQ(info, 0);
    const double x[n] = {1, -2, 0.5, 3, -1};
    double b[n] = {0, 0, 0, 0, 0};
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) b[r] += (kModel[static_cast<size_t>(r * n + c)] - (r == c ? cj : 0.0)) * x[c];
    SparseLUSolve(M.get(), b);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(b[i], x[i], 1e-8);
}

// A residual that does not depend on y' at a state gives a zero column, reported as a zero pivot.
TEST(MakeIterationMatrix, SingularMatrixReportsTheZeroPivot)
{
    ImplicitSystem system(2, 1, zyr::test::PencilResidual);
    zyr::test::Pencil() = {{1, 0, 0, 0}, {1, 0, 0, 0}, 0, 0, {}, {}, {}, {}};  // F0 = y0 - y0', F1 = 0
    double y[2] = {1, 1}, yp[2] = {0, 0};
    Matrix M(GetSparseMatrixPtr(2, 2, 0));
    int info = 0;
    MakeIterationMatrix(system.get(), M.get(), 0.0, 2, 1.0, y, yp, &info);
    EXPECT_EQ(info, 2);
}

Matrix SparseFromRows(const std::vector<double>& rows, int n)
{
    Matrix m(GetSparseMatrixPtr(n, n, 1));
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) SetMatrixElement(m.get(), r, c, rows[static_cast<size_t>(r * n + c)]);
    return m;
}

// The rank of every reference matrix is numpy's.
TEST(DoSparseColumnOps, RankAgreesWithNumpy)
{
    const auto& ref = zyr::test::LoadImplicitReference();
    ASSERT_GE(ref.ranks.size(), 6u);
    for (const auto& [name, c] : ref.ranks) {
        Matrix m = SparseFromRows(c.rows, c.n);
        EXPECT_EQ(DoSparseColumnOps(m.get()), c.rank) << name;
    }
}

// The pivot positions: no interchange for the identity; a zero first column is moved to the last
// position; the last zero column stays there.
TEST(DoSparseColumnOps, PivotPositionsNameTheColumnsWithoutPivot)
{
    const auto& ref = zyr::test::LoadImplicitReference();
    {
        Matrix m = SparseFromRows(ref.ranks.at("identity4").rows, 4);
        EXPECT_EQ(DoSparseColumnOps(m.get()), 4);
        for (int j = 0; j < 4; ++j) EXPECT_EQ(m->pivot[j], j);
    }
    {
        Matrix m = SparseFromRows(ref.ranks.at("first_zero").rows, 4);
        EXPECT_EQ(DoSparseColumnOps(m.get()), 3);
        EXPECT_EQ(m->pivot[3], 0);
    }
    {
        Matrix m = SparseFromRows(ref.ranks.at("last_zero").rows, 3);
        EXPECT_EQ(DoSparseColumnOps(m.get()), 2);
        EXPECT_EQ(m->pivot[2], 2);
    }
    {
        Matrix m(GetSparseMatrixPtr(1, 1, 1));
        EXPECT_EQ(DoSparseColumnOps(m.get()), 0);
        SetMatrixElement(m.get(), 0, 0, -3.0);
        EXPECT_EQ(DoSparseColumnOps(m.get()), 1);
    }
}

// Stored zeros on and below the diagonal of a column (kept by AddSparseColumns) send it to the
// full search, which takes a non-zero value from another column.
TEST(DoSparseColumnOps, StoredZerosGoToTheFullSearch)
{
    Matrix m(GetSparseMatrixPtr(3, 3, 1));
    const double zeros[3] = {0.0, 0.0, 0.0};
    const int32_t rows[3] = {0, 1, 2};
    AddSparseColumns(zeros, rows, 3, m.get(), 0, 1.0, 0);  // column 0: three stored 0.0
    ASSERT_EQ(m->col_count[0], 3);
    SetMatrixElement(m.get(), 0, 1, 2.0);
    SetMatrixElement(m.get(), 1, 2, 5.0);
    EXPECT_EQ(DoSparseColumnOps(m.get()), 2);
    EXPECT_EQ(m->pivot[2], 0);
}

}  // namespace
