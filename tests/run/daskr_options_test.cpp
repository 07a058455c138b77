// The runtime's DASKR option defaults: the documented edge values, the work lengths of the
// Krylov method against the solver's documented formula, the marking of differential and
// algebraic equations, and the arrays handed to DASKR as they are.
#include "run/daskr_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "core/exit_trap.h"
#include "core/run_flags.h"
#include "tests/solvers/daskr/daskr_harness.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

// DASKR's documented lengths for the Krylov method with NRT = 0, MAXL = KMP = n, the
// preconditioner's LENWP = n (3n + 2) and LENIWP = 5n^2 + 7n + 1, INFO(16) = 1 and no constraints:
// real 60 + NEQ (MXORD + 5) + LENWM + NEQ, LENWM = NEQ (MAXL + 3 + min(1, MAXL - KMP))
// + MAXL (MAXL + 3) + 1 + LENWP; integer 40 + LENIWP + NEQ (the ID vector).
int DocumentedReal(int n, int mxord)
{
    const int maxl = n, kmp = n;
    const int lenwp = n * (3 * n + 2);
    const int lenwm = n * (maxl + 3 + std::min(1, maxl - kmp)) + maxl * (maxl + 3) + 1 + lenwp;
    return 60 + n * (mxord + 5) + lenwm + n;
}

int DocumentedInteger(int n) { return 40 + (5 * n * n + 7 * n + 1) + n; }

struct Filled {
    std::vector<int> ipar = std::vector<int>(30, 0), info = std::vector<int>(20, -7), iwork;
    std::vector<double> rpar = std::vector<double>(4, 0.0), rwork;
    int lrw = 0, liw = 0;
};

Filled Fill(int n)
{
    Filled f;
    f.iwork.assign(static_cast<size_t>(40 + 10 * n), 0);
    f.rwork.assign(static_cast<size_t>(100 + 20 * n + n * n), 0.0);
    InitDaskrOptions(f.ipar.data(), f.rpar.data(), f.info.data(), f.rwork.data(), f.iwork.data(), &f.lrw, &f.liw, n);
    return f;
}

TEST(DaskrOptions, EdgeValuesForThreeEquations)
{
    zyr::test::CurrentSystem system;
    const Filled f = Fill(3);
    EXPECT_EQ(f.ipar[0], 2);
    EXPECT_EQ(f.ipar[1], 2);
    EXPECT_EQ(f.ipar[2], 3);
    EXPECT_EQ(f.ipar[4], 2);
    EXPECT_EQ(f.ipar[5], 2);
    EXPECT_EQ(f.ipar[9], 0);
    EXPECT_EQ(f.ipar[10], 1);
    EXPECT_DOUBLE_EQ(f.rpar[0], 0.005);
    EXPECT_DOUBLE_EQ(f.rpar[1], 0.05);
    EXPECT_EQ(f.iwork[26], 33);  // 3 (3*3 + 2)
    EXPECT_EQ(f.iwork[27], 67);  // 5*9 + 21 + 1
    EXPECT_EQ(f.lrw, 163);       // 60 + 3*10 + (3*6 + 3*6 + 1 + 33) + 3
    EXPECT_EQ(f.liw, 110);       // 40 + 67 + 3
    EXPECT_EQ(f.lrw, DocumentedReal(3, 5));
    EXPECT_EQ(f.liw, DocumentedInteger(3));
    // options: maximum step given, the Krylov method with its parameters given, preconditioner
    // set-ups, ID vector, printing
    const std::vector<int> expected = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0};
    EXPECT_EQ(f.info, expected);
    EXPECT_DOUBLE_EQ(f.rwork[1], 1e30);
    EXPECT_DOUBLE_EQ(f.rwork[2], 0.001);
}

TEST(DaskrOptions, LowerMaximumOrderShortensTheHistory)
{
    zyr::test::CurrentSystem system;
    system->runFlags->maxDaeOrder = 2;
    const Filled f = Fill(4);
    EXPECT_EQ(f.info[8], 1);
    EXPECT_EQ(f.lrw, DocumentedReal(4, 2));  // MXORD + 1 = 3 history columns
    EXPECT_EQ(f.lrw, 60 + 7 * 4 + (4 * 7 + 4 * 7 + 1 + 4 * 14) + 4);
    EXPECT_EQ(f.liw, DocumentedInteger(4));
    std::vector<int> iwork = f.iwork;
    std::vector<double> rwork = f.rwork;
    const int flags[4] = {0, 1, 0, 1};
    InitDaskrWork(iwork.data(), rwork.data(), f.info.data(), flags, 4, 1);
    EXPECT_EQ(iwork[2], 2);
    const std::vector<int> id(iwork.begin() + 40, iwork.begin() + 44);
    EXPECT_EQ(id, (std::vector<int>{1, -1, 1, -1}));
    EXPECT_EQ(iwork[23], 4);
    EXPECT_EQ(iwork[24], 4);
    EXPECT_EQ(iwork[25], 5);
    EXPECT_EQ(iwork[26], 4 * 14);
    EXPECT_EQ(iwork[27], 5 * 16 + 28 + 1);
    EXPECT_DOUBLE_EQ(rwork[9], 0.05);
    EXPECT_DOUBLE_EQ(rwork[1], 1e30);
    EXPECT_EQ(iwork[31], 0);  // no initial-condition controls without INFO(17)
}

