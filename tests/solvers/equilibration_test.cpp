// The sparse condition estimate against the dense one and closed forms, the scale factors against
// LAPACK's dgeequ, the DLAQGE rule, and the switch that keeps everything unscaled.
#include "solvers/equilibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "solvers/lu.h"
#include "tests/solvers/support/lu_family.h"

namespace {

// Builds a sparse n by n matrix from a column-major vector and stores only the nonzero entries, so
// a zero column has no elements at all; the caller frees it with FreeSparseMatrix.
SparseMatrix* SparseFrom(int n, const std::vector<double>& columnMajor)
{
    SparseMatrix* m = GetSparseMatrixPtr(n, n, 1);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            if (columnMajor[i + j * n] != 0.0) SetMatrixElement(m, i, j, columnMajor[i + j * n]);
    return m;
}

// The expected info is the one-based index of the first column without entries, so column 0 gives
// 1 and column 1 gives 2, and rcond must then be exactly 0; for diag(1, 1e-8) the norms 1 and 1e8
// give 1e-8.
TEST(SparseLUCond, ClosedFormsAndEmptyColumns)
{
    struct Case {
        const char* name;
        int n;
        std::vector<double> a;
        int info;
        double rcond;
        double tolerance;
    };
    const Case cases[] = {
        {"identity", 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0, 1.0, 1e-15},
        {"diag(1, 1e-8)", 2, {1, 0, 0, 1e-8}, 0, 1e-8, 1e-15},
        {"no entries", 2, {0, 0, 0, 0}, 1, 0.0, 0.0},
        {"empty column 1", 2, {1, 1, 0, 0}, 2, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SparseMatrix* m = SparseFrom(c.n, c.a);
        std::vector<double> z(c.n);
        // Preset to -1 so that an output the call never writes fails the checks.
        double rcond = -1;
        int32_t info = -1;
        SparseLUCond(m, &rcond, z.data(), &info);
        EXPECT_EQ(info, c.info);
        EXPECT_NEAR(rcond, c.rcond, c.tolerance);
        FreeSparseMatrix(m);
    }
}

TEST(SparseLUCond, EqualsTheDenseEstimate)
{
    const int n = 4;
    const std::vector<double> a = {1, 4, -3, 2, 2, 1, 7, -1, 3, -2, 1, 5, 4, 0.5, 2, -6};
    SparseMatrix* m = SparseFrom(n, a);
    std::vector<double> z(n), work(n);
    double sparseRcond = 0, denseRcond = 0;
    int32_t info = -1;
    SparseLUCond(m, &sparseRcond, z.data(), &info);
    EXPECT_EQ(info, 0);
    // lucond takes a writable array and a is const, so it gets a copy of the same column-major
    // matrix.
    auto dense = a;
    std::vector<int> piv(n);
    int dinfo = -1;
    lucond(dense.data(), n, piv.data(), &denseRcond, work.data(), &dinfo);
    EXPECT_NEAR(sparseRcond, denseRcond, 1e-14 * denseRcond);
    FreeSparseMatrix(m);
}

// The estimate of the sparse and the dense factors lies between the true reciprocal condition
// number (long double) and ten times it over the family of scales and subnormal pivots, and at
// the largest scales too: the column sums of 1e308 [[1, 1], [-1, 1]] overflow, which gave a NaN
// estimate with info 0 (1e300 times the matrix gives 0.5), and a subnormal pivot gave NaN.
TEST(SparseLUCond, EstimateFollowsTheTrueConditionAtEveryScale)
{
    std::vector<zyr::test::LuFamilyMember> family = zyr::test::LuFamily();
    // Adds two 2 by 2 matrices at five scales; in column-major order {s, -s, s, s} is [[s, s],
    // [-s, s]]. Only 1e-310 lies below the smallest normal double, so only that scale is marked
    // subnormal.
    for (double s : {1e-310, 1.0, 1e300, 1e307, 1e308}) {
        family.push_back({"[[1, 1], [-1, 1]] scaled " + std::to_string(s), 2, {s, -s, s, s}, {true, true, true, true},
                          s < 1e-290});
        family.push_back({"[[1, 0.5], [1, -1]] scaled " + std::to_string(s), 2, {s, s, 0.5 * s, -s},
                          {true, true, true, true}, s < 1e-290});
    }
    for (const zyr::test::LuFamilyMember& m : family) {
        SCOPED_TRACE(m.name);
        const int n = m.n;
        const double truth = static_cast<double>(zyr::test::TrueReciprocalCondition(n, m.a));
        ASSERT_GT(truth, 0.0);
        SparseMatrix* a = zyr::test::SparseOf(m);
        std::vector<double> z(static_cast<size_t>(n));
        double rcond = -1;
        int32_t info = -1;
        SparseLUCond(a, &rcond, z.data(), &info);
        FreeSparseMatrix(a);
        // A U beyond the largest double cannot serve a solve: the factorisation fails there (at
        // the scale 1e308, U(2, 2) = 2e308), the estimate stands.
        long double largestU = 0;
        // The long double elimination reports its largest U; a nonzero info is expected exactly
        // when that U exceeds the largest double.
        zyr::test::LongDoubleSolve(n, zyr::test::Widened(m.a), std::vector<long double>(static_cast<size_t>(n)),
                                   &largestU);
        EXPECT_EQ(info != 0, largestU > std::numeric_limits<double>::max()) << info;
        // Subnormal pivots lose relative precision, so the lower bound is relaxed from 1e-12 to
        // 1e-6; the upper bound stays ten times the truth in both cases.
        const double slack = m.subnormal ? 1e-6 : 1e-12;
        EXPECT_GE(rcond, truth * (1 - slack));
        EXPECT_LE(rcond, 10 * truth);

        // The dense estimate is held to the same bounds, but its info is not checked.
        std::vector<double> dense = m.a, work(static_cast<size_t>(n));
        std::vector<int> piv(static_cast<size_t>(n));
        double drcond = -1;
        int dinfo = -1;
        lucond(dense.data(), n, piv.data(), &drcond, work.data(), &dinfo);
        EXPECT_GE(drcond, truth * (1 - slack));
        EXPECT_LE(drcond, 10 * truth);
    }
}

TEST(ScaleFactors, MatchDgeequ)
{
    // Each record starts with the word matrix, then a name, n and n*n values in row order; other
    // words are skipped until the next record.
    std::ifstream in(std::string(ZYR_TEST_DIR) + "/reference/lu_reference.txt");
    std::string word;
    int checked = 0;
    while (in >> word) {
        if (word != "matrix") continue;
        std::string name;
        int n = 0;
        in >> name >> n;
        std::vector<double> rows(n * n);
        for (double& v : rows) in >> v;
        std::string line;
        // This first consumes the rest of the current line, then skips lines up to the one that
        // starts with "equ ": n row factors, a separator, n column factors, a separator, then
        // rowcnd, colcnd, amax and info.
        while (std::getline(in, line) && line.rfind("equ ", 0) != 0) {
        }
        std::vector<double> r(n), c(n);
        std::string bar;
        std::istringstream eq(line.substr(4));
        for (double& v : r) eq >> v;
        eq >> bar;
        for (double& v : c) eq >> v;
        double rowcnd = 0, colcnd = 0, amax = 0;
        int info = -1;
        eq >> bar >> rowcnd >> colcnd >> amax >> info;
        std::vector<double> a(n * n);
        // Converts the row-order reference values into the column-major layout that
        // ComputeScaleFactors reads.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) a[i + j * n] = rows[i * n + j];
        std::vector<double> ours_r(n), ours_c(n);
        double orow = 0, ocol = 0, oamax = 0;
        int32_t oinfo = -1;
        ComputeScaleFactors(n, n, a.data(), ours_r.data(), ours_c.data(), &orow, &ocol, &oamax, &oinfo);
        SCOPED_TRACE(name);
        EXPECT_EQ(oinfo, info);
        for (int i = 0; i < n; ++i) {
            EXPECT_DOUBLE_EQ(ours_r[i], r[i]);
            EXPECT_DOUBLE_EQ(ours_c[i], c[i]);
        }
        EXPECT_DOUBLE_EQ(orow, rowcnd);
        EXPECT_DOUBLE_EQ(ocol, colcnd);
        EXPECT_DOUBLE_EQ(oamax, amax);
        // The sparse variant agrees with the dense one.
        SparseMatrix* m = SparseFrom(n, a);
        std::vector<double> sr(n), sc(n);
        double srow = 0, scol = 0, samax = 0;
        int32_t sinfo = -1;
        ComputeSparseScaleFactors(m, sr.data(), sc.data(), &srow, &scol, &samax, &sinfo);
        EXPECT_EQ(sinfo, info);
        // Of the sparse results, only info and the column factors are compared.
        for (int i = 0; i < n; ++i) EXPECT_DOUBLE_EQ(sc[i], c[i]);
        FreeSparseMatrix(m);
        ++checked;
    }
    // Four records are required, so a missing or truncated reference file fails here and cannot
    // pass with nothing checked.
    EXPECT_EQ(checked, 4);
}

TEST(ScaleFactors, ZeroRowsAndColumnsAndTheApplicationRule)
{
    double r[2], c[2], rowcnd = 0, colcnd = 0, amax = 0;
    int32_t info = -1;
    // Column-major {0, 1, 0, 2} has row 0 all zero, giving info 1; {1, 2, 0, 0} has column 1 zero,
    // giving n plus its one-based index, 4.
    const double zeroRow[4] = {0, 1, 0, 2};
    ComputeScaleFactors(2, 2, zeroRow, r, c, &rowcnd, &colcnd, &amax, &info);
    EXPECT_EQ(info, 1);
    const double zeroColumn[4] = {1, 2, 0, 0};
    ComputeScaleFactors(2, 2, zeroColumn, r, c, &rowcnd, &colcnd, &amax, &info);
    EXPECT_EQ(info, 4);

    // For diag(1, 1e6) the row factors are 1 and 1e-6, so rowcnd is 1e-6 and both scaled columns
    // have maximum 1, so colcnd is 1; rows alone are scaled ('R') and a[3] becomes 1e6 times 1e-6
    // = 1.
    double a[4] = {1, 0, 0, 1e6};
    ComputeScaleFactors(2, 2, a, r, c, &rowcnd, &colcnd, &amax, &info);
    EXPECT_EQ(info, 0);
    EXPECT_DOUBLE_EQ(r[1], 1e-6);
    EXPECT_DOUBLE_EQ(rowcnd, 1e-6);
    EXPECT_DOUBLE_EQ(colcnd, 1.0);
    EXPECT_DOUBLE_EQ(amax, 1e6);
    char equed = '?';
    ApplyScaleFactors(2, 2, a, r, c, rowcnd, colcnd, amax, &equed);
    EXPECT_EQ(equed, 'R');
    EXPECT_DOUBLE_EQ(a[3], 1.0);

    // The row maxima 2 and 3 give rowcnd 2/3, close enough to 1 that nothing is scaled ('N') and b
    // is unchanged.
    double b[4] = {2, 1, 1, 3};
    ComputeScaleFactors(2, 2, b, r, c, &rowcnd, &colcnd, &amax, &info);
    ApplyScaleFactors(2, 2, b, r, c, rowcnd, colcnd, amax, &equed);
    EXPECT_EQ(equed, 'N');
    EXPECT_DOUBLE_EQ(b[0], 2.0);
}

TEST(Equilibration, SwitchedOffChangesNothingAndUnformableFactorsClearTheFlags)
{
    // A dense 2 by 2 matrix, where dense[0] and dense[3] are the diagonal. Equilibration is off at
    // this point, so neither the values, the stale rows_scaled flag nor x may change.
    SparseMatrix* m = GetSparseMatrixPtr(2, 2, 0);
    m->dense[0] = 1;
    m->dense[3] = 1e6;
    m->rows_scaled = 1;  // left from an earlier equilibration
    EquilibrateDenseMatrix(m);
    EXPECT_EQ(m->dense[3], 1e6);
    EXPECT_EQ(m->rows_scaled, 1);
    double x[2] = {3, 4};
    const double s[2] = {2, 2};
    ScaleVector(2, x, s);
    EXPECT_EQ(x[0], 3.0);

    // Once switched on, the same diag(1, 1e6) is row-scaled to 1 and ScaleVector multiplies x by
    // s, so 3 becomes 6.
    SetEquilibration(1);
    m->rows_scaled = 0;
    EquilibrateDenseMatrix(m);
    EXPECT_EQ(m->rows_scaled, 1);
    EXPECT_EQ(m->cols_scaled, 0);
    EXPECT_DOUBLE_EQ(m->dense[3], 1.0);
    ScaleVector(2, x, s);
    EXPECT_EQ(x[0], 6.0);
    // A zero row: the factors cannot be formed, both flags go.
    m->dense[0] = 0;
    m->cols_scaled = 1;
    EquilibrateDenseMatrix(m);
    EXPECT_EQ(m->rows_scaled, 0);
    EXPECT_EQ(m->cols_scaled, 0);

    SparseMatrix* sp = SparseFrom(2, {1, 0, 0, 1e6});
    EquilibrateSparseMatrix(sp);
    EXPECT_EQ(sp->rows_scaled, 1);
    EXPECT_DOUBLE_EQ(GetMatrixElement(sp, 1, 1), 1.0);
    // The switch is global, so it is turned off again for the tests that run after this one in the
    // same process.
    SetEquilibration(0);
    FreeSparseMatrix(sp);
    FreeSparseMatrix(m);
}

}  // namespace
