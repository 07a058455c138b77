// myaini: stabilizing runs that reach a known steady state (with and without a locked state),
// a consistent start of CHEMAKZO from y' = 0, and the rank analysis with its report.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/at_end.h"
#include "core/discontinuity.h"
#include "core/run_flags.h"
#include "params/state_locks.h"
#include "solvers/dassl/dassl.h"
#include "tests/solvers/dassl/dassl_harness.h"
#include "tests/support/capture_sink.h"

namespace zyr::test {
namespace {

// F = A y + b - y' with A = [[-2, 1], [1, -3]], b = (1, 2): the steady state is -A^-1 b = (1, 1).
void LinearResidual(double, const double* y, const double* yp, double* d)
{
    d[0] = -2.0 * y[0] + y[1] + 1.0 - yp[0];
    d[1] = y[0] - 3.0 * y[1] + 2.0 - yp[1];
}

int g_lockedState = -1;
int LockFirst(int index) { return index == g_lockedState ? 1 : 0; }

// A services table of the test's own (made after the harness, whose system fixture installs the
// run layer's): a lock store that locks one state, and nothing else.
struct Services {
    explicit Services(int locked)
    {
        g_lockedState = locked;
        DaeServices s{};
        s.isStateLocked = LockFirst;
        SetDaeServices(&s);
    }
    ~Services()
    {
        SetDaeServices(nullptr);
        g_lockedState = -1;
    }
};

TEST(ConsistentStart, StabilizingRunsReachTheSteadyState)
{
    struct Case {
        int locked;
        double y1, y2;  // steady state; y1 held at its start value when locked
    };
    for (const Case c : {Case{-1, 1.0, 1.0}, Case{0, 0.5, 2.5 / 3.0}}) {
        SCOPED_TRACE(c.locked);
        DasslHarness h(2, Plain(LinearResidual));
        Services services(c.locked);
        SetRunType(ZYR_RUN_STABILIZING);
        h.SetTolerances(1e-8, 1e-10);
        std::vector<double> y{0.5, 0.0}, yp{0.0, 0.0};
        ASSERT_EQ(h.Start(2, y, yp, 0.0, 1.0, 0), 0);
        EXPECT_NEAR(y[0], c.y1, 1e-7);
        EXPECT_NEAR(y[1], c.y2, 1e-7);
        EXPECT_NEAR(yp[1], 0.0, 1e-7);
        // the locked state keeps its value and gets the model's derivative
        EXPECT_NEAR(yp[0], c.locked == 0 ? -2.0 * 0.5 + c.y2 + 1.0 : 0.0, 1e-7);
    }
}

// A <-> B with rates k1 = 2, k2 = 0.5: the steady state keeps y1 + y2 and has y1 / y2 = k2 / k1.
void ExchangeResidual(double, const double* y, const double* yp, double* d)
{
    const double r = 2.0 * y[0] - 0.5 * y[1];
    d[0] = -r - yp[0];
    d[1] = r - yp[1];
}

TEST(ConsistentStart, ExchangeReachesTheRateRatioDespiteASingularJacobian)
{
    DasslHarness h(2, Plain(ExchangeResidual));
    Services services(-1);
    SetRunType(ZYR_RUN_STABILIZING);
    h.SetTolerances(1e-8, 1e-10);
    std::vector<double> y{1.0, 0.0}, yp{0.0, 0.0};
    ScopedCapture sink;
    // bit 1: rank diagnostics
    EXPECT_EQ(h.Start(2, y, yp, 0.0, 1.0, 2), 0);
    EXPECT_NEAR(y[0] / y[1], 0.5 / 2.0, 1e-6);
    EXPECT_NEAR(y[0] + y[1], 1.0, 1e-9);
    const std::string text = sink.all();
    EXPECT_NE(text.find("There are 2 states. Rank of Jacobian is 1."), std::string::npos) << text;
    EXPECT_NE(text.find("Will try to do run anyway!"), std::string::npos);
}

// The closed three-tank exchange y0' = -a, y1' = a - b, y2' = b with a = k0 y0 - k1 y1 and
// b = k2 y1 - k3 y2: its Jacobian is singular (the rows add up to 0) and the steady state that
// keeps the total y0 + y1 + y2 = 1 is proportional to (1, k0 / k1, k0 k2 / (k1 k3)). A fixed-seed
// family of rate sets from 0.1 to 10 beside the case (2, 0.5, 4, 0.25), whose steady state is
// (1, 4, 64) / 69: each run keeps the total to 1e-6 and reaches that state, or returns 1.
double g_rates[4];
void ThreeTankResidual(double, const double* y, const double* yp, double* d)
{
    const double a = g_rates[0] * y[0] - g_rates[1] * y[1];
    const double b = g_rates[2] * y[1] - g_rates[3] * y[2];
    d[0] = -a - yp[0];
    d[1] = a - b - yp[1];
    d[2] = b - yp[2];
}

// A stabilizing run of a three-tank residual from (1, 0, 0) on the dense or sparse matrix at the
// given tolerances; its result, the state into y.
int StabilizeThreeTanks(dae::ResidualFn residual, bool sparse, double rtol, double atol, std::vector<double>& y)
{
    DasslHarness h(3, Plain(residual), sparse);
    Services services(-1);
    SetRunType(ZYR_RUN_STABILIZING);
    h.SetTolerances(rtol, atol);
    y = {1.0, 0.0, 0.0};
    std::vector<double> yp{0.0, 0.0, 0.0};
    ScopedCapture sink;
    return h.Start(3, y, yp, 0.0, 1.0, 0);
}

TEST(ConsistentStart, ClosedThreeTankExchangeKeepsItsTotal)
{
    std::mt19937 rng(69);
    std::uniform_real_distribution<double> decade(-1.0, 1.0);
    int solved = 0;
    for (int trial = 0; trial < 40; ++trial) {
        if (trial == 0) {
            g_rates[0] = 2.0, g_rates[1] = 0.5, g_rates[2] = 4.0, g_rates[3] = 0.25;
        } else {
            for (double& k : g_rates) k = std::pow(10.0, decade(rng));
        }
        SCOPED_TRACE(testing::Message() << "trial " << trial << " k " << g_rates[0] << " " << g_rates[1] << " "
                                        << g_rates[2] << " " << g_rates[3]);
        for (const bool sparse : {false, true}) {
            SCOPED_TRACE(sparse ? "sparse" : "dense");
            std::vector<double> y;
            const int result = StabilizeThreeTanks(ThreeTankResidual, sparse, 1e-8, 1e-10, y);
            if (result != 0) {
                EXPECT_EQ(result, 1);
                continue;
            }
            ++solved;
            const double w1 = g_rates[0] / g_rates[1], w2 = w1 * g_rates[2] / g_rates[3], sum = 1.0 + w1 + w2;
            EXPECT_NEAR(y[0] + y[1] + y[2], 1.0, 1e-6);
            EXPECT_NEAR(y[0], 1.0 / sum, 1e-6);
            EXPECT_NEAR(y[1], w1 / sum, 1e-6);
            EXPECT_NEAR(y[2], w2 / sum, 1e-6);
            if (trial == 0) {
                EXPECT_NEAR(y[2], 64.0 / 69.0, 1e-6);
            }
        }
    }
    EXPECT_GT(solved, 60);
}

// The open three-tank exchange y0' = s - a, y1' = a - b - k y1, y2' = b - l y2 (a = 2 y0 - 0.5 y1,
// b = 4 y1 - 0.25 y2), whose Jacobian is regular for every leak l > 0: its steady state is
// y2 = s / (l + k (0.25 + l) / 4), y1 = (0.25 + l) y2 / 4, y0 = (s + 0.5 y1) / 2 (with k = 0:
// y2 = s / l, y1 = (s + 0.25 y2) / 4). Small leaks (1e-8, 1e-9 beside rates
// of order 1) make it stiff and ill-conditioned (its equilibrated condition beyond 1 / sqrt(u)),
// and a stabilizing run that marched in pseudo-time stopped at the residual test with its slow
// mode short, reporting success: y2 = 0.998471 for 1, 979.427 for 1000; with a second leak
// k = 1e-8 beside l = 1e-9 a march whose pseudo-step had just grown tenfold stopped with y2 =
// 611.234 for 615.385 (its changes per pseudo-step had grown fourfold). From (1, 0, 0), RTOL
// 1e-6 to 1e-10, dense and sparse: result 0 with each unknown at the steady state within a few of
// its weights (or, where the condition bounds what can be reached, 1e-9 of its size), or result 1.
double g_source = 0.0, g_leak = 0.0, g_leak1 = 0.0;
void OpenThreeTankResidual(double, const double* y, const double* yp, double* d)
{
    const double a = 2.0 * y[0] - 0.5 * y[1];
    const double b = 4.0 * y[1] - 0.25 * y[2];
    d[0] = g_source - a - yp[0];
    d[1] = a - b - g_leak1 * y[1] - yp[1];
    d[2] = b - g_leak * y[2] - yp[2];
}

TEST(ConsistentStart, OpenThreeTankExchangeReachesItsSteadyStateOrFails)
{
    struct Case {
        double source, leak, leak1;
    };
    int solved = 0;
    for (const Case c : {Case{1e-8, 1e-8, 0.0}, Case{1e-6, 1e-8, 0.0}, Case{1e-6, 1e-9, 0.0}, Case{1e-6, 1e-6, 0.0},
                         Case{1e-6, 1e-7, 0.0}, Case{1.0, 0.5, 0.0}, Case{1e-6, 1e-9, 1e-8}, Case{1e-8, 1e-8, 1e-8},
                         Case{1e-6, 1e-8, 1e-9}}) {
        for (const double rtol : {1e-6, 1e-8, 1e-10}) {
            for (const bool sparse : {false, true}) {
                SCOPED_TRACE(testing::Message() << "s " << c.source << " l " << c.leak << " k " << c.leak1 << " rtol "
                                                << rtol << (sparse ? " sparse" : " dense"));
                g_source = c.source;
                g_leak = c.leak;
                g_leak1 = c.leak1;
                std::vector<double> y;
                const int result = StabilizeThreeTanks(OpenThreeTankResidual, sparse, rtol, 1e-2 * rtol, y);
                if (result != 0) {
                    EXPECT_EQ(result, 1);
                    continue;
                }
                ++solved;
                const double y2 = c.source / (c.leak + c.leak1 * (0.25 + c.leak) / 4.0),
                             y1 = (0.25 + c.leak) * y2 / 4.0, y0 = (c.source + 0.5 * y1) / 2.0;
                const double want[3] = {y0, y1, y2};
                for (int i = 0; i < 3; ++i) {
                    const double wt = rtol * std::fabs(want[i]) + 1e-2 * rtol;
                    EXPECT_NEAR(y[static_cast<size_t>(i)], want[i], std::fmax(10.0 * wt, 1e-9 * std::fabs(want[i])))
                        << "y" << i;
                }
            }
        }
    }
    g_leak1 = 0.0;
    // a failure is sound, but these reach their steady states
    EXPECT_EQ(solved, 54);
}

// The open three tanks above (source 1e-6, leak l on y2) with every rate multiplied by r: the
// same model in a slower unit of time (r = 1/86400: rates per day in a model per second), whose
// steady state does not depend on r. A march judged by the residual's size stopped at its first
// test at r <= 3e-5 and at the 29th at r = 1e-4, reporting success: y2 = 10.53 (1/86400), 9.34
// (1e-5), 22.5 (3e-5), 4.26 (1e-4) for 100, and 4.35 for 1000 with l = 1e-9. The end is judged
// by the Newton correction from the point, which does not change with r. From (1, 0, 0), RTOL
// 1e-6 and 1e-8, ATOL RTOL / 100, dense and sparse: result 0 at the steady state within a few
// weights (or 1e-9 of its size), or result 1; r = 1 and 1 / 3600 reach it.
double g_rate = 1.0;
void SlowOpenThreeTankResidual(double, const double* y, const double* yp, double* d)
{
    const double a = 2.0 * y[0] - 0.5 * y[1];
    const double b = 4.0 * y[1] - 0.25 * y[2];
    d[0] = g_rate * (g_source - a) - yp[0];
    d[1] = g_rate * (a - b) - yp[1];
    d[2] = g_rate * (b - g_leak * y[2]) - yp[2];
}

TEST(ConsistentStart, OpenThreeTanksInASlowerUnitOfTimeReachTheSameSteadyStateOrFail)
{
    g_source = 1e-6;
    for (const double r : {1.0, 1.0 / 3600.0, 1.0 / 86400.0, 1e-5, 3e-5, 1e-4}) {
        for (const double leak : {1e-8, 1e-9}) {
            for (const double rtol : {1e-6, 1e-8}) {
                for (const bool sparse : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "r " << r << " l " << leak << " rtol " << rtol
                                                    << (sparse ? " sparse" : " dense"));
                    g_rate = r;
                    g_leak = leak;
                    std::vector<double> y;
                    const int result = StabilizeThreeTanks(SlowOpenThreeTankResidual, sparse, rtol, 1e-2 * rtol, y);
                    if (r >= 1.0 / 3600.0) {
                        EXPECT_EQ(result, 0);
                    }
                    if (result != 0) {
                        EXPECT_EQ(result, 1);
                        continue;
                    }
                    const double y2 = g_source / leak, y1 = (g_source + 0.25 * y2) / 4.0,
                                 y0 = (g_source + 0.5 * y1) / 2.0;
                    const double want[3] = {y0, y1, y2};
                    for (int i = 0; i < 3; ++i) {
                        const double wt = rtol * std::fabs(want[i]) + 1e-2 * rtol;
                        EXPECT_NEAR(y[static_cast<size_t>(i)], want[i],
                                    std::fmax(10.0 * wt, 1e-9 * std::fabs(want[i])))
                            << "y" << i;
                    }
                }
            }
        }
    }
    g_rate = 1.0;
}

// The closed and the open three tanks with every rate set of the family above and every rate
// multiplied by r (the same models in other units of time): y0' = r (s - a), y1' = r (a - b),
// y2' = r (b - l y2) with a = k0 y0 - k1 y1 and b = k2 y1 - k3 y2. Closed (s = l = 0): the steady
// state keeps the start's total 1, (1, w1, w2) / (1 + w1 + w2) with w1 = k0 / k1, w2 = w1 k2 / k3.
// Open (s = 1e-6, l = 1e-6): y2 = s / l, y1 = (s + k3 y2) / k2, y0 = (s + k1 y1) / k0. From
// (1, 0, 0), ATOL RTOL / 100, dense and sparse: result 0 at the closed form within a few weights.
double g_k[4] = {1.0, 1.0, 1.0, 1.0};
void RatedThreeTankResidual(double, const double* y, const double* yp, double* d)
{
    const double a = g_k[0] * y[0] - g_k[1] * y[1];
    const double b = g_k[2] * y[1] - g_k[3] * y[2];
    d[0] = g_rate * (g_source - a) - yp[0];
    d[1] = g_rate * (a - b) - yp[1];
    d[2] = g_rate * (b - g_leak * y[2]) - yp[2];
}

// The closed form of RatedThreeTankResidual's steady state (the closed tanks keep the total 1).
std::vector<double> RatedThreeTankSteadyState()
{
    if (g_source == 0.0) {
        const double w1 = g_k[0] / g_k[1], w2 = w1 * g_k[2] / g_k[3], sum = 1.0 + w1 + w2;
        return {1.0 / sum, w1 / sum, w2 / sum};
    }
    const double y2 = g_source / g_leak, y1 = (g_source + g_k[3] * y2) / g_k[2], y0 = (g_source + g_k[1] * y1) / g_k[0];
    return {y0, y1, y2};
}

void ExpectRatedThreeTankSteadyState(const std::vector<double>& y, double rtol)
{
    const std::vector<double> want = RatedThreeTankSteadyState();
    double total = 0.0, slack = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double wt = rtol * std::fabs(want[static_cast<size_t>(i)]) + 1e-2 * rtol;
        EXPECT_NEAR(y[static_cast<size_t>(i)], want[static_cast<size_t>(i)], 10.0 * wt) << "y" << i;
        total += y[static_cast<size_t>(i)];
        slack += 10.0 * wt;
    }
    if (g_source == 0.0) {
        EXPECT_NEAR(total, 1.0, slack);
    }
}