TEST(DaskrOptions, AllDifferentialAndInitialConditionControls)
{
    zyr::test::CurrentSystem system;
    Filled f = Fill(3);
    f.info[16] = 1;
    const int flags[3] = {1, 1, 1};
    InitDaskrWork(f.iwork.data(), f.rwork.data(), f.info.data(), flags, 3, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.iwork[40 + i], 1) << i;
    EXPECT_EQ(f.iwork[31], 10);
    EXPECT_EQ(f.iwork[32], 6);
    EXPECT_EQ(f.iwork[33], 5);
    EXPECT_EQ(f.iwork[34], 0);
    EXPECT_NEAR(f.rwork[13], 3.666852862501036e-11, 1e-20);  // (2^-52)^(2/3)
    EXPECT_DOUBLE_EQ(f.rwork[14], 0.01);
}

// The arrays of InitDaskrOptions and InitDaskrWork handed to DASKR as they are, with exactly the
// lengths they ask for: the solver accepts them, runs the Krylov method (linear iterations and
// preconditioner solves counted) and reaches TOUT on y' = -y.
TEST(DaskrOptions, ArraysRunDaskrWithTheKrylovMethod)
{
    struct Case {
        int n;
        int order;
    };
    for (const Case c : {Case{3, 5}, Case{40, 5}, Case{12, 2}}) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " order " << c.order);
        const int n = c.n;
        zyr::test::DaskrHarness h(n, [n](double, const double* y, const double* yp, double* d, int*) {
            for (int i = 0; i < n; ++i) d[i] = -y[i] - yp[i];
        });
        h.system()->runFlags->maxDaeOrder = c.order;
        std::vector<int> ipar(30, 0), info(20, 0), iwork(40, 0);
        std::vector<double> rpar(4, 0.0), rwork(40, 0.0);
        int lrw = 0, liw = 0;
        InitDaskrOptions(ipar.data(), rpar.data(), info.data(), rwork.data(), iwork.data(), &lrw, &liw, n);
        ASSERT_EQ(lrw, DocumentedReal(n, c.order));
        ASSERT_EQ(liw, DocumentedInteger(n));
        h.rwork.assign(static_cast<size_t>(lrw), 0.0);
        h.iwork.assign(static_cast<size_t>(liw), 0);
        std::copy(rwork.begin(), rwork.end(), h.rwork.begin());
        std::copy(iwork.begin(), iwork.end(), h.iwork.begin());
        InitDaskrWork(h.iwork.data(), h.rwork.data(), info.data(), nullptr, n, n);
        h.info = info;
        h.ipar = ipar;
        h.rpar = rpar;
        h.SetTolerances(1e-8, 1e-10);
        std::vector<double> y(n), yp(n);
        for (int i = 0; i < n; ++i) {
            y[i] = 1.0 + static_cast<double>(i) / n;
            yp[i] = -y[i];
        }
        double t = 0.0;
        ASSERT_EQ(h.Call(y, yp, t, 1.0), DASKR_AT_TOUT);
        EXPECT_EQ(t, 1.0);
        for (int i = 0; i < n; ++i) {
            const double exact = (1.0 + static_cast<double>(i) / n) * std::exp(-1.0);
            EXPECT_NEAR(y[i] / exact, 1.0, 1e-5) << i;
        }
        EXPECT_GT(h.iwork[19], 0);  // linear iterations
        EXPECT_GT(h.iwork[20], 0);  // preconditioner solves
        EXPECT_GT(h.iwork[12], 0);  // preconditioner set-ups
    }
}

}  // namespace

namespace {

// The documented lengths in 64 bits, to tell where they pass an int.
long long WideReal(long long n) { return 60 + n * 10 + (n * (n + 3) + (n + 3) * n + 1 + n * (3 * n + 2)) + n; }
long long WideInteger(long long n) { return 40 + (5 * n * n + 7 * n + 1) + n; }

// Sizes whose work lengths pass an int are refused with a message, not handed out wrapped; the
// largest size that fits still gets its documented lengths. Only the first 40 elements of the
// work arrays are written here, so no large array is needed.
TEST(DaskrOptions, SizesWhoseLengthsPassAnIntAreRefused)
{
    struct Case {
        int n;
        bool refused;
    } cases[] = {{20722, false}, {20723, true}, {20725, true}, {26755, true}, {1000000, true}, {INT_MAX, true}};
    for (const Case& c : cases) {
        zyr::test::CurrentSystem system;
        std::vector<int> ipar(30, 0), info(20, 0), iwork(40, 0);
        std::vector<double> rpar(4, 0.0), rwork(40, 0.0);
        int lrw = -1, liw = -1;
        zyr::test::ScopedCapture capture;
        int status = -1;
        try {
            InitDaskrOptions(ipar.data(), rpar.data(), info.data(), rwork.data(), iwork.data(), &lrw, &liw, c.n);
        } catch (const zyr::runtime::SimulationExit& stop) {
            status = stop.status();
        }
        if (c.refused) {
            EXPECT_EQ(status, 1) << c.n;
            EXPECT_EQ(capture.all(stderr), "The iterative DAE solver cannot work on " + std::to_string(c.n) +
                                               " equations: its work arrays would be longer than the largest "
                                               "array length.\n");
            EXPECT_EQ(lrw, -1) << c.n;
        } else {
            EXPECT_EQ(status, -1) << c.n;
            EXPECT_EQ(lrw, WideReal(c.n));
            EXPECT_EQ(liw, WideInteger(c.n));
        }
    }
}

}  // namespace
