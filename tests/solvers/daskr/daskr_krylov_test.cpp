// DASKR's Krylov method: the Givens QR and least-squares kernels against the normal equations,
// the orthogonalisation, the 2-D heat equation with an algebraic boundary against the sum of its
// sine modes, by the Krylov method with the incomplete-LU preconditioner and by the direct
// method, and the stop when the preconditioner's factors run out of storage.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "tests/solvers/daskr/daskr_harness.h"
#include "tests/solvers/support/dae_edge_inputs.h"
#include "tests/support/capture_sink.h"

namespace zyr::test {
namespace {

using ::testing::HasSubstr;

// y minimising |beta e1 - H y| from the normal equations (H^T H) y = H^T beta e1, by Gaussian
// elimination with partial pivoting.
std::vector<double> NormalEquations(const std::vector<double>& hes, int ld, int m, double beta)
{
    std::vector<double> a(m * m), b(m);
    for (int i = 0; i < m; ++i) {
        b[i] = hes[0 + i * ld] * beta;
        for (int j = 0; j < m; ++j) {
            double s = 0.0;
            for (int k = 0; k <= m; ++k) s += hes[k + i * ld] * hes[k + j * ld];
            a[i * m + j] = s;
        }
    }
    for (int c = 0; c < m; ++c) {
        int p = c;
        for (int r = c + 1; r < m; ++r)
            if (std::fabs(a[r * m + c]) > std::fabs(a[p * m + c])) p = r;
        for (int j = 0; j < m; ++j) std::swap(a[c * m + j], a[p * m + j]);
        std::swap(b[c], b[p]);
        for (int r = c + 1; r < m; ++r) {
            const double f = a[r * m + c] / a[c * m + c];
            for (int j = c; j < m; ++j) a[r * m + j] -= f * a[c * m + j];
            b[r] -= f * b[c];
        }
    }
    std::vector<double> y(m);
    for (int r = m - 1; r >= 0; --r) {
        double s = b[r];
        for (int j = r + 1; j < m; ++j) s -= a[r * m + j] * y[j];
        y[r] = s / a[r * m + r];
    }
    return y;
}

TEST(DaskrKrylov, GivensLeastSquaresMatchesTheNormalEquations)
{
    const int m = 4, ld = m + 1;
    std::vector<double> hes(ld * m, 0.0);
    // an upper Hessenberg matrix with a non-trivial subdiagonal
    for (int j = 0; j < m; ++j)
        for (int i = 0; i <= j + 1; ++i) hes[i + j * ld] = std::sin(1.0 + i + 3.0 * j) + (i == j ? 2.0 : 0.0);
    const double beta = 1.7;
    const std::vector<double> ref = NormalEquations(hes, ld, m, beta);

    // full factorisation, and column by column as the Arnoldi loop does
    for (int mode = 0; mode < 2; ++mode) {
        std::vector<double> a = hes, q(2 * m);
        int info = 0, lda = ld;
        if (mode == 0) {
            int n = m, job = 1;
            DHEQR(a.data(), &lda, &n, q.data(), &info, &job);
        } else {
            for (int n = 1; n <= m; ++n) {
                int job = n;  // 1 factors the first column, later ones update
                DHEQR(a.data(), &lda, &n, q.data(), &info, &job);
            }
        }
        ASSERT_EQ(info, 0);
        std::vector<double> b(m + 1, 0.0);
        b[0] = beta;
        int n = m;
        DHELS(a.data(), &lda, &n, q.data(), b.data());
        for (int i = 0; i < m; ++i) EXPECT_NEAR(b[i], ref[i], 1e-12) << mode << " " << i;
    }
}

TEST(DaskrKrylov, OrthogonalisationAgainstTheLastKmpVectors)
{
    const int n = 6, ll = 3;
    // three orthonormal vectors (unit vectors) and a new vector
    std::vector<double> v(n * (ll + 1), 0.0);
    for (int i = 0; i < ll; ++i) v[i * n + i] = 1.0;
    std::vector<double> vnew = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
    for (int kmp : {3, 2}) {
        std::vector<double> w = vnew, hes(4 * 3, 0.0);
        int nn = n, l = ll, ld = 4, k = kmp;
        double snormw = 0.0;
        DORTH(w.data(), v.data(), hes.data(), &nn, &l, &ld, &k, &snormw);
        // components along the last kmp vectors are removed, the others kept
        for (int i = 0; i < ll; ++i) {
            if (i >= ll - kmp) {
                EXPECT_DOUBLE_EQ(w[i], 0.0) << kmp;
                EXPECT_DOUBLE_EQ(hes[i + (ll - 1) * 4], vnew[i]) << kmp;
            } else {
                EXPECT_DOUBLE_EQ(w[i], vnew[i]) << kmp;
            }
        }
        double norm = 0.0;
        for (double x : w) norm += x * x;
        EXPECT_NEAR(snormw, std::sqrt(norm), 1e-14);
    }
}

constexpr int kM = dae::kHeat2dSide;

TEST(DaskrKrylov, HeatEquationWithAlgebraicBoundaryAgreesWithItsSineModes)
{
    const dae::Problem p = dae::Heat2d(0.1);
    const int n = p.n;
    const double tend = p.tend;
    const std::vector<double>& u0 = p.y0;
    const std::vector<double>& up0 = p.yp0;
    const std::vector<double>& exact = p.reference;
    for (Method m : {Method::kKrylov, Method::kDense}) {
        DaskrHarness hh(n, PlainResidual(dae::Heat2dResidual), m, kM, kM);
        hh.SetTolerances(1e-6, 1e-8);
        std::vector<double> u = u0, up = up0;
        ASSERT_GT(hh.Run(u, up, 0.0, {0.05, tend}), 0) << static_cast<int>(m);
        double worst = 0.0;
        for (int k = 0; k < n; ++k) worst = std::fmax(worst, std::fabs(u[k] - exact[k]));
        EXPECT_LT(worst, 1e-4) << static_cast<int>(m);
        if (m == Method::kKrylov) {
            EXPECT_GT(hh.iwork[19], 0);  // linear iterations
            EXPECT_GT(hh.iwork[12], 0);  // preconditioner set-ups
            EXPECT_GT(hh.iwork[20], 0);  // preconditioner solves
            std::printf("krylov: %d steps, %d residuals, %d nli, %d nps, %d pre, %d ncfl\n", hh.Steps(), hh.iwork[11],
                        hh.iwork[19], hh.iwork[20], hh.iwork[12], hh.iwork[15]);
        }
    }
}

TEST(DaskrKrylov, PreconditionerOutOfStorageSaysHowMuchItNeeds)
{
    // The incomplete factors of the heat problem's iteration matrix without dropping (drop
    // tolerance 0, fill 10) need more than LENPFAC*NEQ + LENPLUFAC*NEQ with LENPLUFAC = 2: the
    // run stops at its first set-up with IDID -11, and its message says which storage factor
    // ran short, how many entries the factors need (IPAR(28)) and the LENPLUFAC that holds them.
    // With that LENPLUFAC the same set-up succeeds and the run goes on.
    const dae::Problem p = dae::Heat2d(0.05);
    const int n = p.n;
    const std::vector<double>& u0 = p.y0;
    const std::vector<double>& up0 = p.yp0;
    auto run = [&](int lenplufac, std::string* messages) {
        ScopedCapture capture;
        DaskrHarness hh(n, PlainResidual(dae::Heat2dResidual), Method::kKrylov, kM, kM);
        hh.ipar[3] = lenplufac;  // the work lengths of LENPLUFAC = 10 are long enough for less
        hh.rpar[0] = 0.0;
        hh.SetTolerances(1e-6, 1e-8);
        std::vector<double> u = u0, up = up0;
        const int idid = hh.Run(u, up, 0.0, {0.05});
        *messages = capture.all(stderr);
        return std::pair<int, int>(idid, hh.ipar[27]);
    };
    std::string text;
    const auto [idid, need] = run(2, &text);
    EXPECT_EQ(idid, DASKR_UNRECOVERABLE);
    const int given = (5 + 2) * n;
    ASSERT_GT(need, given);
    const int least = (need - 5 * n + n - 1) / n;
    EXPECT_THAT(text, HasSubstr("the preconditioner set-up ran out of storage: its incomplete factors need " +
                                std::to_string(need) +
                                " entries, LENPFAC*NEQ + LENPLUFAC*NEQ = " + std::to_string(given) + " were given."));
    EXPECT_THAT(text, HasSubstr("Set LENPLUFAC (IPAR(4), now 2) to at least " + std::to_string(least) +
                                ", or lower LFILILUT (IPAR(6), now 10)."));
    const auto [again, needAgain] = run(least, &text);
    EXPECT_EQ(again, DASKR_AT_TOUT) << text;
    EXPECT_EQ(needAgain, 0);
}

TEST(DaskrKrylov, WithoutSetUpTheLastPreconditionerServesOn)
{
    // A first call builds the preconditioner; with INFO(15) = 0 afterwards no set-up is made and
    // the solve keeps using the factors it has. MAXL = KMP = NEQ: complete orthogonalisation.
    dae::Problem p = dae::Heat(10, 0.05);
    DaskrHarness h(p.n, PlainResidual(p.residual), Method::kKrylov, 1, 1);
    h.info[12] = 1;
    h.iwork[23] = 10;
    h.iwork[24] = 10;
    h.iwork[25] = 5;
    h.rwork[9] = 0.05;
    h.SetTolerances(1e-7, 1e-9);
    std::vector<double> y = p.y0, yp = p.yp0;
    double t = 0.0;
    h.info[2] = 1;  // return after every step
    ASSERT_EQ(h.Call(y, yp, t, p.tend), 1);
    const int setups = h.iwork[12];
    const int solves = h.iwork[20];
    EXPECT_GT(setups, 0);
    h.info[14] = 0;
    h.info[2] = 0;
    ASSERT_EQ(h.Call(y, yp, t, p.tend), 3);
    EXPECT_EQ(h.iwork[12], setups);
    EXPECT_GT(h.iwork[20], solves);
    // The stale factors (built for the first, tiny step) make the preconditioned residual test
    // loose, so the solution is only near the exact one.
    for (int i = 0; i < p.n; ++i) EXPECT_NEAR(y[i], p.reference[i], 2e-2 * p.reference[i]) << i;
}

TEST(DaskrKrylov, WithoutAnySetUpTheSolveLeavesVectorsUnpreconditioned)
{
    // INFO(15) = 0 from the first call: no set-up is ever made, so no factors exist. The solve
    // leaves its vectors as they are, and y' = -y from (1, 2) reaches (e^-1, 2 e^-1) at t = 1,
    // in a fresh harness (no factor positions at all) and after an integration whose set-ups left
    // their positions and factors in the same arrays.
    auto decay = [](double, const double* y, const double* yp, double* d, int*) {
        d[0] = yp[0] + y[0];
        d[1] = yp[1] + y[1];
    };
    DaskrHarness h(2, decay, Method::kKrylov, 1, 1);
    for (bool earlierSetUps : {false, true}) {
        if (earlierSetUps) {
            h.info[14] = 1;
            std::vector<double> y = {3.0, -1.0}, yp = {-3.0, 1.0};
            ASSERT_EQ(h.Run(y, yp, 0.0, {0.5}), 3);
            ASSERT_GT(h.iwork[12], 0);
            ASSERT_GT(h.ipar[20], 0);  // factor positions written
        }
        h.info[14] = 0;
        std::vector<double> y = {1.0, 2.0}, yp = {-1.0, -2.0};
        ASSERT_EQ(h.Run(y, yp, 0.0, {1.0}), 3) << earlierSetUps;
        EXPECT_EQ(h.iwork[12], 0) << earlierSetUps;  // no set-up in this integration
        EXPECT_GT(h.iwork[20], 0) << earlierSetUps;  // but the solve was called
        EXPECT_NEAR(y[0], std::exp(-1.0), 1e-4) << earlierSetUps;
        EXPECT_NEAR(y[1], 2.0 * std::exp(-1.0), 1e-4) << earlierSetUps;
    }
}

TEST(DaskrKrylov, JacobianExportWithoutAChannelEndsTheFirstSetUp)
{
    // JACEXPORT = 1 with JACUNIT left at 0: the first call is not refused for the missing
    // channel; its first preconditioner set-up exports the Jacobian and stops the solver (IRES
    // -2), which ends the call with IDID -11 and the set-up's scaled Jacobian in the work arrays.
    auto decay = [](double, const double* y, const double* yp, double* d, int*) {
        d[0] = yp[0] + y[0];
        d[1] = yp[1] + 2.0 * y[1];
    };
    DaskrHarness h(2, decay, Method::kKrylov, 1, 1);
    h.ipar[9] = 1;
    ASSERT_EQ(h.ipar[28], 0);
    std::vector<double> y = {1.0, 2.0}, yp = {-1.0, -4.0};
    ScopedCapture capture;
    EXPECT_EQ(h.Run(y, yp, 0.0, {1.0}), DASKR_UNRECOVERABLE);
    EXPECT_THAT(capture.all(), HasSubstr("failed to converge due to an unrecoverable error"));
    EXPECT_THAT(capture.all(), ::testing::Not(HasSubstr("Illegal preconditioner parameters")));
    EXPECT_EQ(h.iwork[12], 1);  // the one set-up
    EXPECT_EQ(h.ipar[20], 0);   // nothing factored
}

TEST(DaskrKrylov, EachPoorPerformanceConditionIsAWarningOfItsOwn)
{
    // y'_i = -3^i y_i without a preconditioner and with one Krylov vector: the linear solves need
    // several passes (an average above MAXL = 1), and the first residual of every step after the
    // second is NaN, so each step fails once first (a nonlinear failure rate near 1). Both
    // conditions hold at once, and each is printed under its own heading.
    const int n = 6;
    bool poison = false;
    auto f = [&poison](double, const double* y, const double* yp, double* d, int* flag) {
        if (*flag == 2) {
            poison = true;
        } else if (*flag == 1 && poison) {
            poison = false;
            for (int i = 0; i < n; ++i) d[i] = std::nan("");
            return;
        }
        for (int i = 0; i < n; ++i) d[i] = yp[i] + std::pow(3.0, i) * y[i];
    };
    DaskrHarness h(n, f, Method::kKrylov, 1, 1);
    h.info[12] = 1;  // MAXL = KMP = 1, 20 restarts, EPLI 0.05
    h.iwork[23] = 1;
    h.iwork[24] = 1;
    h.iwork[25] = 20;
    h.rwork[9] = 0.05;
    h.info[14] = 0;  // no preconditioner
    h.info[7] = 1;   // H0 = 0.5
    h.rwork[2] = 0.5;
    h.SetTolerances(1e-6, 1e-8);
    std::vector<double> y(n, 1.0), yp(n);
    for (int i = 0; i < n; ++i) yp[i] = -std::pow(3.0, i);
    double t = 0.0;
    ScopedCapture capture;
    h.Call(y, yp, t, 100.0);
    const std::string out = capture.all();
    const std::string heading = "\n\nWarning in DASKR\n\n";
    const char* conditions[] = {"Average number of line iteration = ", "Nonlinear convergence failure rate = ",
                                "Linear convergence failure rate = "};
    std::vector<std::string> warnings;
    for (size_t k = out.find(heading); k != std::string::npos;) {
        const size_t next = out.find(heading, k + heading.size());
        warnings.push_back(
            out.substr(k + heading.size(), next == std::string::npos ? next : next - k - heading.size()));
        k = next;
    }
    int both = 0;
    std::string lastTime;
    std::string lastCondition;
    for (const std::string& w : warnings) {
        ASSERT_EQ(w.rfind("poor iterative algorithm performance At t=", 0), 0u) << w;
        const size_t eol = w.find('\n');
        int lines = 0;
        std::string which;
        for (const char* c : conditions) {
            for (size_t k = w.find(c); k != std::string::npos; k = w.find(c, k + 1)) {
                EXPECT_EQ(k, eol + 1) << w;  // right after the heading's second line
                ++lines;
                which = c;
            }
        }
        EXPECT_EQ(lines, 1) << w;
        const std::string at = w.substr(0, eol);
        if (at == lastTime && which != lastCondition) ++both;
        lastTime = at;
        lastCondition = which;
    }
    EXPECT_GT(both, 0) << "two conditions must hold at one check";
    EXPECT_LE(warnings.size(), 30u);  // at most ten checks print
}

// y0' = -y0, 0 = y0 + y1 + y2 - 1 + c, y2' = y0 from (1, -c, 0), closed form
// (e^-t, -c, 1 - e^-t), by the dense, banded and Krylov roads (the Krylov road with the harness's
// preconditioner options and with the run's), tolerances from 1e-6 to 1e-10, the algebraic
// unknown at 0 (c = 0) and away from it. At 0 the preconditioner's difference step was
// sqrt(uround) ATOL, lost beside the order-1 terms of its row, and its solves undid the column
// scaling with the weights of the current step, not those the factors were made with: the
// weight of an unknown near 0 follows |y| and changes by large factors, so the Krylov road took
// 305 steps for the direct road's 58 and ended at y1 = -1.5e-7 (RTOL 1e-6, ATOL 1e-9), 2304
// steps with ATOL 1e-10.
TEST(DaskrKrylov, AnAlgebraicUnknownAtZeroIsSolvedAsByTheDirectRoad)
{
    const double e1 = std::exp(-1.0);
    enum Road { kDense, kBanded, kKrylov, kKrylovRunOptions };
    for (double c : {0.0, 0.5})
        for (double rtol : {1e-6, 1e-8, 1e-10})
            for (double atol : {1e-6, 1e-9, 1e-10}) {
                int steps[4] = {};
                for (Road road : {kDense, kBanded, kKrylov, kKrylovRunOptions}) {
                    SCOPED_TRACE("c " + std::to_string(c) + " rtol " + std::to_string(rtol) + " atol " +
                                 std::to_string(atol) + " road " + std::to_string(road));
                    const Method m = road == kDense ? Method::kDense : road == kBanded ? Method::kBanded : Method::kKrylov;
                    DaskrHarness h(3,
                                   [c](double, const double* y, const double* yp, double* d, int*) {
                                       d[0] = yp[0] + y[0];
                                       d[1] = y[0] + y[1] + y[2] - 1.0 + c;
                                       d[2] = yp[2] - y[0];
                                   },
                                   m, 2, 2);
                    h.SetTolerances(rtol, atol);
                    if (road == kKrylovRunOptions) {
                        h.ipar[5] = 2;  // fill n - 1
                        h.rpar[0] = 0.005;
                    }
                    std::vector<double> y{1.0, -c, 0.0}, yp{-1.0, 0.0, 1.0};
                    ScopedCapture capture;
                    EXPECT_EQ(h.Run(y, yp, 0.0, {1.0}), 3) << capture.all();
                    const double tolerance = 20.0 * std::fmax(rtol, atol);
                    EXPECT_NEAR(y[0], e1, tolerance);
                    EXPECT_NEAR(y[1], -c, 20.0 * (rtol * c + atol));
                    EXPECT_NEAR(y[2], 1.0 - e1, tolerance);
                    steps[road] = h.Steps();
                }
                // the Krylov road steps as the direct road does, give or take a few steps
                for (Road road : {kKrylov, kKrylovRunOptions})
                    EXPECT_LE(steps[road], 2 * steps[kDense] + 10)
                        << "c " << c << " rtol " << rtol << " atol " << atol << " road " << road;
            }
}

// An unknown decaying within its weight of 0 under a square root (see ExpectDecayedRootSolved):
// the directional difference y + v / wt took y5 below 0, so the Krylov vectors were NaN and the run
// stopped between t = 3 and 9 (IDID -5 at ATOL 1e-9, -6 at 1e-11). At ATOL 1e-8 the corrector's
// own iterate reaches y5 = -1e-14 near t = 5.9 (a residual of NaN at the iterate, not at a
// difference), which this rule does not touch.
TEST(DaskrKrylov, AnUnknownNearZeroIsNotSteppedAcrossIt)
{
    ExpectDecayedRootSolved(
        [](const auto& residual, double atol, std::vector<double>& y, std::vector<double>& yp, double& t) {
            DaskrHarness h(7, residual, Method::kKrylov, 6, 6);
            h.SetTolerances(1e-6, atol);
            int idid = h.Call(y, yp, t, 10.0);
            for (int calls = 1; idid == -1 && calls < 50; ++calls) {
                h.info[0] = 1;
                idid = h.Call(y, yp, t, 10.0);
            }
            return idid;
        },
        {1e-9, 1e-10, 1e-11, 1e-12});
}

}  // namespace
}  // namespace zyr::test