TEST(ConsistentStart, ClosedAndOpenTanksReachTheirSteadyStateInAnyUnitOfTime)
{
    std::mt19937 rng(69);
    std::uniform_real_distribution<double> decade(-1.0, 1.0);
    for (int trial = 0; trial < 40; ++trial) {
        for (double& k : g_k) k = std::pow(10.0, decade(rng));
        for (const bool open : {false, true}) {
            g_source = open ? 1e-6 : 0.0;
            g_leak = open ? 1e-6 : 0.0;
            for (const double r : {1e-6, 1e-3, 1.0, 1e3, 1e6}) {
                for (const double rtol : {1e-6, 1e-10}) {
                    for (const bool sparse : {false, true}) {
                        SCOPED_TRACE(testing::Message() << "trial " << trial << " k " << g_k[0] << " " << g_k[1] << " "
                                                        << g_k[2] << " " << g_k[3] << (open ? " open" : " closed")
                                                        << " r " << r << " rtol " << rtol
                                                        << (sparse ? " sparse" : " dense"));
                        g_rate = r;
                        std::vector<double> y;
                        ASSERT_EQ(StabilizeThreeTanks(RatedThreeTankResidual, sparse, rtol, 1e-2 * rtol, y), 0);
                        ExpectRatedThreeTankSteadyState(y, rtol);
                    }
                }
            }
        }
    }
    g_rate = 1.0;
    g_source = g_leak = 0.0;
}

