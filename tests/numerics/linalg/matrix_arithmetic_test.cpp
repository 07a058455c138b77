// Column arithmetic, norms, products and the sparse LU, the LU checked against LAPACK dgetf2.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "numerics/linalg/matrix_arithmetic.h"
#include "tests/numerics/support/sparse_matrix_view.h"

extern "C" {
// LAPACK's unblocked LU with partial pivoting is the reference for SparseLUFactor. ipiv comes back
// 1-based, and info is the 1-based column of the first exactly zero pivot, or 0 if there is none.
void dgetf2_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
// The trailing size_t is the length of the trans string.
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda, const int* ipiv,
             double* b, const int* ldb, int* info, size_t translen);
}

namespace {

using zyr::test::MatrixPtr;
using zyr::test::Rows;
using zyr::test::Values;

// A sparse n-by-n matrix from a dense column-major array, storing only nonzeros.
MatrixPtr FromDense(const std::vector<double>& a, int n)
{
    // GetSparseMatrixPtr takes the column count first and the row count second, as the 2-row,
    // 3-column case below shows.
    MatrixPtr m(GetSparseMatrixPtr(n, n, 1));
    // Column c of the dense array starts at c * n; only its nonzero entries are stored.
    for (int c = 0; c < n; ++c) IncludeExpandedColumnToSparseMatrix(m.get(), &a[static_cast<size_t>(c) * n], c);
    return m;
}

TEST(MatrixColumns, AddKeepsRowsBelowBoundAndIgnoresSourceBelowIt)
{
    // One column over five rows, holding 1 at row 0 and 2 at row 3.
    MatrixPtr m(GetSparseMatrixPtr(1, 5, 1));
    SetMatrixElement(m.get(), 0, 0, 1.0);
    SetMatrixElement(m.get(), 3, 0, 2.0);
    const double xv[] = {5.0, 7.0};
    const int32_t xr[] = {1, 3};
    // The last argument is a row bound. Source row 1 lies below 2 and is ignored, source row 3
    // adds 0.5 * 7, and the destination's row 0, below the bound, stays as it was.
    AddSparseColumns(xv, xr, 2, m.get(), 0, 0.5, 2);
    EXPECT_EQ(Rows(m.get(), 0), (std::vector<int>{0, 3}));
    EXPECT_EQ(Values(m.get(), 0), (std::vector<double>{1.0, 2.0 + 0.5 * 7.0}));
}

TEST(MatrixColumns, AddKeepsExactZeroSubtractDropsRoundOff)
{
    MatrixPtr m(GetSparseMatrixPtr(2, 4, 1));
    SetMatrixElement(m.get(), 1, 0, 3.0);
    SetMatrixElement(m.get(), 1, 1, 3.0);
    SetMatrixElement(m.get(), 2, 1, 1.0);
    // The count passed below is 1, so only row 1 is added: 3 + (-3) gives an exact 0 that stays
    // stored.
    const double xv[] = {-3.0, 1.0 + 0x1p-52};
    const int32_t xr[] = {1, 2};
    AddSparseColumns(xv, xr, 1, m.get(), 0, 1.0, 0);
    EXPECT_EQ(Rows(m.get(), 0), (std::vector<int>{1}));
    EXPECT_EQ(Values(m.get(), 0), (std::vector<double>{0.0}));

    const double sv[] = {3.0, 1.0 + 0x1p-52};
    SubtractSparseColumns(sv, xr, 2, m.get(), 1, 1.0, 0);
    EXPECT_EQ(m->col_count[1], 0);  // 3 - 3 and 1 - (1 + 2^-52) both vanish

    // A source-only row enters as its negative; a clear difference is kept.
    const double tv[] = {2.0};
    const int32_t tr[] = {3};
    // Row 3 is not in column 1, so it enters as -1.5 * 2 = -3.
    SubtractSparseColumns(tv, tr, 1, m.get(), 1, 1.5, 0);
    EXPECT_EQ(Rows(m.get(), 1), (std::vector<int>{3}));
    EXPECT_EQ(Values(m.get(), 1), (std::vector<double>{-3.0}));
}

TEST(MatrixColumns, AddCopiesIntoClearedColumnAndGrowsWithHeadroom)
{
    MatrixPtr m(GetSparseMatrixPtr(1, 6, 1));
    const double xv[] = {1.0, 0.0, 2.0};
    const int32_t xr[] = {0, 2, 5};
    // Into an empty column the source is copied as is, including the explicit 0.0 at row 2. The
    // capacity is left at 13 for the three entries.
    AddSparseColumns(xv, xr, 3, m.get(), 0, 1.0, 0);
    EXPECT_EQ(Rows(m.get(), 0), (std::vector<int>{0, 2, 5}));
    EXPECT_EQ(Values(m.get(), 0), (std::vector<double>{1.0, 0.0, 2.0}));
    EXPECT_EQ(m->col_capacity[0], 13);
}

TEST(MatrixColumns, ScratchGrowsForLargerMatrices)
{
    // The first calls size the process-wide scratch on a small matrix; a much larger matrix
    // afterwards must not overrun it (AddressSanitizer watches this test).
    for (int n : {3, 400}) {
        MatrixPtr m(GetSparseMatrixPtr(2, n, 1));
        std::vector<double> v(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r) v[static_cast<size_t>(r)] = r + 1.0;
        IncludeExpandedColumnToSparseMatrix(m.get(), v.data(), 0);
        // A dense column of n nonzeros is stored whole, with capacity 2 * n.
        EXPECT_EQ(m->col_count[0], n);
        EXPECT_EQ(m->col_capacity[0], 2 * n);
        // Column 0 times 2 goes into the empty column 1, so row n - 1 holds 2 * n; subtracting
        // column 0 once leaves n.
        AddSparseColumns(m->col_values[0], m->col_rows[0], m->col_count[0], m.get(), 1, 2.0, 0);
        EXPECT_EQ(m->col_count[1], n);
        EXPECT_EQ(GetMatrixElement(m.get(), n - 1, 1), 2.0 * n);
        SubtractSparseColumns(m->col_values[0], m->col_rows[0], m->col_count[0], m.get(), 1, 1.0, 0);
        EXPECT_EQ(GetMatrixElement(m.get(), n - 1, 1), 1.0 * n);
        std::vector<double> w(static_cast<size_t>(n), 1.0);
        // With unit weights the norm is the largest absolute row sum: row n - 1 holds n in both
        // columns, giving 2 * n.
        EXPECT_EQ(MatrixNorm(m.get(), w.data()), 2.0 * n);
    }
}

TEST(MatrixColumns, ExpandedZeroVectorLeavesArraysInPlace)
{
    MatrixPtr m(GetSparseMatrixPtr(1, 3, 1));
    const double v[] = {0.0, NAN, 4.0};
    // NaN compares unequal to zero and is stored; only the 0.0 at row 0 is dropped.
    IncludeExpandedColumnToSparseMatrix(m.get(), v, 0);
    EXPECT_EQ(Rows(m.get(), 0), (std::vector<int>{1, 2}));
    double* before = m->col_values[0];
    const double zero[] = {0.0, -0.0, 0.0};
    // An all-zero column, -0.0 included, empties the column while its value array keeps its
    // address.
    IncludeExpandedColumnToSparseMatrix(m.get(), zero, 0);
    EXPECT_EQ(m->col_count[0], 0);
    EXPECT_EQ(m->col_values[0], before);
}

TEST(MatrixNormTest, WeightedRowSums)
{
    // MatrixNorm is the largest, over rows r, of w[r] times the sum over columns c of |a(r, c)| /
    // w[c]. With unit weights, row 1 gives 2 + 3 = 5.
    MatrixPtr m = FromDense({1, -2, 0, 3}, 2);  // [[1, 0], [-2, 3]]
    const double ones[] = {1.0, 1.0};
    EXPECT_EQ(MatrixNorm(m.get(), ones), 5.0);
    const double w[] = {2.0, 1.0};
    // row 0: 2 * (1/2) = 1; row 1: 1 * (2/2 + 3/1) = 4
    EXPECT_EQ(MatrixNorm(m.get(), w), 4.0);
}

TEST(MatrixProduct, ProductMatchesDenseAndEmptyProductIsZero)
{
    const std::vector<double> a = {1, 0, 2, 0, 3, 0, 4, 0, 5};  // column-major 3x3
    const std::vector<double> b = {0, 1, 0, 2, 0, 0, 0, 0, 3};
    MatrixPtr ma = FromDense(a, 3), mb = FromDense(b, 3);
    MatrixPtr mc = FromDense({1, 0, 0, 0, 1, 0, 0, 0, 1}, 3);
    // AddSparseProduct adds A * B into C. Since C starts as the identity, it ends as the product
    // plus 1 on the diagonal.
    AddSparseProduct(ma.get(), mb.get(), mc.get());
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double s = (r == c) ? 1.0 : 0.0;
            for (int k = 0; k < 3; ++k) s += a[static_cast<size_t>(k * 3 + r)] * b[static_cast<size_t>(c * 3 + k)];
            EXPECT_EQ(GetMatrixElement(mc.get(), r, c), s) << r << "," << c;
        }
    // The result must also pass CheckSparseMatrixOrder.
    EXPECT_EQ(CheckSparseMatrixOrder(mc.get()), 1);

