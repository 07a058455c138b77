// Reduction of the implicit linear model: the worked cases, a regular E against LAPACK's solve,
// index-1 pencils against their generalized eigenvalues, the pivot order, the shuffle limits and
// failures with their messages, and the dense and sparse routines against each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "linear_analysis/implicit_reduction.h"
#include "numerics/linalg/sparse_matrix.h"
#include "tests/linear_analysis/support/implicit_reference.h"
#include "tests/support/capture_sink.h"

extern "C" void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b, const int* ldb,
                       int* info);
extern "C" void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda, double* wr,
                       double* wi, double* vl, const int* ldvl, double* vr, const int* ldvr, double* work,
                       const int* lwork, int* info, size_t, size_t);

namespace {

using zyr::test::ScopedCapture;

struct MatrixFree {
    void operator()(SparseMatrix* m) const { FreeSparseMatrix(m); }
};
using Matrix = std::unique_ptr<SparseMatrix, MatrixFree>;

using Rows = std::vector<std::vector<double>>;

Matrix FromRows(const Rows& rows, int sparse)
{
    const int r = static_cast<int>(rows.size());
    const int c = static_cast<int>(rows[0].size());
    Matrix m(GetSparseMatrixPtr(c, r, sparse));
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < c; ++j)
            SetMatrixElement(m.get(), i, j, rows[static_cast<size_t>(i)][static_cast<size_t>(j)]);
    return m;
}

Rows ToRows(const SparseMatrix* m)
{
    Rows rows(static_cast<size_t>(m->nrows), std::vector<double>(static_cast<size_t>(m->ncols)));
    for (int i = 0; i < m->nrows; ++i)
        for (int j = 0; j < m->ncols; ++j)
            rows[static_cast<size_t>(i)][static_cast<size_t>(j)] = GetMatrixElement(m, i, j);
    return rows;
}

void ExpectRows(const SparseMatrix* m, const Rows& expected, double tol, const std::string& what)
{
    ASSERT_NE(m, nullptr) << what;
    const Rows got = ToRows(m);
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        for (size_t j = 0; j < got[i].size(); ++j)
            EXPECT_NEAR(got[i][j], expected[i][j], tol * (1 + std::fabs(expected[i][j])))
                << what << "(" << i << "," << j << ")";
}

// One reduction with its twelve blocks.
struct Reduction {
    Matrix E, A, B, C, H, D;
    SparseMatrix* Bk[3] = {nullptr, nullptr, nullptr};
    SparseMatrix* Dk[3] = {nullptr, nullptr, nullptr};
    int index = 0;
    int result = -1;
    Reduction(const Rows& e, const Rows& a, const Rows& b, int sparse, const Rows& c = {}, const Rows& h = {},
              const Rows& d = {})
        : E(FromRows(e, sparse)), A(FromRows(a, sparse))
    {
        if (!b.empty()) B = FromRows(b, sparse);
        if (!c.empty()) C = FromRows(c, sparse);
        if (!h.empty()) H = FromRows(h, sparse);
        if (!d.empty()) D = FromRows(d, sparse);
    }
    Reduction(const Reduction&) = delete;
    Reduction& operator=(const Reduction&) = delete;
    ~Reduction()
    {
        for (auto* m : Bk) FreeSparseMatrix(m);
        for (auto* m : Dk) FreeSparseMatrix(m);
    }
    int Run(int sparse)
    {
        auto* routine = sparse ? DoSparseRowOps : DoFullPivoting;
        result = routine(&index, E.get(), A.get(), B.get(), C.get(), &Bk[0], &Bk[1], &Bk[2], &Dk[0], &Dk[1], &Dk[2]);
        if (result == 1 && C) {
            auto* fold = sparse ? FoldObserverDerivativesSparse : FoldObserverDerivatives;
            fold(A.get(), B.get(), Bk[0], Bk[1], Bk[2], C.get(), D.get(), Dk[0], Dk[1], Dk[2], H.get());
        }
        return result;
    }
};