// The closed tanks of the first rate set with a start total S from 1e-12 to 1e12, the absolute
// tolerance scaled with it, or fixed at 1e-8 up to S = 1e9 (the weights of the full and the empty
// tanks then 1e15 apart: the total was lost with success, 0 for 1e12, 0.988e9 for 1e9): result 0
// at S times the closed form within a few weights, the total kept (result 2 beyond 1e10: success
// with the extreme values reported).
TEST(ConsistentStart, ClosedTanksKeepTheirTotalAtEveryScale)
{
    const double k[4] = {2.0, 0.5, 4.0, 0.25};
    std::copy(k, k + 4, g_k);
    g_source = g_leak = 0.0;
    g_rate = 1.0;
    const std::vector<double> unit = RatedThreeTankSteadyState();
    for (const double total : {1e-12, 1e-6, 1.0, 1e6, 1e9, 1e12}) {
        for (const bool scaledAtol : {false, true}) {
            if (!scaledAtol && total > 1e9) continue;
            for (const bool sparse : {false, true}) {
                SCOPED_TRACE(testing::Message() << "total " << total << (scaledAtol ? " atol scaled" : " atol 1e-8")
                                                << (sparse ? " sparse" : " dense"));
                const double rtol = 1e-6, atol = scaledAtol ? 1e-8 * total : 1e-8;
                DasslHarness h(3, Plain(RatedThreeTankResidual), sparse);
                Services services(-1);
                SetRunType(ZYR_RUN_STABILIZING);
                h.SetTolerances(rtol, atol);
                std::vector<double> y{total, 0.0, 0.0}, yp{0.0, 0.0, 0.0};
                ScopedCapture sink;
                ASSERT_EQ(h.Start(3, y, yp, 0.0, 1.0, 0), total > 1e10 ? 2 : 0) << sink.all(stderr);
                double sum = 0.0, slack = 0.0;
                for (int i = 0; i < 3; ++i) {
                    const double want = total * unit[static_cast<size_t>(i)], wt = rtol * want + atol;
                    EXPECT_NEAR(y[static_cast<size_t>(i)], want, 10.0 * wt) << "y" << i;
                    sum += y[static_cast<size_t>(i)];
                    slack += 10.0 * wt;
                }
                EXPECT_NEAR(sum, total, slack);
            }
        }
    }
}

