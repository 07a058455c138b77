// The numerical rank by elimination (DoColumnOps) on a dense matrix, against numpy's rank of the
// reference matrices, among them rank-deficient ones whose elimination leaves rounding residue.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "numerics/linalg/sparse_matrix.h"
#include "solvers/dassl/dassl.h"
#include "tests/solvers/dassl/column_rank_reference.h"
#include "tests/linear_analysis/support/implicit_reference.h"
#include "tests/linear_analysis/support/rank_scale_cases.h"
#include "tests/support/system_fixture.h"

namespace {

TEST(ColumnOps, DenseRankAgreesWithNumpy)
{
    zyr::test::CurrentSystem system;
    const auto& ref = zyr::test::LoadImplicitReference();
    ASSERT_GE(ref.ranks.size(), 10u);
    for (const auto& [name, c] : ref.ranks) {
        SparseMatrix* m = GetSparseMatrixPtr(c.n, c.n, 0);
        ASSERT_NE(m, nullptr);
        ZeroSparseMatrix(m);
        for (int r = 0; r < c.n; ++r)
            for (int col = 0; col < c.n; ++col)
                SetMatrixElement(m, r, col, c.rows[static_cast<size_t>(r * c.n + col)]);
        EXPECT_EQ(DoColumnOps(m), c.rank) << name;
        FreeSparseMatrix(m);
    }
}

// Entries far from 1 in magnitude, in a dense matrix and in a sparse one ranked as dense.
TEST(ColumnOps, RankIsIndependentOfTheScale)
{
    zyr::test::CurrentSystem system;
    for (const bool sparse : {false, true}) {
        for (const auto& c : zyr::test::RankScaleCases()) {
            SparseMatrix* m = GetSparseMatrixPtr(2, 2, sparse ? 1 : 0);
            ASSERT_NE(m, nullptr);
            ZeroSparseMatrix(m);
            for (int r = 0; r < 2; ++r)
                for (int col = 0; col < 2; ++col) {
                    const double v = c.rows[static_cast<size_t>(r * 2 + col)];
                    if (v != 0.0) SetMatrixElement(m, r, col, v);
                }
            EXPECT_EQ(DoColumnOps(m), c.rank) << c.name << (sparse ? " (sparse)" : " (dense)");
            FreeSparseMatrix(m);
        }
    }
}

// numpy's rank of integer products of every rank (the elimination of the rank-deficient ones
// leaves residue above the columns' unit roundoff, where a pivot lost digits to cancellation), of
// Hilbert matrices up to order 10 and of regular matrices of condition up to 1e12; dense, and
// sparse ranked as dense. Each column scaled by a power of two from 2^-40 to 2^40 (exact) leaves
// the rank as it was: the test of a column does not depend on its unknown's units.
TEST(ColumnOps, RankOfProductsAndIllConditionedMatricesAgreesWithNumpy)
{
    zyr::test::CurrentSystem system;
    const auto& cases = zyr::test::ColumnRankReference();
    ASSERT_GT(cases.size(), 300u);
    std::mt19937 rng(112);
    std::uniform_int_distribution<int> exponent(-40, 40);
    for (const auto& c : cases)
        for (const bool sparse : {false, true})
            for (const bool scaled : {false, true}) {
                std::vector<int> shift(static_cast<size_t>(c.n), 0);
                if (scaled)
                    for (int& e : shift) e = exponent(rng);
                SparseMatrix* m = GetSparseMatrixPtr(c.n, c.n, sparse ? 1 : 0);
                ASSERT_NE(m, nullptr);
                ZeroSparseMatrix(m);
                for (int r = 0; r < c.n; ++r)
                    for (int col = 0; col < c.n; ++col) {
                        const double v = c.rows[static_cast<size_t>(r * c.n + col)];
                        if (v != 0.0) SetMatrixElement(m, r, col, std::ldexp(v, shift[static_cast<size_t>(col)]));
                    }
                EXPECT_EQ(DoColumnOps(m), c.rank) << c.name << (sparse ? " sparse" : " dense") << (scaled ? " scaled" : "");
                FreeSparseMatrix(m);
            }
}

}  // namespace