    // Three columns and two rows with nothing stored. y is overwritten with zeros rather than
    // added to, so the 9s are gone.
    MatrixPtr empty(GetSparseMatrixPtr(3, 2, 1));
    double x[] = {1, 2, 3}, y[] = {9, 9};
    SparseMatrixVectorProduct(empty.get(), x, y);
    EXPECT_EQ(y[0], 0.0);
    EXPECT_EQ(y[1], 0.0);
}

TEST(MatrixProduct, VectorProductAddsColumnTimesItsComponent)
{
    MatrixPtr m(GetSparseMatrixPtr(3, 2, 1));  // 2 rows, 3 columns
    SetMatrixElement(m.get(), 0, 0, 1.0);
    SetMatrixElement(m.get(), 1, 0, 2.0);
    SetMatrixElement(m.get(), 1, 2, 4.0);
    const double x[] = {10.0, 100.0, 1000.0};
    double y[2];
    // y = A x, so y[0] = 1 * 10 and y[1] = 2 * 10 + 4 * 1000 = 4020; the empty column 1 adds
    // nothing.
    SparseMatrixVectorProduct(m.get(), x, y);
    EXPECT_EQ(y[0], 10.0);
    EXPECT_EQ(y[1], 4020.0);
}

TEST(MatrixLU, SmallCasesOfTheFactorisation)
{
    {
        MatrixPtr m(GetSparseMatrixPtr(2, 2, 1));
        SetMatrixElement(m.get(), 1, 1, 1.0);
        int32_t info = -1;
        // info is the 1-based column at which no pivot is found.
        SparseLUFactor(m.get(), &info);
        EXPECT_EQ(info, 1);  // empty first column
    }
    {
        MatrixPtr m(GetSparseMatrixPtr(1, 1, 1));
        int32_t info = -1;
        SparseLUFactor(m.get(), &info);
        // An empty 1x1 fails at column 1. After setting 5, the same matrix factors with pivot row
        // 0, and b = 10 solves to 10 / 5 = 2.
        EXPECT_EQ(info, 1);
        SetMatrixElement(m.get(), 0, 0, 5.0);
        SparseLUFactor(m.get(), &info);
        EXPECT_EQ(info, 0);
        EXPECT_EQ(m->pivot[0], 0);
        double b[] = {10.0};
        SparseLUSolve(m.get(), b);
        EXPECT_EQ(b[0], 2.0);
    }
    {
        // A = [[0, 3], [2, 4]]
        MatrixPtr m(GetSparseMatrixPtr(2, 2, 1));
        SetMatrixElement(m.get(), 1, 0, 2.0);
        SetMatrixElement(m.get(), 0, 1, 3.0);
        SetMatrixElement(m.get(), 1, 1, 4.0);
        int32_t info = -1;
        SparseLUFactor(m.get(), &info);
        EXPECT_EQ(info, 0);
        // Column 0's largest entry is in row 1, so the rows swap: PA = [[2, 4], [0, 3]]. The
        // multiplier 0 / 2 is not stored, so column 0 keeps only the pivot 2, and column 1 holds
        // U(0,1) = 4 and U(1,1) = 3 - 0 * 4 = 3. In the solve the swap moves b0 last, giving x1 =
        // b0 / 3 and x0 = (b1 - 4 x1) / 2.
        EXPECT_EQ(m->pivot[0], 1);
        EXPECT_EQ(m->pivot[1], 1);
        EXPECT_EQ(m->diag_pos[0], 0);
        EXPECT_EQ(m->diag_pos[1], 1);
        EXPECT_EQ(Rows(m.get(), 0), (std::vector<int>{0}));
        EXPECT_EQ(Values(m.get(), 0), (std::vector<double>{2.0}));
        EXPECT_EQ(Rows(m.get(), 1), (std::vector<int>{0, 1}));
        EXPECT_EQ(Values(m.get(), 1), (std::vector<double>{4.0, 3.0}));
        const double b0 = 3.0, b1 = 7.0;
        double b[] = {b0, b1};
        SparseLUSolve(m.get(), b);
        EXPECT_DOUBLE_EQ(b[0], (b1 - 4.0 * b0 / 3.0) / 2.0);
        EXPECT_DOUBLE_EQ(b[1], b0 / 3.0);
    }
    {
        // Column 0 holds only stored zeros (AddSparseColumns keeps them): no pivot, no 1/0.
        MatrixPtr m(GetSparseMatrixPtr(2, 2, 1));
        const double zeros[] = {0.0, 0.0};
        const int32_t rows[] = {0, 1};
        AddSparseColumns(zeros, rows, 2, m.get(), 0, 1.0, 0);
        SetMatrixElement(m.get(), 1, 1, 1.0);
        ASSERT_EQ(m->col_count[0], 2);
        int32_t info = -1;
        SparseLUFactor(m.get(), &info);
        EXPECT_EQ(info, 1);
        // The stored zeros are left unchanged, and info reports column 1.
        EXPECT_EQ(m->col_values[0][1], 0.0);
    }
    {
        // Singular: the last diagonal element becomes exactly 0.
        MatrixPtr m = FromDense({1, 2, 2, 4}, 2);
        int32_t info = -1;
        SparseLUFactor(m.get(), &info);
        // A = [[1, 2], [2, 4]] pivots on row 1 with multiplier 1/2, so U(1,1) = 2 - 0.5 * 4 = 0
        // and info reports column 2.
        EXPECT_EQ(info, 2);
    }
}