TEST(ConsistentStart, ClosedTanksKeepTheirTotalAtEveryRate)
{
    // A rate set (3.242, 0.3179, 2.275, 0.1126) whose closed tanks lost their total (1.27e-7 for
    // 1) at r = 3e-5 to 1e5 with success. RTOL 1e-6, ATOL 1e-8.
    const double k[4] = {3.242, 0.3179, 2.275, 0.1126};
    std::copy(k, k + 4, g_k);
    g_source = g_leak = 0.0;
    for (const double r : {3e-5, 1.0 / 3600.0, 0.01, 0.1, 1.0, 1e5}) {
        for (const bool sparse : {false, true}) {
            SCOPED_TRACE(testing::Message() << "r " << r << (sparse ? " sparse" : " dense"));
            g_rate = r;
            std::vector<double> y;
            ASSERT_EQ(StabilizeThreeTanks(RatedThreeTankResidual, sparse, 1e-6, 1e-8, y), 0);
            ExpectRatedThreeTankSteadyState(y, 1e-6);
        }
    }
    g_rate = 1.0;
}

// A fed exchange, y0' = r (s - a), y1' = r a with a = 2 y0 - 0.5 y1: the total's rate is r s
// everywhere, so no steady state exists. From (1, 0), ATOL RTOL / 100, dense and sparse: result 1
// (it was 0 with y = (2.18e7, 8.71e7) at r 1, RTOL 1e-8), after a few hundred evaluations.
double g_feed = 1e-6;
void FedExchangeResidual(double, const double* y, const double* yp, double* d)
{
    const double a = 2.0 * y[0] - 0.5 * y[1];
    d[0] = g_rate * (g_feed - a) - yp[0];
    d[1] = g_rate * a - yp[1];
}

TEST(ConsistentStart, AFedExchangeHasNoSteadyState)
{
    struct Case {
        double r, rtol, feed;
    };
    for (const Case c : {Case{1.0, 1e-8, 1e-6}, Case{1.0, 1e-10, 1e-6}, Case{1e-4, 1e-8, 1e-6}, Case{1.0, 1e-6, 1e-6},
                         Case{1.0, 1e-6, 1.0}, Case{1e4, 1e-8, 1e-3}}) {
        for (const bool sparse : {false, true}) {
            SCOPED_TRACE(testing::Message() << "r " << c.r << " rtol " << c.rtol << " s " << c.feed
                                            << (sparse ? " sparse" : " dense"));
            g_rate = c.r;
            g_feed = c.feed;
            DasslHarness h(2, Plain(FedExchangeResidual), sparse);
            Services services(-1);
            SetRunType(ZYR_RUN_STABILIZING);
            h.SetTolerances(c.rtol, 1e-2 * c.rtol);
            std::vector<double> y{1.0, 0.0}, yp{0.0, 0.0};
            ScopedCapture sink;
            EXPECT_EQ(h.Start(2, y, yp, 0.0, 1.0, 0), 1);
            EXPECT_NE(sink.all(stderr).find("No good solution obtained"), std::string::npos);
            // (a few hundred linearizations at most: the search moves along the fed total before
            // it gives up)
            EXPECT_LT(h.residuals, 5000);
        }
    }
    g_rate = 1.0;
}

// A stabilizing start of the one state y' = rate(y) from y0 at RTOL 1e-8, ATOL 1e-10, dense or
// sparse: its result, the state it ends at and what it wrote on the error stream.
struct OneStateStart {
    int result;
    double y;
    std::string err;
};

OneStateStart StartOneState(double (*rate)(double y), double y0, bool sparse)
{
    static double (*current)(double y) = nullptr;
    current = rate;
    DasslHarness h(1, Plain([](double, const double* y, const double* yp, double* d) { d[0] = current(y[0]) - yp[0]; }),
                   sparse);
    Services services(-1);
    SetRunType(ZYR_RUN_STABILIZING);
    h.SetTolerances(1e-8, 1e-10);
    std::vector<double> y{y0}, yp{0.0};
    ScopedCapture sink;
    const int result = h.Start(1, y, yp, 0.0, 1.0, 0);
    return {result, y[0], sink.all(stderr)};
}

// One state whose rate is flat where the search starts, or too weak there for a difference of
// its size to resolve beside the rate: the difference column is zero (or below the matrix's
// error) at the start, yet a steady state exists, in closed form. These failed with result 1
// after a dozen evaluations (the state held as one nothing depends on, its rate taken for one
// no correction can remove). From y(0), RTOL 1e-8, ATOL 1e-10, the rate times r (the same model
// in other units of time): the steady state within a few weights (result 2 beyond 1e10: found,
// with the extreme value reported).
struct FlatStart {
    const char* name;
    double (*rate)(double y);
    double y0, steady;
};

TEST(ConsistentStart, ARateFlatOrUnresolvedAtTheStartStillReachesItsSteadyState)
{
    static double r = 1.0;
    const FlatStart cases[] = {
        {"1 - y^3 from 0", [](double y) { return r * (1.0 - y * y * y); }, 0.0, 1.0},
        {"exp(-y) - 1/2 from 100", [](double y) { return r * (std::exp(-y) - 0.5); }, 100.0, std::log(2.0)},
        {"1e12 - y from 0", [](double y) { return r * (1e12 - y); }, 0.0, 1e12},
        {"1 - 1e-12 y from 0", [](double y) { return r * (1.0 - 1e-12 * y); }, 0.0, 1e12},
        {"max(0, 1 - y) - 1/2 from 5", [](double y) { return r * (std::fmax(0.0, 1.0 - y) - 0.5); }, 5.0, 0.5},
        {"1e-9 tanh(1 - y) from 100", [](double y) { return r * 1e-9 * std::tanh(1.0 - y); }, 100.0, 1.0},
        // a triple root: the slope falls to nothing towards it
        {"-y^3 from 1", [](double y) { return -r * y * y * y; }, 1.0, 0.0},
        {"-(y - 1)^3 from 0", [](double y) { return -r * (y - 1.0) * (y - 1.0) * (y - 1.0); }, 0.0, 1.0},
    };
    for (const FlatStart& c : cases) {
        for (const double rate : {1e-5, 1.0, 1e5}) {
            for (const bool sparse : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.name << " r " << rate << (sparse ? " sparse" : " dense"));
                r = rate;
                const OneStateStart start = StartOneState(c.rate, c.y0, sparse);
                EXPECT_EQ(start.result, c.steady > 1e10 ? 2 : 0) << start.err;
                EXPECT_NEAR(start.y, c.steady, 10.0 * (1e-8 * c.steady + 1e-10));
            }
        }
    }
}