class Reductions : public ::testing::TestWithParam<int> {};

// The two worked cases, exactly: x2 follows x1 / 2; the three-state case with one control.
TEST_P(Reductions, WorkedCases)
{
    const int sparse = GetParam();
    {
        Reduction r({{1, 0}, {0, 0}}, {{-1, 1}, {1, -2}}, {}, sparse);
        ASSERT_EQ(r.Run(sparse), 1);
        EXPECT_EQ(r.index, 1);
        ExpectRows(r.A.get(), {{-1, 1}, {-0.5, 0.5}}, 0, "A*");
    }
    {
        Reduction r({{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}, {{-1, 0, 1}, {0, -2, 1}, {1, 1, -1}}, {{1}, {0}, {2}}, sparse);
        ASSERT_EQ(r.Run(sparse), 1);
        EXPECT_EQ(r.index, 1);
        ExpectRows(r.A.get(), {{-1, 0, 1}, {0, -2, 1}, {-1, -2, 2}}, 0, "A*");
        ExpectRows(r.B.get(), {{1}, {0}, {1}}, 0, "B*");
        ExpectRows(r.Bk[0], {{0}, {0}, {2}}, 0, "B1");
        EXPECT_EQ(r.Bk[1], nullptr);
        EXPECT_EQ(r.Dk[0], nullptr);  // no observers
    }
}

// E = identity: A* = A and B* = B exactly; E = 2 I and equal magnitudes: the first maximum in
// column-then-row order wins, so no column is interchanged.
TEST_P(Reductions, PivotOrder)
{
    const int sparse = GetParam();
    const Rows A = {{1.5, -2, 3}, {0.25, 7, -1}, {4, 0, 2}}, B = {{1, 2}, {3, 4}, {5, 6}};
    {
        Reduction r({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, A, B, sparse);
        ASSERT_EQ(r.Run(sparse), 1);
        EXPECT_EQ(r.index, 0);
        ExpectRows(r.A.get(), A, 0, "A*");
        ExpectRows(r.B.get(), B, 0, "B*");
        EXPECT_EQ(r.Bk[0], nullptr);
    }
    {
        Reduction r({{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}, A, B, sparse);
        ASSERT_EQ(r.Run(sparse), 1);
        for (int s = 0; s < 3; ++s) EXPECT_EQ(r.E->pivot[s], s);
    }
    {
        // |E| = 2 in column 0 row 1 and in column 1 row 0: the row interchange wins
        Reduction r({{1, 2}, {2, 1}}, {{1, 0}, {0, 1}}, {}, sparse);
        ASSERT_EQ(r.Run(sparse), 1);
        EXPECT_EQ(r.E->pivot[0], 0);
        EXPECT_EQ(r.E->pivot[1], 1);
        ExpectRows(r.A.get(), {{-1.0 / 3, 2.0 / 3}, {2.0 / 3, -1.0 / 3}}, 1e-15, "A*");
    }
}

// A regular E: A* = E^-1 A and B* = E^-1 B (LAPACK dgesv), index 0; the fold gives C + H A*,
// D + H B*.
TEST_P(Reductions, RegularEAgainstLapack)
{
    const int sparse = GetParam();
    const Rows E = {{0.5, 2, 0, 1}, {3, -1, 1, 0}, {0, 1, 4, -2}, {1, 0, 0.25, 5}};
    const Rows A = {{-1, 2, 0, 0.5}, {0, -3, 1, 0}, {0.5, 0, -2, 1}, {1, 1, 0, -4}};
    const Rows B = {{1, 0}, {0, 1}, {2, -1}, {0.5, 3}};
    const Rows C = {{1, 0, 3, 0}, {0, 2, 0, -1}, {1, 1, 1, 1}};
    const Rows H = {{0.5, 0, 0, 1}, {0, 0, -1, 0}, {2, 0, 0, 0}};
    const Rows D = {{4, 0}, {1, 1}, {0, -2}};
    Reduction r(E, A, B, sparse, C, H, D);
    ASSERT_EQ(r.Run(sparse), 1);
    EXPECT_EQ(r.index, 0);
    for (auto* m : r.Bk) EXPECT_EQ(m, nullptr);
    // LAPACK: solve E [A* B*] = [A B]
    const int n = 4, nrhs = 6;
    std::vector<double> e(16), rhs(24);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            e[static_cast<size_t>(j * n + i)] = E[static_cast<size_t>(i)][static_cast<size_t>(j)];
        for (int j = 0; j < 4; ++j)
            rhs[static_cast<size_t>(j * n + i)] = A[static_cast<size_t>(i)][static_cast<size_t>(j)];
        for (int j = 0; j < 2; ++j)
            rhs[static_cast<size_t>((4 + j) * n + i)] = B[static_cast<size_t>(i)][static_cast<size_t>(j)];
    }
    std::vector<int> ipiv(4);
    int info = -1;
    dgesv_(&n, &nrhs, e.data(), &n, ipiv.data(), rhs.data(), &n, &info);
    ASSERT_EQ(info, 0);
    Rows As(4, std::vector<double>(4)), Bs(4, std::vector<double>(2));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < 4; ++j)
            As[static_cast<size_t>(i)][static_cast<size_t>(j)] = rhs[static_cast<size_t>(j * n + i)];
        for (int j = 0; j < 2; ++j)
            Bs[static_cast<size_t>(i)][static_cast<size_t>(j)] = rhs[static_cast<size_t>((4 + j) * n + i)];
    }
    ExpectRows(r.A.get(), As, 1e-12, "A*");
    ExpectRows(r.B.get(), Bs, 1e-12, "B*");
    Rows Cs = C, Ds = D;
    for (size_t i = 0; i < 3; ++i) {
        for (size_t q = 0; q < 4; ++q)
            for (size_t j = 0; j < 4; ++j) Cs[i][q] += H[i][j] * As[j][q];
        for (size_t q = 0; q < 2; ++q)
            for (size_t j = 0; j < 4; ++j) Ds[i][q] += H[i][j] * Bs[j][q];
    }
    ExpectRows(r.C.get(), Cs, 1e-12, "C*");
    ExpectRows(r.D.get(), Ds, 1e-12, "D*");
}

