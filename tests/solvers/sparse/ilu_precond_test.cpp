#include "solvers/sparse/ilu_precond.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "run/run_statistics.h"
#include "solvers/sparse/ilu.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

extern "C" void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b, const int* ldb,
                       int* info);

namespace {

using ::testing::HasSubstr;
using zyr::test::ScopedCapture;

// The residual F = A y + B y' - c of a linear DAE (A, B dense row-major), with a record of the
// calls and of the flag each call was handed.
struct LinearModel {
    int n = 0;
    std::vector<double> A, B, c;
    int calls = 0;
    std::vector<int> flagsSeen;
    int flagAnswer = 3;  // what the model writes back into the flag
    std::vector<double> firstY;
};

LinearModel* g_model = nullptr;

int LinearResidual(ZYRSystem*, double, double* y, double* yp, double* r, int* flag)
{
    LinearModel& m = *g_model;
    if (m.calls == 0) m.firstY.assign(y, y + m.n);
    ++m.calls;
    m.flagsSeen.push_back(*flag);
    for (int i = 0; i < m.n; ++i) {
        double s = -m.c[i];
        for (int j = 0; j < m.n; ++j) s += m.A[i * m.n + j] * y[j] + m.B[i * m.n + j] * yp[j];
        r[i] = s;
    }
    *flag = m.flagAnswer;
    return 0;
}

// One set-up and its arrays, with the defaults of the solver's option set-up.
struct Precond {
    int n;
    std::vector<int> iparam = std::vector<int>(30, 0);
    std::vector<double> rparam = std::vector<double>(4, 0.0);
    std::vector<double> pwork, y, yp, recipwt, rbase, wvec;
    std::vector<int> ipwork;
    double t = 0.0, hstep = 0.01, ccoef = 2.5;
    int resstat = 0, pstat = 0;
    ZYRSystem system{};

    explicit Precond(int neq) : n(neq)
    {
        const int defaults[11] = {n - 1, n - 1, n, n, 2, n - 1, 1, 1, 1, 0, 1};
        std::copy(defaults, defaults + 11, iparam.begin());
        rparam[0] = 0.005;
        rparam[1] = 0.05;
        y.assign(n, 0.0);
        yp.assign(n, 0.0);
        recipwt.resize(n);
        for (int i = 0; i < n; ++i) recipwt[i] = 1e-4 * (1.0 + 0.3 * i);
        wvec.assign(n, 0.0);
        system.residual = LinearResidual;
    }

    // Sizes the work arrays to DJCHECK's minima exactly and runs the set-up.
    void Setup()
    {
        int code = -1, minp = 0, mini = 0, lenp = 0, leni = 0;
        lenp = leni = 1 << 30;
        DJCHECK(&n, &lenp, &leni, rparam.data(), iparam.data(), &code, &minp, &mini);
        ASSERT_EQ(code, 0);
        pwork.assign(minp, 0.0);
        ipwork.assign(mini, 0);
        rbase.resize(n);
        int flag = 1;
        LinearResidual(&system, t, y.data(), yp.data(), rbase.data(), &flag);
        g_model->calls = 0;
        g_model->flagsSeen.clear();
        DJSETUP(&system, &resstat, &n, &t, y.data(), yp.data(), recipwt.data(), rbase.data(), wvec.data(), &hstep,
                &ccoef, pwork.data(), ipwork.data(), &pstat, rparam.data(), iparam.data());
    }

    // The set-up once more on the arrays that Setup sized, with the options as they stand now
    // (which DJCHECK may refuse); the model's counts start again.
    void Rerun()
    {
        g_model->calls = 0;
        g_model->flagsSeen.clear();
        for (int k = 20; k < 26; ++k) iparam[k] = 0;
        DJSETUP(&system, &resstat, &n, &t, y.data(), yp.data(), recipwt.data(), rbase.data(), wvec.data(), &hstep,
                &ccoef, pwork.data(), ipwork.data(), &pstat, rparam.data(), iparam.data());
    }

    std::vector<double> Solve(std::vector<double> rhs)
    {
        // The caller's column weights, here those of the set-up (the solve undoes the column
        // scaling with the set-up's own).
        std::vector<double> colwt(n);
        for (int i = 0; i < n; ++i) colwt[i] = recipwt[i] / std::sqrt(static_cast<double>(n));
        double lintol = 0;
        int status = -1;
        DJPSOL(&n, &t, y.data(), yp.data(), rbase.data(), wvec.data(), &ccoef, colwt.data(), pwork.data(),
               ipwork.data(), rhs.data(), &lintol, &status, rparam.data(), iparam.data());
        EXPECT_EQ(status, 0);
        return rhs;
    }
};

std::vector<double> DenseSolve(const LinearModel& m, double ccoef, std::vector<double> b)
{
    const int n = m.n;
    std::vector<double> g(n * n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) g[i + j * n] = m.A[i * n + j] + ccoef * m.B[i * n + j];
    }
    std::vector<int> ipiv(n);
    int info = 0;
    const int one = 1;
    dgesv_(&n, &one, g.data(), &n, ipiv.data(), b.data(), &n, &info);
    EXPECT_EQ(info, 0);
    return b;
}

LinearModel RandomModel(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    LinearModel m;
    m.n = n;
    m.A.resize(n * n);
    m.B.assign(n * n, 0.0);
    m.c.resize(n);
    for (double& x : m.A) x = u(gen);
    for (int k = 0; k < n * n; k += 4) {
        if (k / n != k % n) m.A[k] = 0.0;  // some structural zeros off the diagonal
    }
    for (int i = 0; i < n; ++i) m.B[i * n + i] = i % 3 == 0 ? 0.0 : 1.0 + 0.1 * i;  // some algebraic rows
    for (double& x : m.c) x = u(gen);
    return m;
}

// RandomModel with dF/dy cut to its three middle diagonals.
LinearModel TridiagonalModel(int n, unsigned seed)
{
    LinearModel m = RandomModel(n, seed);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (std::abs(i - j) > 1) m.A[i * n + j] = 0.0;
    return m;
}