// Random sparse matrices: same pivots and the same U as LAPACK's unblocked dgetf2, and the
// solve agrees with dgetrs.
TEST(MatrixLU, MatchesLapackDgetf2)
{
    std::mt19937 gen(12345);
    std::uniform_real_distribution<double> value(-4.0, 4.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int trial = 0; trial < 40; ++trial) {
        // Sizes run from 2 to 13.
        const int n = 2 + trial % 12;
        std::vector<double> a(static_cast<size_t>(n * n), 0.0);
        for (int c = 0; c < n; ++c)
            for (int r = 0; r < n; ++r)
                if (unit(gen) < 0.4 || (r + c) % n == 0) a[static_cast<size_t>(c * n + r)] = value(gen);
        MatrixPtr m = FromDense(a, n);
        int32_t info = -1;
        SparseLUFactor(m.get(), &info);

        std::vector<double> lu = a;
        std::vector<int> ipiv(static_cast<size_t>(n));
        int linfo = -1;
        dgetf2_(&n, &n, lu.data(), &n, ipiv.data(), &linfo);
        // A singular draw must be reported at the same column; its factors are not compared.
        ASSERT_EQ(info, linfo) << "trial " << trial;
        if (info != 0) continue;
        EXPECT_EQ(CheckSparseMatrixOrder(m.get()), 1);
        for (int k = 0; k < n; ++k) {
            // ipiv is 1-based, while pivot is 0-based.
            EXPECT_EQ(m->pivot[k], ipiv[static_cast<size_t>(k)] - 1) << "trial " << trial << " step " << k;
            // diag_pos[k] is the place of row k within column k's storage.
            EXPECT_EQ(m->col_rows[k][m->diag_pos[k]], k);
            // The upper triangle of lu is U, and GetMatrixElement reads the same entries of the
            // factored matrix.
            for (int r = 0; r <= k; ++r)
                EXPECT_NEAR(GetMatrixElement(m.get(), r, k), lu[static_cast<size_t>(k * n + r)], 1e-12)
                    << "U(" << r << "," << k << ") trial " << trial;
        }
        std::vector<double> b(static_cast<size_t>(n)), bl;
        for (int i = 0; i < n; ++i) b[static_cast<size_t>(i)] = value(gen);
        bl = b;
        SparseLUSolve(m.get(), b.data());
        int one = 1;
        // dgetrs solves with the same factors, untransposed, with "N" of length 1.
        dgetrs_("N", &n, &one, lu.data(), &n, ipiv.data(), bl.data(), &n, &linfo, 1);
        // The tolerance is relative, with an absolute floor of 1e-10.
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(b[static_cast<size_t>(i)], bl[static_cast<size_t>(i)],
                        1e-10 * (1.0 + std::fabs(bl[static_cast<size_t>(i)])));
    }
}