std::vector<std::complex<double>> Eigenvalues(const SparseMatrix* m)
{
    const int n = m->nrows;
    std::vector<double> a(static_cast<size_t>(n * n)), wr(static_cast<size_t>(n)), wi(static_cast<size_t>(n)),
        work(static_cast<size_t>(8 * n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) a[static_cast<size_t>(j * n + i)] = GetMatrixElement(m, i, j);
    const int lwork = 8 * n, one = 1;
    int info = -1;
    double dummy = 0;
    dgeev_("N", "N", &n, a.data(), &n, wr.data(), wi.data(), &dummy, &one, &dummy, &one, work.data(), &lwork, &info, 1,
           1);
    EXPECT_EQ(info, 0);
    std::vector<std::complex<double>> w;
    for (int i = 0; i < n; ++i) w.emplace_back(wr[static_cast<size_t>(i)], wi[static_cast<size_t>(i)]);
    return w;
}

// Index-1 pencils: A* has the finite generalized eigenvalues of (A, E) (scipy) and a 0 for each
// algebraic row.
TEST_P(Reductions, PencilEigenvaluesAreEigenvaluesOfTheReducedMatrix)
{
    const int sparse = GetParam();
    for (const auto& [name, p] : zyr::test::LoadImplicitReference().pencils) {
        const int n = p.n;
        Rows E(static_cast<size_t>(n)), A(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            E[static_cast<size_t>(i)].assign(p.E.begin() + i * n, p.E.begin() + (i + 1) * n);
            A[static_cast<size_t>(i)].assign(p.A.begin() + i * n, p.A.begin() + (i + 1) * n);
        }
        Reduction r(E, A, {}, sparse);
        ASSERT_EQ(r.Run(sparse), 1) << name;
        EXPECT_EQ(r.index, n == static_cast<int>(p.eigenvalues.size()) ? 0 : 1) << name;
        auto w = Eigenvalues(r.A.get());
        for (const auto& expected : p.eigenvalues) {
            auto it = std::min_element(w.begin(), w.end(),
                                       [&](auto a, auto b) { return std::abs(a - expected) < std::abs(b - expected); });
            ASSERT_NE(it, w.end());
            EXPECT_NEAR(std::abs(*it - expected), 0.0, 1e-10 * (1 + std::abs(expected))) << name;
            w.erase(it);
        }
        for (const auto& rest : w) EXPECT_NEAR(std::abs(rest), 0.0, 1e-12) << name;
    }
}

// An n x n shift matrix E (ones above the diagonal) with A = I has index of nilpotency n.
Rows Shift(int n)
{
    Rows e(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n), 0.0));
    for (int i = 0; i + 1 < n; ++i) e[static_cast<size_t>(i)][static_cast<size_t>(i + 1)] = 1.0;
    return e;
}