void ExpectSolves(Precond& p, const LinearModel& m, const std::string& what, double tolerance = 1e-10)
{
    std::vector<double> b(m.n);
    for (int i = 0; i < m.n; ++i) b[i] = std::sin(1.0 + i);
    const std::vector<double> want = DenseSolve(m, p.ccoef, b);
    const std::vector<double> got = p.Solve(b);
    double scale = 0;
    for (double w : want) scale = std::max(scale, std::fabs(w));
    for (int i = 0; i < m.n; ++i) EXPECT_NEAR(got[i], want[i], tolerance * scale) << what << " component " << i;
}

TEST(IluPrecond, CompleteFactorsSolveTheIterationMatrix)
{
    const int n = 10;
    LinearModel m = RandomModel(n, 17);
    g_model = &m;
    int exchanged = 0;
    for (int method : {1, 2}) {
        for (int rcm : {0, 1}) {
            for (int rowscal : {0, 1}) {
                for (int colscal : {0, 1}) {
                    const std::string what = "method " + std::to_string(method) + " rcm " + std::to_string(rcm) +
                                             " rowscal " + std::to_string(rowscal) + " colscal " +
                                             std::to_string(colscal);
                    Precond p(n);
                    p.iparam[4] = method;
                    p.iparam[5] = n;  // full fill
                    p.iparam[6] = rcm;
                    p.iparam[7] = rowscal;
                    p.iparam[10] = colscal;
                    p.rparam[0] = 0.0;
                    p.rparam[1] = 1.0;  // ILUTP: partial pivoting by columns
                    p.Setup();
                    ASSERT_EQ(p.pstat, 0) << what;
                    ASSERT_EQ(p.resstat, 0) << what;
                    EXPECT_EQ(m.calls, n) << what;
                    EXPECT_EQ(p.iparam[29], n) << what;
                    if (method == 2) {
                        ASSERT_GT(p.iparam[26], 0) << what;
                        for (int i = 0; i < n; ++i) exchanged += p.ipwork[p.iparam[26] - 1 + i] != i + 1;
                    } else {
                        EXPECT_EQ(p.iparam[26], 0) << what;
                    }
                    EXPECT_EQ(p.iparam[24] != 0, rcm == 1) << what;
                    ExpectSolves(p, m, what);
                }
            }
        }
    }
    EXPECT_GT(exchanged, 0) << "the ILUTP cases must exchange columns";
}

// The set-up with complete factors and the weights of RTOL 1e-6 and `atol` at p.y: the solve
// agrees with the exact matrix's to the digits of a difference quotient with a step of ATOL
// beside order-1 terms.
void ExpectSolvesWithCompleteFactorsAt(Precond& p, const LinearModel& m, double atol, const std::string& what)
{
    for (int i = 0; i < p.n; ++i) p.recipwt[i] = 1.0 / (1e-6 * std::fabs(p.y[i]) + atol);
    p.iparam[5] = p.n;  // complete factors
    p.rparam[0] = 0.0;
    p.Setup();
    ASSERT_EQ(p.pstat, 0) << what;
    ExpectSolves(p, m, what, 1e-3);
}

// An unknown at 0 whose error weight (ATOL 1e-9 to 1e-12) is tiny beside the order-1 terms of
// its row: the published step sqrt(uround) ATOL (1.5e-18 for ATOL 1e-10) was lost in them, its
// column came out empty and the preconditioner missed the unknown. Each position of the unknown
// at 0 in the conservation row y0 + y1 + y2 = 1 beside y0' = -y0 and y2' = y0, complete factors:
// the preconditioner solves the iteration matrix (dense solve), to the digits of a difference
// quotient with the step ATOL beside order-1 terms.
TEST(IluPrecond, AnUnknownAtZeroKeepsItsColumn)
{
    for (int zero = 0; zero < 3; ++zero)
        for (double atol : {1e-9, 1e-10, 1e-12}) {
            const std::string what = "zero at " + std::to_string(zero) + " atol " + std::to_string(atol);
            // rows: y_a' + y_a = 0, y_a + y_z + y_b = 1, y_b' - y_a = 0, z the unknown at 0
            const int a = (zero + 1) % 3, b = (zero + 2) % 3;
            LinearModel m;
            m.n = 3;
            m.A.assign(9, 0.0);
            m.B.assign(9, 0.0);
            m.c = {0.0, 1.0, 0.0};
            m.A[0 * 3 + a] = 1.0;
            m.B[0 * 3 + a] = 1.0;
            m.A[1 * 3 + a] = m.A[1 * 3 + zero] = m.A[1 * 3 + b] = 1.0;
            m.A[2 * 3 + a] = -1.0;
            m.B[2 * 3 + b] = 1.0;
            g_model = &m;
            Precond p(3);
            p.ccoef = 100.0;
            p.y = {0.0, 0.0, 0.0};
            p.y[a] = 0.3;
            p.y[b] = 0.7;
            ExpectSolvesWithCompleteFactorsAt(p, m, atol, what);
        }
}

// An unknown at 0 whose column is not empty but wrong: F1 = y1 + y2 + y1' - c, F2 = y2' - y1 at
// y = (0, c), ccoef 4, G = [[5, 1], [-1, 4]]. The published step sqrt(uround) ATOL of y1 was lost
// beside y2 = c in F1 but kept in F2, which gave G(1,1) = 0 for 5 and z = (2, 1) for (0.0952,
// 0.5238) with ATOL 1e-10. Both signs of c, ATOL 1e-8 to 1e-12, with the unknown at 0 first and
// last: the solve agrees with the exact matrix's to the digits of a difference quotient with the
// step ATOL beside order-1 terms.
TEST(IluPrecond, AnUnknownAtZeroBesideAnOrderOneTermKeepsItsEntry)
{
    for (const double c : {1.0, -1.0})
        for (const bool swapped : {false, true})
            for (const double atol : {1e-8, 1e-9, 1e-10, 1e-11, 1e-12}) {
                const std::string what =
                    "c " + std::to_string(c) + (swapped ? " swapped" : "") + " atol " + std::to_string(atol);
                const int z = swapped ? 1 : 0, o = 1 - z;  // the unknown at 0 and the other one
                LinearModel m;
                m.n = 2;
                m.A.assign(4, 0.0);
                m.B.assign(4, 0.0);
                m.c = {0.0, 0.0};
                m.A[z * 2 + z] = m.A[z * 2 + o] = 1.0;
                m.B[z * 2 + z] = 1.0;
                m.c[z] = c;
                m.A[o * 2 + z] = -1.0;
                m.B[o * 2 + o] = 1.0;
                g_model = &m;
                Precond p(2);
                p.ccoef = 4.0;
                p.y = {0.0, 0.0};
                p.y[o] = c;
                ExpectSolvesWithCompleteFactorsAt(p, m, atol, what);
            }
}