// A large state and a tiny one coupled both ways, each with its own unit: y_i' = r s_i sum_j
// M_ij (y_j - c_j) / s_j, M = [[-3, 1], [2, -4]] (regular, stable), from 0, RTOL 1e-8 and each
// ATOL a hundredth of RTOL times the state's scale. In the weights the matrix is as well
// conditioned as M, and its steady state is c in closed form; the scale's floor graded it into
// a matrix the rank rule took for singular (s = (1e10, 1e-10): result 0 about 1e8 weights short,
// (1e9, 1e-9): result 1 at the steady state itself).
TEST(ConsistentStart, ALargeAndATinyStateCoupledBothWaysReachTheirSteadyState)
{
    static double r = 1.0;
    static double s[2] = {1.0, 1.0};
    const double c[2] = {0.5, 0.7};
    static const double mm[2][2] = {{-3.0, 1.0}, {2.0, -4.0}};
    static double target[2];
    const double scales[][2] = {{1.0, 1.0}, {1e6, 1e-6}, {1e9, 1e-9}, {1e10, 1e-10}, {1e-10, 1e9}};
    for (const auto& sc : scales) {
        for (const double rate : {1e-5, 1.0, 1e5}) {
            for (const bool sparse : {false, true}) {
                SCOPED_TRACE(testing::Message() << "scales " << sc[0] << ", " << sc[1] << " r " << rate
                                                << (sparse ? " sparse" : " dense"));
                r = rate;
                for (int i = 0; i < 2; ++i) {
                    s[i] = sc[i];
                    target[i] = c[i] * sc[i];
                }
                DasslHarness h(2,
                               Plain([](double, const double* y, const double* yp, double* d) {
                                   for (int i = 0; i < 2; ++i) {
                                       double sum = 0.0;
                                       for (int j = 0; j < 2; ++j) sum += mm[i][j] * (y[j] - target[j]) / s[j];
                                       d[i] = r * s[i] * sum - yp[i];
                                   }
                               }),
                               sparse);
                Services services(-1);
                SetRunType(ZYR_RUN_STABILIZING);
                h.SetTolerances(1e-8, 0.0);
                for (int i = 0; i < 2; ++i) h.atol[static_cast<size_t>(i)] = 1e-10 * sc[i];
                std::vector<double> y{0.0, 0.0}, yp{0.0, 0.0};
                ScopedCapture sink;
                EXPECT_EQ(h.Start(2, y, yp, 0.0, 1.0, 0), 0) << sink.all(stderr);
                for (int i = 0; i < 2; ++i)
                    EXPECT_NEAR(y[static_cast<size_t>(i)], target[i], 10.0 * (1e-8 * target[i] + 1e-10 * sc[i])) << i;
            }
        }
    }
    r = 1.0;
}

// Rates that fall towards 0 only as the state grows without bound: there is no steady state,
// though far enough out the rate rounds to 0 beside the constant it is the difference of (the
// search ended with success and the extreme-value warning at y = 6e15 for pi/2 - atan(y)). From
// y(0), RTOL 1e-8, ATOL 1e-10, the rate times r: result 1.
TEST(ConsistentStart, ARateThatVanishesOnlyAtInfinityHasNoSteadyState)
{
    static double r = 1.0;
    struct Case {
        const char* name;
        double (*rate)(double y);
        double y0;
    };
    const Case cases[] = {
        {"pi/2 - atan(y) from 0", [](double y) { return r * (std::acos(-1.0) / 2.0 - std::atan(y)); }, 0.0},
        {"1 / (1 + y^2) from 0", [](double y) { return r / (1.0 + y * y); }, 0.0},
    };
    for (const Case& c : cases) {
        for (const double rate : {1e-5, 1.0, 1e5}) {
            for (const bool sparse : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.name << " r " << rate << (sparse ? " sparse" : " dense"));
                r = rate;
                const OneStateStart start = StartOneState(c.rate, c.y0, sparse);
                EXPECT_EQ(start.result, 1) << "y " << start.y << "\n" << start.err;
                EXPECT_NE(start.err.find("No good solution obtained"), std::string::npos);
            }
        }
    }
}

// Every linearization of a stabilizing start is a Jacobian evaluation of the run's statistics,
// as every matrix of an integration step is: the relaxing states y' = (i + 1) - y from 0 take
// the lock analysis's and at least one of the search's (the search's went uncounted: the pack's
// stabilizing start reported one Jacobian evaluation for its three).
TEST(ConsistentStart, TheSearchsLinearizationsCountAsJacobianEvaluations)
{
    static int count = 0;
    count = 0;
    IntegratorServices counter{};
    counter.countJacobianEval = [](ZYRSystem*) { ++count; };
    DasslHarness h(3, Plain([](double, const double* y, const double* yp, double* d) {
        for (int i = 0; i < 3; ++i) d[i] = (i + 1.0) - y[i] - yp[i];
    }));
    h.system()->integratorServices = &counter;
    Services services(-1);
    SetRunType(ZYR_RUN_STABILIZING);
    h.SetTolerances(1e-8, 1e-10);
    std::vector<double> y(3, 0.0), yp(3, 0.0);
    ScopedCapture sink;
    ASSERT_EQ(h.Start(3, y, yp, 0.0, 1.0, 0), 0) << sink.all(stderr);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(y[static_cast<size_t>(i)], i + 1.0, 1e-7);
    EXPECT_GE(count, 2);
    h.system()->integratorServices = nullptr;
}

// Two unknowns, the first non-propagating (bit 0: no equation contains it): F0 = 5 - 2 y1 holds
// neither y0 nor y0', F1 = 3 - 3 y1 - y1'. The frozen unknown keeps its value and is left out of
// the search and its end test (no correction of the other removes F0's residual): result 0 with
// y0 = 0, y0' = 0, y1 = 1 and y1' = 0 (the search had failed on F0's residual).
TEST(ConsistentStart, AFrozenUnknownIsLeftOutOfTheEndTest)
{
    DasslHarness h(2, Plain([](double, const double* y, const double* yp, double* d) {
        d[0] = 5.0 - 2.0 * y[1];
        d[1] = 3.0 - 3.0 * y[1] - yp[1];
    }));
    Services services(-1);
    SetRunType(ZYR_RUN_STABILIZING);
    h.SetTolerances(1e-8, 1e-10);
    std::vector<double> y{0.0, 0.0}, yp{0.0, 0.0};
    ScopedCapture sink;
    EXPECT_EQ(h.Start(2, y, yp, 0.0, 1.0, 1), 0) << sink.all(stderr);
    EXPECT_EQ(y[0], 0.0);
    EXPECT_EQ(yp[0], 0.0);
    EXPECT_NEAR(y[1], 1.0, 1e-7);
    EXPECT_NEAR(yp[1], 0.0, 1e-7);
}

// A chain of n tanks, y0' = r (s - l y0 - q0), yi' = r (q(i-1) - qi), with the fluxes
// qi = 2 yi - 0.5 y(i+1) (none out of the last) and the source s = 1e-6 and leak l on tank 0:
// its steady state is y0 = s / l, yi = 4 y(i-1). The condition grows with n and 1 / l (6 tanks
// with l = 1e-10 and 8 with l = 1e-9: about 1e14, where a refusal is sound; the state that the
// condition lets double precision tell lies within 1e-3 of the closed form). A march judged by
// the residual's size stopped with success at y5 = 36602 for 1.024e7 (6 tanks) and y0 = 2.24 for
// 1000 (8 tanks). From y0 = 1, RTOL 1e-6, dense and sparse, r = 1 and 1e-4: result 0 within a few
// weights (or, beyond condition 1e12, 1e-3 of the size), or result 1.
int g_tanks = 3;
void TankChainResidual(double, const double* y, const double* yp, double* d)
{
    const int n = g_tanks;
    for (int i = 0; i < n; ++i) {
        const double in = i == 0 ? g_source - g_leak * y[0] : 2.0 * y[i - 1] - 0.5 * y[i];
        const double out = i + 1 < n ? 2.0 * y[i] - 0.5 * y[i + 1] : 0.0;
        d[i] = g_rate * (in - out) - yp[i];
    }
}