Rows Identity(int n)
{
    Rows e(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n), 0.0));
    for (int i = 0; i < n; ++i) e[static_cast<size_t>(i)][static_cast<size_t>(i)] = 1.0;
    return e;
}

const std::string kLimitMessages = "\n\nUnable to complete linearization.\nWas not able to reduce implicit system.\n";
const std::string kNoStateMessages =
    "\n\nUnable to complete linearization.\n\n\nWas not able to reduce implicit system.\n";

// Without controls up to six shuffles succeed and the seventh fails; with controls and observers
// the fourth fails before anything moves; without observers a fourth shuffle that would drop the
// third control derivative is refused.
TEST_P(Reductions, ShuffleLimits)
{
    const int sparse = GetParam();
    for (int n : {3, 6}) {
        Reduction r(Shift(n), Identity(n), {}, sparse);
        ScopedCapture capture;
        ASSERT_EQ(r.Run(sparse), 1) << n;
        EXPECT_EQ(r.index, n);
        EXPECT_EQ(capture.all(), "");
    }
    {
        Reduction r(Shift(7), Identity(7), {}, sparse);
        ScopedCapture capture;
        EXPECT_EQ(r.Run(sparse), 0);
        EXPECT_EQ(r.index, 7);
        EXPECT_EQ(capture.all(stderr), kLimitMessages);
    }
    const Rows B = {{0}, {0}, {0}, {1}};
    {
        // index 3 with controls and observers: B1..B3 and D1..D3, x1 = -u'' etc.
        Reduction r(Shift(3), Identity(3), {{0}, {0}, {1}}, sparse, {{1, 0, 0}}, {{1, 0, 0}}, {{0}});
        ASSERT_EQ(r.Run(sparse), 1);
        EXPECT_EQ(r.index, 3);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NE(r.Bk[k], nullptr);
            EXPECT_NE(r.Dk[k], nullptr);
        }
        // N x' = x + e3 u: x2' = x1 and x3' = x2 stay; x3 = -u, x2 = -u', x1 = -u'' give x1' = -u'''
        ExpectRows(r.A.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0, "A*");
        ExpectRows(r.Bk[0], {{0}, {0}, {0}}, 0, "B1");
        ExpectRows(r.Bk[1], {{0}, {0}, {0}}, 0, "B2");
        ExpectRows(r.Bk[2], {{-1}, {0}, {0}}, 0, "B3");
        ExpectRows(r.Dk[2], {{-1}}, 0, "D3");  // z = x1 + x1': D3 = H B3
    }
    {
        Reduction r(Shift(4), Identity(4), B, sparse, {{1, 0, 0, 0}}, {{0, 0, 0, 0}}, {{0}});
        ScopedCapture capture;
        EXPECT_EQ(r.Run(sparse), 0);
        EXPECT_EQ(r.index, 4);
        EXPECT_EQ(capture.all(stderr), kLimitMessages);
    }
    {
        Reduction r(Shift(4), Identity(4), B, sparse);
        ScopedCapture capture;
        EXPECT_EQ(r.Run(sparse), 0);
        EXPECT_EQ(capture.all(stderr), kLimitMessages);
    }
}