// F = y' + sqrt(y) (a draining tank) at a small positive y within its error weight of 0 (ATOL
// 1e-8), y' < 0 (beside it y' + y): the column's step of the weight went against y and carried
// it below 0, where the model has no value: sqrt of a negative number, a NaN row, and the set-up
// refused (pstat 1 from y = 5e-9). The step goes away from 0: G = ccoef + 1 / (2 sqrt(y)), and
// the solve of e1 is 1/G to the digits of a secant over a step of the weight (y from half the
// weight up; closer to 0 the secant is coarser, a set-up that succeeds with a finite positive
// entry).
int SqrtResidual(ZYRSystem*, double, double* y, double* yp, double* r, int*)
{
    r[0] = yp[0] + std::sqrt(y[0]);
    r[1] = yp[1] + y[1];
    return 0;
}

TEST(IluPrecond, AnIncrementDoesNotCarryASmallUnknownAcrossZero)
{
    for (const double y0 : {5e-9, 9e-9, 1e-10, 1e-13}) {
        SCOPED_TRACE(y0);
        LinearModel m;
        m.n = 2;
        g_model = &m;
        Precond p(2);
        p.system.residual = SqrtResidual;
        p.y = {y0, 1.0};
        p.yp = {-1e-7, -1.0};  // h y' within the weight
        p.recipwt = {1.0 / (1e-6 * y0 + 1e-8), 1.0 / (1e-6 + 1e-8)};
        int code = -1, minp = 0, mini = 0, lenp = 1 << 30, leni = 1 << 30;
        DJCHECK(&p.n, &lenp, &leni, p.rparam.data(), p.iparam.data(), &code, &minp, &mini);
        ASSERT_EQ(code, 0);
        p.pwork.assign(minp, 0.0);
        p.ipwork.assign(mini, 0);
        p.rbase = {0.0, 0.0};
        int flag = 1;
        SqrtResidual(&p.system, 0.0, p.y.data(), p.yp.data(), p.rbase.data(), &flag);
        DJSETUP(&p.system, &p.resstat, &p.n, &p.t, p.y.data(), p.yp.data(), p.recipwt.data(), p.rbase.data(),
                p.wvec.data(), &p.hstep, &p.ccoef, p.pwork.data(), p.ipwork.data(), &p.pstat, p.rparam.data(),
                p.iparam.data());
        ASSERT_EQ(p.pstat, 0);
        EXPECT_EQ(p.y[0], y0);
        const double g = p.ccoef + 0.5 / std::sqrt(y0);
        const std::vector<double> z = p.Solve({1.0, 0.0});
        ASSERT_TRUE(std::isfinite(z[0]) && z[0] > 0.0) << z[0];
        if (y0 >= 5e-9) {
            EXPECT_NEAR(z[0] * g, 1.0, 0.5) << z[0];
        }
    }
}

TEST(IluPrecond, BandwidthsBeyondTheMatrixAreTheWholeMatrix)
{
    // Bandwidths that the check accepts however large, on a tridiagonal dF/dy (so any bandwidths
    // of at least 1 hold the whole Jacobian): a band wider than the matrix takes one residual
    // evaluation per column (n groups), and the complete factors solve the iteration matrix.
    const int n = 6;
    LinearModel m = TridiagonalModel(n, 23);
    g_model = &m;
    struct Case {
        int lbw, ubw, groups;
    };
    const Case cases[] = {{1, 1, 3},           {INT_MAX, 1, n},       {1, INT_MAX, n},
                          {INT_MAX / 2, INT_MAX / 2, n}, {INT_MAX, INT_MAX, n}, {1000, 1000, n}};
    for (const Case& c : cases) {
        const std::string what = "bandwidths " + std::to_string(c.lbw) + ", " + std::to_string(c.ubw);
        Precond p(n);
        p.iparam[0] = c.lbw;
        p.iparam[1] = c.ubw;
        p.iparam[5] = n;  // full fill
        p.rparam[0] = 0.0;
        p.Setup();
        ASSERT_EQ(p.pstat, 0) << what;
        ASSERT_EQ(p.resstat, 0) << what;
        EXPECT_EQ(m.calls, c.groups) << what;
        ExpectSolves(p, m, what);
    }
}

TEST(IluPrecond, IlutpColumnExchangeIsMappedBack)
{
    // Row 1 needs a column exchange under the default pivot tolerance (1 > 0.01 / 0.05).
    LinearModel m;
    m.n = 4;
    m.A = {0.01, 1, 0, 0, 1, 2, 0.5, 0, 0, 0.5, 3, 1, 0, 0, 1, 4};
    m.B.assign(16, 0.0);
    m.c = {1, 2, 3, 4};
    g_model = &m;
    Precond p(4);
    p.iparam[6] = 0;  // no renumbering, no scalings: only the pivoting renumbers
    p.iparam[7] = 0;
    p.iparam[10] = 0;
    p.rparam[0] = 0.0;
    p.iparam[5] = 4;
    p.Setup();
    ASSERT_EQ(p.pstat, 0);
    const int loc = p.iparam[26];
    ASSERT_GT(loc, 0);
    EXPECT_EQ(p.ipwork[loc - 1], 2);  // new column 1 is input column 2
    EXPECT_EQ(p.ipwork[loc], 1);
    ExpectSolves(p, m, "4 x 4 with an exchange in row 1");
}

