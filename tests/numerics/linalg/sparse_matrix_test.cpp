// Creation, element access, row interchange and the dense/sparse choice of SparseMatrix.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "numerics/linalg/sparse_matrix.h"
#include "tests/numerics/support/sparse_matrix_view.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::test::MatrixPtr;
using zyr::test::Rows;

TEST(MatrixCreate, NonPositiveSizesGiveNoMatrix)
{
    EXPECT_EQ(GetSparseMatrixPtr(0, 5, 1), nullptr);
    EXPECT_EQ(GetSparseMatrixPtr(5, -1, 0), nullptr);
    // FreeSparseMatrix accepts nullptr, so callers may free the result of a refused creation
    // without checking it.
    FreeSparseMatrix(nullptr);  // must be harmless
}

TEST(MatrixCreate, ColumnsComeFirstAndEverythingStartsZero)
{
    // The arguments run columns, rows, then the sparse flag: (2, 3, 1) gives ncols 2 and nrows 3.
    MatrixPtr m(GetSparseMatrixPtr(2, 3, 1));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->ncols, 2);
    EXPECT_EQ(m->nrows, 3);
    EXPECT_EQ(m->is_sparse, 1);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(m->col_values[c], nullptr);
        EXPECT_EQ(m->col_count[c], 0);
        EXPECT_EQ(m->pivot[c], 0);
        // Entries that were never stored read as 0.0.
        for (int r = 0; r < 3; ++r) EXPECT_EQ(GetMatrixElement(m.get(), r, c), 0.0);
    }
    // Any other flag value than 1 makes a dense matrix.
    MatrixPtr d(GetSparseMatrixPtr(2, 3, 7));
    EXPECT_EQ(d->is_sparse, 0);
    ASSERT_NE(d->dense, nullptr);
}

TEST(MatrixElements, DenseLayoutIsColumnMajor)
{
    MatrixPtr m(GetSparseMatrixPtr(2, 3, 0));
    SetMatrixElement(m.get(), 2, 1, 4.5);
    // In column-major order the index is col * nrows + row, here 1 * 3 + 2 = 5.
    EXPECT_EQ(m->dense[5], 4.5);
    EXPECT_EQ(GetMatrixElement(m.get(), 2, 1), 4.5);
    // The copy target is prefilled with -1.0, so a[0] reading 0.0 shows that entries never set are
    // written as well.
    std::vector<double> a(6, -1.0);
    CopyMatrixToDense(m.get(), a.data());
    EXPECT_EQ(a[5], 4.5);
    EXPECT_EQ(a[0], 0.0);
}

TEST(MatrixElements, InsertionsKeepRowsIncreasingAndGrowByOne)
{
    MatrixPtr m(GetSparseMatrixPtr(1, 10, 1));
    // In this order each insertion lands at the front, middle or end of the stored rows, and
    // capacity grows by exactly one each time: k entries after k insertions.
    const int order[] = {7, 2, 9, 0, 5, 3};
    int k = 0;
    for (int r : order) {
        SetMatrixElement(m.get(), r, 0, 10.0 + r);
        ++k;
        EXPECT_EQ(m->col_capacity[0], k);
    }
    EXPECT_EQ(Rows(m.get(), 0), (std::vector<int>{0, 2, 3, 5, 7, 9}));
    EXPECT_EQ(CheckSparseMatrixOrder(m.get()), 1);
    for (int r : order) EXPECT_EQ(GetMatrixElement(m.get(), r, 0), 10.0 + r);
    EXPECT_EQ(GetMatrixElement(m.get(), 4, 0), 0.0);

    SetMatrixElement(m.get(), 3, 0, 0.0);  // removes
    EXPECT_EQ(Rows(m.get(), 0), (std::vector<int>{0, 2, 5, 7, 9}));
    // Removing an entry lowers the count but keeps the capacity at 6.
    EXPECT_EQ(m->col_capacity[0], 6);
    SetMatrixElement(m.get(), 4, 0, -0.0);  // missing element set to zero: nothing happens
    EXPECT_EQ(m->col_count[0], 5);
    SetMatrixElement(m.get(), 4, 0, NAN);  // NaN counts as nonzero
    EXPECT_TRUE(std::isnan(GetMatrixElement(m.get(), 4, 0)));
    EXPECT_EQ(m->col_count[0], 6);

    // Row 3 was removed above, so a[3] is 0.0, while row 7 still holds 10 + 7.
    std::vector<double> a(10, -1.0);
    CopyMatrixToDense(m.get(), a.data());
    EXPECT_EQ(a[7], 17.0);
    EXPECT_EQ(a[3], 0.0);
}

TEST(MatrixElements, OrderCheckFindsUnorderedColumn)
{
    MatrixPtr m(GetSparseMatrixPtr(2, 4, 1));
    SetMatrixElement(m.get(), 1, 1, 1.0);
    SetMatrixElement(m.get(), 3, 1, 1.0);
    EXPECT_EQ(CheckSparseMatrixOrder(m.get()), 1);
    // Column 1 stores rows {1, 3}; writing 1 over the second makes {1, 1}, and the check needs
    // strictly increasing rows, so it returns 0.
    m->col_rows[1][1] = 1;  // equal neighbours
    EXPECT_EQ(CheckSparseMatrixOrder(m.get()), 0);
}

