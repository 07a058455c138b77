// The DASSL iteration matrix against LAPACK's factorisation of the analytic matrix, the blocks of
// the locked-state rank analysis against the block routines, and the rank of sparse matrices by
// column elimination against numpy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "linear_analysis/implicit_blocks.h"
#include "linear_analysis/iteration_matrix.h"
#include "numerics/linalg/matrix_arithmetic.h"
#include "numerics/linalg/sparse_matrix.h"
#include "core/run_flags.h"
#include "solvers/dassl/dassl.h"
#include "tests/linear_analysis/support/implicit_reference.h"
#include "tests/linear_analysis/support/implicit_test_system.h"
#include "tests/linear_analysis/support/rank_scale_cases.h"
#include "tests/solvers/dassl/column_rank_reference.h"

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

// Every element of an n x n matrix, dense or sparse, column by column.
std::vector<double> Elements(const SparseMatrix* m, int n)
{
    std::vector<double> v;
    for (int c = 0; c < n; ++c)
        for (int r = 0; r < n; ++r) v.push_back(GetMatrixElement(const_cast<SparseMatrix*>(m), r, c));
    return v;
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// F0 = -sqrt(y0 - 1) - y0', Fi = -yi - yi' (i > 0): at y0 = 1 + 1e-12 every central difference
// of y0 (steps of 1e-7 and up) reaches below 1, where the square root is NaN.
int RootAtOne(ZYRSystem* s, double, double* y, double* yp, double* res, int*)
{
    res[0] = -std::sqrt(y[0] - 1.0) - yp[0];
    for (int i = 1; i < s->unknowns; ++i) res[i] = -y[i] - yp[i];
    return 0;
}

// A block that meets a NaN is a failed block, dense (n = 4) and sparse (n = 60): the iteration
// matrix reports info != 0 instead of factors of NaN, and the locked-state blocks give -1. Away
// from the edge (y0 = 2) the same residual factors with info 0.
TEST(MakeIterationMatrix, NonFiniteBlockFails)
{
    for (int n : {4, 60}) {
        const int sparse = n > 50 ? 1 : 0;
        ImplicitSystem system(n, 1, RootAtOne);
        for (double y0 : {1.0 + 1e-12, 2.0}) {
            std::vector<double> y(static_cast<size_t>(n), 1.0), yp(static_cast<size_t>(n), 0.0);
            y[0] = y0;
            Matrix M(GetSparseMatrixPtr(n, n, sparse));
            int info = 0;
            MakeIterationMatrix(system.get(), M.get(), 0.0, n, 2.0, y.data(), yp.data(), &info);
            if (y0 < 1.5) {
                EXPECT_NE(info, 0) << "n " << n;
            } else {
                EXPECT_EQ(info, 0) << "n " << n;
            }
            std::vector<double> work(static_cast<size_t>(n));
            std::vector<int> status(static_cast<size_t>(n), 0);
            Matrix L(GetSparseMatrixPtr(n, n, sparse));
            SparseMatrix* Ey = GetSparseMatrixPtr(n, n, sparse);
            SparseMatrix* Ay = GetSparseMatrixPtr(n, n, sparse);
            const int rc = LinearizeLockedSystem(system.get(), n, 0.0, y.data(), yp.data(), status.data(), 1.0,
                                                 L.get(), work.data(), Ey, Ay);
            if (y0 < 1.5) {
                EXPECT_EQ(rc, -1) << "n " << n;  // both blocks released by the routine
            } else {
                EXPECT_EQ(rc, 0) << "n " << n;
                for (double v : Elements(L.get(), n)) EXPECT_TRUE(std::isfinite(v));
                FreeSparseMatrix(Ey);
                FreeSparseMatrix(Ay);
            }
        }
    }
}

// F0 = -sqrt(s y0) - y0' with s = +-1 (a root of a quantity of one sign), Fi = -yi - yi'.
double g_rootSide = 1.0;
int RootAtZero(ZYRSystem* s, double, double* y, double* yp, double* res, int*)
{
    res[0] = -std::sqrt(g_rootSide * y[0]) - yp[0];
    for (int i = 1; i < s->unknowns; ++i) res[i] = -y[i] - yp[i];
    return 0;
}

// An unknown within the difference steps of 0 (1e-8 to 2.56e-6, and up) on either side of it, the
// root of a quantity of its sign: the central differences took it across 0, where the root is NaN,
// and the block failed (DASSL's rebuild of a singular matrix then stopped the run). Each block is
// now finite, the iteration matrix factors (dense n = 4, sparse n = 60), and where the steps allow
// an accurate difference (y0 = 1e-6, 1e-5) dF0/dy0 is the closed form -1 / (2 sqrt(|y0|)) to 1e-4.
// An unknown at 0 itself and one beyond the steps (y0 = 1) keep the central difference.
TEST(MakeIterationMatrix, AnUnknownNearZeroIsDifferencedOnItsOwnSide)
{
    for (int n : {4, 60}) {
        const int sparse = n > 50 ? 1 : 0;
        ImplicitSystem system(n, 1, RootAtZero);
        for (const double side : {1.0, -1.0}) {
            g_rootSide = side;
            for (const double magnitude : {1e-12, 1e-9, 1e-6, 1e-5, 1.0}) {
                const double y0 = side * magnitude;
                SCOPED_TRACE(testing::Message() << "n " << n << " y0 " << y0);
                std::vector<double> y(static_cast<size_t>(n), 1.0), yp(static_cast<size_t>(n), 0.0);
                y[0] = y0;
                Matrix A(GetSparseMatrixPtr(n, n, sparse));
                ASSERT_EQ(ComputeImplicitAMatrix(system.get(), n, n, 0.0, y.data(), yp.data(), 1, A.get()), 1);
                EXPECT_EQ(y[0], y0);
                const std::vector<double> a = Elements(A.get(), n);
                for (double v : a) EXPECT_TRUE(std::isfinite(v));
                // dF0/dy0 = -s / (2 sqrt(s y0))
                const double exact = -side / (2.0 * std::sqrt(magnitude));
                if (magnitude >= 1e-6) {
                    EXPECT_NEAR(a[0], exact, 1e-4 * std::fabs(exact));
                } else {
                    EXPECT_LT(a[0] * side, 0.0);
                }
                Matrix M(GetSparseMatrixPtr(n, n, sparse));
                int info = -1;
                MakeIterationMatrix(system.get(), M.get(), 0.0, n, 2.0, y.data(), yp.data(), &info);
                EXPECT_EQ(info, 0);
            }
        }
    }
    g_rootSide = 1.0;
}

// What the residuals of the locked-state tests saw: the linearisation flag and the perturbation
// mark at every evaluation.
struct LockedLog {
    int evaluations = 0, linFlagSet = 0, perturbingSet = 0;
};
LockedLog& Seen()
{
    static LockedLog log;
    return log;
}

void Note()
{
    auto& s = Seen();
    ++s.evaluations;
    s.linFlagSet += islinperturbation() != 0;
    s.perturbingSet += IsPerturbing() != 0;
}

int NotedPencil(ZYRSystem* s, double t, double* y, double* yp, double* res, int* flag)
{
    Note();
    return zyr::test::PencilResidual(s, t, y, yp, res, flag);
}

// A dead zone in the first residual: F0 = max(y0 - 1e-7, 0) - y0', F1 = -2 y1 - y1'. At y0 = 0
// the first difference (step 1e-8) leaves the whole column of y0 zero; the grown steps see the
// slope 1.
int DeadZone(ZYRSystem*, double, double* y, double* yp, double* res, int* flag)
{
    zyr::test::Record(y, flag);
    Note();
    res[0] = std::max(y[0] - 1e-7, 0.0) - yp[0];
    res[1] = -2.0 * y[1] - yp[1];
    return 0;
}

// LinearizeLockedSystem hands the rank analysis the blocks of the implicit block routines, to
// the bit: Ey = ComputeImplicitEMatrix (all unknowns), Ay = -ComputeImplicitAMatrix, and M as
// AssembleLockedJacobian builds it from those two. It evaluates without the linearisation flag,
// each column marked as a perturbation. On the dead zone the block routine's grown steps give
// dF0/dy0 = 0.4947 where a single central difference gives 0.
TEST(LinearizeLockedSystem, BlocksOfTheBlockRoutines)
{
    struct Case {
        const char* name;
        int n;
        ResidualFunc residual;
        int sparse;
        std::vector<double> y, yp;
        std::vector<int> status;  // 0 free, 2 locked
    };
    const std::vector<double> e3 = {2, 0, 1, 0, 1, 0, 1, 0, 3}, a3 = {-1, 2, 0, 0, -3, 1, 0.5, 0, -2};
    const std::vector<Case> cases = {
        {"linear, dense", 3, NotedPencil, 0, {0.3, -1.2, 2.0}, {0.1, 0.0, -0.4}, {2, 0, 2}},
        {"linear, sparse", 3, NotedPencil, 1, {0.3, -1.2, 2.0}, {0.1, 0.0, -0.4}, {0, 2, 0}},
        {"dead zone", 2, DeadZone, 0, {0.0, 0.5}, {0.0, 0.0}, {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = c.n;
        ImplicitSystem system(n, 1, c.residual);
        zyr::test::Pencil() = {e3, a3, 0, 0, {}, {}, {}, {}};
        std::vector<double> y = c.y, yp = c.yp;
        // The routines under comparison start from the same flags.
        SetLinPerturbation(0);
        Matrix Eref(GetSparseMatrixPtr(n, n, c.sparse)), Aref(GetSparseMatrixPtr(n, n, c.sparse));
        ZeroSparseMatrix(Eref.get());
        ZeroSparseMatrix(Aref.get());
        ASSERT_EQ(ComputeImplicitEMatrix(system.get(), n, n, 0.0, y.data(), yp.data(), 1, Eref.get()), 1);
        ASSERT_EQ(ComputeImplicitAMatrix(system.get(), n, n, 0.0, y.data(), yp.data(), 1, Aref.get()), 1);

        Seen() = {};
        Matrix M(GetSparseMatrixPtr(n, n, c.sparse)), Ey(GetSparseMatrixPtr(n, n, c.sparse)),
            Ay(GetSparseMatrixPtr(n, n, c.sparse));
        ZeroSparseMatrix(Ey.get());
        ZeroSparseMatrix(Ay.get());
        std::vector<int> status = c.status;
        std::vector<double> work(static_cast<size_t>(n));
        ASSERT_EQ(LinearizeLockedSystem(system.get(), n, 0.0, y.data(), yp.data(), status.data(), 0.25, M.get(),
                                        work.data(), Ey.get(), Ay.get()),
                  0);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(yp, c.yp);
        EXPECT_GT(Seen().evaluations, 0);
        EXPECT_EQ(Seen().linFlagSet, 0);
        EXPECT_EQ(Seen().perturbingSet, Seen().evaluations);
        EXPECT_EQ(islinperturbation(), 0);

        EXPECT_TRUE(SameBits(Elements(Ey.get(), n), Elements(Eref.get(), n)));
        // -A: every value that the matrix holds changes sign (a sparse matrix holds only its entries).
        if (c.sparse) {
            for (int j = 0; j < n; ++j)
                for (int p = 0; p < Aref->col_count[j]; ++p) Aref->col_values[j][p] = -Aref->col_values[j][p];
        } else {
            for (int k = 0; k < n * n; ++k) Aref->dense[k] = -Aref->dense[k];
        }
        EXPECT_TRUE(SameBits(Elements(Ay.get(), n), Elements(Aref.get(), n)));

        // M as the assembly gives it from the reference blocks.
        Matrix Mref(GetSparseMatrixPtr(n, n, c.sparse));
        std::vector<int> statusRef = c.status;
        std::vector<double> workRef(static_cast<size_t>(n));
        AssembleLockedJacobian(n, statusRef.data(), 0.25, workRef.data(), Mref.get(), Eref.get(), Aref.get());
        EXPECT_TRUE(SameBits(Elements(M.get(), n), Elements(Mref.get(), n)));
        EXPECT_EQ(status, statusRef);
        EXPECT_TRUE(SameBits(work, workRef));

        if (c.residual == DeadZone) {
            EXPECT_NEAR(-Elements(Ay.get(), n)[0], 0.4947, 5e-5);  // -dF0/dy0 in column 0, row 0
        } else {
            // The linear residual's blocks: Ey = E0, Ay = -A0 (row-major E0 and A0).
            const std::vector<double> ey = Elements(Ey.get(), n), ay = Elements(Ay.get(), n);
            for (int r = 0; r < n; ++r)
                for (int k = 0; k < n; ++k) {
                    EXPECT_NEAR(ey[static_cast<size_t>(k * n + r)], e3[static_cast<size_t>(r * n + k)], 1e-7);
                    EXPECT_NEAR(ay[static_cast<size_t>(k * n + r)], -a3[static_cast<size_t>(r * n + k)], 1e-7);
                }
        }
    }
}

// A block that cannot be computed gives -1; Ey is released in either case, Ay only when its own
// block failed (the sanitizer build tells a block released twice or left behind). Fewer than one
// unknown does nothing.
TEST(LinearizeLockedSystem, FailedBlocksAndNoUnknowns)
{
    ImplicitSystem system(2, 1, zyr::test::PencilResidual);
    zyr::test::Pencil() = {{1, 0, 0, 1}, {1, 0, 0, 1}, 0, 0, {}, {}, {}, {}};
    double y[2] = {1, 1}, yp[2] = {0, 0}, work[2] = {};
    int status[2] = {0, 0};
    Matrix M(GetSparseMatrixPtr(2, 2, 0));
    {
        // E fails (no matrix): Ay is released by the routine as well (the sanitizer build finds
        // it leaked otherwise).
        SparseMatrix* Ay = GetSparseMatrixPtr(2, 2, 0);
        ZeroSparseMatrix(Ay);
        EXPECT_EQ(LinearizeLockedSystem(system.get(), 2, 0.0, y, yp, status, 1.0, M.get(), work, nullptr, Ay), -1);
    }
    {
        // A fails: Ey is released by the routine.
        SparseMatrix* Ey = GetSparseMatrixPtr(2, 2, 0);
        ZeroSparseMatrix(Ey);
        EXPECT_EQ(LinearizeLockedSystem(system.get(), 2, 0.0, y, yp, status, 1.0, M.get(), work, Ey, nullptr), -1);
    }
    zyr::test::Evals() = {};
    EXPECT_EQ(LinearizeLockedSystem(system.get(), 0, 0.0, y, yp, status, 1.0, M.get(), work, nullptr, nullptr), 0);
    EXPECT_EQ(zyr::test::Evals().count, 0);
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

// numpy's rank of integer products of every rank, Hilbert matrices up to order 10 and regular
// matrices of condition up to 1e12, also with each column scaled by a power of two from 2^-40 to
// 2^40 (exact), which leaves the rank as it was.
TEST(DoSparseColumnOps, RankOfProductsAndIllConditionedMatricesAgreesWithNumpy)
{
    const auto& cases = zyr::test::ColumnRankReference();
    ASSERT_GT(cases.size(), 300u);
    std::mt19937 rng(114);
    std::uniform_int_distribution<int> exponent(-40, 40);
    for (const auto& c : cases)
        for (const bool scaled : {false, true}) {
            std::vector<double> rows = c.rows;
            if (scaled)
                for (int col = 0; col < c.n; ++col) {
                    const int e = exponent(rng);
                    for (int r = 0; r < c.n; ++r) {
                        double& v = rows[static_cast<size_t>(r * c.n + col)];
                        v = std::ldexp(v, e);
                    }
                }
            Matrix m(GetSparseMatrixPtr(c.n, c.n, 1));
            for (int r = 0; r < c.n; ++r)
                for (int col = 0; col < c.n; ++col)
                    if (const double v = rows[static_cast<size_t>(r * c.n + col)]; v != 0.0)
                        SetMatrixElement(m.get(), r, col, v);
            EXPECT_EQ(DoSparseColumnOps(m.get()), c.rank) << c.name << (scaled ? " scaled" : "");
        }
}

// Entries far from 1 in magnitude in the sparse rank.
TEST(DoSparseColumnOps, RankIsIndependentOfTheScale)
{
    for (const auto& c : zyr::test::RankScaleCases()) {
        Matrix m = SparseFromRows(c.rows, 2);
        EXPECT_EQ(DoSparseColumnOps(m.get()), c.rank) << c.name;
    }
}

}  // namespace