TEST(MatrixCompare, DoubleComparisons)
{
    // SignificantDifference gives a - b, except 0 when the two differ only by round-off: 1 and 1 +
    // 2^-52 are one step apart.
    EXPECT_EQ(SignificantDifference(1.0, 1.0 + 0x1p-52), 0.0);
    EXPECT_EQ(SignificantDifference(1.0, 1.001), 1.0 - 1.001);
    EXPECT_EQ(SignificantDifference(3.5, 3.5), 0.0);
    // A tiny difference from zero is kept.
    EXPECT_EQ(SignificantDifference(0.0, 1e-300), -1e-300);
    EXPECT_TRUE(std::isnan(SignificantDifference(NAN, 1.0)));
    // At the largest double the spacing is 2^971 (that of every double in [2^1023, 2^1024)): a
    // difference of it is residue, a difference of half the magnitude or of all of it is not.
    const double top = std::numeric_limits<double>::max();
    EXPECT_EQ(SignificantDifference(top, 0.0), top);
    EXPECT_EQ(SignificantDifference(0.0, top), -top);
    EXPECT_EQ(SignificantDifference(top, top / 2), top / 2);
    EXPECT_EQ(SignificantDifference(top, top - 0x1p971), 0.0);
    EXPECT_EQ(SignificantDifference(top, top - 0x1p978), 0x1p978);

    // 1 - 2^-53 is the double just below 1 and counts as below resolution with a third argument of
    // 1. 1 - 2^-52 is two steps below 1 and does not.
    EXPECT_EQ(IsBelowResolution(1.0, 1.0 - 0x1p-53, 1), 1);
    EXPECT_EQ(IsBelowResolution(1.0, 1.0 - 0x1p-52, 1), 0);
    EXPECT_EQ(IsBelowResolution(1.0, 0.0, 2), 0);

    const double p[] = {1.0, 2.0, 1e300};
    const double q[] = {1.0 + 1e-12, 5.0, 1e300};
    const int32_t maskFirst[] = {1, 0, 1};
    const int32_t maskAll[] = {1, 1, 1};
    // Only entries with mask 1 are compared. maskFirst skips the pair 2 and 5, and 1 and 1 + 1e-12
    // round to the same float.
    EXPECT_EQ(MaskedEqualAsFloat(p, q, maskFirst, 3), 1);  // beyond the float range both become infinite
    EXPECT_EQ(MaskedEqualAsFloat(p, q, maskAll, 3), 0);
    // The same pairs decide the relative closeness check; under maskAll, 2 against 5 makes both
    // checks fail.
    EXPECT_EQ(MaskedRelativelyClose(p, q, maskFirst, 3), 1);
    EXPECT_EQ(MaskedRelativelyClose(p, q, maskAll, 3), 0);
}

}  // namespace