// Each case lists the stored rows, the two rows to swap, the value expected back, and the column's
// rows and values afterwards.
struct InterchangeCase {
    std::vector<int> rows;
    int r1, r2;
    double result;
    std::vector<int> rowsAfter;
    std::vector<double> valuesAfter;
};

// The returned value is the one stored at r2 before the swap, or 0.0 when r2 held nothing. For
// example, {0, 5, 8} with r1 = 2 and r2 = 8 moves 81 to row 2, giving rows {0, 2, 5} and returning
// 81.
TEST(MatrixElements, InterchangeColumnRowsTable)
{
    // Values are 10 * row + 1 at creation.
    const InterchangeCase cases[] = {
        {{1, 4}, 2, 4, 41.0, {1, 2}, {11.0, 41.0}},                        // only r2 stored
        {{1, 4}, 1, 3, 0.0, {3, 4}, {11.0, 41.0}},                         // only r1 stored
        {{1, 4}, 1, 4, 41.0, {1, 4}, {41.0, 11.0}},                        // both stored
        {{1, 4}, 2, 3, 0.0, {1, 4}, {11.0, 41.0}},                         // neither
        {{0, 1}, 2, 5, 0.0, {0, 1}, {1.0, 11.0}},                          // all rows below r1
        {{0, 2, 5, 8}, 2, 9, 0.0, {0, 5, 8, 9}, {1.0, 51.0, 81.0, 21.0}},  // r1 moves to the end
        {{0, 5, 8}, 2, 8, 81.0, {0, 2, 5}, {1.0, 81.0, 51.0}},
        {{}, 0, 1, 0.0, {}, {}},
    };
    for (const auto& tc : cases) {
        MatrixPtr m(GetSparseMatrixPtr(1, 10, 1));
        for (int r : tc.rows) SetMatrixElement(m.get(), r, 0, 10.0 * r + 1.0);
        EXPECT_EQ(InterchangeColumnRows(m.get(), 0, tc.r1, tc.r2), tc.result);
        EXPECT_EQ(Rows(m.get(), 0), tc.rowsAfter);
        // The values are read in storage order, so this also checks that they were re-sorted with
        // their rows.
        std::vector<double> values(m->col_values[0], m->col_values[0] + m->col_count[0]);
        EXPECT_EQ(values, tc.valuesAfter);
    }
}

// Zeroing clears only the entry counts. Allocated storage, pivots, diagonal positions, scales and
// scaled flags all survive.
TEST(MatrixElements, ZeroingKeepsPivotsScalesAndCapacities)
{
    MatrixPtr m(GetSparseMatrixPtr(2, 2, 1));
    SetMatrixElement(m.get(), 0, 0, 1.0);
    SetMatrixElement(m.get(), 1, 0, 2.0);
    m->pivot[1] = 1;
    m->diag_pos[0] = 1;
    m->row_scale[0] = 3.0;
    m->col_scale[1] = 4.0;
    m->rows_scaled = 1;
    m->cols_scaled = 1;
    ZeroSparseMatrix(m.get());
    EXPECT_EQ(m->col_count[0], 0);
    EXPECT_EQ(m->col_capacity[0], 2);
    EXPECT_NE(m->col_values[0], nullptr);
    EXPECT_EQ(GetMatrixElement(m.get(), 1, 0), 0.0);
    EXPECT_EQ(m->pivot[1], 1);
    EXPECT_EQ(m->diag_pos[0], 1);
    EXPECT_EQ(m->row_scale[0], 3.0);
    EXPECT_EQ(m->col_scale[1], 4.0);
    EXPECT_EQ(m->rows_scaled, 1);
    EXPECT_EQ(m->cols_scaled, 1);

    // A dense matrix is zeroed too.
    MatrixPtr d(GetSparseMatrixPtr(2, 2, 0));
    SetMatrixElement(d.get(), 1, 1, 5.0);
    ZeroSparseMatrix(d.get());
    EXPECT_EQ(GetMatrixElement(d.get(), 1, 1), 0.0);
}

TEST(MatrixChoice, FiftyUnknownsDenseFiftyOneSparseAndTheFirstAnswerStays)
{
    using zyr::numerics::ResetSparseChoiceForTesting;
    // The choice is cached for the whole process, so it is reset first so that earlier tests
    // cannot decide it.
    ResetSparseChoiceForTesting();
    {
        zyr::test::CurrentSystem sys(50, 60, 1);
        EXPECT_EQ(UseSparseMatrix(), 0);
    }
    {
        zyr::test::CurrentSystem sys(51, 60, 1);
        // The answer cached at 50 unknowns still holds although the system now has 51.
        EXPECT_EQ(UseSparseMatrix(), 0);  // decided once per process
        ResetSparseChoiceForTesting();
        EXPECT_EQ(UseSparseMatrix(), 1);
    }
    int bad = 7;
    // The value 7 is returned but not stored, and the choice stays at 1.
    EXPECT_EQ(SetUseSparseMatrix(&bad), 7);
    EXPECT_EQ(UseSparseMatrix(), 1);
    int dense = 0;
    // An explicit 0 replaces the cached choice.
    SetUseSparseMatrix(&dense);
    EXPECT_EQ(UseSparseMatrix(), 0);
    // Resetting again leaves the choice undecided for later tests.
    ResetSparseChoiceForTesting();
}

}  // namespace