TEST(ConsistentStart, TankChainsReachTheirSteadyStateOrFail)
{
    struct Case {
        int n;
        double leak;
        double floor;  // what the condition lets be told, relative to the size
    };
    g_source = 1e-6;
    for (const Case c : {Case{3, 1e-8, 1e-9}, Case{4, 1e-6, 1e-9}, Case{6, 1e-8, 1e-9}, Case{6, 1e-10, 1e-3},
                         Case{8, 1e-9, 1e-3}, Case{12, 1e-4, 1e-6}}) {
        for (const double r : {1.0, 1e-4}) {
            for (const bool sparse : {false, true}) {
                SCOPED_TRACE(testing::Message() << "n " << c.n << " l " << c.leak << " r " << r
                                                << (sparse ? " sparse" : " dense"));
                g_tanks = c.n;
                g_leak = c.leak;
                g_rate = r;
                const double rtol = 1e-6, atol = 1e-8;
                DasslHarness h(c.n, Plain(TankChainResidual), sparse);
                Services services(-1);
                SetRunType(ZYR_RUN_STABILIZING);
                h.SetTolerances(rtol, atol);
                std::vector<double> y(static_cast<size_t>(c.n), 0.0), yp(static_cast<size_t>(c.n), 0.0);
                y[0] = 1.0;
                ScopedCapture sink;
                const int result = h.Start(c.n, y, yp, 0.0, 1.0, 0);
                if (result != 0) {
                    EXPECT_EQ(result, 1);
                    continue;
                }
                double want = g_source / c.leak;
                for (int i = 0; i < c.n; ++i, want *= 4.0) {
                    const double wt = rtol * want + atol;
                    EXPECT_NEAR(y[static_cast<size_t>(i)], want, std::fmax(10.0 * wt, c.floor * want)) << "y" << i;
                }
            }
        }
    }
    g_rate = 1.0;
}

// An exchange that keeps y0 + m y1 (y0' = -m r, y1' = r, r = k1 y0 - k2 y1) for factors m
// whose difference Jacobian is singular in exact arithmetic and regular by rounding alone (the
// elimination leaves a pivot of the rounding's size): the steady state keeps the total,
// y1 = 1 / (m + k2 / k1) and y0 = k2 / k1 y1 from (1, 0). From the start's total 1, RTOL 1e-8,
// dense and sparse: result 0 at that state within a few weights.
double g_keep = 3.0, g_k1 = 1.0, g_k2 = 1.0;
void WeightedExchangeResidual(double, const double* y, const double* yp, double* d)
{
    const double r = g_k1 * y[0] - g_k2 * y[1];
    d[0] = -g_keep * r - yp[0];
    d[1] = r - yp[1];
}

TEST(ConsistentStart, AnExchangeThatKeepsAWeightedTotalReachesItsSteadyState)
{
    for (const double keep : {3.0, 7.0, 0.3, 1.0 / 3.0, 11.0})
        for (const double k1 : {0.7, 2.0, 13.0})
            for (const double k2 : {0.11, 1.0, 5.0})
                for (const bool sparse : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "m " << keep << " k1 " << k1 << " k2 " << k2
                                                    << (sparse ? " sparse" : " dense"));
                    g_keep = keep, g_k1 = k1, g_k2 = k2;
                    DasslHarness h(2, Plain(WeightedExchangeResidual), sparse);
                    Services services(-1);
                    SetRunType(ZYR_RUN_STABILIZING);
                    const double rtol = 1e-8, atol = 1e-10;
                    h.SetTolerances(rtol, atol);
                    std::vector<double> y{1.0, 0.0}, yp{0.0, 0.0};
                    ScopedCapture sink;
                    ASSERT_EQ(h.Start(2, y, yp, 0.0, 1.0, 0), 0);
                    const double y1 = 1.0 / (keep + k2 / k1), y0 = k2 / k1 * y1;
                    EXPECT_NEAR(y[0], y0, 10.0 * (rtol * y0 + atol));
                    EXPECT_NEAR(y[1], y1, 10.0 * (rtol * y1 + atol));
                }
}

// y1' = 1 - y1; no equation contains y2.
void IdleStateResidual(double, const double* y, const double* yp, double* d)
{
    d[0] = 1.0 - y[0] - yp[0];
    d[1] = -yp[1];
}

TEST(ConsistentStart, StateThatNoEquationContainsIsNamedOrMadeNonPropagating)
{
    struct Case {
        int bits;
        bool report;
    };
    // bit 1 asks for the report; bit 0 locks non-propagating states, which makes the rank full
    for (const Case c : {Case{2, true}, Case{0, false}, Case{3, false}}) {
        SCOPED_TRACE(c.bits);
        DasslHarness h(2, Plain(IdleStateResidual));
        Services services(-1);
        SetRunType(ZYR_RUN_STABILIZING);
        h.SetTolerances(1e-8, 1e-10);
        std::vector<double> y{0.0, 0.7}, yp{0.0, 0.0};
        ScopedCapture sink;
        EXPECT_EQ(h.Start(2, y, yp, 0.0, 1.0, c.bits), 0);
        EXPECT_NEAR(y[0], 1.0, 1e-7);
        EXPECT_EQ(y[1], 0.7);
        const std::string text = sink.all(stderr);
        if (c.report) {
            EXPECT_NE(text.find("There are 2 states. Rank of Jacobian is 1.\n"
                                "Cannot solve due to the following state variable(s):\nState 2\n"),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find("Locking the following state increases the rank of Jacobian: new rank is 2\nState 2\n"
                                "Locking the previous state solves the Jacobian ranking problem\n"),
                      std::string::npos)
                << text;
        } else {
            EXPECT_EQ(text.find("Linearization indicates"), std::string::npos) << text;
        }
    }
}

// y' = 1 has no steady state: a stabilizing start fails, after a few evaluations (a march ran
// thousands of pseudo-steps to its limit, or stopped with success once the state's weight had grown
// to hide the rate). Told to lock non-propagating states (bit 0), the state is held where it is
// and its derivative becomes the unknown: the start succeeds with y' = 1.
TEST(ConsistentStart, AStateOfConstantRateHasNoSteadyStateUnlessHeld)
{
    for (const int bits : {0, 1}) {
        SCOPED_TRACE(bits);
        DasslHarness h(1, Plain([](double, const double*, const double* yp, double* d) { d[0] = 1.0 - yp[0]; }));
        Services services(-1);
        SetRunType(ZYR_RUN_STABILIZING);
        h.SetTolerances(1e-6, 1e-6);
        std::vector<double> y{3.0}, yp{0.0};
        ScopedCapture sink;
        const int result = h.Start(1, y, yp, 0.0, 1.0, bits);
        const bool failed = sink.all(stderr).find("No good solution obtained") != std::string::npos;
        if (bits == 0) {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(failed) << sink.all(stderr);
            EXPECT_LT(h.residuals, 1000);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_FALSE(failed) << sink.all(stderr);
            EXPECT_EQ(y[0], 3.0);
            EXPECT_NEAR(yp[0], 1.0, 1e-6);
        }
    }
}