TEST(IluPrecond, SetupEdgeCases)
{
    const int n = 6;
    LinearModel tri = TridiagonalModel(n, 3);
    g_model = &tri;

    {  // unit bandwidths: three evaluations, nothing outside the band; export stops the set-up
        Precond p(n);
        p.iparam[0] = p.iparam[1] = 1;
        p.iparam[6] = p.iparam[7] = p.iparam[10] = 0;
        p.iparam[9] = 1;   // JACEXPORT
        p.iparam[28] = 7;  // JACUNIT
        p.iparam[29] = 5;
        p.Setup();
        EXPECT_EQ(p.pstat, 1);
        EXPECT_EQ(p.resstat, -2);
        EXPECT_EQ(tri.calls, 3);
        EXPECT_EQ(p.iparam[29], 8);
        EXPECT_EQ(p.iparam[20], 0);  // no positions written
        const int* ia = p.ipwork.data();
        const int* ja = ia + n + 1;
        for (int i = 1; i <= n; ++i) {
            for (int k = ia[i - 1]; k < ia[i]; ++k) {
                const int j = ja[k - 1];
                EXPECT_LE(std::abs(i - j), 1);
                const double g = tri.A[(i - 1) * n + j - 1] + p.ccoef * tri.B[(i - 1) * n + j - 1];
                EXPECT_NEAR(p.pwork[k - 1], g, 1e-7 * (1 + std::fabs(g))) << i << "," << j;
            }
        }
        for (int i = 0; i < n; ++i) EXPECT_EQ(tri.flagsSeen[i % 3], 1);
    }
    {  // export at the defaults, with no export channel (JACUNIT 0): the set-up builds, scales and
       // renumbers the Jacobian, then stops the solver as every export does, with nothing factored
        Precond p(n);
        ScopedCapture capture;
        p.Setup();  // sizes the work arrays (DJCHECK refuses an export without a channel)
        ASSERT_EQ(p.pstat, 0);
        p.iparam[9] = 1;  // JACEXPORT, JACUNIT left at 0
        p.resstat = 0;
        tri.calls = 0;
        for (int k = 20; k < 26; ++k) p.iparam[k] = 0;
        DJSETUP(&p.system, &p.resstat, &p.n, &p.t, p.y.data(), p.yp.data(), p.recipwt.data(), p.rbase.data(),
                p.wvec.data(), &p.hstep, &p.ccoef, p.pwork.data(), p.ipwork.data(), &p.pstat, p.rparam.data(),
                p.iparam.data());
        EXPECT_EQ(p.pstat, 1);
        EXPECT_EQ(p.resstat, -2);
        EXPECT_EQ(tri.calls, n);     // one evaluation per column at the full default band
        EXPECT_EQ(p.iparam[20], 0);  // no factor positions written
        EXPECT_EQ(capture.all(), "");
        int nonzeros = 0;
        for (int i = 0; i < n * n; ++i) nonzeros += (tri.A[i] + p.ccoef * tri.B[i]) != 0.0;
        EXPECT_EQ(p.ipwork[n] - 1, nonzeros);
    }
    {  // y = y' = 0: an unknown at 0 takes its weight 1 / recipwt as increment, positive
        Precond p(n);
        p.Setup();
        ASSERT_EQ(p.pstat, 0);
        EXPECT_EQ(tri.firstY[0], 1.0 / p.recipwt[0]);
        EXPECT_EQ(p.y, std::vector<double>(n, 0.0));  // restored
    }

    struct Refusal {
        const char* name;
        int slot;  // 1-based, 0: RPARAM(1)
        int value;
        int code;
    };
    for (const Refusal& r : std::vector<Refusal>{{"ILU0", 5, 3, 5},
                                                 {"MILU0", 5, 4, 5},
                                                 {"method 9", 5, 9, 5},
                                                 {"LENPFAC 1", 3, 1, 3},
                                                 {"LENPLUFAC 1", 4, 1, 4}}) {
        Precond p(n);
        if (r.slot == 0) {
            p.rparam[0] = r.value;
        } else {
            p.iparam[r.slot - 1] = r.value;
        }
        ScopedCapture capture;
        p.pwork.assign(10, 0.0);
        p.ipwork.assign(10, 0);
        tri.calls = 0;
        p.rbase.assign(n, 0.0);
        DJSETUP(&p.system, &p.resstat, &p.n, &p.t, p.y.data(), p.yp.data(), p.recipwt.data(), p.rbase.data(),
                p.wvec.data(), &p.hstep, &p.ccoef, p.pwork.data(), p.ipwork.data(), &p.pstat, p.rparam.data(),
                p.iparam.data());
        EXPECT_EQ(p.pstat, r.code) << r.name;
        EXPECT_EQ(p.resstat, -2) << r.name;
        EXPECT_EQ(tri.calls, 0) << r.name;
        EXPECT_THAT(capture.all(), HasSubstr("DJSETUP")) << r.name;
    }
}