// Algebraic rows free of the states. A and B zero there: both fail at the first shuffle. A zero
// and B not: the dense routine fails at once; the sparse one moves the control values up until
// the shuffle limit with observers, or until the third derivative would be dropped without.
TEST_P(Reductions, AlgebraicRowsWithoutStates)
{
    const int sparse = GetParam();
    const Rows E = {{1, 0}, {0, 0}}, A = {{-1, 0}, {0, 0}};
    {
        Reduction r(E, A, {{1}, {0}}, sparse);
        ScopedCapture capture;
        EXPECT_EQ(r.Run(sparse), 0);
        EXPECT_EQ(r.index, 1);
        EXPECT_EQ(capture.all(stderr), kNoStateMessages);
    }
    {
        Reduction r(E, A, {{1}, {2}}, sparse, {{1, 1}}, {{0, 0}}, {{0}});
        ScopedCapture capture;
        EXPECT_EQ(r.Run(sparse), 0);
        EXPECT_EQ(r.index, sparse ? 4 : 1);
        EXPECT_EQ(capture.all(stderr), sparse ? kLimitMessages : kNoStateMessages);
    }
    {
        Reduction r(E, A, {{1}, {2}}, sparse);
        ScopedCapture capture;
        EXPECT_EQ(r.Run(sparse), 0);
        EXPECT_EQ(r.index, sparse ? 4 : 1);
        EXPECT_EQ(capture.all(stderr), sparse ? kLimitMessages : kNoStateMessages);
    }
}

// A regular E with one row of a small scale is no DAE: E = I but for its last row
// (1, 0, ..., 0, s), A = diag(-1, ..., -1, -2 s). The last row's entry s lies far above the rank
// tolerance (f eps), so the reduction stays at index 0 with A* = E^-1 A: rows -e_i, and the last
// row 1/s at column 0 and -2 at the last (worked out by hand; numpy gives E rank f).
TEST_P(Reductions, SmallButRegularRowsStayDifferential)
{
    const int sparse = GetParam();
    struct Case {
        int f;
        double s;
    };
    for (const Case& k : {Case{2, 1e-14}, Case{50, 1e-13}, Case{200, 1e-12}}) {
        const size_t f = static_cast<size_t>(k.f);
        Rows e(f, std::vector<double>(f, 0.0)), a(f, std::vector<double>(f, 0.0)), expected(a);
        for (size_t i = 0; i < f; ++i) {
            e[i][i] = 1.0;
            a[i][i] = -1.0;
            expected[i][i] = -1.0;
        }
        e[f - 1][0] = 1.0;
        e[f - 1][f - 1] = k.s;
        a[f - 1][f - 1] = -2.0 * k.s;
        expected[f - 1][0] = 1.0 / k.s;
        expected[f - 1][f - 1] = -2.0;
        Reduction r(e, a, {}, sparse);
        ScopedCapture capture;
        ASSERT_EQ(r.Run(sparse), 1) << "f " << k.f << " " << capture.all(stderr);
        EXPECT_EQ(r.index, 0) << "f " << k.f;
        ExpectRows(r.A.get(), expected, 1e-9, "f " + std::to_string(k.f));
    }
}