// A stop request (a signal forwarded to the system) that arrives during a stabilizing start ends
// it within a few evaluations, with result 2 and no failure reported: 40 relaxing states
// y' = (i + 1) - y, the request raised by the 200th evaluation, in the middle of the search's
// first linearization (160 evaluations, after the lock analysis's 160).
TEST(ConsistentStart, AStopRequestEndsTheStabilizingStartAtOnce)
{
    constexpr int n = 40;
    ZYRSystem* system = nullptr;
    long evaluations = 0;
    DasslHarness h(n, [&](double, const double* y, const double* yp, double* d, int*) {
        if (++evaluations == 200) system->stopRequest = 1;
        for (int i = 0; i < n; ++i) d[i] = (i + 1.0) - y[i] - yp[i];
    });
    system = h.system();
    Services services(-1);
    SetRunType(ZYR_RUN_STABILIZING);
    h.SetTolerances(1e-8, 1e-10);
    std::vector<double> y(n, 0.0), yp(n, 0.0);
    ScopedCapture sink;
    EXPECT_EQ(h.Start(n, y, yp, 0.0, 1.0, 0), 2);
    EXPECT_LE(evaluations, 204);
    EXPECT_EQ(sink.all(stderr).find("No good solution"), std::string::npos) << sink.all(stderr);
    system->stopRequest = 0;
}

TEST(ConsistentStart, ChemakzoDerivativesFromZero)
{
    const dae::Problem p = dae::Chemakzo();
    DasslHarness h(6, Plain(p.residual));
    Services services(-1);
    SetRunType(ZYR_RUN_DYNAMIC);
    h.SetTolerances(1e-8, 1e-8);
    std::vector<double> y = p.y0, yp(6, 0.0);
    ASSERT_EQ(h.Start(5, y, yp, 0.0, 1e-3, 0, {0, 0, 0, 0, 0, 1}), 0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(yp[i], p.yp0[i], 1e-10) << i;
        EXPECT_EQ(y[i], p.y0[i]) << i;
    }
    EXPECT_NEAR(yp[5], p.yp0[5], 1e-4 * std::fabs(p.yp0[5]));
}

// y0' = -y0 + y1 with y1 algebraic: 0 = y1 - 2 cos(y0).
void CosineResidual(double, const double* y, const double* yp, double* d)
{
    d[0] = -y[0] + y[1] - yp[0];
    d[1] = y[1] - 2.0 * std::cos(y[0]);
}

// A consistent start keeps the explicit state y0 = 1 and finds its derivative; the algebraic
// unknown y1 gets its value 2 cos 1 whether its flag marks it (a free implicit unknown) or not
// (left locked, its value was kept and its equation left unsolved).
TEST(ConsistentStart, AnAlgebraicUnknownGetsItsValueWhetherFlaggedOrNot)
{
    const double c = 2.0 * std::cos(1.0);  // 1.0806046117362795
    for (const int flag : {0, 1}) {
        SCOPED_TRACE(flag);
        DasslHarness h(2, Plain(CosineResidual));
        Services services(-1);
        SetRunType(ZYR_RUN_DYNAMIC);
        h.SetTolerances(1e-10, 1e-10);
        std::vector<double> y{1.0, 0.0}, yp{0.0, 0.0};
        ScopedCapture sink;
        ASSERT_EQ(h.Start(1, y, yp, 0.0, 1.0, 0, {0, flag}), 0) << sink.all();
        EXPECT_EQ(y[0], 1.0);
        EXPECT_NEAR(y[1], c, 1e-9);
        EXPECT_NEAR(yp[0], c - 1.0, 1e-9);
        double d[2];
        CosineResidual(0.0, y.data(), yp.data(), d);
        EXPECT_NEAR(d[0], 0.0, 1e-9);
        EXPECT_NEAR(d[1], 0.0, 1e-9);
    }
}

// F = -(y - (1, 2, 3)) - y'.
void RelaxingResidual(double, const double* y, const double* yp, double* d)
{
    for (int i = 0; i < 3; ++i) d[i] = -(y[i] - (i + 1.0)) - yp[i];
}

TEST(ConsistentStartProcess, LockStatusesAreDecidedAtEveryStabilizingStart)
{
    // Two stabilizing runs, the lock store locking state 0 only in the second. The second holds
    // state 0 at 5 (its derivative becomes -(5 - 1)) whether or not an analysis of the same size
    // ran before it in the process (it took the first run's statuses, all free, and moved state 0
    // to 1 despite the lock).
    for (const bool fresh : {false, true}) {
        SCOPED_TRACE(fresh);
        DasslHarness h(3, Plain(RelaxingResidual));
        h.SetTolerances(1e-8, 1e-10);
        SetRunType(ZYR_RUN_STABILIZING);
        std::vector<double> y{5.0, 5.0, 5.0}, yp(3, 0.0);
        ASSERT_EQ(h.Start(3, y, yp, 0.0, 1.0, 0), 0);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(y[i], i + 1.0, 1e-7) << i;
        ZyrcallAtEnd(0);  // the first run ends
        if (fresh) solvers::dassl::ResetProcessStateForTesting();
        const int locks[3] = {1, 0, 0};
        ASSERT_EQ(SetStateLocks(h.system(), 3, locks), 0);
        SetRunType(ZYR_RUN_STABILIZING);
        y = {5.0, 5.0, 5.0};
        yp = {0.0, 0.0, 0.0};
        ASSERT_EQ(h.Start(3, y, yp, 0.0, 1.0, 0), 0);
        EXPECT_NEAR(y[0], 5.0, 1e-7);
        EXPECT_NEAR(yp[0], -4.0, 1e-7);
        for (int i = 1; i < 3; ++i) EXPECT_NEAR(y[i], i + 1.0, 1e-7) << i;
    }
}