TEST(IluPrecond, SetupTakesOptionsThatTheCheckRefuses)
{
    // The set-up makes none of DJCHECK's parameter tests: each of these options is refused by
    // DJCHECK and used by the set-up as it stands.
    const int n = 6;
    LinearModel tri = TridiagonalModel(n, 3);
    g_model = &tri;
    auto G = [&](int i, int j) { return tri.A[(i - 1) * n + j - 1] + 2.5 * tri.B[(i - 1) * n + j - 1]; };
    auto checkRefuses = [](Precond& p, int want) {
        int code = 0, minp = 0, mini = 0, lenp = 1 << 30, leni = 1 << 30;
        DJCHECK(&p.n, &lenp, &leni, p.rparam.data(), p.iparam.data(), &code, &minp, &mini);
        EXPECT_EQ(code, want);
    };

    {   // JACLBW = 0, JACUBW = 1 for an upper bidiagonal G: columns two apart share an evaluation,
        // and the diagonal and the first upper diagonal come out exact
        LinearModel upper = tri;
        for (int i = 1; i < n; ++i) upper.A[i * n + i - 1] = 0.0;
        g_model = &upper;
        auto U = [&](int i, int j) { return upper.A[(i - 1) * n + j - 1] + 2.5 * upper.B[(i - 1) * n + j - 1]; };
        Precond p(n);
        p.Setup();
        ASSERT_EQ(p.pstat, 0);
        p.iparam[0] = 0;
        p.iparam[1] = 1;
        p.iparam[4] = 1;  // ILUT, which leaves the Jacobian's pattern as it is
        p.iparam[5] = n;
        p.iparam[6] = p.iparam[7] = p.iparam[10] = 0;
        checkRefuses(p, 1);
        p.Rerun();
        EXPECT_EQ(p.pstat, 0);
        EXPECT_EQ(p.resstat, 0);
        EXPECT_EQ(upper.calls, 2);
        const int* ia = p.ipwork.data();
        const int* ja = ia + n + 1;
        int entries = 0;
        for (int i = 1; i <= n; ++i) {
            for (int k = ia[i - 1]; k < ia[i]; ++k) {
                const int j = ja[k - 1];
                EXPECT_TRUE(j == i || j == i + 1) << i << "," << j;
                EXPECT_NEAR(p.pwork[k - 1], U(i, j), 1e-7 * (1 + std::fabs(U(i, j)))) << i << "," << j;
                ++entries;
            }
        }
        int want = 0;
        for (int i = 1; i <= n; ++i) want += (U(i, i) != 0.0) + (i < n && U(i, i + 1) != 0.0);
        EXPECT_EQ(entries, want);
        ExpectSolves(p, upper, "JACLBW 0");
        g_model = &tri;
    }
    {  // ROWNORM 3: the rows are normalised by the sum of their squares
        Precond p(n);
        p.Setup();
        ASSERT_EQ(p.pstat, 0);
        p.iparam[5] = n;  // complete factors
        p.iparam[6] = p.iparam[10] = 0;
        p.iparam[8] = 3;
        p.rparam[0] = 0.0;
        checkRefuses(p, 9);
        p.Rerun();
        ASSERT_EQ(p.pstat, 0);
        EXPECT_EQ(p.resstat, 0);
        const double* inverted = &p.pwork[p.iparam[23] - 1];
        for (int i = 1; i <= n; ++i) {
            double sum = 0.0;
            for (int j = 1; j <= n; ++j) sum += G(i, j) * G(i, j);
            EXPECT_NEAR(inverted[i - 1], 1.0 / sum, 1e-6 / sum) << "row " << i;
        }
        ExpectSolves(p, tri, "ROWNORM 3");
    }
    {  // a negative drop tolerance drops nothing: with room for every entry the factors are exact
        Precond p(n);
        p.Setup();
        ASSERT_EQ(p.pstat, 0);
        p.iparam[5] = n;
        p.rparam[0] = -1.0;
        checkRefuses(p, 21);
        p.Rerun();
        ASSERT_EQ(p.pstat, 0);
        EXPECT_EQ(p.resstat, 0);
        ExpectSolves(p, tri, "negative drop tolerance");
    }
    // A negative LFILILUT reaches the factorisation, which refuses it with -4; the solver's
    // residual status is left as it is.
    for (int method : {1, 2}) {
        Precond p(n);
        p.Setup();
        ASSERT_EQ(p.pstat, 0);
        p.iparam[4] = method;
        p.iparam[5] = -1;
        checkRefuses(p, 6);
        ScopedCapture capture;
        p.Rerun();
        EXPECT_EQ(p.pstat, -4) << method;
        EXPECT_EQ(p.resstat, 0) << method;
        EXPECT_EQ(tri.calls, n) << method;  // the Jacobian was built
        EXPECT_EQ(capture.all(), std::string("\n\nDJILU -- Error return from ") + (method == 1 ? "ILUT" : "ILUTP") +
                                     ":ierr=-4\n\nierr=-4 --> Illegal value for LFILILUT.\n")
            << method;
    }
}

TEST(IluPrecond, StorageZeroRowsAndFlags)
{
    // G with 8 = LENPFAC * NEQ nonzeros fits exactly; a ninth does not.
    LinearModel m;
    m.n = 4;
    m.A = {2, 1, 0, 0, 0, 2, 1, 0, 0, 0, 2, 1, 1, 0, 0, 2};
    m.B.assign(16, 0.0);
    m.c = {0, 0, 0, 0};
    g_model = &m;
    {
        Precond p(4);
        p.iparam[2] = 2;
        p.Setup();
        EXPECT_EQ(p.pstat, 0);
        EXPECT_EQ(p.resstat, 0);
    }
    m.A[1 * 4 + 3] = 5;  // (2, 4): a ninth entry
    {
        Precond p(4);
        p.iparam[2] = 2;
        p.iparam[29] = 11;
        p.y = {1, 2, 3, 4};
        ScopedCapture capture;
        p.Setup();
        EXPECT_EQ(p.pstat, 1);
        EXPECT_EQ(p.resstat, -2);
        EXPECT_EQ(p.iparam[29], 11);  // nothing counted
        EXPECT_THAT(capture.all(stderr), HasSubstr("More storage neeeded for Jacobian"));
        // Columns go by group: 1, 2, 3 and 4 (rows 1 and 4), the ninth entry is (4, 4).
        EXPECT_THAT(capture.all(stderr), HasSubstr("Storage exceeded at (i,j)=(4,4)"));
        EXPECT_EQ(p.y, (std::vector<double>{1, 2, 3, 4}));  // every column restored
    }

    // A zero row: the row scaling reports it; without row scaling ILUT reports -5.
    m.A = {2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 0, 0, 2};
    for (int rowscal : {1, 0}) {
        Precond p(4);
        p.iparam[4] = 1;
        p.iparam[7] = rowscal;
        ScopedCapture capture;
        p.Setup();
        EXPECT_EQ(p.resstat, 0);
        if (rowscal == 1) {
            EXPECT_EQ(p.pstat, 2);
            EXPECT_EQ(capture.all(), "");
        } else {
            EXPECT_EQ(p.pstat, -5);
            EXPECT_THAT(capture.all(stderr), HasSubstr("DJILU -- Error return from ILUT:ierr=-5"));
            EXPECT_THAT(capture.all(stderr), HasSubstr("Zero row encountered"));
            EXPECT_EQ(p.iparam[20], p.n * p.n + 1);  // positions written whatever DJILU returned
        }
    }

    // A row near the smallest doubles (1e-314 here, 2e-310 after the column scaling) has a norm
    // whose reciprocal is beyond the doubles: the row scaling refuses it as it refuses a zero row,
    // rather than scale the right-hand side of the solve by inf.
    m.A = {2, 1, 0, 0, 1e-314, 2e-314, 0, 0, 0, 0, 2, 1, 1, 0, 0, 2};
    {
        Precond p(4);
        p.iparam[4] = 1;
        p.iparam[7] = 1;
        p.Setup();
        EXPECT_EQ(p.resstat, 0);
        EXPECT_EQ(p.pstat, 2);
    }

    // Factor overflow: an arrow matrix fills in completely without renumbering, beyond the
    // factor area of LENPLUFAC = 2; that stops the solver.
    LinearModel arrow;
    arrow.n = 8;
    arrow.A.assign(64, 0.0);
    arrow.B.assign(64, 0.0);
    arrow.c.assign(8, 1.0);
    for (int i = 0; i < 8; ++i) {
        arrow.A[i * 8 + i] = 10.0;
        arrow.A[i] = arrow.A[i * 8] = 1.0;
    }
    arrow.A[0] = 10.0;
    g_model = &arrow;
    {
        Precond p(8);
        p.iparam[4] = 1;
        p.iparam[5] = 8;
        p.iparam[2] = 3;
        p.iparam[3] = 2;
        p.iparam[6] = 0;
        p.rparam[0] = 0.0;
        ScopedCapture capture;
        p.Setup();
        EXPECT_TRUE(p.pstat == -2 || p.pstat == -3) << p.pstat;
        EXPECT_EQ(p.resstat, -2);
        EXPECT_THAT(capture.all(stderr), HasSubstr("Increase value of LENPLUFAC"));
    }

    // The adapter hands every evaluation a flag word of 1, whatever the model answered before.
    g_model = &m;
    m.A = {2, 1, 0, 0, 0, 2, 1, 0, 0, 0, 2, 1, 1, 0, 0, 2};
    m.flagAnswer = 6;
    {
        Precond p(4);
        p.Setup();
        ASSERT_EQ(p.pstat, 0);
        EXPECT_EQ(m.flagsSeen, std::vector<int>(4, 1));
        EXPECT_EQ(p.iparam[19], 1);
    }
}