// The reduction does not depend on the scale of the blocks: E = s [[2, 1], [1, 2]], A = s I give
// A* = E^-1 A = [[2/3, -1/3], [-1/3, 2/3]] (by hand) for s of either sign from 1e-310 to 1e300,
// pivots below the smallest normal double included (their reciprocal overflows; 1e-310 still
// carries 44 bits).
TEST_P(Reductions, ScaleOfTheBlocksDoesNotChangeTheReduction)
{
    const int sparse = GetParam();
    const Rows expected = {{2.0 / 3.0, -1.0 / 3.0}, {-1.0 / 3.0, 2.0 / 3.0}};
    for (double s : {1.0, 1e-12, 1e12, 1e-300, 1e300, 1e-310, -1e-310, -1e300}) {
        Reduction r({{2 * s, s}, {s, 2 * s}}, {{s, 0}, {0, s}}, {}, sparse);
        ScopedCapture capture;
        ASSERT_EQ(r.Run(sparse), 1) << s << " " << capture.all(stderr);
        EXPECT_EQ(r.index, 0) << s;
        ExpectRows(r.A.get(), expected, 1e-12, "s " + std::to_string(std::log10(std::fabs(s))));
    }
}

INSTANTIATE_TEST_SUITE_P(DenseAndSparse, Reductions, ::testing::Values(0, 1));

// The dense and the sparse reduction of the same index-1 blocks with controls and observers agree.
TEST(ReductionsAgree, DenseAndSparse)
{
    const Rows E = {{1, 0.5, 0, 0, 0}, {0, 2, 0, 1, 0}, {0.3, 0, 0, 0, 0}, {0, 0, 1, 3, 0}, {0, 0, 0, 0, 0}};
    const Rows A = {{-1, 2, 0, 0.5, 1}, {0, -3, 1, 0, 0}, {0.5, 0, -2, 1, 1}, {1, 1, 0, -4, 0}, {0, 1, 1, 0, -2}};
    const Rows B = {{1, 0}, {0, 1}, {2, -1}, {0.5, 3}, {1, 1}};
    const Rows C = {{1, 0, 3, 0, 1}, {0, 2, 0, -1, 0}};
    const Rows H = {{0.5, 0, 0, 1, 0}, {0, 0, -1, 0, 2}};
    const Rows D = {{4, 0}, {1, 1}};
    Reduction dense(E, A, B, 0, C, H, D);
    Reduction sparse(E, A, B, 1, C, H, D);
    ASSERT_EQ(dense.Run(0), 1);
    ASSERT_EQ(sparse.Run(1), 1);
    EXPECT_EQ(dense.index, sparse.index);
    EXPECT_GE(dense.index, 1);
    ExpectRows(sparse.A.get(), ToRows(dense.A.get()), 1e-12, "A*");
    ExpectRows(sparse.B.get(), ToRows(dense.B.get()), 1e-12, "B*");
    ExpectRows(sparse.C.get(), ToRows(dense.C.get()), 1e-12, "C*");
    ExpectRows(sparse.D.get(), ToRows(dense.D.get()), 1e-12, "D*");
    for (int k = 0; k < dense.index; ++k) {
        ExpectRows(sparse.Bk[k], ToRows(dense.Bk[k]), 1e-12, "Bk");
        ExpectRows(sparse.Dk[k], ToRows(dense.Dk[k]), 1e-12, "Dk");
    }
}

}  // namespace

// An index-2 system x' = F x + G y, 0 = K x (four differential, three algebraic unknowns, K G
// regular) built around one known solution z = exp(lambda t) w, w = (v, yv): K v = 0 and F is
// completed so that F v + G yv = lambda v. Every solution of the system solves z' = A* z, so
// A* w = lambda w for any regular row mixing. The rows of E and A are premultiplied by a dense
// random matrix, so the algebraic rows come out of the elimination as round-off instead of
// exact zeros.
struct MixedIndexTwo {
    static constexpr double kLambda = -2.0;
    static constexpr double kV[4] = {1, 1, -1, 1};
    static constexpr double kYv[3] = {1, 2, -1};
    Rows E, A;