TEST(ConsistentStartProcess, EveryStabilizingStartSearchesWhileALaterConsistentStartMayTakeThePoint)
{
    // Starts that do not ask for a first run, after a first start of the process (which is a
    // first run all the same and iterates to the steady state (1, 2, 3) of a stabilizing run).
    // A later consistent start (a dynamic run) finds nothing in the working area moved over its
    // evaluations and takes the point as it is: y stays at 5 and y' becomes the model's derivative
    // -(y - (1, 2, 3)), without a pseudo-step; in a fresh process it iterates. A later
    // stabilizing start searches in any process: it reaches (1, 2, 3) again (it took the start
    // values 5 as its steady state).
    struct Case {
        int runType;
        bool fresh;
    };
    for (const Case c : {Case{ZYR_RUN_DYNAMIC, false}, Case{ZYR_RUN_DYNAMIC, true}, Case{ZYR_RUN_STABILIZING, false},
                         Case{ZYR_RUN_STABILIZING, true}}) {
        SCOPED_TRACE(testing::Message() << "run type " << c.runType << (c.fresh ? " fresh" : ""));
        std::vector<double> work(4, 0.0);  // the model's working area, which it leaves alone
        DasslHarness h(3, Plain(RelaxingResidual));
        h.system()->WorkingArea = work.data();
        h.SetTolerances(1e-8, 1e-10);
        SetRunType(ZYR_RUN_STABILIZING);
        std::vector<double> y{5.0, 5.0, 5.0}, yp(3, 0.0);
        ASSERT_EQ(h.Start(3, y, yp, 0.0, 1.0, 0, {}, 0), 0);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(y[i], i + 1.0, 1e-7) << i;
        EXPECT_GT(h.pseudoAccepted, 0);
        ZyrcallAtEnd(0);
        if (c.fresh) solvers::dassl::ResetProcessStateForTesting();
        const int64_t accepted = h.pseudoAccepted;
        SetRunType(static_cast<unsigned int>(c.runType));
        y = {5.0, 5.0, 5.0};
        yp = {0.0, 0.0, 0.0};
        ASSERT_EQ(h.Start(3, y, yp, 0.0, 1.0, 0, {}, 0), 0);
        const bool stabilizing = c.runType == ZYR_RUN_STABILIZING;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(y[i], stabilizing ? i + 1.0 : 5.0, 1e-7) << i;
            EXPECT_NEAR(yp[i], stabilizing ? 0.0 : -(5.0 - (i + 1.0)), 1e-7) << i;
        }
        if (c.fresh || stabilizing)
            EXPECT_GT(h.pseudoAccepted, accepted);
        else
            EXPECT_EQ(h.pseudoAccepted, accepted);
    }
}

// The model of a branch at y = 0.5: left of it F = 1 - 1e-3 y (root at 1000), right of it
// F = 1 - y (root at 1), minus y'. The branch is chosen at evaluations with flag 0; a check
// (flag 2) on the left branch at y >= 0.5 reports a discontinuity to locate (3).
struct Branch {
    bool right = false;
    std::vector<double> resets;  // y at each flag-0 evaluation
    double crossing = 0.0;       // y where a check reported the crossing
};

TEST(ConsistentStart, IterationRestartsAtTheLocatedDiscontinuity)
{
    // From y = 0 on the left branch the first step goes to its root 1000, far beyond the
    // branch, where the check reports the crossing. The bisection between 0 and that point moves
    // the unknown to the branch at 0.5: the re-initialising evaluation is there, and from it the
    // right branch leads to 1.
    Branch b;
    DasslHarness h(1, [&b](double, const double* y, const double* yp, double* d, int* flag) {
        if (*flag == 0) {
            b.right = y[0] >= 0.5;
            b.resets.push_back(y[0]);
        }
        d[0] = (b.right ? 1.0 - y[0] : 1.0 - 1e-3 * y[0]) - yp[0];
        if (*flag == 2 && !b.right && y[0] >= 0.5) {
            if (b.crossing == 0.0) b.crossing = y[0];
            *flag = 3;
        }
    });
    h.SetTolerances(1e-8, 1e-10);
    SetRunType(ZYR_RUN_STABILIZING);
    std::vector<double> y{0.0}, yp{0.0};
    ASSERT_EQ(h.Start(1, y, yp, 0.0, 1.0, 0), 0);
    EXPECT_NEAR(y[0], 1.0, 1e-7);
    EXPECT_EQ(h.pseudoDiscontinuities, 1);
    EXPECT_GT(b.crossing, 999.0);
    // the start's own (at 0), the one at the located point, ..., the finish's (at 1)
    ASSERT_GE(b.resets.size(), 3u);
    EXPECT_EQ(b.resets[0], 0.0);
    // the discontinuity side of a bracket closed around 0.5
    EXPECT_GE(b.resets[1], 0.5);
    EXPECT_NEAR(b.resets[1], 0.5, 1e-15);
    EXPECT_NEAR(b.resets.back(), 1.0, 1e-7);
}

// F = 1 - y - y', whose evaluations inside the search (flag 1) ask for a smaller step the first
// `failures` times: each such request rejects what the search was trying, and it goes on.
struct FailingStart {
    int failures = 0;
};

TEST(ConsistentStart, StepReductionRequestsRejectAStepAndTheSearchGoesOn)
{
    for (const int failures : {1, 4, 12}) {
        SCOPED_TRACE(failures);
        FailingStart f;
        f.failures = failures;
        DasslHarness h(1, [&f](double, const double* y, const double* yp, double* d, int* flag) {
            d[0] = 1.0 - y[0] - yp[0];
            if (*flag == 1 && f.failures > 0) {
                --f.failures;
                RequestStepReduction();
            }
        });
        Services services(-1);
        SetRunType(ZYR_RUN_STABILIZING);
        h.SetTolerances(1e-8, 1e-10);
        std::vector<double> y{0.0}, yp{0.0};
        ASSERT_EQ(h.Start(1, y, yp, 0.0, 1.0, 0), 0);
        EXPECT_NEAR(y[0], 1.0, 1e-7);
        EXPECT_GT(h.pseudoRejected, 0);
        EXPECT_EQ(f.failures, 0);
    }
}

TEST(ConsistentStart, ASteadyStateThatRunsAwayGivesUp)
{
    // F = K (target - y) - y' with K = 1e6, the target moved at each check (flag 2) by a factor
    // that grows: each step ends at the target, which has moved on. The search gives up with
    // the message after a bounded number of steps.
    struct Growth {
        int checks = 0;
        double target = 1.0;
    } g;
    DasslHarness h(1, [&g](double, const double* y, const double* yp, double* d, int* flag) {
        d[0] = 1e6 * (g.target - y[0]) - yp[0];
        if (*flag == 2) {
            ++g.checks;
            g.target *= 1.5 * std::pow(1.015, std::min(g.checks, 250) + 1);
        }
    });
    h.SetTolerances(1e-6, 1e-12);
    SetRunType(ZYR_RUN_STABILIZING);
    std::vector<double> y{0.0}, yp{0.0};
    ScopedCapture sink;
    EXPECT_EQ(h.Start(1, y, yp, 0.0, 1.0, 4), 1);
    EXPECT_NE(sink.all(stderr).find("No good solution obtained for stabilizing/consistent starting values run."),
              std::string::npos)
        << sink.all(stderr);
    EXPECT_GT(g.checks, 10);
    EXPECT_LT(h.residuals, 100000);
}

}  // namespace
}  // namespace zyr::test