TEST(IluPrecond, FactorOverflowSaysHowMuchStorageTheFactorsNeed)
{
    // The arrow matrix (dense first row and column, 10 on the diagonal) fills in completely
    // without renumbering and dropping: its factors hold n(n-1) entries beside the n+1 header
    // positions, and the U test of a row asks for room for its diagonal too, one position past
    // the next free one: 67 for n = 8. LENPFAC = 3 and
    // LENPLUFAC = 2 give 40. Without scaling the set-up factors the matrix itself, so the need
    // it reports can be checked against the factorisation run directly: with exactly that much
    // storage it succeeds, with one position less it overflows.
    const int n = 8;
    LinearModel arrow;
    arrow.n = n;
    arrow.A.assign(n * n, 0.0);
    arrow.B.assign(n * n, 0.0);
    arrow.c.assign(n, 1.0);
    for (int i = 0; i < n; ++i) {
        arrow.A[i * n + i] = 10.0;
        if (i > 0) arrow.A[i] = arrow.A[i * n] = 1.0;
    }
    std::vector<double> a;
    std::vector<int> ja, ia{1};
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            if (arrow.A[i * n + j] != 0.0) {
                a.push_back(arrow.A[i * n + j]);
                ja.push_back(j + 1);
            }
        ia.push_back(static_cast<int>(a.size()) + 1);
    }
    g_model = &arrow;
    for (int method : {1, 2}) {
        SCOPED_TRACE(method);
        auto setup = [&](int lenplufac, std::string* messages) {
            Precond p(n);
            p.iparam[2] = 3;
            p.iparam[3] = lenplufac;
            p.iparam[4] = method;
            p.iparam[5] = n;
            p.iparam[6] = 0;   // no renumbering
            p.iparam[7] = 0;   // no row scaling
            p.iparam[10] = 0;  // no column scaling
            p.rparam[0] = 0.0;
            ScopedCapture capture;
            p.Setup();
            *messages = capture.all(stderr);
            return std::vector<int>{p.pstat, p.resstat, p.iparam[27]};
        };
        std::string text;
        const std::vector<int> failed = setup(2, &text);
        EXPECT_TRUE(failed[0] == -2 || failed[0] == -3) << failed[0];
        EXPECT_EQ(failed[1], -2);
        const int need = failed[2];
        EXPECT_EQ(need, n + 1 + n * (n - 1) + 2);
        EXPECT_THAT(text, HasSubstr("Increase value of LENPLUFAC"));
        EXPECT_THAT(text, HasSubstr("The incomplete factors need " + std::to_string(need) +
                                    " entries; LENPFAC*NEQ + LENPLUFAC*NEQ = 40 were given.\n"));
        const int least = (need - 3 * n + n - 1) / n;
        EXPECT_THAT(text, HasSubstr("LENPLUFAC must be at least " + std::to_string(least) + " with LFILILUT = 8.\n"));
        int nn = n;
        EXPECT_EQ(DJLENPLUFACNEEDED(&nn, std::vector<int>{0, 0, 3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0, 0,
                                                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, need, 0, 0}
                                             .data()),
                  least);

        // the factorisation itself, with the need and with one position less
        for (int lusize : {need, need - 1}) {
            std::vector<double> luval(lusize), wv(n);
            std::vector<int> luind(lusize), uptr(n), wi(2 * n), pivperm(2 * n), jcopy = ja;
            int fill = n, ierr = 0, size = lusize;
            double droptol = 0.0, pivtol = 0.05;
            if (method == 1)
                ILUT(&nn, a.data(), jcopy.data(), ia.data(), &fill, &droptol, luval.data(), luind.data(), uptr.data(),
                     &size, wv.data(), wi.data(), &ierr);
            else
                ILUTP(&nn, a.data(), jcopy.data(), ia.data(), &fill, &droptol, &pivtol, &nn, luval.data(), luind.data(),
                      uptr.data(), &size, wv.data(), wi.data(), pivperm.data(), &ierr);
            if (lusize == need)
                EXPECT_EQ(ierr, 0);
            else
                EXPECT_TRUE(ierr == -2 || ierr == -3) << ierr;
        }
        // the set-up with the LENPLUFAC named fits; one less does not
        EXPECT_EQ(setup(least, &text), (std::vector<int>{0, 0, 0}));
        EXPECT_EQ(text, "");
        EXPECT_NE(setup(least - 1, &text)[0], 0);
    }
}