    explicit MixedIndexTwo(const Rows& mix)
    {
        // K v = 0 row by row; K G = [[1, 0, -1], [0, 1, 1], [1, 1, 2]], determinant 2
        const Rows K = {{1, -1, 0, 0}, {0, 1, 1, 0}, {0, 0, 1, 1}};
        const Rows G = {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 2}};
        Rows F = {{-1, 2, 0, 0}, {0.5, -3, 1, 0}, {1, 0, -2, 0}, {0, 1, 0.5, 0}};
        // last column (v[3] = 1): F(:, 3) = lambda v - G yv - F(:, 0..2) v(0..2)
        for (size_t r = 0; r < 4; ++r) {
            double s = kLambda * kV[r];
            for (size_t j = 0; j < 3; ++j) s -= G[r][j] * kYv[j] + F[r][j] * kV[j];
            F[r][3] = s;
        }
        Rows e0(7, std::vector<double>(7, 0.0)), a0(7, std::vector<double>(7, 0.0));
        for (size_t r = 0; r < 4; ++r) {
            e0[r][r] = 1.0;
            for (size_t j = 0; j < 4; ++j) a0[r][j] = F[r][j];
            for (size_t j = 0; j < 3; ++j) a0[r][4 + j] = G[r][j];
        }
        for (size_t r = 0; r < 3; ++r)
            for (size_t j = 0; j < 4; ++j) a0[4 + r][j] = K[r][j];
        E = Product(mix, e0);
        A = Product(mix, a0);
    }
    static Rows Product(const Rows& m, const Rows& x)
    {
        Rows p(m.size(), std::vector<double>(x[0].size(), 0.0));
        for (size_t i = 0; i < m.size(); ++i)
            for (size_t j = 0; j < x[0].size(); ++j)
                for (size_t k = 0; k < x.size(); ++k) p[i][j] += m[i][k] * x[k][j];
        return p;
    }
    // max |A* w - lambda w|
    static double Defect(const SparseMatrix* Astar)
    {
        const double w[7] = {kV[0], kV[1], kV[2], kV[3], kYv[0], kYv[1], kYv[2]};
        double worst = 0.0;
        for (int r = 0; r < 7; ++r) {
            double s = -kLambda * w[r];
            for (int j = 0; j < 7; ++j) s += GetMatrixElement(Astar, r, j) * w[j];
            worst = std::max(worst, std::fabs(s));
        }
        return worst;
    }
};

// Unmixed rows: the reduction differentiates K x = 0 twice, index 2, and w is an eigenvector of
// A* with eigenvalue lambda. Mixed rows (a dense random mixing per seed, then each row scaled by
// the case's factor): the algebraic rows are told from their round-off relative to each row's
// own scale, so the reduction ends at index 2 with A* w = lambda w, never a success with pivots
// made of round-off.
TEST_P(Reductions, MixedIndexTwoRowsAreToldAlgebraic)
{
    const int sparse = GetParam();
    {
        const MixedIndexTwo system(Identity(7));
        Reduction r(system.E, system.A, {}, sparse);
        ASSERT_EQ(r.Run(sparse), 1);
        EXPECT_EQ(r.index, 2);
        EXPECT_LT(MixedIndexTwo::Defect(r.A.get()), 1e-12);
    }
    const std::vector<std::vector<double>> rowFactors = {
        {1, 1, 1, 1, 1, 1, 1},
        {1e-150, 1, 1e150, 1, 1e-8, 1e8, 1},
    };
    std::mt19937 engine(20261216);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (const auto& factors : rowFactors)
        for (int seed = 0; seed < 400; ++seed) {
            Rows mix(7, std::vector<double>(7));
            for (size_t i = 0; i < 7; ++i)
                for (auto& v : mix[i]) v = factors[i] * uniform(engine);
            const MixedIndexTwo system(mix);
            Reduction r(system.E, system.A, {}, sparse);
            ScopedCapture capture;
            ASSERT_EQ(r.Run(sparse), 1) << "seed " << seed << " factor " << factors[0] << " " << capture.all(stderr);
            EXPECT_EQ(r.index, 2) << "seed " << seed << " factor " << factors[0];
            EXPECT_LT(MixedIndexTwo::Defect(r.A.get()), 1e-6) << "seed " << seed << " factor " << factors[0];
        }
}