int g_jacobianCount = 0;

TEST(IluPrecond, CheckAndCounters)
{
    struct CheckCase {
        const char* name;
        int slot;  // 1-based IPARAM slot, 0 none, -1 RPARAM(1), -2 RPARAM(2)
        int value;
        int lenp, leni;
        int code;
    };
    const int n = 5;
    const int minp = n * (3 * n + 2), mini = 5 * n * n + 7 * n + 1;
    for (const CheckCase& c : std::vector<CheckCase>{{"defaults", 0, 0, minp, mini, 0},
                                                     {"JACLBW 0", 1, 0, minp, mini, 1},
                                                     {"ILU0", 5, 3, minp, mini, 5},
                                                     {"ROWNORM 3", 9, 3, minp, mini, 9},
                                                     {"export without unit", 10, 1, minp, mini, 12},
                                                     {"negative drop tolerance", -1, -1, minp, mini, 21},
                                                     {"negative pivot tolerance", -2, -1, minp, mini, 22},
                                                     {"short PWORK", 0, 0, minp - 1, mini, 30},
                                                     {"short IPWORK", 0, 0, minp, mini - 1, 31}}) {
        Precond p(n);
        if (c.slot > 0) p.iparam[c.slot - 1] = c.value;
        if (c.slot < 0) p.rparam[-c.slot - 1] = c.value;
        int lenp = c.lenp, leni = c.leni, code = -9, gotp = -9, goti = -9, nn = n;
        DJCHECK(&nn, &lenp, &leni, p.rparam.data(), p.iparam.data(), &code, &gotp, &goti);
        EXPECT_EQ(code, c.code) << c.name;
        if (c.code == 0 || c.code >= 30) {
            EXPECT_EQ(gotp, minp) << c.name;
            EXPECT_EQ(goti, c.code == 30 ? -9 : mini) << c.name;
        }
    }
    {  // negative pivot tolerance does not matter for ILUT
        Precond p(n);
        p.iparam[4] = 1;
        p.rparam[1] = -1;
        int lenp = minp, leni = mini, code = -9, gotp = 0, goti = 0, nn = n;
        DJCHECK(&nn, &lenp, &leni, p.rparam.data(), p.iparam.data(), &code, &gotp, &goti);
        EXPECT_EQ(code, 0);
    }

    // DJCAL counts one Jacobian evaluation per set-up through the system's integrator services;
    // DJRCMIF renumbers only with flag 1.
    LinearModel m = RandomModel(n, 9);
    g_model = &m;
    g_jacobianCount = 0;
    IntegratorServices services{};
    services.countJacobianEval = [](ZYRSystem*) { ++g_jacobianCount; };
    Precond p(n);
    p.system.integratorServices = &services;
    p.Setup();
    p.Setup();
    EXPECT_EQ(g_jacobianCount, 2);
    EXPECT_EQ(p.iparam[29], 2 * n);

    int nn = 3, flag = 0;
    std::vector<double> a = {1, 2, 3, 4}, copy(4);
    std::vector<int> ja = {1, 2, 2, 3}, ia = {1, 3, 4, 5}, cj(4), ci(4), perm(3), qperm(3), lev(4), mask(3);
    DJRCMIF(&nn, nullptr, nullptr, nullptr, a.data(), ja.data(), ia.data(), copy.data(), cj.data(), ci.data(),
            perm.data(), qperm.data(), lev.data(), mask.data(), &flag);
    EXPECT_EQ(ja, (std::vector<int>{1, 2, 2, 3}));
    flag = 1;
    DJRCMIF(&nn, nullptr, nullptr, nullptr, a.data(), ja.data(), ia.data(), copy.data(), cj.data(), ci.data(),
            perm.data(), qperm.data(), lev.data(), mask.data(), &flag);
    // path 1 -> 2 -> 3 reversed: perm (3, 2, 1); B(perm(i), perm(j)) = A(i, j)
    EXPECT_EQ(perm, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(ia, (std::vector<int>{1, 2, 3, 5}));
    EXPECT_EQ(ja, (std::vector<int>{1, 2, 3, 2}));
    EXPECT_EQ(a, (std::vector<double>{4, 3, 1, 2}));
}

TEST(IluPrecond, EdgeSizesNeitherOverflowNorTouchOtherMemory)
{
    // The check's minima in 64 bits (they overflowed an int): a minimum beyond an int comes back
    // as INT_MAX with the length code, since no work array can hold it; NEQ 0 needs nothing.
    struct CheckCase {
        const char* name;
        int n, lenpfac, lenplufac;
        int code, minp, mini;  // mini -9: not computed
    };
    const CheckCase checks[] = {
        {"NEQ 100000 at the defaults", 100000, 100000, 100000, 30, INT_MAX, -9},
        // PWORK 60000 + 1200060000 + 2 * 30000 fits; IPWORK, twice the factors, does not
        {"IPWORK beyond an int", 30000, 2, 40000, 31, 1200180000, INT_MAX},
        {"NEQ 0", 0, 2, 2, 0, 0, 0},
    };
    for (const CheckCase& c : checks) {
        SCOPED_TRACE(c.name);
        Precond p(std::max(c.n, 1));
        p.iparam[0] = p.iparam[1] = 1;
        p.iparam[2] = c.lenpfac;
        p.iparam[3] = c.lenplufac;
        int nn = c.n, lenp = INT_MAX, leni = INT_MAX, code = -9, minp = -9, mini = -9;
        DJCHECK(&nn, &lenp, &leni, p.rparam.data(), p.iparam.data(), &code, &minp, &mini);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(minp, c.minp);
        EXPECT_EQ(mini, c.mini);
    }

    const int n = 6;
    LinearModel m = RandomModel(n, 31);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (i != j) m.A[i * n + j] = m.B[i * n + j] = 0.0;
    for (int i = 0; i < n; ++i) m.A[i * n + i] += 2.0;  // a regular diagonal
    g_model = &m;
    {  // storage factors whose areas overflow an int: refused before anything is written
        ScopedCapture capture;
        Precond p(n);
        p.iparam[2] = INT_MAX / 3;
        std::vector<double> pwork(16, 7.0);
        std::vector<int> ipwork(16, 7);
        m.calls = 0;
        DJSETUP(&p.system, &p.resstat, &p.n, &p.t, p.y.data(), p.yp.data(), p.recipwt.data(), p.wvec.data(),
                p.wvec.data(), &p.hstep, &p.ccoef, pwork.data(), ipwork.data(), &p.pstat, p.rparam.data(),
                p.iparam.data());
        EXPECT_EQ(p.pstat, 30);
        EXPECT_EQ(p.resstat, -2);
        EXPECT_EQ(m.calls, 0);
        EXPECT_EQ(pwork, std::vector<double>(16, 7.0));
        EXPECT_EQ(ipwork, std::vector<int>(16, 7));
        EXPECT_THAT(capture.all(stderr), HasSubstr("exceed the largest work array (DJCHECK code 30)"));
    }
    {  // NEQ 0: nothing evaluated, nothing written
        Precond p(n);
        const std::vector<int> iparam = p.iparam;
        std::vector<double> pwork(4, 7.0);
        std::vector<int> ipwork(4, 7);
        int zero = 0;
        p.pstat = -9;
        m.calls = 0;
        DJSETUP(&p.system, &p.resstat, &zero, &p.t, p.y.data(), p.yp.data(), p.recipwt.data(), p.wvec.data(),
                p.wvec.data(), &p.hstep, &p.ccoef, pwork.data(), ipwork.data(), &p.pstat, p.rparam.data(),
                p.iparam.data());
        EXPECT_EQ(p.pstat, 0);
        EXPECT_EQ(p.resstat, 0);
        EXPECT_EQ(m.calls, 0);
        EXPECT_EQ(pwork, std::vector<double>(4, 7.0));
        EXPECT_EQ(ipwork, std::vector<int>(4, 7));
        EXPECT_EQ(p.iparam, iparam);
    }
    {  // negative bandwidths (INT_MIN with -1 overflowed the band): the diagonal, one evaluation
        Precond p(n);
        p.Setup();
        ASSERT_EQ(p.pstat, 0);
        p.iparam[0] = INT_MIN;
        p.iparam[1] = -1;
        p.Rerun();
        ASSERT_EQ(p.pstat, 0);
        EXPECT_EQ(p.resstat, 0);
        EXPECT_EQ(m.calls, 1);
        ExpectSolves(p, m, "negative bandwidths");
    }
}

TEST(IluPrecond, RunStatisticsCountEachJacobian)
{
    zyr::test::CurrentSystem current(4, 10, 1);  // installs the run parts and their counter
    LinearModel m = RandomModel(4, 21);
    g_model = &m;
    Precond p(4);
    current->residual = LinearResidual;
    p.system = *current.get();
    const int64_t before = GetNumJacobianEvals(current.get());
    int n = 4;
    p.Setup();
    DJSETUP(current.get(), &p.resstat, &n, &p.t, p.y.data(), p.yp.data(), p.recipwt.data(), p.rbase.data(),
            p.wvec.data(), &p.hstep, &p.ccoef, p.pwork.data(), p.ipwork.data(), &p.pstat, p.rparam.data(),
            p.iparam.data());
    EXPECT_EQ(p.pstat, 0);
    EXPECT_EQ(GetNumJacobianEvals(current.get()), before + 2);
}

TEST(IluPrecond, MethodNamesAndAdapter)
{
    // DJILU compares blank-padded names: "ILUTP" is not taken for "ILUT", other names do nothing.
    struct NameCase {
        const char* name;
        bool factors;
        bool pivots;
    };
    for (const NameCase& c : std::vector<NameCase>{{"ILUT    ", true, false},
                                                   {"ILUTP   ", true, true},
                                                   {"ILU0    ", false, false},
                                                   {"ILUTX   ", false, false}}) {
        int n = 2, lusize = 20, lfil = 2, size = 4, pstat = 77;
        double droptol = 0.0, pivtol = 1.0;
        std::vector<double> a = {1, 5, 1, 1}, luval(20), wv(2);
        std::vector<int> ja = {1, 2, 1, 2}, ia = {1, 3, 5}, uptr(2, -1), luind(20), wi(4), pivperm(4, -7);
        ScopedCapture capture;
        DJILU(&n, &size, &size, a.data(), ja.data(), ia.data(), uptr.data(), luval.data(), luind.data(), wv.data(),
              wi.data(), &lusize, &droptol, &lfil, &pivtol, c.name, pivperm.data(), &pstat);
        EXPECT_EQ(pstat, c.factors ? 0 : 77) << c.name;
        EXPECT_EQ(uptr[0] != -1, c.factors) << c.name;
        EXPECT_EQ(pivperm[0], c.pivots ? 2 : -7) << c.name;  // 5 beats the diagonal 1
        EXPECT_EQ(capture.all(), "") << c.name;
    }

    // The adapter without a residual routine asks the solver to stop.
    ZYRSystem bare{};
    double t = 0, ccoef = 1;
    std::vector<double> y(2), yp(2), delta(2);
    int resstat = 0;
    DaskrResPrec(&bare, &t, y.data(), yp.data(), &ccoef, delta.data(), &resstat, nullptr, nullptr);
    EXPECT_EQ(resstat, -2);
    EXPECT_EQ(DJNULLRES(&bare, &t, y.data(), yp.data(), &ccoef, delta.data(), &resstat, nullptr, nullptr), 0);
}

TEST(IluPrecond, IlutpWithoutPivotToleranceIsIlut)
{
    LinearModel m = RandomModel(8, 31);
    g_model = &m;
    std::vector<double> b(8);
    for (int i = 0; i < 8; ++i) b[i] = 1.0 + i;
    std::vector<std::vector<double>> results;
    for (int method : {1, 2}) {
        Precond p(8);
        p.iparam[4] = method;
        p.rparam[1] = 0.0;
        p.Setup();
        ASSERT_EQ(p.pstat, 0);
        if (method == 2) {
            for (int i = 0; i < 8; ++i) EXPECT_EQ(p.ipwork[p.iparam[26] - 1 + i], i + 1);
        }
        results.push_back(p.Solve(b));
    }
    EXPECT_EQ(results[0], results[1]);
}

}  // namespace
